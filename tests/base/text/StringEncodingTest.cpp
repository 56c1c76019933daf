/*
 * Checks StringEncoding against ICU itself. StringEncoding is a table of rows, each pairing an
 * encoding number with an ICU converter name. Names resolve to numbers through ICU's aliases, and
 * numbers give converter, IANA and localized names. encode and decode convert between UTF-8 text
 * and bytes, and fail with no result instead of substituting characters. Two outside references
 * are used as well: the charset list of ICU's detector and, when python3 is present, its codecs
 * for the DOS pages.
 */
#include "base/text/StringEncoding.h"

#include <cstdio>
#include <memory>
#include <set>

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <gtest/gtest.h>

#include "support/RequiredTool.h"

namespace {

// Opens the named converter only to ask ICU for its own name for it, so two aliases of one
// converter compare equal. A name ICU cannot open gives "".
std::string canonical(const std::string& name)
{
    UErrorCode err = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name.c_str(), &err);
    std::string result = U_SUCCESS(err) ? ucnv_getName(converter, &err) : "";
    ucnv_close(converter);
    return result;
}

std::vector<uint8_t> bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

} // namespace

TEST(StringEncoding, EveryRowOpensAndItsNameLeadsBackToTheSameConverter)
{
    std::set<uint64_t> seen;
    // Each row's number must be unique and its converter must open. Its IANA name must also lead,
    // through encodingForName, to a number whose converter ICU names the same way, so ianaName and
    // encodingForName agree up to aliases.
    for (const StringEncoding::Row& row : StringEncoding::table()) {
        SCOPED_TRACE(row.converter);
        EXPECT_TRUE(seen.insert(row.encoding).second) << "number used twice";
        std::string converter = canonical(row.converter);
        ASSERT_NE(converter, "") << "ICU cannot open the converter";
        std::string iana = StringEncoding::ianaName(row.encoding);
        ASSERT_NE(iana, "");
        uint64_t back = StringEncoding::encodingForName(iana);
        ASSERT_NE(back, StringEncoding::kNoStringEncoding);
        EXPECT_EQ(canonical(StringEncoding::converterName(back)), converter);
    }
}

TEST(StringEncoding, EveryNameTheDetectorReportsHasARow)
{
    UErrorCode err = U_ZERO_ERROR;
    UCharsetDetector* detector = ucsdet_open(&err);
    UEnumeration* names = ucsdet_getAllDetectableCharsets(detector, &err);
    ASSERT_TRUE(U_SUCCESS(err));
    int count = 0;
    while (const char* name = uenum_next(names, nullptr, &err)) {
        EXPECT_NE(StringEncoding::encodingForName(name), StringEncoding::kNoStringEncoding) << name;
        ++count;
    }
    uenum_close(names);
    ucsdet_close(detector);
    // The lower bound keeps an empty enumeration from passing with no checks made.
    EXPECT_GT(count, 20);
}

TEST(StringEncoding, NamesResolveThroughAliases)
{
    // Shift_JIS, windows-31j, cp932 and csWindows31J all reach 8, while x-IBM943 gets a number of
    // its own. SCSU opens in ICU but has no row, so it gets kNoStringEncoding.
    const struct {
        const char* name;
        uint64_t encoding;
    } cases[] = {
        {"utf8", 4},
        {"Shift_JIS", 8},
        {"windows-31j", 8},
        {"cp932", 8},
        {"csWindows31J", 8},
        {"x-IBM943", 0x80000A01},
        {"GBK", 0x80000631},
        {"cp936", 0x80000631},
        {"EUC-CN", 0x80000930},
        {"ISO-8859-8-I", 0x80000208},
        {"IBM420_ltr", 0x80000C03},
        {"ibm-424", 0x80000C04},
        {"cp949", 0x80000422},
        {"cp950", 0x80000A03},
        {"latin1", 5},
        {"no-such-charset", StringEncoding::kNoStringEncoding},
        {"", StringEncoding::kNoStringEncoding},
        {"SCSU", StringEncoding::kNoStringEncoding}, // a converter, but not one of ours
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringEncoding::encodingForName(c.name), c.encoding) << c.name;
}

