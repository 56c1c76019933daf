/*
 * Checks AESCrypt against the openssl command line. Both sides must produce the same Base64
 * ciphertext for a set of plaintexts and keys, and each must decrypt the other's output. Further
 * tests fix the padded size and check what is refused: truncated, lengthened or wrongly padded
 * ciphertexts, text that is not Base64, and plaintext that is not UTF-8.
 */
#include "base/settings/AESCrypt.h"
#include "base/text/Base64.h"
#include "base/text/DataExtension.h"

#include "support/Fixtures.h"
#include "support/RequiredTool.h"
#include "support/TempDir.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The key as openssl takes it: 32 bytes as hexadecimal digits.
std::string opensslKey(const std::string& keyBytes)
{
    // Keys are cut to their first 32 bytes, and shorter ones are filled with zero bytes. The
    // comparisons below need AESCrypt to treat the same key the same way.
    std::vector<std::uint8_t> key(32, 0);
    std::copy_n(keyBytes.begin(), std::min<std::size_t>(keyBytes.size(), 32), key.begin());
    return DataExtension::stringWithHexBytes(key);
}

// openssl's AES-256-CBC with a zero IV, Base64 on one line both ways.
std::string openssl(const testsupport::TempDir& dir, const std::string& input, const std::string& keyBytes,
                    bool decrypt)
{
    const std::string in = dir.write("in", input);
    const std::string out = dir / "out";
    const std::string command = "openssl enc -aes-256-cbc" + std::string(decrypt ? " -d" : "") + " -K " +
                                opensslKey(keyBytes) + " -iv 00000000000000000000000000000000 -base64 -A -in " +
                                testsupport::quote(in) + " -out " + testsupport::quote(out);
    // A failing command is reported here without stopping the test.
    EXPECT_EQ(testsupport::run(command), 0) << command;
    return testsupport::readFile(out);
}

struct Sample {
    std::string plain;
    std::string key;
};

const std::vector<Sample>& samples()
{
    // Plaintexts of 0, 1, 16 and 17 bytes sit around the 16-byte block size. The keys run from one
    // byte to well past 32 bytes.
    static const std::vector<Sample> all = {
        {"", "k"},
        {"a", "short key"},
        {"exactly 16 bytes", "0123456789abcdef0123456789abcdef"},
        {"seventeen bytes!!", "0123456789abcdef0123456789abcdef-and-more-that-is-ignored"},
        {std::string(100, 'x') + "\xC3\xA9t\xC3\xA9", "cl\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC"},
        // A multi-byte character across the 32nd byte: its first byte counts.
        {"secret", std::string(31, 'k') + "\xC3\xA9"},
        {"", ""},
    };
    return all;
}

} // namespace

TEST(AESCrypt, EncryptsAsOpensslDoes)
{
    COFFER_REQUIRE_TOOL("openssl");
    testsupport::TempDir dir;
    for (const Sample& s : samples()) {
        const auto ours = AESCrypt::encryptString(s.plain, s.key);
        ASSERT_TRUE(ours.has_value()) << s.plain;
        EXPECT_EQ(*ours, openssl(dir, s.plain, s.key, false)) << s.plain;
    }
}

TEST(AESCrypt, DecryptsWhatOpensslEncrypted)
{
    COFFER_REQUIRE_TOOL("openssl");
    testsupport::TempDir dir;
    for (const Sample& s : samples()) {
        const std::string sealed = openssl(dir, s.plain, s.key, false);
        EXPECT_EQ(AESCrypt::decryptString(sealed, s.key), s.plain) << s.plain;
        // And openssl reads ours back.
        EXPECT_EQ(openssl(dir, AESCrypt::encryptString(s.plain, s.key).value_or(""), s.key, true), s.plain);
    }
}

