/*
 * Supplies the bzip2 codec that the tar-compressed archive base reads its streams through, along
 * with one-shot compression and decompression of whole buffers. The codec pairs the "BZh" magic
 * with a factory for an incremental decoder built on libbz2's stream interface. Each decoder
 * serves a single stream, and CompressedStream drops it when that stream ends.
 */
#include "Archive/stream/Bz2Manager.h"

#include <bzlib.h>
#include <algorithm>
#include <climits>

#include "Archive/stream/StreamCodec.h"

namespace {

// This is libbz2's blockSize100k at its largest, giving 900 kB blocks; a work factor of 30 is the
// library's default threshold for switching to its fallback sort.
constexpr int BlockSize = 9;
constexpr int WorkFactor = 30;

class Bz2Decoder final : public StreamDecoder {
public:
    // Verbosity 0 and small 0 pick the faster decoder over the low-memory one; a failed init
    // leaves ready_ false, so the destructor skips the end call.
    Bz2Decoder() { ready_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK; }
    ~Bz2Decoder() override
    {
        if (ready_)
            BZ2_bzDecompressEnd(&stream_);
    }
    Bz2Decoder(const Bz2Decoder&) = delete;
    Bz2Decoder& operator=(const Bz2Decoder&) = delete;

    bool ready() const { return ready_; }

    Step step(const uint8_t* input, size_t inputLength, uint8_t* output, size_t outputLength) override
    {
        stream_.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(input));
        // libbz2 counts bytes in unsigned ints, so a longer buffer is offered in pieces of at most
        // UINT_MAX and the step reports only what moved; the caller consumes that much and calls
        // again.
        stream_.avail_in = static_cast<unsigned>(std::min<size_t>(inputLength, UINT_MAX));
        stream_.next_out = reinterpret_cast<char*>(output);
        stream_.avail_out = static_cast<unsigned>(std::min<size_t>(outputLength, UINT_MAX));
        const unsigned offered = stream_.avail_in;
        const unsigned room = stream_.avail_out;
        const int status = BZ2_bzDecompress(&stream_);
        // Every status other than BZ_OK and BZ_STREAM_END, such as a data or magic error, is
        // reported as corrupt.
        Step step {offered - stream_.avail_in, room - stream_.avail_out, Status::Corrupt};
        if (status == BZ_STREAM_END)
            step.status = Status::StreamEnd;
        else if (status == BZ_OK)
            step.status = Status::Running;
        return step;
    }

private:
    bz_stream stream_ {};
    bool ready_ = false;
};

std::unique_ptr<StreamDecoder> openBz2Decoder()
{
    auto decoder = std::make_unique<Bz2Decoder>();
    // CompressedStream reports a null decoder as NoMemory.
    if (!decoder->ready())
        return nullptr;
    return decoder;
}

constexpr StreamCodec Bz2Codec {"BZh", &openBz2Decoder};

} // namespace

Bz2Manager::Bz2Manager(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                       std::string password, uint64_t fileEncoding)
    : TarCompressedArchive(std::move(filePath), std::move(rootEntry), actionDelegate, std::move(password),
                           fileEncoding)
{
}

const StreamCodec& Bz2Manager::codec() const
{
    return Bz2Codec;
}

std::optional<std::vector<uint8_t>> Bz2Manager::zipDataToData(const std::vector<uint8_t>& data)
{
    // The upper bound keeps data.size() * 10 within unsigned range, the type of the length handed
    // to libbz2.
    if (data.empty() || data.size() > UINT_MAX / 10)
        return std::nullopt;
    // bzip2 promises to fit in 1% more than the input plus 600 bytes; ten
    // times the input alone is too little for small inputs.
    const size_t capacity = std::max(data.size() * 10, data.size() + data.size() / 100 + 600);
    // For 10 bytes the capacity is max(100, 610) = 610; for 1000 bytes it is max(10000, 1610) =
    // 10000.
    std::vector<uint8_t> out(capacity);
    unsigned length = static_cast<unsigned>(out.size());
    const int status = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &length,
                                                reinterpret_cast<char*>(const_cast<uint8_t*>(data.data())),
                                                static_cast<unsigned>(data.size()), BlockSize, 0, WorkFactor);
    // On success, length holds the real compressed size, which the buffer is trimmed to.
    if (status != BZ_OK || length == 0)
        return std::nullopt;
    out.resize(length);
    return out;
}

std::optional<std::vector<uint8_t>> Bz2Manager::unzipDataToData(const std::vector<uint8_t>& data, uint32_t destLength)
{
    if (data.empty() || data.size() > UINT_MAX)
        return std::nullopt;
    // A result longer than destLength fails with BZ_OUTBUFF_FULL; a shorter one is trimmed to the
    // decoded length afterward.
    std::vector<uint8_t> out(destLength);
    unsigned length = destLength;
    const int status = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &length,
                                                  reinterpret_cast<char*>(const_cast<uint8_t*>(data.data())),
                                                  static_cast<unsigned>(data.size()), 0, 0);
    if (status != BZ_OK)
        return std::nullopt;
    out.resize(length);
    return out;
}