TEST(StringEncoding, UnknownNumbersHaveNoNamesAndDoNotConvert)
{
    // A number with no row gives empty names and no conversion; kNoStringEncoding behaves the same
    // for encode.
    EXPECT_EQ(StringEncoding::converterName(0x12345), "");
    EXPECT_EQ(StringEncoding::ianaName(0x12345), "");
    EXPECT_EQ(StringEncoding::localizedName(0x12345), "");
    EXPECT_EQ(StringEncoding::decode(bytes("abc"), 0x12345), std::nullopt);
    EXPECT_EQ(StringEncoding::encode("abc", StringEncoding::kNoStringEncoding), std::nullopt);
}

TEST(StringEncoding, RoundTripsThroughLegacyEncodings)
{
    const struct {
        uint64_t encoding;
        const char* text;
    } cases[] = {
        {0x80000631, "中文名称测试.txt"},      // GBK
        {8, "日本語のファイル～①.txt"},         // cp932: fullwidth tilde and NEC circled digit
        {0x80000632, "中文😀"},                 // GB18030 reaches beyond the BMP
        {21, "日本語"},                         // ISO-2022-JP is stateful
        {11, "Привет"},
        {0x94000100, "😀 surrogate pair"},
        {4, ""},
    };
    // Each text must come back byte for byte after encoding and decoding, including the empty text
    // in 4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<std::vector<uint8_t>> encoded = StringEncoding::encode(c.text, c.encoding);
        ASSERT_TRUE(encoded);
        EXPECT_EQ(StringEncoding::decode(*encoded, c.encoding), c.text);
    }
}

TEST(StringEncoding, Cp932AndPlainShiftJisDifferOnTheTilde)
{
    std::optional<std::vector<uint8_t>> encoded = StringEncoding::encode("～", 8);
    ASSERT_TRUE(encoded);
    // Number 8 must write the fullwidth tilde as exactly these two bytes, so the next check
    // decodes known input under 0x80000A01.
    EXPECT_EQ(*encoded, (std::vector<uint8_t>{0x81, 0x60}));
    // The same bytes are the wave dash in the JIS standard.
    EXPECT_EQ(StringEncoding::decode(*encoded, 0x80000A01), "〜");
}

TEST(StringEncoding, InvalidBytesFailInsteadOfBeingReplaced)
{
    // Each input must make decode return no result, rather than text with replacement characters.
    const struct {
        std::vector<uint8_t> data;
        uint64_t encoding;
    } cases[] = {
        {{0x61, 0xFF, 0x62}, 4},                // not UTF-8
        {{0xED, 0xA0, 0x80}, 4},                // an encoded surrogate
        {{0xC3}, 4},                            // truncated sequence
        {{0xD6}, 0x80000631},                   // GBK lead byte without its trail
        {{0x41}, 0x94000100},                   // half a UTF-16 unit
        {{0x00, 0xD8, 0x41, 0x00}, 0x94000100}, // unpaired lead surrogate
        {{0x80}, 1},                            // beyond ASCII
        {{0x81, 0x20}, 8},                      // Shift_JIS lead byte before a space
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringEncoding::decode(c.data, c.encoding), std::nullopt) << c.encoding;
}

TEST(StringEncoding, EncodingFailsOnUnmappableOrInvalidText)
{
    // 5 cannot hold the euro sign and 1 cannot hold a Chinese letter. A lone 0xC3 or an encoded
    // surrogate is not valid UTF-8 input, so encoding fails regardless of the target.
    EXPECT_EQ(StringEncoding::encode("€", 5), std::nullopt);
    EXPECT_EQ(StringEncoding::encode("中", 1), std::nullopt);
    EXPECT_EQ(StringEncoding::encode("a\xC3", 4), std::nullopt);
    EXPECT_EQ(StringEncoding::encode("\xED\xA0\x80", 10), std::nullopt);
}

