/*
 * Encrypts and decrypts single 16-byte blocks with 128-, 192- and 256-bit keys. The look-up tables
 * are computed at compile time from the cipher's field arithmetic. Key expansion fills a
 * caller-owned schedule and records the round count in info, which the block functions check
 * before they do anything. On little-endian x86-64 with AES instructions, encryption uses those
 * instructions; otherwise it uses the table rounds. Decryption always uses the table rounds with
 * an equivalent-inverse schedule, so a builder must fill the schedule before any block call.
 */
#include "crypto/Aes.h"

#include "platform/Wipe.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <cstdlib>
#include <immintrin.h>
#endif

#include <array>

namespace {

using Table = std::array<std::uint32_t, 256>;

// Every table is derived at compile time from the field arithmetic of the
// cipher, so no hand-typed constants can hide a typo.
struct Tables {
    // Each S-box is a permutation of 0..255, and inverseSbox is filled by indexing with the S-box
    // output, so inverseSbox[sbox[b]] == b for every b.
    Table sbox {};
    Table inverseSbox {};
    // SubBytes + MixColumns for the byte in row r, already placed in its row.
    std::array<Table, 4> round {};
    // The S-box byte alone, placed in row r: the last round and SubWord.
    std::array<Table, 4> last {};
    // These are the decryption counterparts of round and last: InvSubBytes with InvMixColumns, and
    // the inverse S-box byte alone, each placed in row r.
    std::array<Table, 4> inverseRound {};
    std::array<Table, 4> inverseLast {};
    // InvMixColumns alone, for turning round keys into decryption keys.
    std::array<Table, 4> inverseMix {};
};

constexpr std::uint32_t times2(std::uint32_t b)
{
    // Multiplies by x in GF(2^8) by shifting left and, if the top bit fell out, reducing by the
    // cipher's polynomial; for example 0x80 becomes 0x100 ^ 0x1b, which the mask leaves as 0x1b.
    return ((b << 1) ^ ((b & 0x80) ? 0x1b : 0)) & 0xff;
}

constexpr std::uint32_t multiply(std::uint32_t a, std::uint32_t b)
{
    // Computes a shift-and-add product: each set bit of b XORs in the matching doubling of a, and
    // for b < 256 the loop ends within eight passes.
    std::uint32_t product = 0;
    while (b) {
        if (b & 1)
            product ^= a;
        a = times2(a);
        b >>= 1;
    }
    return product;
}

constexpr std::uint32_t rotateLeft(std::uint32_t value, int bits)
{
    // Masking to 0..31 and treating 0 on its own avoids a shift by 32, which is undefined for a
    // 32-bit value; the tables only rotate by 0, 8, 16 or 24.
    bits &= 31;
    return bits == 0 ? value : ((value << bits) | (value >> (32 - bits))) & 0xffffffffu;
}

// A column word whose rows 0..3 hold the four bytes, row 0 in the low byte.
constexpr std::uint32_t column(std::uint32_t r0, std::uint32_t r1, std::uint32_t r2, std::uint32_t r3)
{
    return r0 | (r1 << 8) | (r2 << 16) | (r3 << 24);
}

constexpr Tables makeTables()
{
    Tables t;
    // Powers of the generator 3 give the multiplicative inverses cheaply.
    std::array<std::uint32_t, 256> power {};
    std::array<std::uint32_t, 256> logarithm {};
    // Starting at 1 and multiplying by 3 visits all 255 non-zero values once, so logarithm is
    // defined for every b != 0; logarithm[0] stays 0 and is never read.
    std::uint32_t x = 1;
    for (int i = 0; i < 255; ++i) {
        power[i] = x;
        logarithm[x] = i;
        x = multiply(x, 3);
    }
    for (std::uint32_t b = 0; b < 256; ++b) {
        // The inverse of b is 3^(255 - log b); the % 255 maps log 0 (b = 1) to power[0] = 1, and 0
        // is given the inverse 0.
        std::uint32_t inverse = b == 0 ? 0 : power[(255 - logarithm[b]) % 255];
        std::uint32_t s = inverse;
        // The affine step XORs the inverse with its four byte rotations and then adds the cipher's
        // constant to give the S-box value.
        for (int shift = 1; shift <= 4; ++shift)
            s ^= ((inverse << shift) | (inverse >> (8 - shift))) & 0xff;
        s ^= 0x63;
        t.sbox[b] = s;
        t.inverseSbox[s] = b;
    }
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t s = t.sbox[b];
        std::uint32_t i = t.inverseSbox[b];
        // This is the MixColumns column for a byte in row 0, with coefficients 2, 1, 1, 3 down
        // rows 0..3; rotating it left by 8 * row gives the column for the same byte in row r.
        std::uint32_t forward = column(multiply(s, 2), s, s, multiply(s, 3));
        // Applies the InvMixColumns coefficients 14, 9, 13, 11 to the inverse S-box output;
        // mixOnly applies the same coefficients to b itself, with no S-box, for the key
        // conversion.
        std::uint32_t backward = column(multiply(i, 14), multiply(i, 9), multiply(i, 13), multiply(i, 11));
        std::uint32_t mixOnly = column(multiply(b, 14), multiply(b, 9), multiply(b, 13), multiply(b, 11));
        for (int row = 0; row < 4; ++row) {
            t.round[row][b] = rotateLeft(forward, 8 * row);
            // The last-round tables use a shift rather than a rotation because each entry holds a
            // single byte.
            t.last[row][b] = s << (8 * row);
            t.inverseRound[row][b] = rotateLeft(backward, 8 * row);
            t.inverseLast[row][b] = i << (8 * row);
            t.inverseMix[row][b] = rotateLeft(mixOnly, 8 * row);
        }
    }
    return t;
}

