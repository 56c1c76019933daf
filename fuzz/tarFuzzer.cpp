// A stranger's tar extracted by the engine: extracting everything, or two
// entries chosen together after a listing, must end cleanly and write
// nothing beside the destination folder or in /tmp. The compressed form of
// the same has a target of its own (tarStream), and the walk and the
// listing alone one more (tarList), so that each input here costs one
// extraction.
//
// Everything runs on this thread (tarfuzz::OneThread): under the sanitizers
// a thread started and joined for each input costs more than the rest of
// the input's run, and what the threads hand each other does not depend on
// the bytes; the suite runs the writers.
//
// The checksums of the headers a plain walk finds are made right before the
// input is read, so that changed header bytes reach the reader's parsing
// instead of stopping at the checksum.

#include "Archive/tar/UTarManager.h"
#include "FuzzInput.h"
#include "TarFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const tarfuzz::OneThread oneThread;
    static const fuzzscratch::Scratch scratch("coffer-fuzz-tar");
    const std::vector<uint8_t> bytes = tarfuzz::withRightChecksums(data, size);
    FuzzInput input(bytes.data(), bytes.size());
    if (!input.ok() || !scratch.ok())
        return 0;
    auto root = ZipEntry::rootEntry();
    UTarManager engine(input.path(), root, nullptr, "");
    tarfuzz::extract(engine, *root, scratch, tarfuzz::waysOf(data, size).chosen);
    return 0;
}
