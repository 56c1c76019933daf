/*
 * Implements the StringUtil helpers over UTF-8 text. Searching goes through rangeOfString, which
 * uses a plain byte search or, with CaseInsensitive, a code-point-by-code-point folded comparison
 * in foldedMatchAt; between and the subString family build byte ranges on top of it. Decoding goes
 * through codePointAt, built on ICU's U8_NEXT, so ill-formed bytes are stepped over one sequence
 * at a time, and toValidUtf8 later turns them into U+FFFD. The escaping helpers work byte by byte
 * through small static tables, replaceAll and PercentCoding, and share no state besides those
 * tables.
 */
#include "base/text/StringUtil.h"

#include "base/text/PercentCoding.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

#include <sys/random.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace StringUtil {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx. Case-insensitive search uses this test so that
// it never starts a match in the middle of a character.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Bytes of `text` from `pos` matched by the whole pattern, ignoring case;
// nullopt when the pattern does not match there within `limit`.
std::optional<size_t> foldedMatchAt(std::string_view text, size_t pos, std::string_view pattern, size_t limit)
{
    size_t t = pos;
    size_t p = 0;
    while (p < pattern.size()) {
        if (t >= limit)
            return std::nullopt;
        // Cutting the text at `limit` makes a character that straddles the window end read as
        // ill-formed, so a match cannot reach past the window.
        const CodePoint a = codePointAt(text.substr(0, limit), t);
        const CodePoint b = codePointAt(pattern, p);
        // When either side is ill-formed, the raw bytes of the two sequences are compared.
        // Otherwise simple case folding is compared, so "É" (C3 89) and "é" (C3 A9) match.
        const bool same = (a.cp < 0 || b.cp < 0)
            ? text.substr(t, a.length) == pattern.substr(p, b.length)
            : u_foldCase(a.cp, U_FOLD_CASE_DEFAULT) == u_foldCase(b.cp, U_FOLD_CASE_DEFAULT);
        if (!same)
            return std::nullopt;
        t += a.length;
        p += b.length;
    }
    // The count is in the text's own bytes and can differ from the pattern's. For example, KELVIN
    // SIGN U+212A (3 bytes) folds to "k", so it matches the pattern "k" with a length of 3.
    return t - pos;
}

bool isValidUtf8(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const CodePoint d = codePointAt(bytes, i);
        if (d.cp < 0)
            return false;
        i += d.length;
    }
    return true;
}

// Byte offset after `count` code points from `pos`, or nullopt when the
// text ends first.
std::optional<size_t> advanceCodePoints(std::string_view s, size_t pos, size_t count)
{
    // Each ill-formed sequence counts as one code point, because codePointAt always reports at
    // least one byte.
    for (size_t n = 0; n < count; ++n) {
        if (pos >= s.size())
            return std::nullopt;
        pos += codePointAt(s, pos).length;
    }
    return pos;
}

// Replaces single characters by table entries in one pass.
template <size_t N>
std::string mapCharacters(std::string_view text, const std::array<std::pair<char, const char*>, N>& table)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The search is linear in the table. Keys are single ASCII bytes, so the bytes of
        // multi-byte characters, which are all at least 0x80, are never matched and pass through
        // whole.
        const auto it = std::find_if(table.begin(), table.end(), [c](const auto& e) { return e.first == c; });
        if (it == table.end())
            out += c;
        else
            out += it->second;
    }
    return out;
}

std::string removeCharacters(std::string_view text, std::string_view unwanted)
{
    std::string out;
    out.reserve(text.size());
    // Removal works on bytes. Multi-byte characters survive intact when `unwanted` holds only
    // ASCII.
    for (char c : text)
        if (unwanted.find(c) == std::string_view::npos)
            out += c;
    return out;
}

TextRange between(std::string_view text, std::string_view prevStr, std::string_view endStr,
                  StringCompareOptions options, std::optional<TextRange> startSearch)
{
    const TextRange start = rangeOfString(text, prevStr, options, startSearch);
    if (start.location == TextRange::NotFound)
        return {};
    const size_t from = start.location + start.length;
    // If prevStr ends the text, nothing can follow it, so the result is {NotFound, 0}.
    if (from >= text.size())
        return {};
    // endStr is searched from just after prevStr to the end of the text, not only inside
    // startSearch.
    const TextRange end = rangeOfString(text, endStr, options, TextRange{from, text.size() - from});
    // The search starts at `from`, so `end` can equal `from` but never come before it. Equality
    // means empty content, which is reported as not found: with "a[]b", "[" and "]", from = 2 and
    // end = 2, giving {}.
    if (end.location == TextRange::NotFound || end.location <= from)
        return {};
    return {from, end.location - from};
}

