/*
 * Exercises StringUtil's text helpers with table-driven and single-assertion gtest cases:
 * searching and counting with case, direction and range options, extracting text between markers,
 * HTML and URL escaping, Unicode escape sequences, UUIDs and UTF-8 repair. Every range is a
 * TextRange in bytes of the UTF-8 text, and a failed search is reported as {NotFound, 0}. Several
 * cases put multi-byte characters in the text to check that offsets stay in bytes while matching
 * works on whole code points. No test shares state with another.
 */
#include "base/text/StringUtil.h"

#include <regex>
#include <set>

#include <gtest/gtest.h>

using Opt = StringCompareOptions;
// The location that every failed search reports, always paired with length 0 in the expectations
// below.
constexpr size_t NotFound = TextRange::NotFound;

TEST(StringUtilSearch, RangeOfStringHonoursCaseDirectionAndRange)
{
    // One search: the options and optional search range passed to rangeOfString, and the range it
    // must return; std::nullopt means the whole text is searched.
    struct Case {
        std::string text, pattern;
        Opt options;
        std::optional<TextRange> range;
        TextRange expected;
    };
    // With the range {2, 4}, which covers bytes 2 to 5 ("cabc"), the first "bc" inside starts at
    // 4. With {0, 2} the only candidate, at 1, would end at byte 3, past the range. In the last
    // two rows é takes bytes 0-1 and É bytes 3-4, so the backwards search reports {3, 2}, and the
    // three-byte sign after "x" gives {1, 3}.
    const Case cases[] = {
        {"abcabc", "bc", Opt::None, std::nullopt, {1, 2}},
        {"abcabc", "bc", Opt::Backwards, std::nullopt, {4, 2}},
        {"abcabc", "BC", Opt::None, std::nullopt, {NotFound, 0}},
        {"abcabc", "BC", Opt::CaseInsensitive | Opt::Backwards, std::nullopt, {4, 2}},
        {"abcabc", "bc", Opt::None, TextRange{2, 4}, {4, 2}},
        // a match must lie wholly inside the range
        {"abcabc", "bc", Opt::None, TextRange{0, 2}, {NotFound, 0}},
        {"abc", "", Opt::None, std::nullopt, {NotFound, 0}},
        {"abc", "a", Opt::None, TextRange{9, 1}, {NotFound, 0}},
        // byte offsets, and a case-insensitive match measured in the text's bytes
        {"\xC3\xA9t\xC3\x89", "\xC3\xA9", Opt::CaseInsensitive | Opt::Backwards, std::nullopt, {3, 2}},
        {"x\xE2\x84\xAA", "k", Opt::CaseInsensitive, std::nullopt, {1, 3}}, // KELVIN SIGN folds to k
    };
    // The text and pattern are streamed on failure so the failing row can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(StringUtil::rangeOfString(c.text, c.pattern, c.options, c.range), c.expected)
            << c.text << " / " << c.pattern;
}

TEST(StringUtilSearch, CaseInsensitiveSearchNeverStartsInsideACodePoint)
{
    // The second byte of "é" (0xA9) must not be taken as the start of a match.
    const std::string text = "\xC3\xA9";
    // Only the location is checked here; the length of a failed search is already covered by the
    // table above.
    EXPECT_EQ(StringUtil::rangeOfString(text, "\xA9", Opt::CaseInsensitive).location, NotFound);
}

TEST(StringUtilNullSafety, DefaultsApplyToNullAndEmpty)
{
    // The default replaces both an absent and an empty text; with no default given, an absent text
    // becomes "".
    EXPECT_EQ(StringUtil::isEmptyWhenNull(std::nullopt), "");
    EXPECT_EQ(StringUtil::isEmptyWhenNull(std::string("x")), "x");
    EXPECT_EQ(StringUtil::isEmptyWhenNull(std::string(""), "dflt"), "dflt");
    EXPECT_EQ(StringUtil::isEmptyWhenNull(std::nullopt, "dflt"), "dflt");
    EXPECT_EQ(StringUtil::isEmptyWhenNull(std::string("x"), "dflt"), "x");
}

