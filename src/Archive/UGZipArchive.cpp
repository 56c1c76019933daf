/*
 * Supplies the gzip stream codec for TarCompressedArchive. A zlib inflater that accepts only
 * gzip-wrapped input is paired with signature bytes in GZipCodec, and codec() hands that pairing
 * to the base class. Decoding happens chunk by chunk through step().
 */
#include "Archive/UGZipArchive.h"

#include <algorithm>
#include <climits>
#include <zlib.h>

#include "Archive/StreamCodec.h"

namespace {

// zlib's window bits for a gzip wrapper only.
constexpr int GZipWindowBits = 15 + 16;

class Inflater final : public StreamDecoder {
public:
    // A 32 KiB window plus 16 means gzip headers only. A failed init leaves ready_ false, so
    // openInflater() returns nullptr.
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
        // z_stream counts are uInt, so large buffers are clamped. Input left unused shows up in
        // the consumed count, for the caller to offer again.
        stream_.avail_in = static_cast<uInt>(std::min<size_t>(inputLength, UINT_MAX));
        stream_.next_out = output;
        stream_.avail_out = static_cast<uInt>(std::min<size_t>(outputLength, UINT_MAX));
        const uInt offered = stream_.avail_in;
        const uInt room = stream_.avail_out;
        const int status = inflate(&stream_, Z_NO_FLUSH);
        // Counts come from before and after values: 4096 bytes offered with 1000 left unread means
        // 3096 consumed.
        Step step {offered - stream_.avail_in, room - stream_.avail_out, Status::Corrupt};
        // Any other zlib result, such as Z_DATA_ERROR, stays Corrupt.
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

// Pairs the stream's signature bytes with the factory that makes a decoder for it.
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
