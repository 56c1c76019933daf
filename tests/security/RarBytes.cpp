/*
 * Makes rar archives for the hostile tables by running the rar tool in a temporary folder and
 * rewriting its output. Files are stored under placeholder names as long as their final names and
 * renamed in the bytes afterwards, so names that could never exist on disk land in headers whose
 * sizes stay right. blocks() walks the headers after the signature, fileHeaders() finds each file
 * header's size and name fields for a caller's patch, and fixHeaderChecksums() recomputes every
 * header's checksum last. Without the tool, or when it fails, archive() and deepArchive() return
 * an empty string.
 */
#include "RarBytes.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "support/TempDir.h"

namespace RarBytes {

namespace {

constexpr size_t SignatureSize = 8;
constexpr uint64_t FileHeaderType = 2;
constexpr uint64_t ServiceHeaderType = 3;
constexpr uint64_t EndHeaderType = 5;
// HasExtraArea and HasDataArea are bits of a header's common flags; FileHasTime and FileHasCrc are
// bits of a file header's own flags.
constexpr uint64_t HasExtraArea = 0x1;
constexpr uint64_t HasDataArea = 0x2;
constexpr uint64_t FileHasTime = 0x2;
constexpr uint64_t FileHasCrc = 0x4;

struct Number {
    uint64_t value = 0;
    size_t length = 0;
};

// A rar variable-length number: seven bits a byte, low bits first.
std::optional<Number> numberAt(const std::string& bytes, size_t at)
{
    Number number;
    // At most ten bytes are read (shifts 0 to 63); bytes 0x96 0x01 give 0x16 + (1 << 7) = 150 with
    // length 2.
    for (int shift = 0; at + number.length < bytes.size() && shift < 64; shift += 7) {
        const auto byte = static_cast<uint8_t>(bytes[at + number.length++]);
        number.value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return number;
    }
    // No number when the bytes end, or ten bytes pass, with the continuation bit still set.
    return std::nullopt;
}

struct Block {
    size_t at = 0; // where its checksum is
    size_t bodyAt = 0; // where its type is
    size_t end = 0; // the end of its header
    uint64_t type = 0;
    uint64_t flags = 0;
    size_t fieldsAt = 0; // the first field after the common ones
    uint64_t dataSize = 0;
};

std::vector<Block> blocks(const std::string& bytes)
{
    std::vector<Block> out;
    // A header starts with a four-byte checksum and then its size, so at least five bytes must
    // remain.
    for (size_t at = SignatureSize; at + 4 < bytes.size();) {
        Block block;
        block.at = at;
        const auto size = numberAt(bytes, at + 4);
        if (!size)
            break;
        block.bodyAt = at + 4 + size->length;
        // The size counts from the type onward, so end is the first byte after the header.
        block.end = block.bodyAt + size->value;
        size_t field = block.bodyAt;
        const auto type = numberAt(bytes, field);
        const auto flags = type ? numberAt(bytes, field + type->length) : std::nullopt;
        // A header whose type or flags cannot be read, or whose size runs past the bytes, ends the
        // walk.
        if (!flags || block.end > bytes.size())
            break;
        block.type = type->value;
        block.flags = flags->value;
        field += type->length + flags->length;
        // An unreadable extra or data size counts as zero bytes; only the size field is stepped
        // over, not the area itself.
        if (block.flags & HasExtraArea)
            field += numberAt(bytes, field).value_or(Number {}).length;
        if (block.flags & HasDataArea) {
            const Number data = numberAt(bytes, field).value_or(Number {});
            block.dataSize = data.value;
            field += data.length;
        }
        block.fieldsAt = field;
        out.push_back(block);
        if (block.type == EndHeaderType)
            break;
        // The header's data area follows it, so the next header starts past both.
        at = block.end + block.dataSize;
    }
    return out;
}

// Steps over the file header's fields in order, recording where the unpacked size and the name lie
// so a patch can overwrite them in place; unreadable middle fields count as zero bytes, while
// missing file flags or name length give no header.
std::optional<FileHeader> fileHeaderOf(const std::string& bytes, const Block& block)
{
    size_t field = block.fieldsAt;
    const auto fileFlags = numberAt(bytes, field);
    if (!fileFlags)
        return std::nullopt;
    field += fileFlags->length;
    FileHeader header;
    header.unpackedSizeAt = field;
    header.unpackedSizeLength = numberAt(bytes, field).value_or(Number {}).length;
    field += header.unpackedSizeLength;
    field += numberAt(bytes, field).value_or(Number {}).length; // attributes
    // Time and checksum are fixed four-byte fields, present only when their flag bits are set.
    if (fileFlags->value & FileHasTime)
        field += 4;
    if (fileFlags->value & FileHasCrc)
        field += 4;
    field += numberAt(bytes, field).value_or(Number {}).length; // compression
    field += numberAt(bytes, field).value_or(Number {}).length; // host system
    const auto nameLength = numberAt(bytes, field);
    if (!nameLength)
        return std::nullopt;
    header.nameLengthAt = field;
    header.nameAt = field + nameLength->length;
    header.nameLength = nameLength->value;
    return header;
}

// A name of the length that no archive holds by chance.
std::string placeholder(size_t index, size_t length)
{
    // placeholder(3, 10): "103" loses its first digit, giving "Z03", padded to "Z03zzzzzzz". A
    // length under three cuts the prefix, so length 1 gives "Z".
    std::string name = "Z" + std::to_string(100 + index).substr(1);
    name.resize(length, 'z');
    return name;
}

bool hasRar()
{
    return ::system("command -v rar >/dev/null 2>&1") == 0;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string quoted(const std::string& text)
{
    // Each single quote becomes '\'' so the shell reads the whole text as one word: it's becomes
    // 'it'\''s'.
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void replaceAll(std::string& bytes, const std::string& from, const std::string& to)
{
    // Searching resumes past the inserted text, so a replacement is never matched again; equal
    // lengths keep every later offset valid.
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
        bytes.replace(at, from.size(), to);
}

// Archives the items of the folder, in the order given, links as links.
std::string runRar(const testsupport::TempDir& folder, const std::vector<std::string>& items)
{
    // The switches keep symbolic and hard links as links (-ol, -oh), store without compression
    // (-m0) and add only the named items (-r-).
    std::string command = "cd " + quoted(folder.path()) + " && rar a -idq -ol -oh -m0 -qo- -r- out.rar";
    for (const std::string& item : items)
        command += " " + quoted(item);
    if (::system((command + " >/dev/null 2>&1").c_str()) != 0)
        return {};
    return readAll(folder / "out.rar");
}

} // namespace

Source fileSource(std::string name, std::string data)
{
    return {Source::Kind::File, std::move(name), std::move(data)};
}

Source linkSource(std::string name, std::string target)
{
    return {Source::Kind::Link, std::move(name), std::move(target)};
}

// The target names an earlier file source by its final name, not by its placeholder.
Source hardLinkSource(std::string name, std::string targetFile)
{
    return {Source::Kind::HardLink, std::move(name), std::move(targetFile)};
}

std::vector<FileHeader> fileHeaders(const std::string& bytes)
{
    std::vector<FileHeader> out;
    for (const Block& block : blocks(bytes))
        if (block.type == FileHeaderType)
            if (auto header = fileHeaderOf(bytes, block))
                out.push_back(*header);
    return out;
}

void fixHeaderChecksums(std::string& bytes)
{
    for (const Block& block : blocks(bytes)) {
        // Each header's CRC32 covers its size field through its end and is stored little-endian in
        // the four bytes before it; running after the patch keeps edited headers consistent.
        const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + block.at + 4),
                                                     static_cast<uInt>(block.end - block.at - 4)));
        for (int i = 0; i < 4; ++i)
            bytes[block.at + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    }
}

std::string archive(const std::vector<Source>& sources, const std::function<void(std::string&)>& patch)
{
    if (!hasRar())
        return {};
    testsupport::TempDir folder;
    std::vector<std::string> items;
    std::map<std::string, std::string> placeholders; // final name -> placeholder
    for (const Source& source : sources) {
        std::string item = source.name;
        switch (source.kind) {
        case Source::Kind::File:
            // A flat placeholder of the final name's length means a name such as
            // "../../victim.txt" needs no such path on disk.
            item = placeholder(placeholders.size(), source.name.size());
            placeholders[source.name] = item;
            folder.write(item, source.content);
            break;
        case Source::Kind::Link:
            std::filesystem::create_directories(std::filesystem::path(folder / item).parent_path());
            ::symlink(source.content.c_str(), (folder / item).c_str());
            break;
        case Source::Kind::HardLink:
            // The hard link's target must come earlier in sources, since placeholders.at() throws
            // for a name not yet recorded.
            item = placeholder(placeholders.size(), source.name.size());
            placeholders[source.name] = item;
            ::link((folder / placeholders.at(source.content)).c_str(), (folder / item).c_str());
            break;
        }
        items.push_back(item);
    }
    std::string bytes = runRar(folder, items);
    if (bytes.empty())
        return {};
    for (const auto& [name, stand] : placeholders)
        replaceAll(bytes, stand, name);
    // The patch sees final names but stale checksums; the next step makes every header's checksum
    // match again.
    if (patch)
        patch(bytes);
    fixHeaderChecksums(bytes);
    return bytes;
}

// Stores one file under its real nested path; deepArchive(2) archives "d/d/f.txt".
std::string deepArchive(int depth)
{
    if (!hasRar())
        return {};
    testsupport::TempDir folder;
    std::string path;
    for (int i = 0; i < depth; ++i)
        path += "d/";
    folder.write(path + "f.txt", "deep\n");
    return runRar(folder, {path + "f.txt"});
}

} // namespace RarBytes
