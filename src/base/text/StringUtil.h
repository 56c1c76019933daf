#pragma once
// Text helpers used all over the library: null-safe defaults, searching for
// the text between markers, HTML/URL escaping and backslash-u escapes.
//
// Text is UTF-8. Characters are counted as code points and never split;
// every range or index handed back is a byte offset into the text. Nothing
// here throws, and no function hands back invalid UTF-8 built from valid
// input.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A byte range of a UTF-8 text.
struct TextRange {
    static constexpr size_t NotFound = std::string::npos;

    size_t location = NotFound;
    size_t length = 0;

    bool operator==(const TextRange&) const = default;
};

enum class StringCompareOptions : unsigned {
    None = 0,
    // Code points are compared after simple case folding.
    CaseInsensitive = 1,
    // Accepted for callers that ask for it; comparison is always code point
    // by code point, never by canonical equivalence.
    Literal = 2,
    // The last occurrence is found instead of the first.
    Backwards = 4,
};

constexpr StringCompareOptions operator|(StringCompareOptions a, StringCompareOptions b)
{
    return static_cast<StringCompareOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

constexpr bool hasOption(StringCompareOptions set, StringCompareOptions option)
{
    return (static_cast<unsigned>(set) & static_cast<unsigned>(option)) != 0;
}

namespace StringUtil {

// --- searching -----------------------------------------------------------

// The byte range of the first (with Backwards: the last) occurrence of the
// pattern lying wholly inside `range` (the whole text when omitted);
// {NotFound, 0} when there is none or the pattern is empty. With
// CaseInsensitive the match length is measured in the text's own bytes.
TextRange rangeOfString(std::string_view text, std::string_view pattern,
                        StringCompareOptions options = StringCompareOptions::None,
                        std::optional<TextRange> range = std::nullopt);

// Whole-text equality under the options' case rule.
bool isEqual(std::string_view a, std::string_view b, StringCompareOptions options);

// --- null safety and identifiers ------------------------------------------

std::string isEmptyWhenNull(const std::optional<std::string>& text);
// The text when it is non-empty, else the default.
std::string isEmptyWhenNull(const std::optional<std::string>& text, const std::string& defaultValue);

// A random (version 4) UUID, upper case, 8-4-4-4-12.
std::string stringWithUUID();

// Non-overlapping, case-insensitive occurrences of the pattern.
size_t findCharsCount(std::string_view text, std::string_view pattern);

// The Knuth-Morris-Pratt prefix function over the pattern's code points:
// entry i is the length (in code points) of the longest proper prefix of
// the first i+1 code points that is also their suffix.
std::vector<int32_t> stringFailureFunction(std::string_view pattern);

// --- text between markers ------------------------------------------------

// The text after the first (Backwards: last) occurrence of prevStr; "" when
// it does not occur. With a search range of non-zero length, prevStr is only
// looked for inside it; the result still runs to the end of the text.
std::string subString(std::string_view text, std::string_view prevStr, StringCompareOptions options);
std::string subString(std::string_view text, std::string_view prevStr, StringCompareOptions options,
                      TextRange searchRange);
// The text before the first occurrence of prevStr; "" when it does not occur.
std::string subStringPrev(std::string_view text, std::string_view prevStr, StringCompareOptions options);

// The text between the first occurrence of prevStr and the next occurrence
// of endStr after it; "" when either is missing.
std::string subString(std::string_view text, std::string_view prevStr, std::string_view endStr,
                      StringCompareOptions options);
// The same, looking for prevStr only inside the range when its length is non-zero.
std::string subString(std::string_view text, std::string_view prevStr, std::string_view endStr,
                      StringCompareOptions options, TextRange searchRange);

// Where subString(text, prevStr, endStr, options) would come from;
// {NotFound, 0} when it would be empty.
TextRange subStringRange(std::string_view text, std::string_view prevStr, std::string_view endStr,
                         StringCompareOptions options);
// The same, looking for prevStr inside the range unless its location is NotFound.
TextRange subStringRange(std::string_view text, std::string_view prevStr, std::string_view endStr,
                         StringCompareOptions options, TextRange withRange);
// From just after the first occurrence of prevStr to the end of the text.
TextRange subStringRange(std::string_view text, std::string_view prevStr, StringCompareOptions options);

// The text between left and the next right after it, to the end of the
// text when no right follows; "" when left does not occur.
std::string getDataBetweenFromString(std::string_view text, std::string_view left, std::string_view right);

// --- escaping and cleaning -----------------------------------------------

// &quot; &amp; &lt; &gt; &apos; &nbsp; back to characters, in that order,
// each in one pass (so &amp;lt; ends as "<").
std::string decodeUrl(std::string_view text);
// < > line feed, blank and tab to their HTML forms.
std::string encodeUrl(std::string_view text);
// Percent-encodes the URL delimiters ;/?:@&=+$,[]#!'()* only.
std::string urlencode(std::string_view text);
// Percent escapes decoded; nullopt when the decoded bytes are not UTF-8.
// A "%" not followed by two hexadecimal digits stays as it is.
std::optional<std::string> decodeString(std::string_view text);
// Every backslash removed.
std::string specialURL(std::string_view text);
// Every line feed, tab and carriage return removed.
std::string trimLine(std::string_view text);
// A backslash before every backspace, tab, line feed, form feed, carriage
// return and apostrophe.
std::string jsonCharFilter(std::string_view text);
// Tags dropped and entities decoded (a text without "<" is left alone).
std::string trimHtml(std::string_view text);

// \xHH then %HH escapes turned into the bytes they name.
std::string parseHexUrl(std::string_view text);
// flag + two hexadecimal digits turned into that byte. Bytes that do not
// form UTF-8 come out as U+FFFD.
std::string parseHexUrl(std::string_view text, std::string_view flag);

// \uXXXX escapes back to characters (escaped surrogate pairs joined, lone
// surrogates as U+FFFD); \" and \\ are unescaped first.
std::string unescapeUnicodeString(std::string_view text);
// Backslashes and double quotes escaped, then every code point from 127 up
// written as \uXXXX of its UTF-16 units.
std::string escapeUnicodeString(std::string_view text);

// Small text helpers the rest of the library shares.

// One code point read from UTF-8 at byte `pos`; cp < 0 marks an ill-formed
// sequence of `length` bytes (at least one, so a scan always moves on).
struct CodePoint {
    int32_t cp;
    size_t length;
};
CodePoint codePointAt(std::string_view text, size_t pos);
// The value of a hexadecimal digit (either case); -1 for any other character.
int hexValue(char32_t c);

// Replaces every occurrence of `from` (exact, left to right, one pass).
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);
// Invalid UTF-8 sequences replaced by U+FFFD.
std::string toValidUtf8(std::string_view bytes);
// The UTF-8 form of a code point; U+FFFD for a surrogate or a value past U+10FFFF.
std::string utf8(char32_t c);

} // namespace StringUtil
