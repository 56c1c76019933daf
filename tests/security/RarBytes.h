#pragma once
// Rar archives for hostile cases, made with the rar tool and then given the
// names the tool would refuse: every file is archived under a placeholder
// of the same length that the archive's bytes then carry the hostile name
// in, and every header's checksum is made right again, so a reader sees
// exactly the names (and lies) a case asks for.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace RarBytes {

struct Source {
    enum class Kind { File, Link, HardLink };
    Kind kind = Kind::File;
    // The entry's name in the archive. A file's may be anything at least
    // three bytes long; a link's must be a path the tool can archive.
    std::string name;
    // A file's bytes, a link's target, or the name of the file (earlier in
    // the list) a hard link is made to.
    std::string content;
};

Source fileSource(std::string name, std::string data);
Source linkSource(std::string name, std::string target);
Source hardLinkSource(std::string name, std::string targetFile);

// Where a file header's fields lie in the archive.
struct FileHeader {
    size_t unpackedSizeAt = 0;
    size_t unpackedSizeLength = 0;
    size_t nameLengthAt = 0;
    size_t nameAt = 0;
    size_t nameLength = 0;
};

// The file headers of an archive, in order.
std::vector<FileHeader> fileHeaders(const std::string& bytes);
// Computes every header's checksum again after a patch.
void fixHeaderChecksums(std::string& bytes);

// The archive, patched by `patch` (before the checksums are fixed) when
// given; empty when the rar tool is missing.
std::string archive(const std::vector<Source>& sources, const std::function<void(std::string&)>& patch = {});
// Folders `depth` deep with a file at the bottom, as the tool archives them.
std::string deepArchive(int depth);

} // namespace RarBytes