// Evaluated during compilation, so the tables are read-only data that need no run-time
// initialisation.
constexpr Tables tables = makeTables();

// The round constant goes into row 0 of the word; 128-bit keys use all ten, 192-bit keys eight and
// 256-bit keys seven.
constexpr std::uint8_t roundConstants[10] = { 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36 };

inline std::uint32_t byteOf(std::uint32_t word, int row)
{
    return (word >> (8 * row)) & 0xff;
}

// Bytes 0..3 go to rows 0..3, so the word is the little-endian reading of the four bytes.
inline std::uint32_t load(const std::uint8_t* bytes)
{
    return column(bytes[0], bytes[1], bytes[2], bytes[3]);
}

inline void store(std::uint32_t word, std::uint8_t* bytes)
{
    for (int row = 0; row < 4; ++row)
        bytes[row] = static_cast<std::uint8_t>(byteOf(word, row));
}

// Performs SubWord through the last-round tables, which already give each S-box byte in its own
// row, so nothing has to be shifted back.
inline std::uint32_t subWord(std::uint32_t word)
{
    return tables.last[0][byteOf(word, 0)] ^ tables.last[1][byteOf(word, 1)]
        ^ tables.last[2][byteOf(word, 2)] ^ tables.last[3][byteOf(word, 3)];
}

inline std::uint32_t inverseMixColumn(std::uint32_t word)
{
    return tables.inverseMix[0][byteOf(word, 0)] ^ tables.inverseMix[1][byteOf(word, 1)]
        ^ tables.inverseMix[2][byteOf(word, 2)] ^ tables.inverseMix[3][byteOf(word, 3)];
}

// FIPS-197 key expansion for a key of keyWords 32-bit words; a template so
// each key size gets its own fully known loop bounds.
template <int keyWords>
void expandKey(const std::uint8_t* key, std::uint32_t* words)
{
    // For example, a 128-bit key gives 4 words, 10 rounds and 44 round-key words; a 192-bit key
    // gives 12 rounds and 52 words; a 256-bit key gives 14 rounds and 60 words, which fills the
    // schedule arrays.
    constexpr int rounds = keyWords + 6;
    constexpr int total = 4 * (rounds + 1);
    for (int i = 0; i < keyWords; ++i)
        words[i] = load(key + 4 * i);
    for (int i = keyWords; i < total; ++i) {
        std::uint32_t temp = words[i - 1];
        if (i % keyWords == 0) {
            // Because row 0 is the low byte, rotating the word right by 8 moves row 1 to row 0 and
            // row 0 to row 3; this is the cipher's RotWord.
            std::uint32_t rotated = (temp >> 8) | (temp << 24);
            // The index i / keyWords - 1 starts at 0 for the first word after the key.
            temp = subWord(rotated) ^ roundConstants[i / keyWords - 1];
        } else if (keyWords > 6 && i % keyWords == 4) {
            temp = subWord(temp);
        }
        words[i] = words[i - keyWords] ^ temp;
    }
}

template <int keyWords>
int buildEncrypt(const std::uint8_t* key, AesEncryptSchedule& schedule)
{
    expandKey<keyWords>(key, schedule.roundKeys);
    // Records the round count as 16 x rounds, giving 160, 192 or 224, which are the values
    // roundsOf accepts.
    schedule.info = 16 * (keyWords + 6);
    return AesOk;
}

