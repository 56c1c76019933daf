#include "crypto/Sha1.h"

#include <cstring>

namespace {

inline std::uint32_t rotateLeft(std::uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

inline std::uint8_t* blockBytes(Sha1Context& context)
{
    return reinterpret_cast<std::uint8_t*>(context.messageBlock);
}

std::uint32_t bytesInBlock(const Sha1Context& context)
{
    return context.count[0] % Sha1BlockLength;
}

void addToCount(Sha1Context& context, std::uint64_t length)
{
    std::uint64_t total = (static_cast<std::uint64_t>(context.count[1]) << 32 | context.count[0]) + length;
    context.count[0] = static_cast<std::uint32_t>(total);
    context.count[1] = static_cast<std::uint32_t>(total >> 32);
}

// The gathered bytes are a big-endian message; the words must hold them as
// numbers before compression.
void compressGatheredBlock(Sha1Context& context)
{
    const std::uint8_t* bytes = blockBytes(context);
    std::uint32_t words[16];
    for (int i = 0; i < 16; ++i)
        words[i] = static_cast<std::uint32_t>(bytes[4 * i]) << 24 | static_cast<std::uint32_t>(bytes[4 * i + 1]) << 16
            | static_cast<std::uint32_t>(bytes[4 * i + 2]) << 8 | bytes[4 * i + 3];
    std::memcpy(context.messageBlock, words, sizeof words);
    sha1Compress(context);
}

} // namespace

void sha1Start(Sha1Context& context)
{
    context = {};
    context.hash[0] = 0x67452301;
    context.hash[1] = 0xEFCDAB89;
    context.hash[2] = 0x98BADCFE;
    context.hash[3] = 0x10325476;
    context.hash[4] = 0xC3D2E1F0;
}

void sha1Update(const std::uint8_t* data, std::uint64_t length, Sha1Context& context)
{
    while (length > 0) {
        std::uint32_t used = bytesInBlock(context);
        std::uint64_t room = Sha1BlockLength - used;
        std::uint64_t take = length < room ? length : room;
        std::memcpy(blockBytes(context) + used, data, take);
        addToCount(context, take);
        data += take;
        length -= take;
        if (used + take == Sha1BlockLength)
            compressGatheredBlock(context);
    }
}

void sha1Finish(std::uint8_t* digest, Sha1Context& context)
{
    std::uint32_t bitsHigh = context.count[1] << 3 | context.count[0] >> 29;
    std::uint32_t bitsLow = context.count[0] << 3;
    std::uint8_t length[8];
    for (int i = 0; i < 4; ++i) {
        length[i] = static_cast<std::uint8_t>(bitsHigh >> (24 - 8 * i));
        length[4 + i] = static_cast<std::uint8_t>(bitsLow >> (24 - 8 * i));
    }
    // 0x80, then zeros until 8 bytes short of a block boundary, then the
    // bit count.
    static constexpr std::uint8_t padding[Sha1BlockLength] = { 0x80 };
    std::uint32_t used = bytesInBlock(context);
    std::uint32_t padLength = used < 56 ? 56 - used : 120 - used;
    sha1Update(padding, padLength, context);
    sha1Update(length, sizeof length, context);
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b)
            digest[4 * i + b] = static_cast<std::uint8_t>(context.hash[i] >> (24 - 8 * b));
}

void sha1Digest(std::uint8_t* digest, const std::uint8_t* data, std::uint64_t length)
{
    Sha1Context context;
    sha1Start(context);
    sha1Update(data, length, context);
    sha1Finish(digest, context);
}

void sha1Compress(Sha1Context& context)
{
    std::uint32_t* w = context.messageBlock;
    std::uint32_t a = context.hash[0];
    std::uint32_t b = context.hash[1];
    std::uint32_t c = context.hash[2];
    std::uint32_t d = context.hash[3];
    std::uint32_t e = context.hash[4];
    for (int t = 0; t < 80; ++t) {
        std::uint32_t word;
        if (t < 16) {
            word = w[t];
        } else {
            word = rotateLeft(w[(t + 13) % 16] ^ w[(t + 8) % 16] ^ w[(t + 2) % 16] ^ w[t % 16], 1);
            w[t % 16] = word;
        }
        std::uint32_t f;
        std::uint32_t k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        std::uint32_t temp = rotateLeft(a, 5) + f + e + k + word;
        e = d;
        d = c;
        c = rotateLeft(b, 30);
        b = a;
        a = temp;
    }
    context.hash[0] += a;
    context.hash[1] += b;
    context.hash[2] += c;
    context.hash[3] += d;
    context.hash[4] += e;
}
