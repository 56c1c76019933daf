#pragma once
// One hit of a search: where it is, the line that holds it (for showing the
// hit in context) and what a replace run would put in its place.

#include "base/find/AttributedText.h"
#include "base/find/FindRange.h"
#include "base/find/FindTextTag.h"

#include <memory>
#include <optional>
#include <string>

class FindTextItem {
public:
    // Hits of one line share its text: a one-line file with many hits holds
    // one copy of the line, not one per hit.
    using SharedLine = std::shared_ptr<const std::u16string>;

    FindTextItem(FindRange range, FindRange showedRange, SharedLine showedText,
                 std::u16string replacedText = {});

    static FindTextItem instanceWithRange(FindRange range, FindRange showedRange, std::u16string showedText,
                                          std::u16string replacedText = {});

    FindRange range() const { return range_; }
    FindRange showedRange() const { return showedRange_; }
    const std::u16string& showedText() const { return *showedText_; }
    const SharedLine& sharedShowedText() const { return showedText_; }
    const std::u16string& replacedText() const { return replacedText_; }
    void setReplacedText(std::u16string text) { replacedText_ = std::move(text); }

    // Free for the caller; a search never sets it.
    const std::optional<FindTextTag>& tag() const { return tag_; }
    void setTag(std::optional<FindTextTag> tag) { tag_ = std::move(tag); }

    // The hit relative to the start of its line.
    FindRange rangeInShowRange() const;
    // The line with the hit in red on light grey, underlined once.
    AttributedText attributedString() const;
    // "<FindTextItem:0x…>Range:{1, 3}"
    std::string description() const;

private:
    FindRange range_;
    FindRange showedRange_;
    SharedLine showedText_;
    std::u16string replacedText_;
    std::optional<FindTextTag> tag_;
};
