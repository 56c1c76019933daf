/*
 * Decodes quoted-printable, base64 and percent escapes, and encodes base64. Quoted-printable is
 * one pass over the text. Base64 in both directions uses a 256-entry table built at compile time
 * from the 64-character alphabet; atob drives the streaming Base64Decoder over a single piece.
 */
#include "web/MhtCoding.h"

#include "base/text/PercentCoding.h"

#include <array>
#include <cstdint>

namespace MhtCoding {

namespace {

// The byte of "=XX" at text[i], or -1.
int escapedByte(std::string_view text, size_t i) { return PercentCoding::hexByte(text, i + 1); }

// The length of a soft line break at text[i] ("=" already seen there), or 0.
size_t softLineBreak(std::string_view text, size_t i)
{
    // Blanks after the "=" are skipped first, and the answer counts from i through the line break:
    // "= \r\n" gives 4 and "=\n" gives 2. A "=" followed only by blanks up to the end gives 0.
    size_t j = i + 1;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t'))
        ++j;
    if (j >= text.size())
        return 0;
    if (text[j] == '\r')
        return j + 1 < text.size() && text[j + 1] == '\n' ? j + 2 - i : j + 1 - i;
    if (text[j] == '\n')
        return j + 1 - i;
    return 0;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte maps to -1 except the alphabet's characters, which map to their index, 0 to 63;
// decode skips the -1 bytes.
constexpr std::array<int8_t, 256> makeValues()
{
    std::array<int8_t, 256> values {};
    for (auto& v : values)
        v = -1;
    for (int i = 0; i < 64; ++i)
        values[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return values;
}

constexpr auto kValues = makeValues();

} // namespace

std::string decodeQuotedPrintable(std::string_view text, bool isEncodedWord)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '=') {
            // An escape is tried before a soft break, and a "=" that is neither is copied as it
            // stands. An escaped byte is pushed here, so "=5F" gives a literal "_" even in an
            // encoded word.
            const int byte = escapedByte(text, i);
            if (byte >= 0) {
                out.push_back(static_cast<char>(byte));
                i += 3;
                continue;
            }
            if (const size_t skip = softLineBreak(text, i)) {
                i += skip;
                continue;
            }
        }
        out.push_back(isEncodedWord && c == '_' ? ' ' : c);
        ++i;
    }
    return out;
}

size_t Base64Decoder::decode(std::string_view text, char* out)
{
    if (ended_)
        return 0;
    // Kept in locals: the stores through `o` could alias the members.
    uint32_t group = group_;
    int count = count_;
    char* o = out;
    for (const char c : text) {
        // The "=" stops this piece and sets ended_, so later pieces give nothing. Characters
        // before it in this piece are still decoded.
        if (c == '=') {
            ended_ = true;
            break;
        }
        const int8_t value = kValues[static_cast<uint8_t>(c)];
        if (value < 0)
            continue;
        // Each character adds six bits; after four characters the 24 bits are written as three
        // bytes, high byte first.
        group = group << 6 | static_cast<uint32_t>(value);
        if (++count == 4) {
            *o++ = static_cast<char>(group >> 16);
            *o++ = static_cast<char>(group >> 8);
            *o++ = static_cast<char>(group);
            group = 0;
            count = 0;
        }
    }
    group_ = group;
    count_ = count;
    return static_cast<size_t>(o - out);
}

size_t Base64Decoder::finish(char* out)
{
    size_t length = 0;
    // Two leftover characters hold 12 bits, one whole byte in the top 8. Three hold 18 bits, two
    // bytes in the top 16. A single leftover character gives nothing.
    if (count_ == 2) {
        out[length++] = static_cast<char>(group_ >> 4);
    } else if (count_ == 3) {
        out[length++] = static_cast<char>(group_ >> 10);
        out[length++] = static_cast<char>(group_ >> 2);
    }
    group_ = 0;
    count_ = 0;
    return length;
}

std::string atob(std::string_view text)
{
    // Written through a pointer into a buffer of the largest size, then cut:
    // a push per byte costs more than the decoding itself.
    std::string out(Base64Decoder::maxDecodedLength(text.size()), '\0');
    Base64Decoder decoder;
    size_t length = decoder.decode(text, out.data());
    length += decoder.finish(out.data() + length);
    out.resize(length);
    return out;
}

std::string btoa(std::string_view bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    const auto at = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[k])); };
    // Each three bytes give four characters, and the last 1 or 2 bytes give a group padded with
    // "=". For example, 5 bytes give 4 + 4 = 8 characters, matching the reserve of (5 + 2) / 3 *
    // 4.
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6)
            out.push_back(kAlphabet[group >> shift & 63]);
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        const uint32_t group = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
        out.push_back(kAlphabet[group >> 18 & 63]);
        out.push_back(kAlphabet[group >> 12 & 63]);
        out.push_back(rest == 2 ? kAlphabet[group >> 6 & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::string unescape(std::string_view text)
{
    return PercentCoding::decode(text);
}

} // namespace MhtCoding
