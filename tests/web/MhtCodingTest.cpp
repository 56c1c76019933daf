/*
 * Checks the text decoders and the Base64 encoder of MhtCoding against tables of inputs and
 * expected bytes. Quoted-printable must decode escapes in either case of hex, drop soft line
 * breaks after any blanks, and leave malformed escapes as they stand. Base64 must skip characters
 * outside its alphabet, stop at padding and still decode an unpadded last group. The streaming
 * Base64Decoder is fed the same text in every piece size and compared with decoding it whole.
 */
#include "web/MhtCoding.h"

#include <gtest/gtest.h>

TEST(MhtCoding, QuotedPrintableDecodesEscapesAndSoftLineBreaks)
{
    const struct {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"=41", "A"},
        {"caf=C3=A9", "caf\xC3\xA9"},
        {"lower =e9 too", "lower \xE9 too"},
        {"a trailing =4", "a trailing =4"},
        {"=ZZ stays", "=ZZ stays"},
        {"soft=\r\nbreak", "softbreak"},
        {"soft=\nbreak", "softbreak"},
        {"soft=\rbreak", "softbreak"},
        {"blanks after=  \t\r\nthe equals", "blanks afterthe equals"},
        {"hard\r\nbreak", "hard\r\nbreak"},
        {"=", "="},
        {"raw \xC3\xA9 bytes", "raw \xC3\xA9 bytes"},
        {"under_score", "under_score"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MhtCoding::decodeQuotedPrintable(c.text), c.bytes) << c.text;
    // With true as the second argument a literal "_" becomes a space, while the escaped "=5F"
    // still gives an underscore.
    EXPECT_EQ(MhtCoding::decodeQuotedPrintable("a_b=5F", true), "a b_");
}

TEST(MhtCoding, Base64SkipsWhatIsOutsideItsAlphabetAndDecodesAShortLastGroup)
{
    // "Q" alone carries six bits, too few for a byte, so it gives nothing; in "QUJD\n=garbage" the
    // letters after "=" are in the alphabet yet are not decoded.
    const struct {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QUJD", "ABC"},
        {"QQ", "A"},
        {"QUI", "AB"},
        {"Q", ""},
        {"QU\r\nJD\nRA==", "ABCD"},
        {" Q U J D ", "ABC"},
        {"QUJD\n=garbage", "ABC"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MhtCoding::atob(c.text), c.bytes) << c.text;
}

TEST(MhtCoding, Base64EncodingRoundTripsEveryLength)
{
    EXPECT_EQ(MhtCoding::btoa("A"), "QQ==");
    EXPECT_EQ(MhtCoding::btoa("AB"), "QUI=");
    EXPECT_EQ(MhtCoding::btoa("ABC"), "QUJD");
    std::string bytes;
    // Each length from 0 to 299 is tested before the next byte is added, so every remainder modulo
    // 3 occurs; i * 37 wraps when cast to char, spreading the byte values.
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(MhtCoding::atob(MhtCoding::btoa(bytes)), bytes) << i;
        bytes.push_back(static_cast<char>(i * 37));
    }
}

TEST(MhtCoding, UnescapeDecodesOnlyWholeEscapes)
{
    EXPECT_EQ(MhtCoding::unescape("%E6%97%A5"), "\xE6\x97\xA5");
    EXPECT_EQ(MhtCoding::unescape("100%"), "100%");
    EXPECT_EQ(MhtCoding::unescape("%4"), "%4");
    // "%zz" has no hex digits and stays as it is, while the "%41" after it still decodes to "A".
    EXPECT_EQ(MhtCoding::unescape("%zz%41"), "%zzA");
}

// A body decoded a piece at a time, cut anywhere (inside a group, a line
// break or the padding), gives what decoding it whole gives.
TEST(MhtCoding, Base64DecodedInPiecesEqualsDecodedWhole)
{
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes.push_back(static_cast<char>(i * 41));
    std::string text = MhtCoding::btoa(bytes);
    // The second position counts in the text already lengthened by the first insertion.
    text.insert(20, "\r\n").insert(45, "\n");
    for (const std::string& body : {text, MhtCoding::btoa("AB"), std::string("QUJD\n=gar")})
        for (size_t piece = 1; piece <= body.size(); ++piece) {
            MhtCoding::Base64Decoder decoder;
            // Room for the whole body's decoded length plus the piece size; each decode writes at
            // the current end and returns how many bytes it wrote.
            std::string out(MhtCoding::Base64Decoder::maxDecodedLength(body.size()) + piece, '\0');
            size_t length = 0;
            for (size_t at = 0; at < body.size(); at += piece)
                length += decoder.decode(std::string_view(body).substr(at, piece), out.data() + length);
            // finish writes out what the decoder still holds, such as the bytes of a last group
            // cut short.
            length += decoder.finish(out.data() + length);
            out.resize(length);
            EXPECT_EQ(out, MhtCoding::atob(body)) << body << " in pieces of " << piece;
        }
}
