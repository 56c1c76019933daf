// A stranger's tar read as the gzip engine decodes it, learning the
// archive's size only at its end: listing, extracting everything and
// extracting chosen entries must end cleanly, move only forward (a size that
// would wrap around must not lead the walk back), and write nothing beside
// the destination. An input that is a gzip stream already goes in as it is,
// so joined, empty and damaged members reach the decoder; any other input
// is a tar, its header checksums made right, gzipped here.
//
// The decoder runs on this thread, as it does when one worker is allowed
// (tarfuzz::OneThread): three threads started and joined for each input
// cost more than the rest of its run under the sanitizers, and what the
// decoder's thread hands the reader depends on the chunks, not on the bytes;
// the suite runs the decoder's thread.

#include "Archive/stream/UGZipArchive.h"
#include "TarFuzzing.h"

#include <zlib.h>

namespace {

// The bytes as one gzip member, quickly made; nothing on a failure.
std::string gzipped(const std::vector<uint8_t>& bytes)
{
    z_stream stream {};
    if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::string();
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    out.resize(done ? stream.total_out : 0);
    deflateEnd(&stream);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const tarfuzz::OneThread oneThread;
    static const fuzzscratch::Scratch scratch("coffer-fuzz-tar");
    static const tarfuzz::NamedInput named;
    if (!scratch.ok())
        return 0;
    const bool isGzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
    const std::string packed =
        isGzip ? named.write(std::string(reinterpret_cast<const char*>(data), size))
               : named.write(gzipped(tarfuzz::withRightChecksums(data, size)));
    if (packed.empty())
        return 0;
    auto root = ZipEntry::rootEntry();
    UGZipArchive streamed(packed, root, nullptr, "");
    tarfuzz::exercise(streamed, *root, scratch);
    return 0;
}
