#pragma once
// What the tar fuzz targets share: the stranger's bytes with their header
// checksums made right, and the run every engine goes through.

#include "Archive/core/ArchiveBase.h"
#include "Archive/core/ZipEntry.h"
#include "Archive/tar/TarHeader.h"
#include "FuzzScratch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tarfuzz {

// One worker allowed: the engines then start no thread of their own.
struct OneThread {
    OneThread() { ::setenv("COFFER_THREADS", "1", 1); }
};

inline constexpr size_t ChecksumOffset = 148;
inline constexpr size_t ChecksumLength = 8;

inline std::vector<uint8_t> withRightChecksums(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    constexpr size_t Block = TarHeader::BlockSize;
    for (size_t at = 0; at + Block <= bytes.size();) {
        uint8_t* block = bytes.data() + at;
        if (TarHeader(block).isZeroBlock()) {
            at += Block;
            continue;
        }
        std::memset(block + ChecksumOffset, ' ', ChecksumLength);
        unsigned sum = 0;
        for (size_t i = 0; i < Block; ++i)
            sum += block[i];
        char digits[ChecksumLength];
        std::snprintf(digits, sizeof digits, "%06o", sum & 0777777);
        std::memcpy(block + ChecksumOffset, digits, 7);
        const TarHeader header(block);
        const auto memberSize = header.size();
        if (!memberSize || *memberSize > bytes.size())
            break;
        // Links, devices, folders and FIFOs hold no data whatever their size
        // field says, as the reader takes them.
        const bool holdsData = std::string_view("123456").find(header.typeflag()) == std::string_view::npos;
        at += Block + (holdsData ? (*memberSize + Block - 1) / Block * Block : 0);
    }
    return bytes;
}

inline const ZipEntry* firstLeaf(const ZipEntry& root)
{
    const ZipEntry* node = &root;
    while (!node->childEntries().empty()) {
        node = node->childEntries().front().get();
        if (node->isLeaf())
            return node;
    }
    return nullptr;
}

// Lists and extracts an engine's archive, whole and by two entries chosen
// together, each time checking that nothing went beside the destination.
inline void exercise(ArchiveBase& engine, const ZipEntry& root, const fuzzscratch::Scratch& scratch)
{
    engine.listFiles();
    engine.unArchivePath(scratch.destination());
    scratch.requireConfined();
    scratch.clear();
    std::vector<const ZipEntry*> chosen;
    const ZipEntry* firstChild = root.childEntries().empty() ? nullptr : root.childEntries().front().get();
    for (const ZipEntry* entry : {firstChild, firstLeaf(root)})
        if (entry)
            chosen.push_back(entry);
    if (chosen.empty())
        return;
    engine.unArchivePaths(chosen, scratch.destination());
    scratch.requireConfined();
    scratch.clear();
}

// The gzip engine takes tars by name: the input is written under one, in a
// folder of its own kept for the whole run.
class NamedInput {
public:
    NamedInput()
    {
        std::string folder = fuzzscratch::parentFolder() + "/coffer-fuzz-tgz-XXXXXX";
        if (::mkdtemp(folder.data()))
            folder_ = folder;
    }
    ~NamedInput()
    {
        if (folder_.empty())
            return;
        ::unlink(path().c_str());
        ::rmdir(folder_.c_str());
    }
    NamedInput(const NamedInput&) = delete;
    NamedInput& operator=(const NamedInput&) = delete;

    // The file's path holding the bytes, "" when they could not be written.
    std::string write(const std::string& bytes) const
    {
        if (folder_.empty() || bytes.empty())
            return std::string();
        const int fd = ::open(path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return std::string();
        const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
        return written ? path() : std::string();
    }

private:
    std::string path() const { return folder_ + "/input.tar.gz"; }

    std::string folder_;
};

} // namespace tarfuzz
