/*
 * Checks PercentCoding. encode writes every byte outside a kept set as "%" followed by two
 * upper-case hex digits. Two decoders read the escapes back: decode passes malformed escapes
 * through as text, while decodeStrictly gives no result at all. A kept set is built either from
 * ASCII letters and digits plus extra bytes, or from every byte except the listed ones.
 */
#include "base/text/PercentCoding.h"

#include <gtest/gtest.h>

TEST(PercentCoding, EncodesEveryByteOutsideTheKeptSetInUpperCaseHex)
{
    struct Case {
        std::string bytes;
        PercentCoding::ByteSet kept;
        std::string expected;
    };
    // allBut(";") keeps "%" and every byte from 0x80 up, so only ";" is escaped and the literal
    // "%c" passes through unchanged.
    const Case cases[] = {
        {"a b/c~", PercentCoding::alphanumericsAnd("~"), "a%20b%2Fc~"},
        {"a b/c", PercentCoding::alphanumericsAnd("/"), "a%20b/c"},
        // Bytes from 0x80 up in the extra set are not kept.
        {"\xC3\xA9", PercentCoding::alphanumericsAnd("\xC3\xA9"), "%C3%A9"},
        {std::string("\0\xFF", 2), PercentCoding::alphanumericsAnd(""), "%00%FF"},
        {"a;b%c\xC3\xA9", PercentCoding::allBut(";"), "a%3Bb%c\xC3\xA9"},
        {"", PercentCoding::allBut(""), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PercentCoding::encode(c.bytes, c.kept), c.expected) << c.bytes;
}

TEST(PercentCoding, DecodesEscapesAndTellsBadOnesApartByMode)
{
    struct Case {
        std::string text;
        std::string lenient;
        std::optional<std::string> strict;
    };
    // In lenient mode a bad escape stays as text and decoding resumes right after its "%". So in
    // "%4G%41" the "%41" still becomes "A", and in "%%41" the first "%" stays while the rest
    // decodes.
    const Case cases[] = {
        {"a%20b%2f", "a b/", "a b/"},
        {"%C3%A9", "\xC3\xA9", "\xC3\xA9"},
        {"100%", "100%", std::nullopt},
        {"%4", "%4", std::nullopt},
        {"%4G%41", "%4GA", std::nullopt},
        {"%%41", "%A", std::nullopt},
        {"%00", std::string(1, '\0'), std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PercentCoding::decode(c.text), c.lenient) << c.text;
        EXPECT_EQ(PercentCoding::decodeStrictly(c.text), c.strict) << c.text;
    }
}

TEST(PercentCoding, DecodingUndoesEncodingOfEveryByte)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // All 256 byte values are encoded with "-._~" kept, so decodeStrictly must rebuild the full
    // string, NUL and high bytes included.
    const std::string encoded = PercentCoding::encode(all, PercentCoding::alphanumericsAnd("-._~"));
    EXPECT_EQ(PercentCoding::decodeStrictly(encoded), all);
}
