/*
 * Compresses one block on a worker. It reads the block's bytes together with up to 32 KiB before
 * them, deflates them with those bytes as the dictionary, and records the output, CRC and input
 * length. A whole entry is kept stored when deflate does not shrink it, and the first block of a
 * password-protected entry also derives the AES keys. The done flag is set last, with release
 * order, for the writer that waits on it.
 */
#include "Archive/zipwriter/ZipBlock.h"

#include "platform/FileSystem.h"
#include "platform/Wipe.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <zlib.h>

namespace zipcontainer {

namespace {

// Reads from the offset until the buffer is full or the data ends; false
// on a failed read.
bool readAt(const ZipEntrySource& source, std::uint64_t offset, std::vector<std::uint8_t>& buffer, std::size_t& got)
{
    got = 0;
    if (!source.file) {
        if (offset < source.bytes.size()) {
            // For bytes in hand, this copies what lies past the offset, up to the buffer's size;
            // an offset at or past the end gives got = 0 and still succeeds.
            got = std::min(buffer.size(), static_cast<std::size_t>(source.bytes.size() - offset));
            std::memcpy(buffer.data(), source.bytes.data() + offset, got);
        }
        return true;
    }
    const auto read = platform::readAllAt(source.file.get(), buffer.data(), buffer.size(), offset);
    if (!read)
        return false;
    got = *read;
    return true;
}

// Raw deflate of input into out, primed with the dictionary; a stream that
// goes on ends on a byte boundary, so the next block's bytes can follow.
bool deflateBlock(int level, const std::uint8_t* dictionary, std::size_t dictionaryLength,
                  const std::uint8_t* input, std::size_t length, bool endsStream, std::vector<std::uint8_t>& out)
{
    z_stream stream {};
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    bool ok = dictionaryLength == 0 ||
              deflateSetDictionary(&stream, dictionary, static_cast<uInt>(dictionaryLength)) == Z_OK;
    // Room for the worst case, so one call does it all.
    out.resize(deflateBound(&stream, static_cast<uLong>(length)) + 16);
    stream.next_in = const_cast<std::uint8_t*>(input);
    stream.avail_in = static_cast<uInt>(length);
    std::size_t produced = 0;
    while (ok) {
        if (produced == out.size())
            out.resize(2 * out.size());
        stream.next_out = out.data() + produced;
        stream.avail_out = static_cast<uInt>(out.size() - produced);
        const int status = deflate(&stream, endsStream ? Z_FINISH : Z_SYNC_FLUSH);
        produced = out.size() - stream.avail_out;
        ok = status != Z_STREAM_ERROR;
        // The loop is done when Z_FINISH reports Z_STREAM_END, or when a flush leaves output room
        // over; otherwise the buffer doubles and deflate continues.
        if (endsStream ? status == Z_STREAM_END : stream.avail_out != 0)
            break;
    }
    deflateEnd(&stream);
    out.resize(produced);
    return ok;
}

} // namespace

ZipEntrySource::~ZipEntrySource()
{
    platform::wipe(password);
}

void ZipBlock::compress()
{
    const ZipEntrySource& from = *source;
    // Example: the block at offset 1 MiB reads from 1 MiB − 32 KiB, and its first 32 KiB serve
    // only as dictionary; offset 0 and a whole entry read no history.
    const std::size_t before = whole ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(offset, ZipBlockWindow));
    std::vector<std::uint8_t> input(before + length);
    std::size_t got = 0;
    readFailed = !readAt(from, offset - before, input, got);
    if (!readFailed) {
        const std::size_t dictionary = std::min(got, before);
        const std::uint8_t* start = input.data() + dictionary;
        inputLength = got - dictionary;
        // A short read means the file shrank after it was opened, so the stream ends with this
        // block.
        ended = got < input.size();
        crc = static_cast<std::uint32_t>(crc32_z(0, start, inputLength));
        deflateFailed = !deflateBlock(from.level, input.data(), dictionary, start, inputLength, last || ended, data);
        // Only a whole entry switches to stored here: its raw input, with no dictionary part,
        // replaces the deflated bytes.
        if (whole && !deflateFailed && data.size() >= inputLength) {
            input.resize(got);
            data = std::move(input);
            stored = true;
        }
    }
    if (offset == 0 && !from.password.empty()) {
        keys = std::make_shared<ZipAesKeys>();
        if (!makeZipAesKeys(from.password, *keys))
            keys.reset();
    }
    done_.store(true, std::memory_order_release);
    done_.notify_all();
}

} // namespace zipcontainer
