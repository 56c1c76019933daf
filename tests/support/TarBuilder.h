/*
 * Builds tar archives in memory. Member describes one entry, header lays out its 512-byte ustar
 * block, and tarOf joins headers and data padded to 512 bytes, then ends the archive. headerSize
 * and base256Size let a test state sizes that disagree with the data or use the binary size form.
 */
#pragma once
// Tar archives written byte by byte, for tests that need members no tool
// writes: ustar headers with any type, link and size.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A fixed time keeps the archive's bytes the same on every run.
inline constexpr int64_t TarTestMtime = 1500000000;

struct Member {
    Member(std::string name, char type = '0', std::string data = "", uint32_t mode = 0644, int64_t mtime = TarTestMtime,
           std::string link = "", bool base256Size = false, std::optional<uint64_t> headerSize = std::nullopt)
        : name(std::move(name)), type(type), data(std::move(data)), mode(mode), mtime(mtime), link(std::move(link)),
          base256Size(base256Size), headerSize(headerSize)
    {
    }

    std::string name;
    char type;
    std::string data;
    uint32_t mode;
    int64_t mtime;
    std::string link;
    bool base256Size;
    // The size the header states, when it is not the data's.
    std::optional<uint64_t> headerSize;
};

inline void put(std::string& block, size_t offset, std::string_view text)
{
    // Overwrites in place, so the block stays 512 bytes; text must fit its field.
    block.replace(offset, text.size(), text);
}

inline std::string octal(uint64_t value, size_t width)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + (value & 7)));
        value >>= 3;
    } while (value);
    // Zero-padded to width-1 digits plus a NUL: mode 0644 at width 8 gives "0000644\0". The value
    // must fit in width-1 digits.
    return std::string(width - 1 - digits.size(), '0') + digits + '\0';
}

inline std::string header(const Member& m)
{
    std::string block(512, '\0');
    const uint64_t size = m.headerSize.value_or(m.data.size());
    put(block, 0, m.name.substr(0, 100));
    put(block, 100, octal(m.mode, 8));
    put(block, 108, octal(0, 8));
    put(block, 116, octal(0, 8));
    if (m.base256Size) {
        // The high bit of the first byte marks a binary size, stored big-endian in bytes 128 to
        // 135: a size of 0x100000000 sets block[131] to 1.
        block[124] = '\x80';
        for (int i = 0; i < 8; ++i)
            block[135 - i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    } else {
        put(block, 124, octal(size, 12));
    }
    put(block, 136, octal(static_cast<uint64_t>(m.mtime), 12));
    block[156] = m.type;
    put(block, 157, m.link.substr(0, 100));
    put(block, 257, std::string_view("ustar\0" "00", 8));
    // The checksum counts its own field as eight spaces; the six digits and a NUL then fill seven
    // bytes, leaving the eighth a space.
    put(block, 148, std::string(8, ' '));
    unsigned sum = 0;
    for (unsigned char c : block)
        sum += c;
    put(block, 148, octal(sum, 7));
    return block;
}

inline std::string tarOf(const std::vector<Member>& members, bool endBlocks = true)
{
    std::string out;
    for (const Member& m : members) {
        out += header(m) + m.data;
        // Pads data to the next 512 bytes: 5 bytes get 507 zeros, and 512 get none thanks to the
        // outer modulo.
        out.append((512 - m.data.size() % 512) % 512, '\0');
    }
    if (endBlocks)
        out.append(1024, '\0');
    return out;
}

} // namespace testsupport
