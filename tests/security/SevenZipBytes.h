#pragma once
// 7z archives for hostile cases: made with 7zz (an uncompressed header, so
// its names can be rewritten in place) or with a header written here byte by
// byte, with every checksum made right afterwards so a reader sees exactly
// the names, counts and sizes a case asks for.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace SevenZipBytes {

struct Source {
    // A file's name may be anything up to 255 bytes; a link's must be a
    // name the tool can archive.
    std::string name;
    // A file's bytes, a link's target.
    std::string content;
    bool isLink = false;
};

// Files archived under placeholders of the same length, renamed in the
// header; `options` go to 7zz ("-m0=Copy" when empty). The patch runs before
// the checksums are fixed. Empty when 7zz is missing.
std::string archive(const std::vector<Source>& sources, const std::vector<std::string>& options = {},
                    const std::function<void(std::string&)>& patch = {});
// Folders `depth` deep with a file at the bottom, as the tool archives them.
std::string deepArchive(int depth);

// An entry of a header written here, as a Windows tool stores it: DOS
// attributes, and a modification time only when it has one.
struct Entry {
    std::string name;
    // A file's bytes; a file without any is an empty stream.
    std::string content;
    bool isFolder = false;
    uint32_t attributes = 0;
    std::optional<uint64_t> fileTime;
};
// The entries in one stored (Copy) folder and a header written byte by byte.
std::string storedArchive(const std::vector<Entry>& entries);

// A 7z number: a first byte whose high bits count the bytes after it.
std::string number(uint64_t value);
// Packed bytes and a plain header in a 7z file, with every checksum right.
std::string withHeader(const std::string& packed, const std::string& header);
// Makes the start header's and the next header's checksums right again.
void fixChecksums(std::string& bytes);

} // namespace SevenZipBytes
