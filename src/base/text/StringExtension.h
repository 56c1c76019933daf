#pragma once
// Trimming, directory comparisons and URL coding on a UTF-8 receiver. Each
// operation takes the receiver first and returns a new string; characters
// are code points and never split.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/text/StringUtil.h"

namespace StringExtension {

// A set of characters for the set-trimming operations.
using CharacterSet = std::function<bool(char32_t)>;

// Blanks and line breaks (Unicode White_Space).
bool isWhitespaceAndNewline(char32_t c);
// Horizontal whitespace only: blanks and tabs, no line breaks.
bool isWhitespace(char32_t c);
// Unassigned code points and noncharacters.
bool isIllegal(char32_t c);
// A set holding exactly the given characters.
CharacterSet characterSetWithCharacters(std::u32string members);

// The UTF-8 form of one code point (U+FFFD for a surrogate or a value past U+10FFFF).
std::string stringWithUnichar(char32_t c);

// Without leading and trailing whitespace and line breaks.
std::string trim(std::string_view s);
std::string trimNewLine(std::string_view s);

// Every leading and trailing repetition of the affix removed.
std::string trim(std::string_view s, std::string_view affix);
std::string trimLeft(std::string_view s, std::string_view affix,
                     StringCompareOptions options = StringCompareOptions::None);
std::string trimRight(std::string_view s, std::string_view affix);
// At most one occurrence removed.
std::string trimLeftOne(std::string_view s, std::string_view affix);
std::string trimRightOne(std::string_view s, std::string_view affix);

// Every leading and/or trailing repetition of the character removed.
std::string trimChar(std::string_view s, char32_t c);
std::string trimLeftOneChar(std::string_view s, char32_t c);
std::string trimRightOneChar(std::string_view s, char32_t c);

std::string trimLeftCharactersInSet(std::string_view s, const CharacterSet& set);
std::string trimRightCharactersInSet(std::string_view s, const CharacterSet& set);

// Illegal characters, then blanks and tabs, trimmed at both ends.
std::string trimWhiteAndIllegal(std::string_view s);
// Illegal characters trimmed at both ends, every blank removed, then blanks
// and tabs trimmed at both ends.
std::string trimWhiteAndIllegalAll(std::string_view s);

// True when the receiver is a strict ancestor folder of the path, compared
// component by component after dropping outer "/".
bool isParentDirectory(std::string_view s, std::string_view path);
// True when both name the same folder once "." and ".." are resolved
// lexically and a trailing "/" dropped; false when either is empty. The file
// system is not consulted.
bool isSameDirectory(std::string_view s, std::string_view path, bool caseInsensitive);
bool isSameDirectory(std::string_view s, std::string_view path);

// Every byte except ASCII letters, digits, "-", "_" and "~" as %XX.
std::string percentEncode(std::string_view bytes);
// The same, keeping the ASCII characters of `kept` as well.
std::string percentEncode(std::string_view bytes, std::string_view kept);
// The text converted to the encoding (a platform encoding number), then
// percent-encoded; nothing when the text cannot be written in it.
std::optional<std::string> urlEncodeUsingEncoding(std::string_view s, uint64_t encoding);
// Percent escapes decoded as UTF-8, then HTML entities; "" when the escapes
// do not form UTF-8.
std::string urlDecodeUsingEncoding(std::string_view s);

} // namespace StringExtension
