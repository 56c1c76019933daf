/*
 * Decodes bzip2 data from a TarCompressedInput into a temporary file, and compresses or
 * decompresses whole buffers in memory with the bzip2 library. decompress runs one Bz2Stream at a
 * time over the input, checking for the "BZh" magic before each, so input made of several
 * concatenated streams decodes in full. Output goes out through emit in chunks of at most
 * OutputSize bytes.
 */
#include "Archive/Bz2Manager.h"

#include <bzlib.h>
#include <algorithm>
#include <climits>
#include <string_view>

#include "Archive/TarCompressedInput.h"

namespace {

constexpr size_t OutputSize = 256 * 1024;
constexpr std::string_view Bz2Magic = "BZh";
// 9 asks for the largest blocks, of 900 k, and 30 is the library's default work factor.
constexpr int BlockSize = 9;
constexpr int WorkFactor = 30;

// One stream being decoded; ended when it goes out of scope.
class Bz2Stream {
public:
    // Verbosity 0 and small 0; when init fails ready_ stays false so the destructor does not end
    // the stream.
    Bz2Stream() { ready_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK; }
    ~Bz2Stream()
    {
        if (ready_)
            BZ2_bzDecompressEnd(&stream_);
    }
    Bz2Stream(const Bz2Stream&) = delete;
    Bz2Stream& operator=(const Bz2Stream&) = delete;

    bool ready() const { return ready_; }
    bz_stream& stream() { return stream_; }

private:
    bz_stream stream_ {};
    bool ready_ = false;
};

} // namespace

Bz2Manager::Bz2Manager(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                       std::string password, uint64_t fileEncoding)
    : TarCompressedArchive(std::move(filePath), std::move(rootEntry), actionDelegate, std::move(password),
                           fileEncoding)
{
}

bool Bz2Manager::decompress(TarCompressedInput& input, TarTemporaryFile& output)
{
    std::vector<uint8_t> buffer(OutputSize);
    // Empty between streams: a stream is made only once its magic is seen, and reset at its end so
    // the next one starts fresh.
    std::optional<Bz2Stream> current;
    bool decodedOne = false;
    for (;;) {
        // Checked once per round, so a cancel is noticed within one chunk of output.
        if (isCurrentThreadCancelled()) {
            errorCancelOpertion();
            return false;
        }
        if (!current) {
            if (!input.fill(Bz2Magic.size())) {
                errorArchive();
                return false;
            }
            if (!input.startsWith(Bz2Magic)) {
                // The end, or trailing bytes that start no stream; a file
                // with no stream at all is no bzip2 file.
                if (!decodedOne)
                    errorArchive();
                return decodedOne;
            }
            current.emplace();
            if (!current->ready()) {
                errorArchive();
                return false;
            }
        }
        // An open stream needs at least one more byte; an empty input here means the stream ended
        // early.
        if (!input.fill(1) || input.available() == 0) {
            // Read error, or the stream is cut short.
            errorArchive();
            return false;
        }
        bz_stream& stream = current->stream();
        stream.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(input.data()));
        // avail_in is unsigned, so the offer is capped at UINT_MAX; the rest is offered in later
        // rounds.
        stream.avail_in = static_cast<unsigned>(std::min<size_t>(input.available(), UINT_MAX));
        stream.next_out = reinterpret_cast<char*>(buffer.data());
        stream.avail_out = static_cast<unsigned>(buffer.size());
        const unsigned offered = stream.avail_in;
        const int status = BZ2_bzDecompress(&stream);
        // Only the bytes the library took are consumed; what it left stays for the next round.
        input.consume(offered - stream.avail_in);
        const size_t produced = buffer.size() - stream.avail_out;
        if (produced > 0 && !emit(output, buffer.data(), produced, input.position()))
            return false;
        // After a stream's end the loop looks for another magic; any status but BZ_OK or
        // BZ_STREAM_END is damaged data.
        if (status == BZ_STREAM_END) {
            current.reset();
            decodedOne = true;
        } else if (status != BZ_OK) {
            errorArchive();
            return false;
        }
    }
}

std::optional<std::vector<uint8_t>> Bz2Manager::zipDataToData(const std::vector<uint8_t>& data)
{
    // The cap keeps data.size() * 10 within the unsigned length the library takes.
    if (data.empty() || data.size() > UINT_MAX / 10)
        return std::nullopt;
    // bzip2 promises to fit in 1% more than the input plus 600 bytes; ten
    // times the input alone is too little for small inputs.
    const size_t capacity = std::max(data.size() * 10, data.size() + data.size() / 100 + 600);
    std::vector<uint8_t> out(capacity);
    unsigned length = static_cast<unsigned>(out.size());
    const int status = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &length,
                                                reinterpret_cast<char*>(const_cast<uint8_t*>(data.data())),
                                                static_cast<unsigned>(data.size()), BlockSize, 0, WorkFactor);
    // An output buffer too small or any other library error gives nothing.
    if (status != BZ_OK || length == 0)
        return std::nullopt;
    out.resize(length);
    return out;
}

std::optional<std::vector<uint8_t>> Bz2Manager::unzipDataToData(const std::vector<uint8_t>& data, uint32_t destLength)
{
    if (data.empty() || data.size() > UINT_MAX)
        return std::nullopt;
    // destLength must be at least the decoded size; a smaller buffer makes the library fail and
    // nothing comes back.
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
