/*
 * Encodes three bytes at a time into four alphabet characters, padding with "=" and optionally
 * breaking lines. Decoding maps each character through a 256-entry table built at compile time,
 * gathers four 6-bit values and lets flush pack them into bytes. Characters outside the alphabet
 * are skipped rather than refused, and the first "=" ends the text.
 */
#include "base/text/Base64.h"

#include <algorithm>
#include <array>

namespace Base64 {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Table marker for characters outside the alphabet; a real value is at most 63, so 0xFF cannot
// collide with one.
constexpr std::uint8_t kNotInAlphabet = 0xFF;

constexpr std::array<std::uint8_t, 256> makeValues()
{
    std::array<std::uint8_t, 256> values{};
    values.fill(kNotInAlphabet);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    return values;
}

constexpr std::array<std::uint8_t, 256> kValues = makeValues();

// The bytes of `count` pending characters (2 to 4), the first at the top.
void flush(const std::uint8_t* sextets, std::size_t count, std::vector<std::uint8_t>& out)
{
    // For "TWE=" the sextets 19, 22, 4 and a zero give 0x4D and 0x61, that is "Ma".
    const std::uint32_t bits = (std::uint32_t{sextets[0]} << 18) | (std::uint32_t{sextets[1]} << 12) |
                               (std::uint32_t{sextets[2]} << 6) | sextets[3];
    out.push_back(static_cast<std::uint8_t>(bits >> 16));
    if (count > 2)
        out.push_back(static_cast<std::uint8_t>(bits >> 8));
    if (count > 3)
        out.push_back(static_cast<std::uint8_t>(bits));
}

} // namespace

std::string encode(std::span<const std::uint8_t> bytes, std::size_t lineLength)
{
    std::string text;
    // Four characters per started group of three bytes, plus a rough allowance for the line
    // breaks.
    text.reserve((bytes.size() + 2) / 3 * 4 + (lineLength ? bytes.size() / lineLength + 1 : 0));
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        // Missing bytes of a short last group stay zero, so the low bits of its last character are
        // zero.
        std::uint32_t bits = std::uint32_t{bytes[i]} << 16;
        if (count > 1)
            bits |= std::uint32_t{bytes[i + 1]} << 8;
        if (count > 2)
            bits |= bytes[i + 2];
        text += kAlphabet[(bits >> 18) & 0x3F];
        text += kAlphabet[(bits >> 12) & 0x3F];
        // One byte left gives two characters and "==", two bytes give three characters and "=".
        text += count > 1 ? kAlphabet[(bits >> 6) & 0x3F] : '=';
        text += count > 2 ? kAlphabet[bits & 0x3F] : '=';
        column += 4;
        // column counts characters since the last break; with lineLength 6 the break comes after 8
        // characters, a whole group being written before the check.
        if (lineLength != 0 && column >= lineLength) {
            text += '\n';
            column = 0;
        }
    }
    return text;
}

std::vector<std::uint8_t> decode(std::string_view text)
{
    std::vector<std::uint8_t> out;
    // The whole text is checked first, so a byte past ASCII anywhere yields nothing, even after
    // valid groups.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint8_t sextets[4] = {};
    std::size_t pending = 0;
    for (char c : text) {
        if (c == '=') {
            // Padding ends the text; whatever is pending becomes its bytes,
            // a single character the top 6 bits of one.
            if (pending > 0) {
                // Zeroed so that values left from an earlier group do not leak into the low bits
                // of the last bytes.
                for (std::size_t i = pending; i < 4; ++i)
                    sextets[i] = 0;
                flush(sextets, std::max<std::size_t>(pending, 2), out);
            }
            return out;
        }
        const std::uint8_t value = kValues[static_cast<unsigned char>(c)];
        // Line breaks and spaces land here, which lets wrapped text from encode decode unchanged.
        if (value == kNotInAlphabet)
            continue;
        sextets[pending++] = value;
        if (pending == 4) {
            flush(sextets, 4, out);
            pending = 0;
        }
    }
    // Characters left over without "=" may be a cut-off text: dropped.
    return out;
}

} // namespace Base64
