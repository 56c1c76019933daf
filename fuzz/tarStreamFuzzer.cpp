// A stranger's tar extracted as the gzip and bzip2 engines decode it,
// learning the archive's size only at its end: extracting everything, or
// two entries chosen together after a listing, must end cleanly, move only
// forward (a size that would wrap around must not lead the walk back), and
// write nothing beside the destination. Gzip and bzip2 input goes in as it
// is; any other input is a tar, gzipped here, its stream ending within the
// reader's first chunk or past it (tarfuzz::streamed).
//
// The decoder runs on this thread, as it does when one worker is allowed
// (tarfuzz::OneThread): three threads started and joined for each input
// cost more than the rest of its run under the sanitizers, and what the
// decoder's thread hands the reader depends on the chunks, not on the bytes;
// the suite runs the decoder's thread.

#include "StreamedTar.h"
#include "TarFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const tarfuzz::OneThread oneThread;
    static const fuzzscratch::Scratch scratch("coffer-fuzz-tar");
    static const tarfuzz::NamedInput named;
    if (!scratch.ok())
        return 0;
    const tarfuzz::Ways ways = tarfuzz::waysOf(data, size);
    auto root = ZipEntry::rootEntry();
    if (const auto engine = tarfuzz::streamed(data, size, ways.longStream, named, root))
        tarfuzz::extract(*engine, *root, scratch, ways.chosen);
    return 0;
}