TEST(StringUtilUUID, CanonicalUpperCaseVersion4AndUnique)
{
    // Canonical 8-4-4-4-12 form in upper-case hex, with version digit 4 and a variant digit of 8,
    // 9, A or B.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string uuid = StringUtil::stringWithUUID();
        EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
        seen.insert(uuid);
    }
    // The set drops duplicates, so any repeat among the 100 strings would show up as a smaller
    // size.
    EXPECT_EQ(seen.size(), 100u);
}

TEST(StringUtilCount, NonOverlappingCaseInsensitive)
{
    EXPECT_EQ(StringUtil::findCharsCount("aAa", "a"), 3u);
    // Matching ignores case and matches do not overlap: "aa" is found once at 0, and the single
    // "a" left at 2 cannot start another match.
    EXPECT_EQ(StringUtil::findCharsCount("aAa", "aa"), 1u);
    EXPECT_EQ(StringUtil::findCharsCount("", "a"), 0u);
    EXPECT_EQ(StringUtil::findCharsCount("abc", "x"), 0u);
    // An empty pattern counts as no match rather than as a match at every position.
    EXPECT_EQ(StringUtil::findCharsCount("abc", ""), 0u);
    // É and é are two bytes each and match each other case-insensitively, which gives 2.
    EXPECT_EQ(StringUtil::findCharsCount("\xC3\x89t\xC3\xA9", "\xC3\xA9"), 2u);
}

TEST(StringUtilFailureFunction, PrefixTableOverCodePoints)
{
    // Entry i is the length of the longest proper prefix that is also a suffix of the first i + 1
    // code points, so the final "aba" of "abacaba" gives 3.
    EXPECT_EQ(StringUtil::stringFailureFunction("abacaba"), (std::vector<int32_t>{0, 0, 1, 0, 1, 2, 3}));
    EXPECT_EQ(StringUtil::stringFailureFunction("aaaa"), (std::vector<int32_t>{0, 1, 2, 3}));
    // two code points of two bytes each: one entry per code point
    EXPECT_EQ(StringUtil::stringFailureFunction("\xC3\xA9\xC3\xA9"), (std::vector<int32_t>{0, 1}));
    // An empty text yields an empty table.
    EXPECT_TRUE(StringUtil::stringFailureFunction("").empty());
}

TEST(StringUtilBetween, SubStringAfterAndBefore)
{
    // The result is the text after the first match of the marker, or after the last match when
    // searching backwards; a missing marker or an empty text gives "".
    EXPECT_EQ(StringUtil::subString("a/b/c", "/", Opt::None), "b/c");
    EXPECT_EQ(StringUtil::subString("a/b/c", "/", Opt::Backwards), "c");
    EXPECT_EQ(StringUtil::subString("a/b/c", "x", Opt::None), "");
    EXPECT_EQ(StringUtil::subString("", "/", Opt::None), "");
    // search range limits only where the start is found
    EXPECT_EQ(StringUtil::subString("a/b/c", "/", Opt::None, TextRange{2, 3}), "c");
    // A zero-length range is expected to search the whole text, giving the same result as passing
    // no range.
    EXPECT_EQ(StringUtil::subString("a/b/c", "/", Opt::None, TextRange{2, 0}), "b/c");
    // subStringPrev returns the text before the first match, and "" when there is none.
    EXPECT_EQ(StringUtil::subStringPrev("a/b/c", "/", Opt::None), "a");
    EXPECT_EQ(StringUtil::subStringPrev("abc", "/", Opt::None), "");
}