// The equivalent inverse cipher: round keys in reverse order, the inner
// ones passed through InvMixColumns so decryption rounds look like
// encryption rounds.
template <int keyWords>
int buildDecrypt(const std::uint8_t* key, AesDecryptSchedule& schedule)
{
    constexpr int rounds = keyWords + 6;
    // Sized for the longest schedule, 60 words for 14 rounds; shorter keys use only the first 44
    // or 52 words.
    std::uint32_t forward[60];
    expandKey<keyWords>(key, forward);
    for (int round = 0; round <= rounds; ++round) {
        for (int c = 0; c < 4; ++c) {
            // Decryption round r uses encryption round rounds - r; for a 128-bit key, round 0
            // takes words 40..43.
            std::uint32_t word = forward[4 * (rounds - round) + c];
            // The first and last keys are added outside any MixColumns step, so only the inner
            // keys pass through InvMixColumns, which lets each table round add its key after
            // InvMixColumns.
            bool inner = round > 0 && round < rounds;
            schedule.roundKeys[4 * round + c] = inner ? inverseMixColumn(word) : word;
        }
    }
    // The forward expansion is key material, so it is wiped before the stack frame is left.
    platform::wipe(forward, sizeof forward);
    schedule.info = 16 * rounds;
    return AesOk;
}

int roundsOf(std::uint32_t info)
{
    // Any value other than 160, 192 or 224 gives 0, which the block functions treat as a schedule
    // never built; for example, 192 gives 12 rounds.
    switch (info) {
    case 160:
    case 192:
    case 224:
        return static_cast<int>(info / 16);
    default:
        return 0;
    }
}

// 0, 1 or 2 for a 128-, 192- or 256-bit key whose length is given in bytes
// or in bits; -1 for any other length.
int keySizeIndex(std::size_t keyLength)
{
    // For example, 24 (bytes) and 192 (bits) both match index 1, while 20 or 0 match nothing and
    // give -1.
    constexpr std::array<std::size_t, 3> keyBytes = {16, 24, 32};
    for (std::size_t i = 0; i < keyBytes.size(); ++i)
        if (keyLength == keyBytes[i] || keyLength == keyBytes[i] * 8)
            return static_cast<int>(i);
    return -1;
}

} // namespace

int aesEncryptSchedule128(const std::uint8_t* key, AesEncryptSchedule& schedule)
{
    return buildEncrypt<4>(key, schedule);
}

int aesEncryptSchedule192(const std::uint8_t* key, AesEncryptSchedule& schedule)
{
    return buildEncrypt<6>(key, schedule);
}

int aesEncryptSchedule256(const std::uint8_t* key, AesEncryptSchedule& schedule)
{
    return buildEncrypt<8>(key, schedule);
}

int aesEncryptScheduleForLength(const std::uint8_t* key, std::size_t keyLength, AesEncryptSchedule& schedule)
{
    constexpr std::array<int (*)(const std::uint8_t*, AesEncryptSchedule&), 3> build = {
        aesEncryptSchedule128, aesEncryptSchedule192, aesEncryptSchedule256};
    const int size = keySizeIndex(keyLength);
    // A failed length check returns before any builder runs, so the schedule stays untouched;
    // otherwise index 0, 1 or 2 picks the builder for that key size.
    return size < 0 ? AesBadKeyOrSchedule : build[static_cast<std::size_t>(size)](key, schedule);
}

int aesDecryptSchedule128(const std::uint8_t* key, AesDecryptSchedule& schedule)
{
    return buildDecrypt<4>(key, schedule);
}

int aesDecryptSchedule192(const std::uint8_t* key, AesDecryptSchedule& schedule)
{
    return buildDecrypt<6>(key, schedule);
}

int aesDecryptSchedule256(const std::uint8_t* key, AesDecryptSchedule& schedule)
{
    return buildDecrypt<8>(key, schedule);
}

int aesDecryptScheduleForLength(const std::uint8_t* key, std::size_t keyLength, AesDecryptSchedule& schedule)
{
    constexpr std::array<int (*)(const std::uint8_t*, AesDecryptSchedule&), 3> build = {
        aesDecryptSchedule128, aesDecryptSchedule192, aesDecryptSchedule256};
    const int size = keySizeIndex(keyLength);
    // Uses the same dispatch as encryption, over the decryption builders.
    return size < 0 ? AesBadKeyOrSchedule : build[static_cast<std::size_t>(size)](key, schedule);
}

#if defined(__x86_64__)
namespace {

bool hasAesInstructions()
{
    // The static is initialised once, on first use, so CPUID and the environment are read once per
    // process; setting the variable to any value forces the table path.
    static const bool present = [] {
        unsigned a, b, c, d;
        if (std::getenv("COFFER_PORTABLE_CRYPTO"))
            return false;
        return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_AES) && (c & bit_SSE2);
    }();
    return present;
}

