/*
 * Escapes bytes as %XX against a caller's ByteSet and unescapes them. decode and decodeStrictly
 * share one loop that differs only on a malformed escape.
 */
#include "base/text/PercentCoding.h"

#include "base/text/StringUtil.h"

namespace PercentCoding {

namespace {

// The decoded text, or nothing at the first bad escape when `strict`.
std::optional<std::string> decoded(std::string_view text, bool strict)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // hexByte reads the two characters after %, giving -1 when they run past the end or are
        // not hexadecimal digits.
        const int byte = text[i] == '%' ? hexByte(text, i + 1) : -1;
        if (byte >= 0) {
            out += static_cast<char>(byte);
            // Skips the two hex digits; the loop's ++i passes the %. E.g. "a%41" gives "aA".
            i += 2;
        } else if (text[i] == '%' && strict) {
            return std::nullopt;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

ByteSet alphanumericsAnd(std::string_view others)
{
    // Zero-initialized, so bytes from 0x80 up stay escaped whatever others holds.
    ByteSet set {};
    for (int c = 0; c < 0x80; ++c)
        set[static_cast<size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    for (const char c : others)
        if (static_cast<unsigned char>(c) < 0x80)
            set[static_cast<unsigned char>(c)] = true;
    return set;
}

ByteSet allBut(std::string_view escaped)
{
    ByteSet set;
    set.fill(true);
    for (const char c : escaped)
        set[static_cast<unsigned char>(c)] = false;
    return set;
}

std::string encode(std::string_view bytes, const ByteSet& kept)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (kept[b]) {
            out += ch;
        } else {
            out += '%';
            // E.g. byte 0xE9 gives "%E9".
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        }
    }
    return out;
}

int hexByte(std::string_view text, size_t at)
{
    // Needs at + 1 < size, so a "%4" at the end of the text gives -1.
    if (at + 1 >= text.size())
        return -1;
    const int high = StringUtil::hexValue(static_cast<unsigned char>(text[at]));
    const int low = StringUtil::hexValue(static_cast<unsigned char>(text[at + 1]));
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Not strict, so decoded never returns nothing here.
std::string decode(std::string_view text) { return *decoded(text, false); }

std::optional<std::string> decodeStrictly(std::string_view text) { return decoded(text, true); }

} // namespace PercentCoding