TEST(StringUtilBetween, TextBetweenMarkers)
{
    struct Case {
        std::string text, start, end, expected;
    };
    // The end marker is searched only after the start marker, so in "x]a[b]c]" the "]" at 1 is
    // passed over and the one at 5 closes "b". In "<<x>>" the first "<" opens and the first ">"
    // after it closes, leaving "<x".
    const Case cases[] = {
        {"a[b]c", "[", "]", "b"},
        {"a[b]c", "[", "}", ""},
        {"[]", "[", "]", ""},
        {"a[b", "[", "]", ""},
        {"ab[", "[", "]", ""}, // start at the very end
        {"x]a[b]c]", "[", "]", "b"},
        {"<<x>>", "<", ">", "<x"},
        {"no", "[", "]", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringUtil::subString(c.text, c.start, c.end, Opt::None), c.expected) << c.text;
        const TextRange r = StringUtil::subStringRange(c.text, c.start, c.end, Opt::None);
        // Every case that expects "", including the found-but-empty "[]", must report {NotFound,
        // 0} as its range, not an empty range at the markers.
        if (c.expected.empty())
            EXPECT_EQ(r, (TextRange{NotFound, 0})) << c.text;
        else
            EXPECT_EQ(c.text.substr(r.location, r.length), c.expected) << c.text;
    }
}

TEST(StringUtilBetween, RangesAreByteOffsetsAndRespectSearchRanges)
{
    // é takes bytes 0-1 and 5-6, so "[" sits at 2 and 7, "x" at 3, "]" at 4 and 10, and "yz" at
    // 8-9.
    const std::string text = "\xC3\xA9[x]\xC3\xA9[yz]";
    EXPECT_EQ(StringUtil::subStringRange(text, "[", "]", Opt::None), (TextRange{3, 1}));
    // The range starts at the second é, so the first pair of markers is skipped.
    EXPECT_EQ(StringUtil::subString(text, "[", "]", Opt::None, TextRange{5, 9}), "yz");
    EXPECT_EQ(StringUtil::subStringRange(text, "[", "]", Opt::None, TextRange{5, 9}), (TextRange{8, 2}));
    // A range whose location is NotFound is treated as no range at all.
    EXPECT_EQ(StringUtil::subStringRange(text, "[", "]", Opt::None, TextRange{NotFound, 0}), (TextRange{3, 1}));
    // With a single marker the range runs from just after the first "]" (byte 5) to the end of the
    // 11-byte text, so its length is 6.
    EXPECT_EQ(StringUtil::subStringRange(text, "]", Opt::None), (TextRange{5, 6}));
    EXPECT_EQ(StringUtil::subStringRange(text, "#", Opt::None), (TextRange{NotFound, 0}));
    // Both markers match case-insensitively: "a[" matches "A[" at 0 and "c" matches the final "C",
    // leaving "b]".
    EXPECT_EQ(StringUtil::subString("A[b]C", "a[", "c", Opt::CaseInsensitive), "b]");
}

TEST(StringUtilBetween, DataBetweenRunsToTheEndWithoutRight)
{
    // The right marker is looked for only after the left one, so the leading ";" in ";k=v" is
    // ignored; with no right marker the value runs to the end, and a missing left marker gives "".
    EXPECT_EQ(StringUtil::getDataBetweenFromString("k=v;x", "=", ";"), "v");
    EXPECT_EQ(StringUtil::getDataBetweenFromString("k=v", "=", ";"), "v");
    EXPECT_EQ(StringUtil::getDataBetweenFromString(";k=v", "=", ";"), "v");
    EXPECT_EQ(StringUtil::getDataBetweenFromString("kv", "=", ";"), "");
}

