#pragma once
// A stranger's bytes as the gzip and bzip2 engines decode them, learning
// the archive's size only at its end: a gzip or bzip2 stream goes in as it
// is, so that joined, empty and damaged members reach the decoder; any
// other input is a tar (its checksums made right) gzipped here.

#include "Archive/stream/Bz2Manager.h"
#include "Archive/stream/StreamChunkSizes.h"
#include "Archive/stream/UGZipArchive.h"
#include "FuzzScratch.h"
#include "TarFuzzing.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarfuzz {

// Makes gzip members with a compressor set up once, small (resetting a
// large one clears its tables), and its output kept. The inputs go in
// stored, since what the engines are tried on is the tar inside and the
// decoder's handling of members (gzip seeds bring compressed data as they
// are), and compressing each input cost a fifth of its run.
class Gzipper {
public:
    explicit Gzipper(int level)
    {
        ready_ = deflateInit2(&stream_, level, Z_DEFLATED, 16 + 9, 1, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Gzipper()
    {
        if (ready_)
            deflateEnd(&stream_);
    }
    Gzipper(const Gzipper&) = delete;
    Gzipper& operator=(const Gzipper&) = delete;

    // The bytes as one gzip member, valid until the next call; empty on a
    // failure.
    std::string_view gzipped(std::string_view bytes)
    {
        if (!ready_ || deflateReset(&stream_) != Z_OK)
            return {};
        out_.resize(deflateBound(&stream_, bytes.size()));
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream_.avail_in = static_cast<uInt>(bytes.size());
        stream_.next_out = reinterpret_cast<Bytef*>(out_.data());
        stream_.avail_out = static_cast<uInt>(out_.size());
        if (deflate(&stream_, Z_FINISH) != Z_STREAM_END)
            return {};
        return std::string_view(out_).substr(0, stream_.total_out);
    }

private:
    z_stream stream_ {};
    bool ready_ = false;
    std::string out_;
};

// The compressed engines take tars by name: an input is written under one,
// in a folder of its own kept for the whole run.
class NamedInput {
public:
    static constexpr const char* Names[] = {"input.tar.gz", "input.tar.bz2"};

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

    // The path of a file of that name (one of Names) holding the parts one
    // after another, "" when they could not be written.
    std::string write(const char* name, std::initializer_list<std::string_view> parts) const
    {
        if (folder_.empty() || parts.begin()->empty())
            return std::string();
        const std::string path = folder_ + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return std::string();
        bool written = true;
        for (const std::string_view part : parts)
            written = written && ::write(fd, part.data(), part.size()) == static_cast<ssize_t>(part.size());
        ::close(fd);
        return written ? path : std::string();
    }

private:
    std::string folder_;
};

// Whether an input is a gzip or bzip2 stream already.
inline bool isCompressed(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    return bytes.starts_with("\x1f\x8b") || bytes.starts_with("BZh");
}

// The streamed reader takes the decoded bytes a chunk at a time and learns
// the archive's size only with the last chunk; chunks are two blocks in a
// fuzzing build, so most inputs are walked with the size unknown. Run on
// past a chunk (`longStream`), a tar is followed by a second member holding
// a zero block and a chunk of blocks that are no header, at which the walk
// ends quietly: then even a tar of one chunk is walked with its size
// unknown. That member is compressed once for the run.
inline std::string_view pastTheFirstChunk()
{
    static const std::string member = [] {
        Gzipper gzipper(Z_BEST_COMPRESSION);
        return std::string(gzipper.gzipped(std::string(512, '\0') + std::string(streamchunks::Decoded, '\xff')));
    }();
    return member;
}

// The gzip engine over a tar (its checksums made right) gzipped here;
// nothing when it could not be written.
inline std::unique_ptr<ArchiveBase> gzippedTar(const std::vector<uint8_t>& tar, bool longStream,
                                               const NamedInput& named, std::shared_ptr<ZipEntry> root)
{
    static Gzipper stored(Z_NO_COMPRESSION);
    const std::string_view member = stored.gzipped({reinterpret_cast<const char*>(tar.data()), tar.size()});
    const std::string path = longStream ? named.write(NamedInput::Names[0], {member, pastTheFirstChunk()})
                                        : named.write(NamedInput::Names[0], {member});
    if (path.empty())
        return nullptr;
    return std::make_unique<UGZipArchive>(path, std::move(root), nullptr, "");
}

// The engine decoding an input; nothing when it could not be written.
inline std::unique_ptr<ArchiveBase> streamed(const uint8_t* data, size_t size, bool longStream,
                                             const NamedInput& named, std::shared_ptr<ZipEntry> root)
{
    if (!isCompressed(data, size))
        return gzippedTar(withRightChecksums(data, size), longStream, named, std::move(root));
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool gzip = data[0] == 0x1f;
    const std::string path = named.write(NamedInput::Names[gzip ? 0 : 1], {bytes});
    if (path.empty())
        return nullptr;
    if (gzip)
        return std::make_unique<UGZipArchive>(path, std::move(root), nullptr, "");
    return std::make_unique<Bz2Manager>(path, std::move(root), nullptr, "");
}

} // namespace tarfuzz
