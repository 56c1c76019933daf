#pragma once
// One piece of markup a scanner found: a start tag, an end tag, an attribute
// name or an attribute value. Start tags own their attributes as children and
// attributes own their values. Only ranges into the scanned text are kept:
// every lookup is handed the text and reads substrings from it.

#include "platform/Range.h"
#include "syntax/CodeTreeNode.h"
#include "syntax/CodeRangedItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CodeElement : public CodeRangedItem<CodeElement> {
public:
    // The kinds the markup scanners record.
    enum Kind : int32_t {
        EmbeddedRange = 0,
        StartTag = 9,
        EndTag = 10,
        AttributeName = 11,
        AttributeValue = 12,
    };

    static std::shared_ptr<CodeElement> instanceWithRange(platform::Range range, int32_t type);
    CodeElement(platform::Range range, int32_t type);
    ~CodeElement() override;
    CodeElement(const CodeElement&) = delete;
    CodeElement& operator=(const CodeElement&) = delete;

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    uint16_t attributeFlag() const { return attributeFlag_; }
    void setAttributeFlag(uint16_t quote) { attributeFlag_ = quote; }

    // parent(), children(), addChild() and removeLastObject() come with the
    // tree links.

    const std::shared_ptr<CodeElement>& value() const { return value_; }
    // The new value's parent becomes this element; a replaced value is let go.
    void setValue(std::shared_ptr<CodeElement> value);

    // "<CodeElement:0x...>Range:{5, 3},FullRange:{0, 0}"
    std::string description() const;

    // --- lookups over the scanned text ------------------------------------

    // The value text of the first child named `name` (ignoring case); nothing
    // when no child is so named or that child has no value.
    std::optional<std::u16string> findValueWithAttributeName(std::u16string_view name,
                                                             std::u16string_view text) const;

    // The range of the first child named `name` when its value (without its
    // quotes, entities replaced) equals `value` ignoring case; else {0, 0}.
    platform::Range findRangeWithAttriNameAndValue(std::u16string_view name, std::u16string_view value,
                                                   std::u16string_view text) const;

    // Asked of an attribute: its value's range when the value equals
    // `value`, or the inner range when the text inside its first and last
    // characters does; else {0, 0}.
    platform::Range findRangeWithAttriNameAndValueInAttribute(std::u16string_view name, std::u16string_view value,
                                                              std::u16string_view text) const;

    // The name of the first child whose value covers `range`.
    std::optional<std::u16string> findValueWithAttributeRange(platform::Range range,
                                                              std::u16string_view text) const;

    // This element, a child, or a child's value, whichever first covers
    // `range` (both ends inclusive); null when none does.
    const CodeElement* findElementByRange(platform::Range range) const;

private:
    uint16_t attributeFlag_ = 0;
    std::string title_;
    std::shared_ptr<CodeElement> value_;
};