TEST(AESCrypt, PaddingAlwaysAddsUpToAWholeBlock)
{
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 32u}) {
        const auto sealed = AESCrypt::encrypt(std::vector<std::uint8_t>(length, 7), "key");
        ASSERT_TRUE(sealed.has_value());
        // 0 and 15 bytes give 16, 16 and 17 give 32, and 32 gives 48. A plaintext that fills whole
        // blocks still gets one more.
        EXPECT_EQ(sealed->size(), (length / 16 + 1) * 16) << length;
        EXPECT_EQ(AESCrypt::decrypt(*sealed, "key"), std::vector<std::uint8_t>(length, 7));
    }
}

TEST(AESCrypt, RefusesWhatDoesNotDecryptCleanly)
{
    const std::vector<std::uint8_t> plain = bytesOf("a password of some length");
    const std::vector<std::uint8_t> sealed = *AESCrypt::encrypt(plain, "right");

    // A ciphertext one byte short of whole blocks and one a byte over must both be refused.
    std::vector<std::uint8_t> cut(sealed.begin(), sealed.end() - 1);
    std::vector<std::uint8_t> extended = sealed;
    extended.push_back(0);
    // A change in the block before the last flips the padding byte it
    // covers: 6 padding bytes become a claim of 7.
    std::vector<std::uint8_t> badPadding = sealed;
    // sealed.size() - 17 is the last byte of the block before the last one.
    badPadding[sealed.size() - 17] ^= 0x01;
    EXPECT_EQ(AESCrypt::decrypt({}, "right"), std::nullopt);
    EXPECT_EQ(AESCrypt::decrypt(cut, "right"), std::nullopt);
    EXPECT_EQ(AESCrypt::decrypt(extended, "right"), std::nullopt);
    EXPECT_EQ(AESCrypt::decrypt(badPadding, "right"), std::nullopt);
    // A wrong key may fail or may yield other bytes; either way, not the plaintext.
    EXPECT_NE(AESCrypt::decrypt(sealed, "wrong"), plain);

    // Every padding byte is checked, not only the last: the first two blocks
    // of a longer ciphertext decrypt to exactly the plaintext's first 32
    // bytes, whose end is chosen here.
    struct Ending {
        std::string tail;
        std::optional<std::size_t> kept;
    };
    const Ending endings[] = {
        {"\x03\x03\x03", 29}, {"\x03\x02\x03", std::nullopt}, {"\x02\x03\x03", std::nullopt},
        {std::string(1, '\0'), std::nullopt}, {"\x11", std::nullopt},          {std::string(16, '\x10'), 16},
    };
    for (const Ending& e : endings) {
        // The 32 chosen bytes encrypt to 48, and the first two ciphertext blocks decrypt on their
        // own, so the tail is read as padding. Three 0x03 bytes leave 29 and a full block of 0x10
        // leaves 16. A mismatched byte, a zero and 0x11, which is above the block size, are
        // refused.
        const std::vector<std::uint8_t> chosen = bytesOf(std::string(32 - e.tail.size(), 'z') + e.tail);
        const auto longer = AESCrypt::encrypt(chosen, "k");
        ASSERT_TRUE(longer.has_value());
        const auto opened = AESCrypt::decrypt(std::span(*longer).first(32), "k");
        ASSERT_EQ(opened.has_value(), e.kept.has_value()) << testing::PrintToString(e.tail);
        if (opened) {
            EXPECT_EQ(*opened, std::vector<std::uint8_t>(chosen.begin(), chosen.begin() + *e.kept));
        }
    }

    EXPECT_EQ(AESCrypt::decryptString("not base64 at all!", "right"), std::nullopt);
    // A plaintext that is not UTF-8 is no string.
    const std::string latin = Base64::encode(*AESCrypt::encrypt(bytesOf("caf\xE9"), "k"));
    // The ciphertext comes from encrypt itself and is encoded with Base64::encode, so only the
    // plaintext's bytes set it apart from the earlier samples.
    EXPECT_EQ(AESCrypt::decryptString(latin, "k"), std::nullopt);
}