std::string textOf(std::string_view text, TextRange range)
{
    if (range.location == TextRange::NotFound)
        return {};
    return std::string(text.substr(range.location, range.length));
}

// One \uXXXX escape at `pos` (which holds "\u"): its 16-bit value and the
// byte offset six code points on; nullopt when fewer than six remain.
std::optional<std::pair<char16_t, size_t>> readUnicodeEscape(std::string_view s, size_t pos)
{
    const auto next = advanceCodePoints(s, pos, 6);
    if (!next)
        return std::nullopt;
    unsigned value = 0;
    size_t i = pos + 2;
    for (int digits = 0; digits < 4; ++digits) {
        const CodePoint d = codePointAt(s, i);
        const int v = d.cp < 0 ? -1 : hexValue(d.cp);
        if (v < 0)
            break;
        value = value * 16 + static_cast<unsigned>(v);
        i += d.length;
    }
    return std::make_pair(static_cast<char16_t>(value), *next);
}

} // namespace

int hexValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

TextRange rangeOfString(std::string_view text, std::string_view pattern, StringCompareOptions options,
                        std::optional<TextRange> range)
{
    // Without a range, the whole text is searched.
    size_t begin = 0;
    size_t end = text.size();
    if (range) {
        // A start past the end gives not found. A start equal to the size passes this check, but
        // then begin == end and the search below fails.
        if (range->location == TextRange::NotFound || range->location > text.size())
            return {};
        begin = range->location;
        // The length is clamped to the text left. For a text of 10 bytes and range {4, 100}, end
        // becomes 10, so length NotFound means "to the end".
        end = begin + std::min(range->length, text.size() - begin);
    }
    if (pattern.empty() || begin >= end)
        return {};

    const bool backwards = hasOption(options, StringCompareOptions::Backwards);
    if (!hasOption(options, StringCompareOptions::CaseInsensitive)) {
        const std::string_view window = text.substr(begin, end - begin);
        // The pattern must lie wholly inside the window. The offset found is relative to the
        // window, hence `begin + at`.
        const size_t at = backwards ? window.rfind(pattern) : window.find(pattern);
        if (at == std::string_view::npos)
            return {};
        return {begin + at, pattern.size()};
    }

    // Every byte offset is a candidate start, so the case-insensitive scan costs about text length
    // times pattern length.
    auto tryAt = [&](size_t pos) -> std::optional<TextRange> {
        if (isContinuationByte(text[pos]))
            return std::nullopt;
        if (auto length = foldedMatchAt(text, pos, pattern, end))
            return TextRange{pos, *length};
        return std::nullopt;
    };
    if (backwards) {
        // Starts are tried from end - 1 down to begin, so the first hit is the last occurrence.
        for (size_t pos = end; pos-- > begin;)
            if (auto found = tryAt(pos))
                return *found;
    } else {
        for (size_t pos = begin; pos < end; ++pos)
            if (auto found = tryAt(pos))
                return *found;
    }
    return {};
}

bool isEqual(std::string_view a, std::string_view b, StringCompareOptions options)
{
    if (!hasOption(options, StringCompareOptions::CaseInsensitive))
        return a == b;
    // This guard decides the empty cases. An empty pattern would "match" with length 0, and an
    // empty `a` has no room for a non-empty `b`.
    if (a.empty() || b.empty())
        return a.empty() && b.empty();
    // All of `b` must match from offset 0 and use up exactly all of `a`'s bytes, so an `a` with
    // extra trailing text is unequal.
    return foldedMatchAt(a, 0, b, a.size()) == a.size();
}

std::string isEmptyWhenNull(const std::optional<std::string>& text) { return text.value_or(std::string()); }

