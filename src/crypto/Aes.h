#pragma once
// AES block encryption and decryption for 128-, 192- and 256-bit keys.
//
// Plain functions over caller-owned schedules; the only shared data are
// constant look-up tables. A schedule is usable once one of the builders has
// filled it: `info` then holds 16 x the number of rounds (160, 192 or 224).
// Any other value marks a schedule that was never built (or was wiped), and
// the block functions refuse it with status 1 instead of producing output.
//
// Block bytes map onto the state column by column, each column word built
// little-endian from four consecutive bytes.

#include <cstddef>
#include <cstdint>

struct AesEncryptSchedule {
    std::uint32_t roundKeys[60];
    std::uint32_t info;
};

// Same shape as the encryption schedule, kept as its own type so a
// decryption schedule can never be handed to the encryption path by mistake.
// Its round keys are those of the equivalent inverse cipher, stored in the
// order decryption uses them.
struct AesDecryptSchedule {
    std::uint32_t roundKeys[60];
    std::uint32_t info;
};

inline constexpr int AesOk = 0;
// An unsupported key length, or a block operation on a schedule never built.
inline constexpr int AesBadKeyOrSchedule = 1;

// The builders take 16, 24 or 32 key bytes and always answer AesOk.
int aesEncryptSchedule128(const std::uint8_t* key, AesEncryptSchedule& schedule);
int aesEncryptSchedule192(const std::uint8_t* key, AesEncryptSchedule& schedule);
int aesEncryptSchedule256(const std::uint8_t* key, AesEncryptSchedule& schedule);
// keyLength counts bytes (16, 24, 32) or bits (128, 192, 256); anything else
// answers AesBadKeyOrSchedule and leaves the schedule untouched.
int aesEncryptScheduleForLength(const std::uint8_t* key, std::size_t keyLength, AesEncryptSchedule& schedule);

int aesDecryptSchedule128(const std::uint8_t* key, AesDecryptSchedule& schedule);
int aesDecryptSchedule192(const std::uint8_t* key, AesDecryptSchedule& schedule);
int aesDecryptSchedule256(const std::uint8_t* key, AesDecryptSchedule& schedule);
int aesDecryptScheduleForLength(const std::uint8_t* key, std::size_t keyLength, AesDecryptSchedule& schedule);

// One 16-byte block; input and output may be the same buffer. A schedule
// that was never built answers AesBadKeyOrSchedule and output is not written.
int aesEncryptBlock(const std::uint8_t* input, std::uint8_t* output, const AesEncryptSchedule& schedule);
int aesDecryptBlock(const std::uint8_t* input, std::uint8_t* output, const AesDecryptSchedule& schedule);