TEST(StringEncoding, LongTextsCrossTheConversionBuffers)
{
    // Surrogate pairs and multi-byte sequences fall across every internal
    // buffer boundary somewhere in this text.
    std::string text;
    // i % 3 == 0 picks "é", so the text holds 1667 two-byte "é" and 3333 four-byte emoji, 16666
    // bytes of UTF-8 in all.
    for (int i = 0; i < 5000; ++i)
        text += i % 3 ? "😀" : "é";
    // These three encodings give characters of differing byte widths, so split sequences show up
    // in each.
    for (uint64_t encoding : {uint64_t{4}, uint64_t{0x94000100}, uint64_t{0x80000632}}) {
        std::optional<std::vector<uint8_t>> encoded = StringEncoding::encode(text, encoding);
        ASSERT_TRUE(encoded) << encoding;
        EXPECT_EQ(StringEncoding::decode(*encoded, encoding), text) << encoding;
    }
}

TEST(StringEncoding, OnlyCharsetsThatKeepAsciiCanHoldNames)
{
    // UTF-16 and UTF-32 spend more than one byte on an ASCII letter, and the two IBM42x pages are
    // false as well. Multi-byte charsets such as GBK and stateful ISO-2022-JP still count as true.
    const std::pair<const char*, bool> cases[] = {
        {"UTF-8", true},     {"ibm-437", true},  {"windows-1251", true}, {"Shift_JIS", true},
        {"GBK", true},       {"ISO-2022-JP", true}, {"UTF-16BE", false}, {"UTF-16LE", false},
        {"UTF-32LE", false}, {"IBM420_ltr", false}, {"IBM424_rtl", false},
    };
    for (const auto& [name, keeps] : cases)
        EXPECT_EQ(StringEncoding::readsAsciiAsAscii(StringEncoding::encodingForName(name)), keeps) << name;
    EXPECT_FALSE(StringEncoding::readsAsciiAsAscii(0x12345));
}

TEST(StringEncoding, PcCodePagesReadEveryByteAsPythonsCodecsDo)
{
    COFFER_REQUIRE_TOOL("python3");
    // The menu's DOS pages beside python3's codec of each: every byte alone,
    // as the hex of its UTF-8, or "-" where the page defines none.
    const std::pair<const char*, const char*> pages[] = {
        {"ibm-437", "cp437"}, {"ibm-850", "cp850"}, {"ibm-852", "cp852"}, {"ibm-866", "cp866"},
        {"ibm-737", "cp737"}, {"ibm-857", "cp857"}, {"ibm-862", "cp862"},
    };
    for (const auto& [name, codec] : pages) {
        SCOPED_TRACE(name);
        // The one-liner prints one token per byte on its own line: the hex of the UTF-8 or "-"
        // when the codec raises. The loop below can then read exactly 256 tokens in byte order.
        const std::string command = std::string("python3 -c \"\nfor b in range(256):\n"
                                                "  try: print(bytes([b]).decode('") +
                                    codec + "').encode().hex())\n  except UnicodeDecodeError: print('-')\"";
        std::unique_ptr<FILE, int (*)(FILE*)> python(popen(command.c_str(), "r"), &pclose);
        ASSERT_TRUE(python);
        const uint64_t encoding = StringEncoding::encodingForName(name);
        for (int byte = 0; byte < 256; ++byte) {
            // 15 characters plus the NUL fill the 16-byte buffer, and a single decoded byte's
            // UTF-8 hex is much shorter.
            char line[16] = {};
            ASSERT_EQ(std::fscanf(python.get(), "%15s", line), 1);
            const std::vector<uint8_t> one {static_cast<uint8_t>(byte)};
            const std::optional<std::string> text = StringEncoding::decode(one, encoding);
            if (line[0] == '-') {
                EXPECT_EQ(text, std::nullopt) << byte;
                continue;
            }
            std::string utf8;
            // Each pair of hex digits becomes one byte, so "d0b0" rebuilds 0xD0 0xB0.
            for (const char* hex = line; hex[0] && hex[1]; hex += 2)
                utf8 += static_cast<char>(std::stoi(std::string(hex, 2), nullptr, 16));
            EXPECT_EQ(text, utf8) << byte;
            // Writing the character gives the byte back.
            EXPECT_EQ(StringEncoding::encode(utf8, encoding), one) << byte;
        }
    }
}
