#include "Archive/UGZipArchive.h"

#include <string_view>
#include <vector>
#include <zlib.h>

#include "Archive/TarCompressedInput.h"

namespace {

constexpr size_t OutputSize = 256 * 1024;
constexpr std::string_view GZipMagic = "\x1f\x8b";
// zlib's window bits for a gzip wrapper only.
constexpr int GZipWindowBits = 15 + 16;

class Inflater {
public:
    Inflater() { ready_ = inflateInit2(&stream_, GZipWindowBits) == Z_OK; }
    ~Inflater()
    {
        if (ready_)
            inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ready() const { return ready_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_ {};
    bool ready_ = false;
};

} // namespace

UGZipArchive::UGZipArchive(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                           std::string password, uint64_t fileEncoding)
    : TarCompressedArchive(std::move(filePath), std::move(rootEntry), actionDelegate, std::move(password),
                           fileEncoding)
{
}

bool UGZipArchive::decompress(TarCompressedInput& input, TarTemporaryFile& output)
{
    Inflater inflater;
    if (!inflater.ready()) {
        errorArchive();
        return false;
    }
    z_stream& stream = inflater.stream();
    std::vector<uint8_t> buffer(OutputSize);
    bool inMember = false;
    bool decodedOne = false;
    for (;;) {
        if (isCurrentThreadCancelled()) {
            errorCancelOpertion();
            return false;
        }
        if (!inMember) {
            if (!input.fill(GZipMagic.size())) {
                errorArchive();
                return false;
            }
            if (!input.startsWith(GZipMagic)) {
                // The end, or trailing bytes that start no member; a file
                // with no member at all is no gzip file.
                if (!decodedOne)
                    errorArchive();
                return decodedOne;
            }
            inflateReset(&stream);
            inMember = true;
        }
        if (!input.fill(1) || input.available() == 0) {
            // Read error, or the member is cut short.
            errorArchive();
            return false;
        }
        stream.next_in = const_cast<Bytef*>(input.data());
        stream.avail_in = static_cast<uInt>(input.available());
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        input.consume(input.available() - stream.avail_in);
        const size_t produced = buffer.size() - stream.avail_out;
        if (produced > 0 && !emit(output, buffer.data(), produced, input.position()))
            return false;
        if (status == Z_STREAM_END) {
            inMember = false;
            decodedOne = true;
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            errorArchive();
            return false;
        }
    }
}
