/*
 * Walks the chunk headers of an LZMA2 stream in the archive without decoding any data, and cuts
 * the stream at dictionary-reset chunks into segments that can each be decoded alone. find drives
 * the walk: HeaderReader serves each header's bytes from a cached block of the file, parse turns
 * the control byte and size fields into a chunk, and find merges the runs between resets until
 * each segment meets both minimums. Any header that does not fit makes the whole result empty, so
 * the caller decodes the stream in one piece.
 */
#include "Archive/7Z/SevenZipLzma2Segments.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <array>

namespace {

// The control byte: 0x00 ends the stream, 0x01 and 0x02 start an
// uncompressed chunk (0x01 resetting the dictionary), 0x80 and up an LZMA
// chunk whose bits 5 and 6 say what it resets (3: the dictionary too).
constexpr uint8_t EndOfStream = 0x00;
constexpr uint8_t UncompressedReset = 0x01;
constexpr uint8_t Uncompressed = 0x02;
constexpr uint8_t FirstLzma = 0x80;
// 0xE0 and up sets both bits 5 and 6 and resets the dictionary. 0xC0 and up carries a properties
// byte, which makes the header 6 bytes long.
constexpr uint8_t FirstLzmaReset = 0xE0;
constexpr uint8_t FirstLzmaWithProperties = 0xC0;

struct Chunk {
    size_t headerSize = 0;
    uint64_t packSize = 0;
    uint64_t unpackSize = 0;
    bool resets = false;
};

// Sizes are stored minus one. For example, 0x02 0x01 0xFF is an uncompressed chunk of 0x1FF + 1 =
// 512 bytes, whose pack size becomes 515 once its header is counted. An LZMA chunk takes bits 16
// to 20 of its unpack size from the low five bits of the control byte, so 0x81 0x00 0x00 gives
// 65537. Control bytes 0x03 to 0x7F give nothing, and so does a header cut short by the end of the
// stream.
std::optional<Chunk> parse(const std::array<uint8_t, 6>& header, size_t available)
{
    const uint8_t control = header[0];
    Chunk chunk;
    if (control == UncompressedReset || control == Uncompressed) {
        chunk.headerSize = 3;
        chunk.packSize = chunk.unpackSize = ((uint64_t(header[1]) << 8) | header[2]) + 1;
        chunk.resets = control == UncompressedReset;
    } else if (control >= FirstLzma) {
        chunk.headerSize = control >= FirstLzmaWithProperties ? 6 : 5;
        chunk.unpackSize = ((uint64_t(control & 0x1F) << 16) | (uint64_t(header[1]) << 8) | header[2]) + 1;
        chunk.packSize = ((uint64_t(header[3]) << 8) | header[4]) + 1;
        chunk.resets = control >= FirstLzmaReset;
    } else {
        return std::nullopt;
    }
    if (available < chunk.headerSize)
        return std::nullopt;
    // The header is counted in packSize, so adding packSize to the position lands on the next
    // control byte.
    chunk.packSize += chunk.headerSize;
    return chunk;
}

// The stream's bytes, read a block at a time where its chunks are small
// and a header at a time where they are large (a block would be mostly
// data nobody looks at).
class HeaderReader {
public:
    HeaderReader(int fd, uint64_t offset, uint64_t size, const std::function<bool()>& cancelled)
        : fd_(fd), offset_(offset), size_(size), cancelled_(cancelled)
    {
    }

    // The header bytes at position; nothing on a read error or when cancelled.
    const uint8_t* at(uint64_t position, size_t available, uint64_t previousChunk)
    {
        // The file is read again only when the header does not lie wholly inside the bytes read
        // last time.
        if (position < start_ || position + available > start_ + filled_) {
            if (cancelled_ && cancelled_())
                return nullptr;
            const size_t length = static_cast<size_t>(
                std::min<uint64_t>(size_ - position, previousChunk < SmallChunk ? Block : MaxHeader));
            // The buffer only grows, so it is never allocated again for a smaller read.
            block_.resize(std::max(block_.size(), length));
            const std::optional<size_t> got = platform::readAllAt(fd_, block_.data(), length, offset_ + position);
            // A short read is treated like a failed one.
            if (!got || *got < length)
                return nullptr;
            start_ = position;
            filled_ = length;
        }
        return block_.data() + (position - start_);
    }

    static constexpr size_t MaxHeader = 6;

private:
    static constexpr size_t Block = 16 << 10;
    static constexpr uint64_t SmallChunk = Block / 4;

    int fd_;
    uint64_t offset_;
    uint64_t size_;
    // Held by reference, so the reader must not outlive the caller's function; it lives only
    // within find.
    const std::function<bool()>& cancelled_;
    std::vector<uint8_t> block_;
    uint64_t start_ = 0;
    size_t filled_ = 0;
};

} // namespace

std::optional<std::vector<SevenZipLzma2Segment>> SevenZipLzma2Segments::find(int fd, uint64_t offset, uint64_t size,
                                                                            uint64_t unpackSize, uint64_t minimum,
                                                                            uint64_t minimumPack,
                                                                            const std::function<bool()>& cancelled)
{
    std::vector<SevenZipLzma2Segment> segments;
    HeaderReader reader(fd, offset, size, cancelled);
    uint64_t position = 0;
    uint64_t produced = 0;
    uint64_t previousChunk = 0;
    for (;;) {
        if (position >= size)
            return std::nullopt;
        // Zero-filled because parse reads header[1] to header[4] before it checks available; bytes
        // past the end of the stream then have a defined value.
        std::array<uint8_t, HeaderReader::MaxHeader> header {};
        const size_t available = static_cast<size_t>(std::min<uint64_t>(header.size(), size - position));
        const uint8_t* bytes = reader.at(position, available, previousChunk);
        if (!bytes)
            return std::nullopt;
        std::copy_n(bytes, available, header.data());
        if (header[0] == EndOfStream)
            break;
        const std::optional<Chunk> chunk = parse(header, available);
        // The first chunk must reset the dictionary, and no chunk may run past the end of the
        // stream.
        if (!chunk || (segments.empty() && !chunk->resets) || chunk->packSize > size - position)
            return std::nullopt;
        // A reset starts a new segment only when the previous segment has reached both minimums;
        // otherwise its run is added to the previous segment. For example, with minimum at 1 MiB
        // and a reset every 512 KiB of output, the second reset joins the first segment and the
        // third reset starts a new one.
        if (chunk->resets && (segments.empty() || (segments.back().unpackSize >= minimum &&
                                                    segments.back().packSize >= minimumPack)))
            segments.push_back({offset + position, 0, produced, 0});
        position += chunk->packSize;
        previousChunk = chunk->packSize;
        produced += chunk->unpackSize;
        // Updated after every chunk. The loop breaks at the end mark before reaching this, so the
        // end mark is never counted in a segment.
        segments.back().packSize = offset + position - segments.back().packOffset;
        segments.back().unpackSize = produced - segments.back().unpackOffset;
    }
    // An empty stream, or one whose headers add up to an output other than the folder's declared
    // size, is rejected.
    if (segments.empty() || produced != unpackSize)
        return std::nullopt;
    return segments;
}