std::string isEmptyWhenNull(const std::optional<std::string>& text, const std::string& defaultValue)
{
    // A present but empty text also gives the default.
    return (text && !text->empty()) ? *text : defaultValue;
}

std::string stringWithUUID()
{
    std::array<uint8_t, 16> bytes{};
    // getrandom fills the 16 bytes. On an error or a short read, all of them are drawn from
    // std::random_device instead.
    if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        std::random_device device;
        for (auto& b : bytes)
            b = static_cast<uint8_t>(device());
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    std::string out;
    char hex[3];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 produce the 8-4-4-4-12 groups of hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        out += hex;
    }
    return out;
}

size_t findCharsCount(std::string_view text, std::string_view pattern)
{
    size_t count = 0;
    size_t pos = 0;
    // Each search resumes at the end of the previous match, so matches never overlap: "aaaa" with
    // "aa" counts 2. An empty pattern counts 0, because rangeOfString never finds it.
    while (pos < text.size()) {
        const TextRange found = rangeOfString(text, pattern, StringCompareOptions::CaseInsensitive,
                                              TextRange{pos, text.size() - pos});
        if (found.location == TextRange::NotFound)
            break;
        ++count;
        pos = found.location + found.length;
    }
    return count;
}

std::vector<int32_t> stringFailureFunction(std::string_view pattern)
{
    std::u32string units;
    for (size_t i = 0; i < pattern.size();) {
        const CodePoint d = codePointAt(pattern, i);
        // Ill-formed sequences all become U+FFFD, so two different invalid bytes compare equal
        // here.
        units += static_cast<char32_t>(d.cp < 0 ? 0xFFFD : d.cp);
        i += d.length;
    }
    std::vector<int32_t> table(units.size(), 0);
    for (size_t i = 1; i < units.size(); ++i) {
        // This is the usual prefix-function step: fall back through shorter borders until the next
        // code point extends one. "abab" gives [0, 0, 1, 2], and an empty pattern gives an empty
        // table.
        int32_t k = table[i - 1];
        while (k > 0 && units[i] != units[static_cast<size_t>(k)])
            k = table[static_cast<size_t>(k) - 1];
        if (units[i] == units[static_cast<size_t>(k)])
            ++k;
        table[i] = k;
    }
    return table;
}

std::string subString(std::string_view text, std::string_view prevStr, StringCompareOptions options)
{
    // A range of zero length means no restriction, so {0, 0} searches the whole text.
    return subString(text, prevStr, options, TextRange{0, 0});
}

std::string subString(std::string_view text, std::string_view prevStr, StringCompareOptions options,
                      TextRange searchRange)
{
    const auto within = searchRange.length != 0 ? std::optional(searchRange) : std::nullopt;
    const TextRange found = rangeOfString(text, prevStr, options, within);
    if (found.location == TextRange::NotFound)
        return {};
    // The result runs to the end of the text even when the search range ended earlier.
    return std::string(text.substr(found.location + found.length));
}

std::string subStringPrev(std::string_view text, std::string_view prevStr, StringCompareOptions options)
{
    const TextRange found = rangeOfString(text, prevStr, options);
    if (found.location == TextRange::NotFound)
        return {};
    return std::string(text.substr(0, found.location));
}

std::string subString(std::string_view text, std::string_view prevStr, std::string_view endStr,
                      StringCompareOptions options)
{
    return textOf(text, between(text, prevStr, endStr, options, std::nullopt));
}

std::string subString(std::string_view text, std::string_view prevStr, std::string_view endStr,
                      StringCompareOptions options, TextRange searchRange)
{
    const auto within = searchRange.length != 0 ? std::optional(searchRange) : std::nullopt;
    return textOf(text, between(text, prevStr, endStr, options, within));
}

TextRange subStringRange(std::string_view text, std::string_view prevStr, std::string_view endStr,
                         StringCompareOptions options)
{
    return between(text, prevStr, endStr, options, std::nullopt);
}

TextRange subStringRange(std::string_view text, std::string_view prevStr, std::string_view endStr,
                         StringCompareOptions options, TextRange withRange)
{
    // Unlike subString, the restriction here depends on the location, not the length. A
    // zero-length range such as {5, 0} makes rangeOfString find nothing, so the result is
    // {NotFound, 0}.
    const auto within = withRange.location != TextRange::NotFound ? std::optional(withRange) : std::nullopt;
    return between(text, prevStr, endStr, options, within);
}

