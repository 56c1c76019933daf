/*
 * Elements of a scanned tag. An element's children are its attributes, and each attribute may hold
 * a value element covering the value's text. Elements keep only ranges, so every lookup reads
 * names and values from the text passed in and compares them case-insensitively. setValue adopts
 * the new value and releases the old one; destruction releases the current value.
 */
#include "syntax/CodeElement.h"

#include "base/text/StringUtil.h"
#include "base/text/Utf16Text.h"
#include "syntax/LexicalParser.h"

#include <cstdio>

namespace {

// Both ends inclusive: an empty range at the very end of an element counts
// as inside it.
bool covers(platform::Range outer, platform::Range inner)
{
    return outer.location <= inner.location && outer.end() >= inner.end();
}

std::u16string textOf(std::u16string_view text, platform::Range range)
{
    return LexicalParser::currentRange(range, text);
}

bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    return Utf16Text::caseInsensitiveCompare(a, b) == 0;
}

bool isQuote(char16_t c)
{
    return c == u'"' || c == u'\'';
}

} // namespace

std::shared_ptr<CodeElement> CodeElement::instanceWithRange(platform::Range range, int32_t type)
{
    return std::make_shared<CodeElement>(range, type);
}

CodeElement::CodeElement(platform::Range range, int32_t type)
    : CodeRangedItem(range, platform::Range(), type)
{
}

CodeElement::~CodeElement()
{
    // The value may outlive this element in a scanner's lists.
    if (value_)
        release(*value_);
}

void CodeElement::setValue(std::shared_ptr<CodeElement> value)
{
    // An element set as its own value is ignored, and the old value stays.
    if (value.get() == this)
        return;
    // The old value is released only when another takes its place. Setting the same one again
    // skips the release but still adopts it.
    if (value_ && value_ != value)
        release(*value_);
    value_ = std::move(value);
    if (value_)
        adopt(*value_);
}

std::string CodeElement::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<CodeElement:" + std::string(address) + ">Range:" + platform::toString(range()) +
           ",FullRange:" + platform::toString(fullRange());
}

std::optional<std::u16string> CodeElement::findValueWithAttributeName(std::u16string_view name,
                                                                      std::u16string_view text) const
{
    // The first attribute whose name matches decides. If it has no value the result is nullopt,
    // even when a later attribute of that name has one.
    for (const auto& child : children()) {
        if (!equalsIgnoringCase(textOf(text, child->range()), name))
            continue;
        if (!child->value_)
            return std::nullopt;
        return textOf(text, child->value_->range());
    }
    return std::nullopt;
}

platform::Range CodeElement::findRangeWithAttriNameAndValue(std::u16string_view name, std::u16string_view value,
                                                            std::u16string_view text) const
{
    // Only the first attribute of the wanted name is looked at.
    const CodeElement* attribute = nullptr;
    for (const auto& child : children()) {
        if (equalsIgnoringCase(textOf(text, child->range()), name)) {
            attribute = child.get();
            break;
        }
    }
    if (!attribute || !attribute->value_)
        return {};
    // Clipped to the text's length before reading, so a value range past the end reads only what
    // exists.
    platform::Range valueRange = platform::clipped(attribute->value_->range(), text.size());
    std::u16string valueText(textOf(text, valueRange));
    // Values shorter than three characters are neither unquoted nor decoded. Matching quotes at
    // both ends are dropped, and the range shrinks with them: {20,5} becomes {21,3}.
    if (valueText.size() >= 3) {
        if (valueText.front() == valueText.back() && isQuote(valueText.front())) {
            valueRange = platform::Range{valueRange.location + 1, valueRange.length - 2};
            valueText = valueText.substr(1, valueText.size() - 2);
        }
        // URL-decoded through UTF-8. If decoding fails, the undecoded text is compared; the range
        // returned is always the undecoded one.
        const auto decoded = Utf16Text::fromUtf8(StringUtil::decodeUrl(Utf16Text::toUtf8(valueText)));
        if (decoded)
            valueText = *decoded;
    }
    return equalsIgnoringCase(valueText, value) ? valueRange : platform::Range{};
}

platform::Range CodeElement::findRangeWithAttriNameAndValueInAttribute(std::u16string_view name,
                                                                       std::u16string_view value,
                                                                       std::u16string_view text) const
{
    // This element is taken as the attribute itself, not searched through its children.
    if (!value_ || !equalsIgnoringCase(textOf(text, range()), name))
        return {};
    const platform::Range valueRange = platform::clipped(value_->range(), text.size());
    const std::u16string valueText = textOf(text, valueRange);
    if (equalsIgnoringCase(valueText, value))
        return valueRange;
    // Without an exact match, the first and last characters are dropped, whatever they are, and
    // the rest is compared: "'x'" at {30,3} matches "x" and gives {31,1}.
    if (valueText.size() > 2 && equalsIgnoringCase(valueText.substr(1, valueText.size() - 2), value))
        return platform::Range{valueRange.location + 1, valueRange.length - 2};
    return {};
}

std::optional<std::u16string> CodeElement::findValueWithAttributeRange(platform::Range range,
                                                                       std::u16string_view text) const
{
    // Gives the name of the first attribute whose value covers the range, so a position inside a
    // value finds its attribute's name.
    for (const auto& child : children())
        if (child->value_ && covers(child->value_->range(), range))
            return textOf(text, child->range());
    return std::nullopt;
}

const CodeElement* CodeElement::findElementByRange(platform::Range range) const
{
    // The search order is this element, then each attribute's name, then each value, and the first
    // hit wins. Because ends are inclusive, a range sitting on the boundary between two attributes
    // goes to the earlier one.
    if (covers(this->range(), range))
        return this;
    for (const auto& child : children())
        if (covers(child->range(), range))
            return child.get();
    for (const auto& child : children())
        if (child->value_ && covers(child->value_->range(), range))
            return child->value_.get();
    return nullptr;
}
