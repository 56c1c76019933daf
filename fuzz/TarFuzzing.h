#pragma once
// What the tar fuzz targets share: the stranger's bytes with their header
// checksums made right, the compressed forms they go in as, and the
// extraction every engine goes through.

#include "Archive/core/ArchiveBase.h"
#include "Archive/core/ZipEntry.h"
#include "Archive/stream/Bz2Manager.h"
#include "Archive/stream/UGZipArchive.h"
#include "Archive/tar/TarHeader.h"
#include "FuzzScratch.h"

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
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

FUZZ_UNCOUNTED inline bool isZeroBlock(const uint8_t* block)
{
    for (size_t i = 0; i < TarHeader::BlockSize; ++i)
        if (block[i] != 0)
            return false;
    return true;
}

FUZZ_UNCOUNTED inline std::vector<uint8_t> withRightChecksums(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    constexpr size_t Block = TarHeader::BlockSize;
    for (size_t at = 0; at + Block <= bytes.size();) {
        uint8_t* block = bytes.data() + at;
        if (isZeroBlock(block)) {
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

// Which of the two extractions an input goes through: a bit of its hash,
// so inputs a mutation barely changes try both, and every input costs one
// extraction, not two.
inline bool extractsChosen(const uint8_t* data, size_t size)
{
    return std::hash<std::string_view> {}(std::string_view(reinterpret_cast<const char*>(data), size)) & 1;
}

// Extracts an engine's archive whole, or lists it and extracts two entries
// chosen together (the first at the top, the first file below it), then
// checks that nothing went beside the destination and empties it. The
// listing has a target of its own (tarList).
inline void extract(ArchiveBase& engine, const ZipEntry& root, const fuzzscratch::Scratch& scratch, bool chosen)
{
    if (!chosen) {
        engine.unArchivePath(scratch.destination());
    } else {
        engine.listFiles();
        std::vector<const ZipEntry*> entries;
        const ZipEntry* firstChild = root.childEntries().empty() ? nullptr : root.childEntries().front().get();
        for (const ZipEntry* entry : {firstChild, firstLeaf(root)})
            if (entry)
                entries.push_back(entry);
        if (entries.empty())
            return;
        engine.unArchivePaths(entries, scratch.destination());
    }
    scratch.requireConfined();
    scratch.clear();
}

// Makes gzip members quickly: stored, with the compressor set up once for
// the run, since what the engines are tried on is the tar inside and the
// decoder's handling of members (gzip seeds bring compressed data as they
// are), and compressing each input cost a fifth of its run.
class Gzipper {
public:
    Gzipper() { ready_ = deflateInit2(&stream_, 0, Z_DEFLATED, 16 + 9, 1, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Gzipper()
    {
        if (ready_)
            deflateEnd(&stream_);
    }
    Gzipper(const Gzipper&) = delete;
    Gzipper& operator=(const Gzipper&) = delete;

    // The bytes as one gzip member; nothing on a failure.
    std::string gzipped(const std::vector<uint8_t>& bytes)
    {
        if (!ready_ || deflateReset(&stream_) != Z_OK)
            return std::string();
        std::string out(deflateBound(&stream_, bytes.size()), '\0');
        stream_.next_in = const_cast<Bytef*>(bytes.data());
        stream_.avail_in = static_cast<uInt>(bytes.size());
        stream_.next_out = reinterpret_cast<Bytef*>(out.data());
        stream_.avail_out = static_cast<uInt>(out.size());
        const bool done = deflate(&stream_, Z_FINISH) == Z_STREAM_END;
        out.resize(done ? stream_.total_out : 0);
        return out;
    }

private:
    z_stream stream_ {};
    bool ready_ = false;
};

// The compressed engines take tars by name: an input is written under one,
// in a folder of its own kept for the whole run.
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
        for (const char* name : Names)
            ::unlink((folder_ + "/" + name).c_str());
        ::rmdir(folder_.c_str());
    }
    NamedInput(const NamedInput&) = delete;
    NamedInput& operator=(const NamedInput&) = delete;

    // The path of a file of that name (one of Names) holding the bytes, ""
    // when they could not be written.
    std::string write(const char* name, const std::string& bytes) const
    {
        if (folder_.empty() || bytes.empty())
            return std::string();
        const std::string path = folder_ + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return std::string();
        const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
        return written ? path : std::string();
    }

    static constexpr const char* Names[] = {"input.tar.gz", "input.tar.bz2"};

private:
    std::string folder_;
};

// Whether an input is a gzip or bzip2 stream already, which goes in as it
// is, so that joined, empty and damaged members reach the decoder.
inline bool isCompressed(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    return bytes.starts_with("\x1f\x8b") || bytes.starts_with("BZh");
}

// The gzip engine over a tar (its checksums made right) gzipped here;
// nothing when it could not be written.
inline std::unique_ptr<ArchiveBase> gzippedTar(const std::vector<uint8_t>& tar, const NamedInput& named,
                                               std::shared_ptr<ZipEntry> root)
{
    static Gzipper gzipper;
    const std::string path = named.write(NamedInput::Names[0], gzipper.gzipped(tar));
    if (path.empty())
        return nullptr;
    return std::make_unique<UGZipArchive>(path, std::move(root), nullptr, "");
}

// A stranger's bytes as the compressed engines decode them, learning the
// archive's size only at its end: a gzip or bzip2 stream as it is, any
// other input as a tar gzipped here. Nothing when the bytes could not be
// written.
inline std::unique_ptr<ArchiveBase> streamed(const uint8_t* data, size_t size, const NamedInput& named,
                                             std::shared_ptr<ZipEntry> root)
{
    if (!isCompressed(data, size))
        return gzippedTar(withRightChecksums(data, size), named, std::move(root));
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (data[0] == 0x1f) {
        if (const std::string path = named.write(NamedInput::Names[0], bytes); !path.empty())
            return std::make_unique<UGZipArchive>(path, std::move(root), nullptr, "");
    } else if (const std::string path = named.write(NamedInput::Names[1], bytes); !path.empty()) {
        return std::make_unique<Bz2Manager>(path, std::move(root), nullptr, "");
    }
    return nullptr;
}

} // namespace tarfuzz
