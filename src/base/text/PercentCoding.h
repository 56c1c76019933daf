#pragma once
// Percent-encoding ("%XX") of bytes, for URLs, file URLs and trash records.
// Which bytes stay as they are differs from use to use, so each caller
// passes its own set; the escaping and unescaping are the same everywhere.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace PercentCoding {

// One flag a byte value: true for a byte written as it is.
using ByteSet = std::array<bool, 256>;

// The ASCII letters and digits, and the ASCII bytes of `others` (bytes from
// 0x80 up in `others` are left out).
ByteSet alphanumericsAnd(std::string_view others);
// Every byte but those of `escaped`.
ByteSet allBut(std::string_view escaped);

// Every byte outside `kept` as "%XX", hexadecimal in upper case.
std::string encode(std::string_view bytes, const ByteSet& kept);

// The byte that the two hexadecimal digits at text[at] and text[at + 1]
// name, or -1 when they are not two such digits.
int hexByte(std::string_view text, size_t at);

// Every "%XX" turned into its byte; a "%" not followed by two hexadecimal
// digits stays as it is.
std::string decode(std::string_view text);
// As decode, but nothing when a "%" is not followed by two hexadecimal digits.
std::optional<std::string> decodeStrictly(std::string_view text);

} // namespace PercentCoding
