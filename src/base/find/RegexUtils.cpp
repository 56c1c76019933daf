/*
 * Builds ICU pattern texts as UTF-16 strings: fixed patterns for quoted strings and block
 * comments, and patterns put together from caller texts by filling the "%@" slots of a template in
 * order. Comment delimiters pass through transformStringToPattern before they are slotted in,
 * while the quote and escape arguments of regexQuoteString go in as given.
 */
#include "base/find/RegexUtils.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <initializer_list>

namespace RegexUtils {

namespace {

// Fills each "%@" of the format with the next argument, in order.
std::u16string format(std::u16string_view pattern, std::initializer_list<std::u16string_view> arguments)
{
    std::u16string out;
    auto next = arguments.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A "%@" with no argument left, or a "%" at the very end, is copied as plain text, and
        // arguments beyond the last slot are ignored; format(u"%@|%@", {a, b}) gives "a|b".
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u'@' && next != arguments.end()) {
            out += *next++;
            // Skips the "@" as well, so the slot's two units are replaced together.
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

} // namespace

std::u16string regexDoubleQuoteString()
{
    // A run of units that are neither quote nor backslash, then any number of backslash-plus-unit
    // pairs each followed by such a run, so an escaped quote inside does not end the match; group
    // 1 is the whole literal.
    return uR"re(("[^"\\]*(?:\\.[^"\\]*)*"))re";
}

std::u16string regexQuoteString()
{
    return uR"re(('[^'\\]*(?:\\.[^'\\]*)*'))re";
}

std::u16string commonMultilinePattern()
{
    return uR"re((\/\*.*?\*\/))re";
}

std::u16string commentOn(std::u16string_view on, std::u16string_view off)
{
    return format(uR"re(\s*(%@[\s\S]*?%@)\s*)re", {transformStringToPattern(on), transformStringToPattern(off)});
}

std::u16string lineComment(std::u16string_view delimiter)
{
    // With ICU's multiline flag "^" and "$" bound each line; without it they bound the whole
    // input.
    return format(uR"re(^[^\n]*(%@[^\n]*?)$)re", {transformStringToPattern(delimiter)});
}

std::u16string transformStringToPattern(std::u16string_view text)
{
    std::u16string pattern;
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        UChar32 c;
        // U16_NEXT reads a whole code point, so a surrogate pair gets one backslash in front of
        // both units; "a.b" becomes "a\.b".
        U16_NEXT(text.data(), i, text.size(), c);
        if (!u_isalnum(c))
            pattern += u'\\';
        pattern.append(text.substr(start, i - start));
    }
    return pattern;
}

std::u16string regexQuoteString(std::u16string_view quote, std::u16string_view escape)
{
    const std::u16string_view q = quote;
    const std::u16string_view e = escape;
    // The list follows the template left to right: escape and quote at the start, quote then
    // escape twice in the first bracket set, the same three in the second, escape and quote at the
    // end.
    return format(uR"re((%@%@[^%@%@%@]*(?:\\.[^%@%@%@]*)*%@%@))re", {e, q, q, e, e, q, e, e, e, q});
}

std::u16string regexQuoteString(std::u16string_view quote1, std::u16string_view quote2, std::u16string_view escape)
{
    if (!quote1.empty() && !quote2.empty())
        return format(u"%@|%@", {regexQuoteString(quote1, escape), regexQuoteString(quote2, escape)});
    if (!quote1.empty())
        return regexQuoteString(quote1, escape);
    if (!quote2.empty())
        return regexQuoteString(quote2, escape);
    return u"\"";
}

std::u16string regexQuoteForJsString()
{
    // The outer group is group 1; the two alternatives bring their own groups, 2 and 3.
    return format(u"(%@|%@)", {regexDoubleQuoteString(), regexQuoteString()});
}

} // namespace RegexUtils
