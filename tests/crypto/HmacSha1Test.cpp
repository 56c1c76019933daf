/*
 * Checks HMAC-SHA1 through two paths. One is the one-shot hmacSha1Digest; the other is
 * hmacSha1Begin, then any number of hmacSha1AddKey calls, then hmacSha1AddData, then
 * hmacSha1Finish. The seven RFC 2202 cases run both ways, with key and data also cut into pieces.
 * Further tests check truncated output lengths, the refusal of key bytes after data, the MAC of an
 * empty message, and that finishing zeroes the context.
 */
#include "crypto/HmacSha1.h"

#include "crypto/Hex.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using cryptotest::bytesOf;
using cryptotest::fromHex;
using cryptotest::toHex;

namespace {

// number only labels failure messages.
struct HmacCase {
    int number;
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> data;
    const char* mac;
};

// The seven HMAC-SHA1 cases of RFC 2202.
const std::vector<HmacCase>& rfc2202Cases()
{
    // Built once on first call and shared by the tests, which index it by position: [0] is case 1,
    // [1] is case 2 and [4] is case 5.
    static const std::vector<HmacCase> cases = {
        { 1, std::vector<std::uint8_t>(20, 0x0b), bytesOf("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00" },
        { 2, bytesOf("Jefe"), bytesOf("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79" },
        { 3, std::vector<std::uint8_t>(20, 0xaa), std::vector<std::uint8_t>(50, 0xdd),
          "125d7342b9ac11cd91a39af48aa17b4f63f175d3" },
        { 4, fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::vector<std::uint8_t>(50, 0xcd),
          "4c9007f4026250c6bc8414f9bf50c86c2d7235da" },
        { 5, std::vector<std::uint8_t>(20, 0x0c), bytesOf("Test With Truncation"),
          "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04" },
        { 6, std::vector<std::uint8_t>(80, 0xaa), bytesOf("Test Using Larger Than Block-Size Key - Hash Key First"),
          "aa4ae5e15272d00e95705637ce8a3b55ed402112" },
        { 7, std::vector<std::uint8_t>(80, 0xaa),
          bytesOf("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
          "e8e99d0f45237d786d6bbaa7965c7808bbff1a91" },
    };
    return cases;
}

// Key and data each fed in pieces of the given size, so a long key crosses
// the block size part-way through a piece.
std::string macInPieces(const HmacCase& c, std::size_t piece)
{
    HmacSha1Context context;
    hmacSha1Begin(context);
    // With a piece size of 7 and the 80-byte key of cases 6 and 7, eleven pieces of 7 and a last
    // piece of 3 are fed. The 64-byte mark falls inside the tenth piece, which covers bytes 63 to
    // 69. A refused piece is reported but the helper still returns a MAC.
    for (std::size_t at = 0; at < c.key.size(); at += piece)
        EXPECT_EQ(hmacSha1AddKey(c.key.data() + at, std::min(piece, c.key.size() - at), context), HmacSha1Ok);
    for (std::size_t at = 0; at < c.data.size(); at += piece)
        hmacSha1AddData(c.data.data() + at, std::min(piece, c.data.size() - at), context);
    std::uint8_t mac[Sha1DigestLength];
    hmacSha1Finish(mac, sizeof mac, context);
    return toHex(mac, sizeof mac);
}

} // namespace

TEST(HmacSha1, Rfc2202CasesHoldOneShotAndInPieces)
{
    for (const HmacCase& c : rfc2202Cases()) {
        std::uint8_t mac[Sha1DigestLength];
        hmacSha1Digest(c.key.data(), c.key.size(), c.data.data(), c.data.size(), mac, sizeof mac);
        EXPECT_EQ(toHex(mac, sizeof mac), c.mac) << "case " << c.number;
        // A piece size of 64 feeds an 80-byte key as 64 then 16 bytes. A piece size of 1 feeds
        // every byte alone.
        for (std::size_t piece : { 1, 7, 64 })
            EXPECT_EQ(macInPieces(c, piece), c.mac) << "case " << c.number << " in pieces of " << piece;
    }
}

TEST(HmacSha1, ShortMacIsThePrefixAndLongerRequestsStopAtTwenty)
{
    const HmacCase& truncation = rfc2202Cases()[4];
    // A length of 32 asks for more than the 20-byte digest, so writing must stop at 20.
    for (std::uint32_t length : { 0u, 10u, 12u, 20u, 32u }) {
        std::vector<std::uint8_t> mac(32, 0xEE);
        hmacSha1Digest(truncation.key.data(), truncation.key.size(), truncation.data.data(), truncation.data.size(),
                       mac.data(), length);
        // For length 12, the first 12 bytes must match the first 24 hex digits of the full MAC,
        // and the other 20 bytes keep their 0xEE fill. For length 32, 20 bytes are written and 12
        // stay untouched.
        std::size_t written = std::min<std::size_t>(length, Sha1DigestLength);
        EXPECT_EQ(toHex(mac.data(), written), std::string(truncation.mac).substr(0, 2 * written)) << length;
        EXPECT_EQ(std::vector<std::uint8_t>(mac.begin() + written, mac.end()),
                  std::vector<std::uint8_t>(32 - written, 0xEE))
            << length;
    }
}

TEST(HmacSha1, KeyAfterDataIsRefusedAndChangesNothing)
{
    HmacSha1Context context;
    hmacSha1Begin(context);
    std::vector<std::uint8_t> key = bytesOf("Jefe");
    std::vector<std::uint8_t> data = bytesOf("what do ya want for nothing?");
    hmacSha1AddKey(key.data(), key.size(), context);
    hmacSha1AddData(data.data(), data.size(), context);
    // Snapshot for a byte-for-byte comparison after the refused call.
    HmacSha1Context before = context;
    EXPECT_EQ(hmacSha1AddKey(key.data(), key.size(), context), HmacSha1KeyAfterData);
    EXPECT_EQ(std::memcmp(&before, &context, sizeof context), 0);
    std::uint8_t mac[Sha1DigestLength];
    hmacSha1Finish(mac, sizeof mac, context);
    // Finishing still yields case 2's MAC, so the refused key bytes never reached the computation.
    EXPECT_EQ(toHex(mac, sizeof mac), rfc2202Cases()[1].mac);
}

TEST(HmacSha1, FinishWithoutDataIsTheMacOfTheEmptyMessage)
{
    std::vector<std::uint8_t> key = bytesOf("key");
    HmacSha1Context context;
    hmacSha1Begin(context);
    hmacSha1AddKey(key.data(), key.size(), context);
    std::uint8_t mac[Sha1DigestLength];
    hmacSha1Finish(mac, sizeof mac, context);
    // The expected MAC for the key "key" over zero data bytes. No hmacSha1AddData call is made.
    EXPECT_EQ(toHex(mac, sizeof mac), "f42bb0eeb018ebbd4597ae7213711ec60760843f");
}

TEST(HmacSha1, FinishWipesTheKeyPads)
{
    const HmacCase& c = rfc2202Cases()[0];
    HmacSha1Context context;
    hmacSha1Begin(context);
    hmacSha1AddKey(c.key.data(), c.key.size(), context);
    hmacSha1AddData(c.data.data(), c.data.size(), context);
    std::uint8_t mac[Sha1DigestLength];
    hmacSha1Finish(mac, sizeof mac, context);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&context);
    // Every byte of the context must be zero after finishing, not only the pads the test name
    // mentions.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + sizeof context), std::vector<std::uint8_t>(sizeof context, 0));
}
