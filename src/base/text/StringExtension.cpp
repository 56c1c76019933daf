/*
 * UTF-8 string helpers: trimming by code point sets or by literal affixes, comparing folder paths,
 * and percent-encoding through PercentCoding and StringEncoding. The set-based trims decode code
 * points from either end with codePointAt and codePointBefore. An ill-formed byte reads as -1 and
 * stops trimming. Folder checks compare paths after rooting or lexical normalization, never on the
 * file system.
 */
#include "base/text/StringExtension.h"

#include "base/text/PercentCoding.h"
#include "base/text/StringEncoding.h"
#include "base/text/StringUtil.h"

#include <filesystem>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace StringExtension {

namespace {

// The code point starting at `pos` and its byte length; ill-formed bytes
// read as -1 so no set ever claims them.
std::pair<UChar32, size_t> codePointAt(std::string_view s, size_t pos)
{
    const StringUtil::CodePoint c = StringUtil::codePointAt(s, pos);
    return {c.cp, c.length};
}

// The code point ending just before `end` and where it starts.
std::pair<UChar32, size_t> codePointBefore(std::string_view s, size_t end)
{
    // Steps back over at most three continuation bytes to a lead byte. If the code point read
    // there does not end exactly at end, the last byte stands alone as -1. E.g. "a" then byte 0xA9
    // reads back to "a" of length 1, so the result is -1 starting at 1.
    size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
        --start;
    const auto [c, length] = codePointAt(s, start);
    if (start + length != end)
        return {-1, end - 1};
    return {c, start};
}

// -1 never belongs to a set, so trimming halts at an ill-formed byte.
bool contains(const CharacterSet& set, UChar32 c) { return c >= 0 && set(static_cast<char32_t>(c)); }

size_t leadingEnd(std::string_view s, const CharacterSet& set)
{
    size_t pos = 0;
    while (pos < s.size()) {
        const auto [c, length] = codePointAt(s, pos);
        if (!contains(set, c))
            break;
        pos += length;
    }
    return pos;
}

size_t trailingStart(std::string_view s, const CharacterSet& set)
{
    size_t end = s.size();
    while (end > 0) {
        const auto [c, start] = codePointBefore(s, end);
        if (!contains(set, c))
            break;
        end = start;
    }
    return end;
}

std::string trimBoth(std::string_view s, const CharacterSet& set)
{
    return trimRightCharactersInSet(trimLeftCharactersInSet(s, set), set);
}

// "/a/b/" and "a/b" both become {"", "a", "b"}; "/" becomes {""}.
std::vector<std::string> folderComponents(std::string_view path)
{
    // trim with an affix drops every leading and trailing slash; "a//b" keeps an empty component
    // between a and b.
    const std::string rooted = "/" + trim(path, "/");
    std::vector<std::string> parts;
    size_t pos = 0;
    while (true) {
        const size_t slash = rooted.find('/', pos);
        parts.push_back(rooted.substr(pos, slash - pos));
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    if (rooted == "/")
        parts.pop_back(); // "/" splits into "" and ""; the root is one component
    return parts;
}

std::string normalizedFolder(std::string_view path)
{
    // lexically_normal folds ".", ".." and repeated slashes: "/a/./b/" becomes "/a/b/", then
    // "/a/b". A lone "/" keeps its slash.
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

} // namespace

bool isWhitespaceAndNewline(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

bool isWhitespace(char32_t c) { return u_isblank(static_cast<UChar32>(c)); }

// Unassigned code points, general category Cn.
bool isIllegal(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_UNASSIGNED; }

CharacterSet characterSetWithCharacters(std::u32string members)
{
    return [members = std::move(members)](char32_t c) { return members.find(c) != std::u32string::npos; };
}

std::string stringWithUnichar(char32_t c) { return StringUtil::utf8(c); }

std::string trim(std::string_view s) { return trimBoth(s, isWhitespaceAndNewline); }

std::string trimNewLine(std::string_view s) { return trim(s); }

std::string trim(std::string_view s, std::string_view affix) { return trimRight(trimLeft(s, affix), affix); }

std::string trimLeft(std::string_view s, std::string_view affix, StringCompareOptions options)
{
    while (!s.empty()) {
        // Removes found.length, the length of the match, as many times as the affix starts the
        // text.
        const TextRange found = StringUtil::rangeOfString(s, affix, options);
        if (found.location != 0)
            break;
        s.remove_prefix(found.length);
    }
    return std::string(s);
}

std::string trimRight(std::string_view s, std::string_view affix)
{
    // Removes every trailing copy; "a//" with "/" gives "a".
    while (!affix.empty() && s.size() >= affix.size() && s.ends_with(affix))
        s.remove_suffix(affix.size());
    return std::string(s);
}

std::string trimLeftOne(std::string_view s, std::string_view affix)
{
    if (!affix.empty() && s.starts_with(affix))
        s.remove_prefix(affix.size());
    return std::string(s);
}

std::string trimRightOne(std::string_view s, std::string_view affix)
{
    if (!affix.empty() && s.ends_with(affix))
        s.remove_suffix(affix.size());
    return std::string(s);
}

// Each side drops every copy of c through a set, not just one: "''x''" with ' gives "x".
std::string trimChar(std::string_view s, char32_t c) { return trimRightOneChar(trimLeftOneChar(s, c), c); }

std::string trimLeftOneChar(std::string_view s, char32_t c)
{
    return trimLeftCharactersInSet(s, [c](char32_t x) { return x == c; });
}

std::string trimRightOneChar(std::string_view s, char32_t c)
{
    return trimRightCharactersInSet(s, [c](char32_t x) { return x == c; });
}

std::string trimLeftCharactersInSet(std::string_view s, const CharacterSet& set)
{
    return std::string(s.substr(leadingEnd(s, set)));
}

std::string trimRightCharactersInSet(std::string_view s, const CharacterSet& set)
{
    return std::string(s.substr(0, trailingStart(s, set)));
}

// Each pass runs once, unassigned characters at the ends first, then blanks. So a blank, then an
// unassigned character, then "x" leaves the unassigned character in front.
std::string trimWhiteAndIllegal(std::string_view s) { return trimBoth(trimBoth(s, isIllegal), isWhitespace); }

std::string trimWhiteAndIllegalAll(std::string_view s)
{
    // Every ASCII space anywhere is removed, after unassigned characters are trimmed at the ends;
    // tabs and other blanks go only at the ends.
    return trimBoth(StringUtil::replaceAll(trimBoth(s, isIllegal), " ", ""), isWhitespace);
}

bool isParentDirectory(std::string_view s, std::string_view path)
{
    const auto parent = folderComponents(s);
    const auto child = folderComponents(path);
    // A parent needs strictly fewer components and a matching prefix. "/a" is the parent of "a/b/"
    // but not of "/a", and an empty path counts as the root.
    if (parent.size() >= child.size())
        return false;
    return std::equal(parent.begin(), parent.end(), child.begin());
}

bool isSameDirectory(std::string_view s, std::string_view path, bool caseInsensitive)
{
    // An empty path matches nothing, not even another empty one.
    if (s.empty() || path.empty())
        return false;
    const auto options = caseInsensitive ? StringCompareOptions::CaseInsensitive : StringCompareOptions::None;
    // Relative and absolute paths never match: "a" and "/a" differ.
    return StringUtil::isEqual(normalizedFolder(s), normalizedFolder(path), options);
}

bool isSameDirectory(std::string_view s, std::string_view path) { return isSameDirectory(s, path, false); }

std::string percentEncode(std::string_view bytes) { return percentEncode(bytes, ""); }

std::string percentEncode(std::string_view bytes, std::string_view kept)
{
    // Letters, digits and -_~ always stay; e.g. "a b." gives "a%20b%2E".
    return PercentCoding::encode(bytes, PercentCoding::alphanumericsAnd("-_~" + std::string(kept)));
}

std::optional<std::string> urlEncodeUsingEncoding(std::string_view s, uint64_t encoding)
{
    // nullopt when the text is not valid UTF-8 or a character has no mapping in the encoding.
    const auto bytes = StringEncoding::encode(s, encoding);
    if (!bytes)
        return std::nullopt;
    return percentEncode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::string urlDecodeUsingEncoding(std::string_view s)
{
    const auto decoded = StringUtil::decodeString(s);
    return decoded ? StringUtil::decodeUrl(*decoded) : std::string();
}

} // namespace StringExtension
