/*
 * Builds tar archives as byte strings. The factory functions fill an Item with a type flag, a
 * name, data, a link and a mode. header() lays each Item out as one 512-byte ustar header.
 * archive() follows each header with its data, padded to a whole block, then adds two zero blocks
 * unless told not to. The size field takes declaredSize when it is set, but the padding always
 * follows the real data, so a lying size puts the reader out of step with the headers after it.
 */
#include "TarBytes.h"

#include <string_view>

namespace TarBytes {


namespace {

constexpr size_t BlockSize = 512;
constexpr uint64_t Mtime = 1500000000;

void put(std::string& block, size_t offset, std::string_view text)
{
    block.replace(offset, text.size(), text);
}

// Digits filling the field, with its final NUL; base-256 when octal does not fit.
std::string number(uint64_t value, size_t width)
{
    std::string digits;
    for (uint64_t rest = value; rest || digits.empty(); rest >>= 3)
        digits.insert(digits.begin(), static_cast<char>('0' + (rest & 7)));
    // Octal needs one byte left over for the NUL. 0644 in 8 bytes becomes "0000644" and a NUL.
    // 2^33 is twelve octal digits, too many for a 12-byte field, so it falls to base-256: 0x80
    // first, then the value big-endian in the last eight bytes.
    if (digits.size() < width)
        return std::string(width - 1 - digits.size(), '0') + digits + '\0';
    std::string binary(width, '\0');
    binary[0] = '\x80';
    for (size_t i = 0; i < 8 && i + 1 < width; ++i)
        binary[width - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return binary;
}

std::string header(const Item& item)
{
    std::string block(BlockSize, '\0');
    put(block, 0, std::string_view(item.name).substr(0, 100));
    put(block, 100, number(item.mode, 8));
    put(block, 108, number(0, 8));
    put(block, 116, number(0, 8));
    put(block, 124, number(item.declaredSize.value_or(item.data.size()), 12));
    put(block, 136, number(Mtime, 12));
    block[156] = item.type;
    put(block, 157, std::string_view(item.link).substr(0, 100));
    // The magic holds a NUL, so its length is given explicitly; a plain C string would stop at
    // that NUL.
    put(block, 257,
        std::string_view("ustar\0"
                         "00",
                         8));
    // The checksum counts its own field as eight spaces. Six digits and a NUL then overwrite the
    // first seven bytes, and the last space stays.
    put(block, 148, std::string(8, ' '));
    unsigned sum = 0;
    for (unsigned char c : block)
        sum += c;
    put(block, 148, number(sum, 7));
    return block;
}

Item item(std::string name, char type, std::string data = "", std::string link = "")
{
    Item made;
    made.name = std::move(name);
    made.type = type;
    made.data = std::move(data);
    made.link = std::move(link);
    return made;
}

} // namespace

Item fileItem(std::string name, std::string data)
{
    return item(std::move(name), '0', std::move(data));
}

Item folderItem(std::string name)
{
    Item made = item(std::move(name), '5');
    made.mode = 0755;
    return made;
}

Item symlinkItem(std::string name, std::string target)
{
    Item made = item(std::move(name), '2', "", std::move(target));
    made.mode = 0777;
    return made;
}

Item hardlinkItem(std::string name, std::string target)
{
    return item(std::move(name), '1', "", std::move(target));
}

Item longName(const std::string& name)
{
    return item("././@LongLink", 'L', name + '\0');
}

Item paxHeader(const std::string& records)
{
    return item("PaxHeaders/x", 'x', records);
}

std::vector<Item> paxNamedFile(const std::string& name, const std::string& data)
{
    return {paxHeader(paxRecord("path", name)), fileItem("placeholder", data)};
}

std::string archive(const std::vector<Item>& items, bool endBlocks)
{
    std::string out;
    for (const Item& member : items) {
        out += header(member) + member.data;
        // The real data size sets the padding: 7 bytes get 505 zeros, while 512 bytes or 0 bytes
        // get none.
        out.append((BlockSize - member.data.size() % BlockSize) % BlockSize, '\0');
    }
    if (endBlocks)
        out.append(2 * BlockSize, '\0');
    return out;
}

} // namespace TarBytes
