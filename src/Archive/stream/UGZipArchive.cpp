#include "Archive/stream/UGZipArchive.h"

#include <algorithm>
#include <array>
#include <climits>
#include <fcntl.h>
#include <zlib.h>

#include "Archive/stream/StreamCodec.h"
#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

namespace {

// zlib's window bits for a gzip wrapper only.
constexpr int GZipWindowBits = 15 + 16;
// A member header starts with the magic, the method and the flags, then
// the modification time: seconds since 1970 UTC, little-endian.
constexpr size_t MTimeOffset = 4;
constexpr size_t HeaderPrefixSize = MTimeOffset + 4;

class Inflater final : public StreamDecoder {
public:
    Inflater() { ready_ = inflateInit2(&stream_, GZipWindowBits) == Z_OK; }
    ~Inflater() override
    {
        if (ready_)
            inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ready() const { return ready_; }

    Step step(const uint8_t* input, size_t inputLength, uint8_t* output, size_t outputLength) override
    {
        stream_.next_in = const_cast<Bytef*>(input);
        stream_.avail_in = static_cast<uInt>(std::min<size_t>(inputLength, UINT_MAX));
        stream_.next_out = output;
        stream_.avail_out = static_cast<uInt>(std::min<size_t>(outputLength, UINT_MAX));
        const uInt offered = stream_.avail_in;
        const uInt room = stream_.avail_out;
        const int status = inflate(&stream_, Z_NO_FLUSH);
        Step step {offered - stream_.avail_in, room - stream_.avail_out, Status::Corrupt};
        if (status == Z_STREAM_END)
            step.status = Status::StreamEnd;
        else if (status == Z_OK || status == Z_BUF_ERROR)
            // Z_BUF_ERROR only says nothing could be done with what was given.
            step.status = Status::Running;
        return step;
    }

private:
    z_stream stream_ {};
    bool ready_ = false;
};

std::unique_ptr<StreamDecoder> openInflater()
{
    auto inflater = std::make_unique<Inflater>();
    if (!inflater->ready())
        return nullptr;
    return inflater;
}

constexpr StreamCodec GZipCodec {"\x1f\x8b", &openInflater};

} // namespace

UGZipArchive::UGZipArchive(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                           std::string password, uint64_t fileEncoding)
    : TarCompressedArchive(std::move(filePath), std::move(rootEntry), actionDelegate, std::move(password),
                           fileEncoding)
{
}

const StreamCodec& UGZipArchive::codec() const
{
    return GZipCodec;
}

std::optional<ArchiveBase::Date> UGZipArchive::storedDate() const
{
    platform::UniqueFd fd(::open(filePath().c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    std::array<uint8_t, HeaderPrefixSize> header {};
    const auto got = platform::readAllAt(fd.get(), header.data(), header.size(), 0);
    if (!got || *got != header.size() || header[0] != uint8_t(GZipCodec.magic[0]) ||
        header[1] != uint8_t(GZipCodec.magic[1]))
        return std::nullopt;
    uint32_t seconds = 0;
    for (size_t i = 0; i < 4; ++i)
        seconds |= uint32_t(header[MTimeOffset + i]) << (8 * i);
    if (seconds == 0)
        return std::nullopt;
    return DateTime::fromUnix(seconds);
}
