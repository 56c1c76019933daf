/*
 * Tests the MhtHeader functions: splitHeader turns header text into a map of lower-case names to
 * unfolded values, decodeEW decodes an encoded word, and parseValue splits a value into
 * parameters, with "_" holding the leading type token and RFC 2231 pieces joined and decoded.
 */
#include "web/MhtHeader.h"

#include <gtest/gtest.h>

using MhtHeader::HeaderMap;
using MhtHeader::ParameterMap;

TEST(MhtHeader, HeaderLinesSplitAtEveryKindOfLineBreak)
{
    // For each line ending, folded lines are joined with their leading blank dropped, so "a" and "
    // /b.html" give "a/b.html". Names are lower-cased, and a later "content-type" replaces the
    // earlier one. An empty value is kept, while a line with no name before its colon is dropped.
    for (const std::string eol : {"\r\n", "\n", "\r"}) {
        const std::string header = "Content-Type: text/html;" + eol + "\tcharset=\"utf-8\"" + eol
            + "Content-Location: http://example.com:8080/a" + eol + " /b.html" + eol + "X-Empty:" + eol
            + ": no name" + eol + "content-type: image/png" + eol + eol;
        const HeaderMap expected {
            {"content-type", "image/png"},
            {"content-location", "http://example.com:8080/a/b.html"},
            {"x-empty", ""},
        };
        EXPECT_EQ(MhtHeader::splitHeader(header), expected) << testing::PrintToString(eol);
    }
}

TEST(MhtHeader, ALineWithoutColonContinuesTheHeaderBeforeIt)
{
    // The line before any header is dropped, and "two" is appended to Subject with no space
    // between.
    const HeaderMap expected {{"subject", "onetwo"}};
    EXPECT_EQ(MhtHeader::splitHeader("stray line\nSubject: one\ntwo\n"), expected);
}

// Q and B encodings are accepted in either case, and ISO-8859-1 and GBK are converted to UTF-8. A
// language tag after "*" is ignored. An unknown charset or invalid bytes give "", and malformed
// words or leading text are returned unchanged.
TEST(MhtHeader, OnlyTheFirstEncodedWordIsDecoded)
{
    const struct {
        std::string value;
        std::string decoded;
    } cases[] = {
        {"=?utf-8?Q?Caf=C3=A9_menu?=", "Caf\xC3\xA9 menu"},
        {"=?ISO-8859-1?B?Q2Fm6Q==?=", "Caf\xC3\xA9"},
        {"=?UTF-8?B?5pel?= =?UTF-8?B?5pys?=", "\xE6\x97\xA5"},
        {"=?utf-8?q?lower?=", "lower"},
        {"=?GBK?B?1tDOxA==?=", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"=?UTF-8*en?Q?tagged?=", "tagged"},
        {"=?no-such-charset?Q?x?=", ""},
        {"=?UTF-8?Q?=FF?=", ""},
        {"=?UTF-8?Q?unterminated", "=?UTF-8?Q?unterminated"},
        {"=?UTF-8", "=?UTF-8"},
        {"plain =?UTF-8?Q?x?=", "plain =?UTF-8?Q?x?="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MhtHeader::decodeEW(c.value), c.decoded) << c.value;
}

// A quoted value is cut at its first blank, leaving "\"two". Single quotes are stripped. With
// isMimeType true, a leading token without "/" is not stored under "_". An unmatched quote is kept
// as the value.
TEST(MhtHeader, ParametersSplitAtBlanksAndSemicolons)
{
    const struct {
        std::string value;
        bool isMimeType;
        ParameterMap parameters;
    } cases[] = {
        {"multipart/related; type=\"text/html\"; boundary=\"----MultipartBoundary--x----\"", true,
         {{"_", "multipart/related"}, {"type", "text/html"}, {"boundary", "----MultipartBoundary--x----"}}},
        {"text/html; name=\"two words\"", true, {{"_", "text/html"}, {"name", "\"two"}}},
        {"attachment; filename='a.png'", false, {{"_", "attachment"}, {"filename", "a.png"}}},
        {"attachment; filename='a.png'", true, {{"filename", "a.png"}}},
        {"x=\"\";y=\"", true, {{"x", ""}, {"y", "\""}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MhtHeader::parseValue(c.value, c.isMimeType), c.parameters) << c.value;
}

// Numbered pieces are joined before percent decoding, so escapes split across pieces still decode.
// A value with no charset'' prefix, or one that will not decode, stays raw, and a piece 1 without
// a piece 0 gives no filename.
TEST(MhtHeader, Rfc2231ValuesAreJoinedAndDecoded)
{
    const struct {
        std::string value;
        std::string filename;
    } cases[] = {
        {"attachment; filename*=UTF-8''%E6%97%A5%E6%9C%AC.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt"},
        {"attachment; filename*0*=UTF-8''%E6%97%A5; filename*1=.txt", "\xE6\x97\xA5.txt"},
        // A character whose escapes straddle two pieces stays whole.
        {"attachment; filename*0*=UTF-8''%E6%97; filename*1*=%A5; filename*2=.txt", "\xE6\x97\xA5.txt"},
        {"attachment; filename*0*=GBK'zh'%D6%D0; filename*1*=%CE%C4", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"attachment; filename*=no-prefix%41", "no-prefix%41"},
        {"attachment; filename*=UTF-8''%FF", "UTF-8''%FF"},
        {"attachment; filename*1=orphan", ""},
    };
    for (const auto& c : cases) {
        const ParameterMap parameters = MhtHeader::parseValue(c.value, false);
        const auto found = parameters.find("filename");
        EXPECT_EQ(found == parameters.end() ? "" : found->second, c.filename) << c.value;
    }
}
