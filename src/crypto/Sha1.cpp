#include "crypto/Sha1.h"

#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <cpuid.h>
#include <cstdlib>
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__)
// The processor's SHA instructions do four steps at a time; passwords are
// stretched with thousands of compressions per zip entry, so this is where
// encrypted archives spend their time.
bool hasShaInstructions()
{
    static const bool present = [] {
        unsigned a, b, c, d;
        if (std::getenv("COFFER_PORTABLE_CRYPTO"))
            return false;
        if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1) || !(c & bit_SSSE3))
            return false;
        return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA);
    }();
    return present;
}

// One block of big-endian message bytes into hash. Group n of four schedule
// words is made from groups n-4 .. n-1 (SHA1MSG1, XOR, SHA1MSG2); each
// SHA1RNDS4 does four steps, taking E from the state before the previous
// group (SHA1NEXTE).
struct ShaRegisters {
    __m128i abcd;
    __m128i beforePrevious;
    __m128i group[4];
};

// Group n of the 20, with n known at compile time so every step is a fixed
// instruction sequence the compiler can interleave.
template <int n>
__attribute__((target("sha,sse4.1,ssse3"), always_inline)) inline void shaGroup(ShaRegisters& r,
                                                                              const std::uint8_t* block,
                                                                              __m128i startE)
{
    const __m128i byteSwap = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i& words = r.group[n % 4];
    if constexpr (n < 4) {
        words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * n)), byteSwap);
    } else {
        const __m128i mixed = _mm_xor_si128(_mm_sha1msg1_epu32(words, r.group[(n + 1) % 4]), r.group[(n + 2) % 4]);
        words = _mm_sha1msg2_epu32(mixed, r.group[(n + 3) % 4]);
    }
    __m128i withE;
    if constexpr (n == 0)
        withE = _mm_add_epi32(startE, words);
    else
        withE = _mm_sha1nexte_epu32(r.beforePrevious, words);
    r.beforePrevious = r.abcd;
    r.abcd = _mm_sha1rnds4_epu32(r.abcd, withE, n / 5);
}

template <int... n>
__attribute__((target("sha,sse4.1,ssse3"), always_inline)) inline void shaGroups(
    ShaRegisters& r, const std::uint8_t* block, __m128i startE, std::integer_sequence<int, n...>)
{
    (shaGroup<n>(r, block, startE), ...);
}

// One block of big-endian message bytes into hash. Group n of four schedule
// words is made from groups n-4 .. n-1 (SHA1MSG1, XOR, SHA1MSG2); each
// SHA1RNDS4 does four steps, taking E from the state before the previous
// group (SHA1NEXTE).
__attribute__((target("sha,sse4.1,ssse3"))) void compressWithShaInstructions(std::uint32_t hash[5],
                                                                             const std::uint8_t* block)
{
    const __m128i startAbcd = _mm_set_epi32(static_cast<int>(hash[0]), static_cast<int>(hash[1]),
                                            static_cast<int>(hash[2]), static_cast<int>(hash[3]));
    const __m128i startE = _mm_set_epi32(static_cast<int>(hash[4]), 0, 0, 0);
    ShaRegisters r;
    r.abcd = startAbcd;
    r.beforePrevious = startAbcd;
    shaGroups(r, block, startE, std::make_integer_sequence<int, 20>());
    const __m128i e = _mm_sha1nexte_epu32(r.beforePrevious, startE);
    const __m128i abcd = _mm_add_epi32(r.abcd, startAbcd);
    hash[0] = static_cast<std::uint32_t>(_mm_extract_epi32(abcd, 3));
    hash[1] = static_cast<std::uint32_t>(_mm_extract_epi32(abcd, 2));
    hash[2] = static_cast<std::uint32_t>(_mm_extract_epi32(abcd, 1));
    hash[3] = static_cast<std::uint32_t>(_mm_extract_epi32(abcd, 0));
    hash[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e, 3));
}
#endif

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
#if defined(__x86_64__)
    if (hasShaInstructions()) {
        compressWithShaInstructions(context.hash, bytes);
        return;
    }
#endif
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