TEST(StringUtilEscaping, HtmlEntities)
{
    // The expectations show that &amp; is turned into & before &lt; is looked for, so "&amp;lt;"
    // ends as "<", while the "&amp;" left by one pass over "&amp;amp;" is not decoded again.
    EXPECT_EQ(StringUtil::decodeUrl("&amp;amp;"), "&amp;");
    EXPECT_EQ(StringUtil::decodeUrl("&amp;lt;"), "<");
    EXPECT_EQ(StringUtil::decodeUrl("&quot;a&apos;&nbsp;&gt;"), "\"a' >");
    // < and > become entities, a newline becomes <br/>, a space becomes &nbsp; and a tab becomes
    // four of them; & and the double quote are left as they are.
    EXPECT_EQ(StringUtil::encodeUrl("<a>\nb c\td&\""), "&lt;a&gt;<br/>b&nbsp;c&nbsp;&nbsp;&nbsp;&nbsp;d&\"");
}

TEST(StringUtilEscaping, UrlencodeEscapesOnlyTheDelimiters)
{
    // Each listed delimiter becomes % followed by two upper-case hex digits.
    EXPECT_EQ(StringUtil::urlencode(";/?:@&=+$,[]#!'()*"),
              "%3B%2F%3F%3A%40%26%3D%2B%24%2C%5B%5D%23%21%27%28%29%2A");
    // Space, %, '.' and UTF-8 bytes pass through unchanged.
    EXPECT_EQ(StringUtil::urlencode("a b%.\xC3\xA9"), "a b%.\xC3\xA9");
}

TEST(StringUtilEscaping, DecodeStringRejectsInvalidUtf8)
{
    // Valid escapes decode to raw bytes, here a space and the two bytes of é.
    EXPECT_EQ(StringUtil::decodeString("a%20b%C3%A9"), "a b\xC3\xA9");
    // An escape that is cut short or has non-hex digits is kept as literal text.
    EXPECT_EQ(StringUtil::decodeString("100%"), "100%");
    EXPECT_EQ(StringUtil::decodeString("%zz%4"), "%zz%4");
    // When the decoded bytes are not valid UTF-8, such as a lone 0xC3 or the bytes 0xFF 0xFE, the
    // whole result is std::nullopt.
    EXPECT_EQ(StringUtil::decodeString("%C3"), std::nullopt);
    EXPECT_EQ(StringUtil::decodeString("%FF%FE"), std::nullopt);
}

TEST(StringUtilEscaping, CharacterRemovalAndJsonFilter)
{
    // Every backslash is dropped, whether single or doubled.
    EXPECT_EQ(StringUtil::specialURL("a\\b\\\\c"), "abc");
    // CR, LF and tab are removed with nothing put in their place.
    EXPECT_EQ(StringUtil::trimLine("a\r\nb\tc"), "abc");
    // A backslash is put before newline, single quote, \b, \f, \r and \t, with the raw character
    // kept after it; a backslash already in the text stays single.
    EXPECT_EQ(StringUtil::jsonCharFilter("a\nb'c\\d\b\f\r\t"), "a\\\nb\\'c\\d\\\b\\\f\\\r\\\t");
}

TEST(StringUtilEscaping, TrimHtml)
{
    EXPECT_EQ(StringUtil::trimHtml("a &amp; b"), "a &amp; b"); // no tag: no decoding either
    // Once a tag is present, all tags are removed and entities are decoded, so "&amp;" becomes
    // "&".
    EXPECT_EQ(StringUtil::trimHtml("<p>a &amp; <b>b</b></p>c"), "a & bc");
    // A "<" that opens no tag stays in the result, whether it stands alone or follows real tags.
    EXPECT_EQ(StringUtil::trimHtml("x<y"), "x<y");
    EXPECT_EQ(StringUtil::trimHtml("<i>x</i> < y"), "x < y");
}