// The column words are little-endian, so a round key's four words lie in
// memory exactly as the processor's AES instructions want the key bytes.
__attribute__((target("aes,sse2"))) void encryptWithAesInstructions(const std::uint8_t* input, std::uint8_t* output,
                                                                    const std::uint32_t* roundKeys, int rounds)
{
    const auto key = [roundKeys](int round) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKeys + 4 * round));
    };
    // Performs the initial AddRoundKey, then rounds - 1 full rounds, then a final round without
    // MixColumns, each round taking the next four key words.
    __m128i state = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(input)), key(0));
    for (int round = 1; round < rounds; ++round)
        state = _mm_aesenc_si128(state, key(round));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output), _mm_aesenclast_si128(state, key(rounds)));
}

} // namespace
#endif

int aesEncryptBlock(const std::uint8_t* input, std::uint8_t* output, const AesEncryptSchedule& schedule)
{
    int rounds = roundsOf(schedule.info);
    // This check runs before anything is written, so output stays untouched when the schedule was
    // never built.
    if (rounds == 0)
        return AesBadKeyOrSchedule;
#if defined(__x86_64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The hardware path relies on the little-endian word layout, which is why byte order is tested
    // alongside the architecture.
    if (hasAesInstructions()) {
        encryptWithAesInstructions(input, output, schedule.roundKeys, rounds);
        return AesOk;
    }
#endif
    const std::uint32_t* key = schedule.roundKeys;
    std::uint32_t state[4];
    // Applies the initial AddRoundKey with round key 0; the whole input is read here before any
    // output is stored, which lets input and output share one buffer.
    for (int c = 0; c < 4; ++c)
        state[c] = load(input + 4 * c) ^ key[c];
    // ShiftRows moves row r of column c + r into column c.
    for (int round = 1; round < rounds; ++round) {
        key += 4;
        // New columns go into next because each one reads three other columns of the old state;
        // updating state in place would feed already-mixed bytes into later columns.
        std::uint32_t next[4];
        // For column 0, the lookups take row 0 of column 0, row 1 of column 1, row 2 of column 2
        // and row 3 of column 3.
        for (int c = 0; c < 4; ++c)
            next[c] = tables.round[0][byteOf(state[c], 0)] ^ tables.round[1][byteOf(state[(c + 1) % 4], 1)]
                ^ tables.round[2][byteOf(state[(c + 2) % 4], 2)] ^ tables.round[3][byteOf(state[(c + 3) % 4], 3)]
                ^ key[c];
        for (int c = 0; c < 4; ++c)
            state[c] = next[c];
    }
    key += 4;
    // In the final round, the last tables apply SubBytes and ShiftRows without MixColumns; storing
    // each column at once is fine because the loop reads only state.
    for (int c = 0; c < 4; ++c) {
        std::uint32_t word = tables.last[0][byteOf(state[c], 0)] ^ tables.last[1][byteOf(state[(c + 1) % 4], 1)]
            ^ tables.last[2][byteOf(state[(c + 2) % 4], 2)] ^ tables.last[3][byteOf(state[(c + 3) % 4], 3)]
            ^ key[c];
        store(word, output + 4 * c);
    }
    return AesOk;
}

int aesDecryptBlock(const std::uint8_t* input, std::uint8_t* output, const AesDecryptSchedule& schedule)
{
    int rounds = roundsOf(schedule.info);
    if (rounds == 0)
        return AesBadKeyOrSchedule;
    // The decryption schedule already holds its keys in the order they are used, so the key walk
    // mirrors encryption.
    const std::uint32_t* key = schedule.roundKeys;
    std::uint32_t state[4];
    for (int c = 0; c < 4; ++c)
        state[c] = load(input + 4 * c) ^ key[c];
    // InvShiftRows moves row r of column c - r into column c.
    for (int round = 1; round < rounds; ++round) {
        key += 4;
        std::uint32_t next[4];
        // For column 0, InvShiftRows takes row 1 from column 3, row 2 from column 2 and row 3 from
        // column 1.
        for (int c = 0; c < 4; ++c)
            next[c] = tables.inverseRound[0][byteOf(state[c], 0)]
                ^ tables.inverseRound[1][byteOf(state[(c + 3) % 4], 1)]
                ^ tables.inverseRound[2][byteOf(state[(c + 2) % 4], 2)]
                ^ tables.inverseRound[3][byteOf(state[(c + 1) % 4], 3)] ^ key[c];
        for (int c = 0; c < 4; ++c)
            state[c] = next[c];
    }
    key += 4;
    // The last round applies only the inverse S-box and InvShiftRows, then adds the first
    // encryption key, which was stored unchanged.
    for (int c = 0; c < 4; ++c) {
        std::uint32_t word = tables.inverseLast[0][byteOf(state[c], 0)]
            ^ tables.inverseLast[1][byteOf(state[(c + 3) % 4], 1)]
            ^ tables.inverseLast[2][byteOf(state[(c + 2) % 4], 2)]
            ^ tables.inverseLast[3][byteOf(state[(c + 1) % 4], 3)] ^ key[c];
        store(word, output + 4 * c);
    }
    return AesOk;
}
