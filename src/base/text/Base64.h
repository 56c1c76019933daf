#pragma once
// Base64 text of bytes, standard alphabet with "=" padding.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Base64 {

// One line when lineLength is 0. Otherwise a "\n" follows each run of
// 4-character groups that reaches lineLength characters (a full last line
// included, a shorter one not), so a lineLength that is not a multiple of 4
// gives lines a little longer.
std::string encode(std::span<const std::uint8_t> bytes, std::size_t lineLength = 0);

// Characters outside the alphabet are skipped and the first "=" ends the
// text: a tail of 1, 2 or 3 characters before it gives 1, 1 or 2 bytes.
// A tail not ended by "=" gives nothing. Text holding a byte past ASCII
// gives no bytes at all.
std::vector<std::uint8_t> decode(std::string_view text);

} // namespace Base64
