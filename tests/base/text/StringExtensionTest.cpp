/*
 * Checks StringExtension's helpers on UTF-8 strings. These cover trimming whitespace, repeated or
 * single affixes, single code points and sets of characters, and comparing directory paths. They
 * also cover percent encoding and decoding, optionally through another encoding first, and
 * building a string from one code point. The character trims remove a multi-byte character whole
 * or not at all.
 */
#include "base/text/StringExtension.h"

#include <gtest/gtest.h>

namespace SE = StringExtension;

TEST(StringExtensionTrim, WhitespaceAndLineBreaks)
{
    EXPECT_EQ(SE::trim(" \t\n a b \r\n\xE2\x80\x83"), "a b"); // EM SPACE is whitespace too
    EXPECT_EQ(SE::trim("   "), "");
    EXPECT_EQ(SE::trimNewLine("\nx\n"), "x");
}

TEST(StringExtensionTrim, RepeatedAffix)
{
    struct Case {
        std::string (*fn)(std::string_view, std::string_view);
        std::string in, affix, out;
    };
    auto left = [](std::string_view s, std::string_view a) { return SE::trimLeft(s, a); };
    // trim, trimLeft and trimRight strip the affix as often as it repeats, while the One forms
    // strip it at most once. An empty affix, or one longer than the text, leaves the text as is.
    // "xaaa" with "aa" loses one whole "aa" from the end and keeps "xa".
    const Case cases[] = {
        {SE::trim, "//a/b//", "/", "a/b"},
        {SE::trim, "abab", "ab", ""},
        {SE::trim, "a", "", "a"},
        {left, "//a//", "/", "a//"},
        {left, "a", "", "a"},
        {SE::trimRight, "//a//", "/", "//a"},
        {SE::trimRight, "a", "", "a"},
        {SE::trimRight, "b", "abc", "b"},
        {SE::trimRight, "xaaa", "aa", "xa"},
        {SE::trimLeftOne, "//a", "/", "/a"},
        {SE::trimLeftOne, "a", "/", "a"},
        {SE::trimRightOne, "a//", "/", "a/"},
        {SE::trimRightOne, "a", "abc", "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fn(c.in, c.affix), c.out) << c.in << " / " << c.affix;
}

TEST(StringExtensionTrim, LeftAffixCanIgnoreCase)
{
    // Only the case-insensitive call strips "WwW"; by default the leading "W" does not match "w",
    // so nothing goes.
    EXPECT_EQ(SE::trimLeft("WwWx", "w", StringCompareOptions::CaseInsensitive), "x");
    EXPECT_EQ(SE::trimLeft("WwWx", "w"), "WwWx");
}

TEST(StringExtensionTrim, RepeatedCharacterIsRemovedWhole)
{
    EXPECT_EQ(SE::trimChar("--a-b--", U'-'), "a-b");
    // Despite "One" in the name, both leading two-byte "é" are removed; the "é" at the far end
    // stays.
    EXPECT_EQ(SE::trimLeftOneChar("\xC3\xA9\xC3\xA9x\xC3\xA9", U'\u00E9'), "x\xC3\xA9");
    EXPECT_EQ(SE::trimRightOneChar("\xC3\xA9x\xC3\xA9\xC3\xA9", U'\u00E9'), "\xC3\xA9x");
    EXPECT_EQ(SE::trimChar("---", U'-'), "");
}

TEST(StringExtensionTrim, CharactersInSet)
{
    // The set holds "x", "y" and the three-byte euro sign, so trimming must step over whole code
    // points.
    const auto set = SE::characterSetWithCharacters(U"xy\u20AC");
    EXPECT_EQ(SE::trimLeftCharactersInSet("xy\xE2\x82\xAC" "axy", set), "axy");
    EXPECT_EQ(SE::trimRightCharactersInSet("xya\xE2\x82\xAC" "yx", set), "xya");
    EXPECT_EQ(SE::trimRightCharactersInSet("xyyx", set), "");
    EXPECT_EQ(SE::trimRightCharactersInSet("abc", set), "abc");
    // an ill-formed byte is never a member, and trimming stops there intact
    EXPECT_EQ(SE::trimRightCharactersInSet("a\xC3xx", set), "a\xC3");
}

TEST(StringExtensionTrim, WhiteAndIllegal)
{
    // U+0378 is unassigned, U+FFFF a noncharacter; line feeds are not whitespace here.
    const std::string illegal = "\xCD\xB8\xEF\xBF\xBF";
    EXPECT_EQ(SE::trimWhiteAndIllegal(illegal + " \ta b\t " + illegal), "a b");
    // Line feeds count as neither whitespace nor illegal here, so this text is returned unchanged.
    EXPECT_EQ(SE::trimWhiteAndIllegal("\na\n"), "\na\n");
    // The All form also removes spaces and tabs between words, turning " a b  c\t" into "abc".
    EXPECT_EQ(SE::trimWhiteAndIllegalAll(illegal + " a b  c\t" + illegal), "abc");
    EXPECT_TRUE(SE::isIllegal(0x0378));
    EXPECT_FALSE(SE::isIllegal(U'a'));
}

TEST(StringExtensionDirectory, IsParentDirectory)
{
    struct Case {
        std::string parent, path;
        bool expected;
    };
    // A parent must be a strict prefix that ends at a slash, with exact case, so "/a/b" is not the
    // parent of "/a/bc". The relative "a/" still counts for "/a/b".
    const Case cases[] = {
        {"/a", "/a/b/c", true},
        {"/a", "/a", false},
        {"/", "/x", true},
        {"/", "/", false},
        {"a/", "/a/b", true},
        {"/a/b", "/a/bc", false},
        {"/A", "/a/b", false},
        {"/a/b", "/a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SE::isParentDirectory(c.parent, c.path), c.expected) << c.parent << " vs " << c.path;
}

TEST(StringExtensionDirectory, IsSameDirectory)
{
    // Paths are compared after dropping trailing slashes and resolving "." and "..". The third
    // argument turns on case-insensitive matching, and an empty path never matches, not even
    // another empty one.
    EXPECT_TRUE(SE::isSameDirectory("/a/b/", "/a/b"));
    EXPECT_TRUE(SE::isSameDirectory("/a/./c/../b", "/a/b"));
    EXPECT_FALSE(SE::isSameDirectory("/a/B", "/a/b"));
    EXPECT_TRUE(SE::isSameDirectory("/a/B", "/A/b", true));
    EXPECT_FALSE(SE::isSameDirectory("/a/b", "/a/bc", true));
    EXPECT_FALSE(SE::isSameDirectory("/a", ""));
    EXPECT_FALSE(SE::isSameDirectory("", ""));
    EXPECT_TRUE(SE::isSameDirectory("/", "//"));
}

TEST(StringExtensionUrl, PercentEncodeEscapesEverythingButUnreserved)
{
    const std::string listed = ".!*'\"();:@&=+$,/?%#[] ";
    // Every listed mark, "." included, is escaped; only letters, digits and "-_~" stay as they
    // are.
    const std::string encoded = SE::percentEncode(listed);
    EXPECT_EQ(encoded, "%2E%21%2A%27%22%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20");
    EXPECT_EQ(SE::percentEncode("aZ09-_~"), "aZ09-_~");
    EXPECT_EQ(SE::percentEncode("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(SE::urlDecodeUsingEncoding(encoded), listed);
}

TEST(StringExtensionUrl, EncodeConvertsToTheGivenEncodingFirst)
{
    // "é" is one byte in Latin-1 and two in UTF-8; "中" has no Latin-1 form.
    EXPECT_EQ(SE::urlEncodeUsingEncoding("caf\xC3\xA9 1", 5), "caf%E9%201");
    EXPECT_EQ(SE::urlEncodeUsingEncoding("caf\xC3\xA9", 4), "caf%C3%A9");
    // "中" cannot be written in 5, so the whole call gives no result.
    EXPECT_EQ(SE::urlEncodeUsingEncoding("\xE4\xB8\xAD", 5), std::nullopt);
}

TEST(StringExtensionUrl, DecodeAppliesEntitiesAndRejectsInvalidUtf8)
{
    // "%26amp%3B" decodes to "&amp;", which then becomes "&". Invalid UTF-8 after decoding yields
    // an empty string, not a missing value.
    EXPECT_EQ(SE::urlDecodeUsingEncoding("a%26amp%3Bb%20%C3%A9"), "a&b \xC3\xA9");
    EXPECT_EQ(SE::urlDecodeUsingEncoding("ok%FF"), "");
}

TEST(StringExtensionUnichar, OneCodePoint)
{
    EXPECT_EQ(SE::stringWithUnichar(U'A'), "A");
    EXPECT_EQ(SE::stringWithUnichar(0x1F600), "\xF0\x9F\x98\x80");
    // A lone surrogate is not a character, so it comes out as U+FFFD, encoded as EF BF BD.
    EXPECT_EQ(SE::stringWithUnichar(0xDC00), "\xEF\xBF\xBD");
}