TextRange subStringRange(std::string_view text, std::string_view prevStr, StringCompareOptions options)
{
    const TextRange found = rangeOfString(text, prevStr, options);
    if (found.location == TextRange::NotFound)
        return {};
    const size_t from = found.location + found.length;
    // If prevStr ends the text, the result is the empty range {text.size(), 0}, not {NotFound, 0}
    // as between would give.
    return {from, text.size() - from};
}

std::string getDataBetweenFromString(std::string_view text, std::string_view left, std::string_view right)
{
    const TextRange start = rangeOfString(text, left);
    if (start.location == TextRange::NotFound)
        return {};
    const size_t from = start.location + start.length;
    // Both markers are matched case-sensitively, and `right` is only looked for after `left`.
    const TextRange end = rangeOfString(text, right, StringCompareOptions::None, TextRange{from, text.size() - from});
    if (end.location == TextRange::NotFound)
        return std::string(text.substr(from));
    return std::string(text.substr(from, end.location - from));
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    // An empty `from` would match at the same position forever, so the text is returned unchanged.
    if (from.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    // Scanning resumes after each match in the input, so inserted text is never rescanned: "aaa"
    // with "aa" to "b" gives "ba".
    for (size_t at; (at = text.find(from, pos)) != std::string_view::npos; pos = at + from.size()) {
        out.append(text.substr(pos, at - pos));
        out.append(to);
    }
    out.append(text.substr(pos));
    return out;
}

std::string toValidUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const CodePoint d = codePointAt(bytes, i);
        // Each ill-formed sequence, as U8_NEXT measures it, becomes one U+FFFD.
        if (d.cp < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(bytes.substr(i, d.length));
        i += d.length;
    }
    return out;
}

std::string utf8(char32_t c)
{
    if (c > 0x10FFFF || U_IS_SURROGATE(c))
        c = 0xFFFD;
    char buffer[4];
    int32_t length = 0;
    // U8_APPEND_UNSAFE does no bounds checking. Four bytes are enough because `c` was clamped to
    // U+10FFFF or below.
    U8_APPEND_UNSAFE(buffer, length, c);
    return std::string(buffer, static_cast<size_t>(length));
}

std::string decodeUrl(std::string_view text)
{
    static const std::array<std::pair<std::string_view, std::string_view>, 6> entities{{
        {"&quot;", "\""}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&apos;", "'"}, {"&nbsp;", " "},
    }};
    std::string out(text);
    // "&nbsp;" becomes an ASCII blank, not U+00A0.
    for (const auto& [entity, character] : entities)
        out = replaceAll(out, entity, character);
    return out;
}

std::string encodeUrl(std::string_view text)
{
    static const std::array<std::pair<char, const char*>, 5> table{{
        {'<', "&lt;"}, {'>', "&gt;"}, {'\n', "<br/>"}, {' ', "&nbsp;"}, {'\t', "&nbsp;&nbsp;&nbsp;&nbsp;"},
    }};
    // A tab becomes four "&nbsp;", and a line feed becomes "<br/>".
    return mapCharacters(text, table);
}

std::string urlencode(std::string_view text)
{
    // The kept set is built once: every byte except the listed delimiters.
    static const PercentCoding::ByteSet kept = PercentCoding::allBut(";/?:@&=+$,[]#!'()*");
    return PercentCoding::encode(text, kept);
}

std::optional<std::string> decodeString(std::string_view text)
{
    std::string out = PercentCoding::decode(text);
    // The whole result is rejected if any decoded byte breaks UTF-8. Nothing is replaced piece by
    // piece.
    if (!isValidUtf8(out))
        return std::nullopt;
    return out;
}

std::string specialURL(std::string_view text) { return removeCharacters(text, "\\"); }

std::string trimLine(std::string_view text) { return removeCharacters(text, "\n\t\r"); }

