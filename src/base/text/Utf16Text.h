#pragma once
// Conversions and comparisons for the UTF-16 texts that editing components
// index: UTF-8 is what everything else (descriptions, archives) holds.

#include <optional>
#include <string>
#include <string_view>

namespace Utf16Text {

// Unpaired surrogates become U+FFFD: for texts shown to people.
std::string toUtf8(std::u16string_view text);
// Nothing when the text holds an unpaired surrogate, which UTF-8 cannot carry.
std::optional<std::string> toUtf8Exactly(std::u16string_view text);
// Nothing when the bytes are not well-formed UTF-8.
std::optional<std::u16string> fromUtf8(std::string_view bytes);

// -1, 0 or 1, comparing the case folds of the texts code point by code point.
int caseInsensitiveCompare(std::u16string_view a, std::u16string_view b);

} // namespace Utf16Text
