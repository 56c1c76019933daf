/*
 * Builds 7z archives for the security tests in two ways. archive writes files under same-length
 * placeholders, and links under their real names, into a temporary folder, runs 7zz with an
 * unpacked header, swaps each placeholder's UTF-16 bytes for the wanted name, runs the caller's
 * patch and only then fixChecksums. storedArchive instead writes a Copy-coder header itself from
 * number, property, bits and defined, and hands it to withHeader. All paths share one start-header
 * layout: its checksum at 8, next-header offset at 12, size at 20 and checksum at 28.
 */
#include "SevenZipBytes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <zlib.h>

#include "support/TempDir.h"

namespace SevenZipBytes {

namespace {

// Signature and version (8), start-header checksum (4), next-header offset (8), size (8) and
// checksum (4), as withHeader lays them out.
constexpr size_t StartHeaderSize = 32;

void putLittle(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t littleAt(const std::string& bytes, size_t at, int count)
{
    uint64_t value = 0;
    // Reads from the highest byte down so each earlier byte ends up lower; bytes at through at +
    // count - 1 must exist.
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

uint32_t crcOf(const std::string& bytes, size_t from, size_t size)
{
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + from), static_cast<uInt>(size)));
}

std::string utf16(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Sorts after the links' names, which 7zz archives in name order.
std::string placeholder(size_t index, size_t length)
{
    // Index 3 gives to_string(103) = "103", then "z03"; a 10-byte name pads that to "z03zzzzzzz".
    // The same length keeps the later UTF-16 swap from moving any header byte.
    std::string name = "z" + std::to_string(100 + index).substr(1);
    name.resize(length, 'z');
    return name;
}

std::string quoted(const std::string& text)
{
    // Quotes for the shell, each single quote closed, escaped and reopened: it's becomes
    // 'it'\''s'.
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string run7zz(const testsupport::TempDir& folder, const std::vector<std::string>& options,
                   const std::vector<std::string>& items)
{
    if (::system("command -v 7zz >/dev/null 2>&1") != 0)
        return {};
    // -snl archives links as links; -mhc=off leaves the header unpacked, so archive can find the
    // placeholders in it.
    std::string command = "cd " + quoted(folder.path()) + " && 7zz a -snl -mhc=off out.7z";
    for (const std::string& option : options.empty() ? std::vector<std::string> {"-m0=Copy"} : options)
        command += " " + quoted(option);
    for (const std::string& item : items)
        command += " " + quoted(item);
    // Any failure yields the same empty result as a missing 7zz.
    if (::system((command + " >/dev/null 2>&1").c_str()) != 0)
        return {};
    std::ifstream in(folder / "out.7z", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One bit an item, the first in the high bit of the first byte.
std::string bits(const std::vector<bool>& set)
{
    // Rounds up to whole bytes: {true, false, true} gives one byte, 0xA0.
    std::string out((set.size() + 7) / 8, '\0');
    for (size_t i = 0; i < set.size(); ++i)
        if (set[i])
            out[i / 8] = static_cast<char>(out[i / 8] | (0x80 >> (i % 8)));
    return out;
}

std::string property(char id, const std::string& data)
{
    return std::string(1, id) + number(data.size()) + data;
}

// Times or attributes, `width` bytes each, for the entries that have one.
std::string defined(const std::vector<std::optional<uint64_t>>& values, int width)
{
    std::vector<bool> present;
    std::string data;
    for (const std::optional<uint64_t>& value : values) {
        present.push_back(value.has_value());
        if (value)
            putLittle(data, *value, width);
    }
    const bool all = std::find(present.begin(), present.end(), false) == present.end();
    // All present: a 1 byte and no bit field; otherwise a 0 byte and the bits. A zero byte then
    // precedes the values. {5, none} at width 4 gives 00 80 00 05 00 00 00.
    return (all ? std::string(1, '\1') : std::string(1, '\0') + bits(present)) + '\0' + data;
}

} // namespace

std::string archive(const std::vector<Source>& sources, const std::vector<std::string>& options,
                    const std::function<void(std::string&)>& patch)
{
    testsupport::TempDir folder;
    std::vector<std::string> items;
    std::vector<std::pair<std::string, std::string>> renames;
    for (const Source& source : sources) {
        // Links keep their real names, since the tool archives them as they are; their parent
        // folders are made first.
        if (source.isLink) {
            std::filesystem::create_directories(std::filesystem::path(folder / source.name).parent_path());
            ::symlink(source.content.c_str(), (folder / source.name).c_str());
            items.push_back(source.name);
            continue;
        }
        const std::string stand = placeholder(renames.size(), source.name.size());
        folder.write(stand, source.content);
        renames.emplace_back(utf16(stand), utf16(source.name));
        items.push_back(stand);
    }
    std::string bytes = run7zz(folder, options, items);
    if (bytes.empty())
        return {};
    // The next header starts at 32 plus the offset at byte 12. Searching only from there leaves
    // stored file data with the same bytes alone; each name replaces its first match only, and a
    // placeholder not found is left as is.
    const size_t header = static_cast<size_t>(StartHeaderSize + littleAt(bytes, 12, 8));
    for (const auto& [stand, name] : renames)
        if (const size_t at = bytes.find(stand, header); at != std::string::npos)
            bytes.replace(at, stand.size(), name);
    // The patch runs before the checksums, so its lies still pass them.
    if (patch)
        patch(bytes);
    fixChecksums(bytes);
    return bytes;
}

std::string deepArchive(int depth)
{
    testsupport::TempDir folder;
    std::string path;
    // Depth 3 gives d/d/d/f.txt; only the top folder d is named to 7zz.
    for (int i = 0; i < depth; ++i)
        path += "d/";
    folder.write(path + "f.txt", "deep\n");
    return run7zz(folder, {}, {"d"});
}

std::string storedArchive(const std::vector<Entry>& entries)
{
    std::string packed;
    std::vector<uint64_t> sizes;
    std::vector<bool> emptyStream;
    std::vector<bool> emptyFile;
    std::vector<std::optional<uint64_t>> times;
    std::vector<std::optional<uint64_t>> attributes;
    std::string names;
    for (const Entry& entry : entries) {
        // Folders and empty files get no stream; only these get an emptyFile bit, set for files.
        const bool empty = entry.isFolder || entry.content.empty();
        emptyStream.push_back(empty);
        if (empty)
            emptyFile.push_back(!entry.isFolder);
        else
            sizes.push_back(entry.content.size());
        packed += entry.content;
        times.push_back(entry.fileTime);
        attributes.push_back(entry.attributes);
        names += utf16(entry.name) + std::string(2, '\0');
    }
    std::string header = "\x01"; // header
    if (!sizes.empty()) {
        header += "\x04"; // main streams
        header += "\x06" + number(0) + number(1) + "\x09" + number(packed.size()) + '\0'; // pack info
        header += std::string("\x07\x0B", 2) + number(1) + '\0'; // one folder, inline
        header += std::string("\x01\x01\x00", 3); // one coder: Copy
        header += "\x0C" + number(packed.size()) + '\0';
        header += "\x08\x0D" + number(sizes.size()) + "\x09"; // substreams: all sizes but the last
        // The last size is left to the reader as the rest of the folder: sizes 3 and 5 make a
        // folder of 8 and write only 3.
        for (size_t i = 0; i + 1 < sizes.size(); ++i)
            header += number(sizes[i]);
        header += std::string(2, '\0');
    }
    header += "\x05" + number(entries.size());
    if (sizes.size() < entries.size())
        header += property('\x0E', bits(emptyStream)) + property('\x0F', bits(emptyFile));
    header += property('\x11', '\0' + names);
    header += property('\x14', defined(times, 8));
    header += property('\x15', defined(attributes, 4));
    header += std::string(2, '\0');
    return withHeader(packed, header);
}

std::string number(uint64_t value)
{
    std::string out;
    for (int extra = 0; extra < 8; ++extra) {
        // Picks the fewest extra bytes: 100 gives 0x64; 300 needs one, so 0x80 | (300 >> 8) =
        // 0x81, then 0x2C. Values from 2^56 up take 0xFF and eight bytes.
        if (value < (1ull << (7 * (extra + 1)))) {
            const auto high = static_cast<uint8_t>(value >> (8 * extra));
            out += static_cast<char>(static_cast<uint8_t>(0xFF00 >> extra) | high);
            putLittle(out, value, extra);
            return out;
        }
    }
    out += '\xFF';
    putLittle(out, value, 8);
    return out;
}

std::string withHeader(const std::string& packed, const std::string& header)
{
    std::string bytes("7z\xBC\xAF\x27\x1C\x00\x04", 8);
    bytes.append(4, '\0');
    // The offset is packed.size(), so the header follows the packed bytes at 32 + packed.size().
    putLittle(bytes, packed.size(), 8);
    putLittle(bytes, header.size(), 8);
    bytes.append(4, '\0');
    bytes += packed + header;
    fixChecksums(bytes);
    return bytes;
}

void fixChecksums(std::string& bytes)
{
    if (bytes.size() < StartHeaderSize)
        return;
    const uint64_t offset = littleAt(bytes, 12, 8);
    const uint64_t size = littleAt(bytes, 20, 8);
    std::string crc;
    // When offset and size reach past the end, as after a truncation or a lying patch, the stored
    // checksum is kept.
    if (StartHeaderSize + offset + size <= bytes.size())
        putLittle(crc, crcOf(bytes, static_cast<size_t>(StartHeaderSize + offset), static_cast<size_t>(size)), 4);
    else
        crc = bytes.substr(28, 4);
    bytes.replace(28, 4, crc);
    std::string start;
    // The start header's checksum covers bytes 12 to 31, the checksum just written included, so it
    // has to come second.
    putLittle(start, crcOf(bytes, 12, 20), 4);
    bytes.replace(8, 4, start);
}

} // namespace SevenZipBytes