std::string jsonCharFilter(std::string_view text)
{
    static constexpr std::string_view escaped = "\b\t\n\f\r'";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The backslash goes before the raw character itself, so a tab stays a tab with "\" before
        // it. Double quotes and backslashes get no backslash.
        if (escaped.find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}

std::string trimHtml(std::string_view text)
{
    // Returning early also skips entity decoding.
    if (text.find('<') == std::string_view::npos)
        return std::string(text);
    std::string out;
    size_t pos = 0;
    while (true) {
        const size_t open = text.find('<', pos);
        if (open == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, open - pos));
        const size_t close = text.find('>', open);
        // A "<" without a closing ">" is kept with the rest of the text.
        if (close == std::string_view::npos) {
            out.append(text.substr(open));
            break;
        }
        // Tags are not nested. The first ">" ends a tag, so "a<b>c</b>" gives "ac".
        pos = close + 1;
    }
    return decodeUrl(out);
}

// Each pass checks its own output, so "\xC3\xA9" becomes "é".
std::string parseHexUrl(std::string_view text) { return parseHexUrl(parseHexUrl(text, "\\x"), "%"); }

std::string parseHexUrl(std::string_view text, std::string_view flag)
{
    if (flag.empty())
        return toValidUtf8(text);
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t at = text.find(flag, pos);
        if (at == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, at - pos));
        const size_t digits = at + flag.size();
        const auto after = advanceCodePoints(text, digits, 2);
        if (!after) {
            // When fewer than two code points follow the flag, the rest is copied as it is.
            out.append(text.substr(at));
            break;
        }
        // Two code points follow: they are two hexadecimal digits only
        // when they are two ASCII bytes.
        if (const int byte = PercentCoding::hexByte(text, digits); byte >= 0)
            out += static_cast<char>(byte);
        else
            out.append(text.substr(at, *after - at));
        // When the digits are not hex, the flag and both code points are copied and skipped, so a
        // flag among them is not looked at again.
        pos = *after;
    }
    return toValidUtf8(out);
}

std::string unescapeUnicodeString(std::string_view text)
{
    const std::string plain = replaceAll(replaceAll(text, "\\\"", "\""), "\\\\", "\\");
    const std::string_view s = plain;
    std::string out;
    size_t pos = 0;
    while (pos < s.size()) {
        const size_t at = s.find("\\u", pos);
        if (at == std::string_view::npos) {
            out.append(s.substr(pos));
            break;
        }
        out.append(s.substr(pos, at - pos));
        const auto escape = readUnicodeEscape(s, at);
        if (!escape) {
            out.append(s.substr(at));
            break;
        }
        auto [unit, next] = *escape;
        char32_t c = unit;
        if (U16_IS_LEAD(unit) && s.substr(next, 2) == "\\u") {
            if (const auto trail = readUnicodeEscape(s, next); trail && U16_IS_TRAIL(trail->first)) {
                c = U16_GET_SUPPLEMENTARY(unit, trail->first);
                next = trail->second;
            }
        }
        out += utf8(c);
        pos = next;
    }
    return toValidUtf8(out);
}

std::string escapeUnicodeString(std::string_view text)
{
    const std::string quoted = replaceAll(replaceAll(text, "\\", "\\\\"), "\"", "\\\"");
    std::string out;
    out.reserve(quoted.size());
    char escape[8];
    for (size_t i = 0; i < quoted.size();) {
        const CodePoint d = codePointAt(quoted, i);
        const UChar32 c = d.cp < 0 ? 0xFFFD : d.cp;
        if (c < 127) {
            out += static_cast<char>(c);
        } else {
            UChar units[2];
            int32_t count = 0;
            U16_APPEND_UNSAFE(units, count, c);
            for (int32_t u = 0; u < count; ++u) {
                std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(units[u]));
                out += escape;
            }
        }
        i += d.length;
    }
    return out;
}

CodePoint codePointAt(std::string_view text, size_t pos)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data() + pos);
    // At most four bytes are looked at. Callers keep `pos` below the text size, because U8_NEXT
    // reads one byte before checking.
    const int32_t available = static_cast<int32_t>(std::min<size_t>(4, text.size() - pos));
    int32_t i = 0;
    UChar32 c = 0;
    // On an ill-formed sequence, U8_NEXT leaves `c` negative and still moves `i` forward by at
    // least one byte, so scans always progress.
    U8_NEXT(bytes, i, available, c);
    return {c, static_cast<size_t>(i)};
}

} // namespace StringUtil