TEST(StringUtilEscaping, ParseHexUrl)
{
    // A flag followed by two hex digits becomes one byte; a flag with fewer than two characters
    // left after it is copied as it is.
    EXPECT_EQ(StringUtil::parseHexUrl("%41%4"), "A%4");
    // With the default flag, both the "\x" and the "%" escape forms are decoded.
    EXPECT_EQ(StringUtil::parseHexUrl("\\x41%42"), "AB");
    // Decoded bytes that form UTF-8 come out as that character.
    EXPECT_EQ(StringUtil::parseHexUrl("%C3%A9"), "\xC3\xA9");
    // Non-hex characters after the flag leave the flag and those characters in place.
    EXPECT_EQ(StringUtil::parseHexUrl("%zz%41"), "%zzA");
    // the two characters after the flag are code points, copied whole
    EXPECT_EQ(StringUtil::parseHexUrl("%\xC3\xA9x%41"), "%\xC3\xA9xA");
    // bytes that are not UTF-8 never leave the function raw
    EXPECT_EQ(StringUtil::parseHexUrl("a%FFb"), "a\xEF\xBF\xBD" "b");
    // An empty flag leaves the text unchanged.
    EXPECT_EQ(StringUtil::parseHexUrl("ab", ""), "ab");
}

TEST(StringUtilEscaping, EscapeUnicode)
{
    EXPECT_EQ(StringUtil::escapeUnicodeString("caf\xC3\xA9"), "caf\\u00E9");
    // A double quote and a backslash are each escaped with a backslash.
    EXPECT_EQ(StringUtil::escapeUnicodeString("a\"b\\c"), "a\\\"b\\\\c");
    // DEL (0x7F) is escaped as well, although it is ASCII.
    EXPECT_EQ(StringUtil::escapeUnicodeString("\x7F"), "\\u007F");
    // A code point above U+FFFF is written as two escapes forming a UTF-16 surrogate pair.
    EXPECT_EQ(StringUtil::escapeUnicodeString("\xF0\x9F\x98\x80"), "\\uD83D\\uDE00");
}

TEST(StringUtilEscaping, UnescapeUnicode)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"caf\\u00E9!", "caf\xC3\xA9!"},
        {"x\\u12", "x\\u12"},              // fewer than six characters left
        {"\\u00e9", "\xC3\xA9"},           // lower-case digits
        {"\\u4Gxyz", "\x04" "z"},          // digits stop at G; six characters consumed
        {"\\uD83D\\uDE00", "\xF0\x9F\x98\x80"},
        {"\\uD83Dx     ", "\xEF\xBF\xBDx     "}, // lone lead surrogate
        {"\\uDE00", "\xEF\xBF\xBD"},           // lone trail surrogate
        {"\\\"q\\\"", "\"q\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringUtil::unescapeUnicodeString(c.in), c.out) << c.in;
}

TEST(StringUtilEscaping, EscapeRoundTripsThroughUnescape)
{
    const std::string text = "a\"b\\c \xC3\xA9 \xF0\x9F\x98\x80 \xE2\x82\xAC";
    // The text mixes a quote, a backslash and characters of two, four and three bytes, so every
    // escaping path is reversed.
    EXPECT_EQ(StringUtil::unescapeUnicodeString(StringUtil::escapeUnicodeString(text)), text);
}

TEST(StringUtilHelpers, InvalidUtf8BecomesReplacementCharacter)
{
    // A lead byte followed by an ASCII byte is replaced by U+FFFD, and the "(" is kept.
    EXPECT_EQ(StringUtil::toValidUtf8("a\xC3(b"), "a\xEF\xBF\xBD(b");
    EXPECT_EQ(StringUtil::toValidUtf8("ok \xE2\x82\xAC"), "ok \xE2\x82\xAC");
    // utf8 encodes one code point; a surrogate value such as 0xD800 gives U+FFFD.
    EXPECT_EQ(StringUtil::utf8(0xD800), "\xEF\xBF\xBD");
    EXPECT_EQ(StringUtil::utf8(U'\u20AC'), "\xE2\x82\xAC");
    // Scanning runs left to right without overlap: "aa" at 0 becomes "b" and the last "a" stays.
    EXPECT_EQ(StringUtil::replaceAll("aaa", "aa", "b"), "ba");
}
