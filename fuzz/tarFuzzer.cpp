// A stranger's tar through the reader and the engine: the walk must move
// forward and keep every member's data inside the file; listing, extracting
// everything and extracting chosen entries must end cleanly; and nothing may
// be written beside the destination folder or in /tmp. The compressed form
// of the same has a target of its own (tarStream).
//
// Everything runs on this thread (tarfuzz::OneThread): under the sanitizers
// a thread started and joined for each input costs more than the rest of
// the input's run, and what the threads hand each other does not depend on
// the bytes; the suite runs the writers.
//
// The checksums of the headers a plain walk finds are made right before the
// input is read, so that changed header bytes reach the reader's parsing
// instead of stopping at the checksum.

#include "Archive/tar/TarReader.h"
#include "Archive/tar/UTarManager.h"
#include "FuzzInput.h"
#include "TarFuzzing.h"

namespace {

void walkMembers(const std::string& path)
{
    TarReader reader;
    if (!reader.open(path))
        return;
    TarMember member;
    uint64_t last = 0;
    while (reader.next(member) == TarReader::Status::Member) {
        if (reader.position() <= last || member.dataOffset > reader.fileSize() ||
            member.dataSize > reader.fileSize() - member.dataOffset)
            std::abort();
        last = reader.position();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const tarfuzz::OneThread oneThread;
    static const fuzzscratch::Scratch scratch("coffer-fuzz-tar");
    const std::vector<uint8_t> bytes = tarfuzz::withRightChecksums(data, size);
    FuzzInput input(bytes.data(), bytes.size());
    if (!input.ok() || !scratch.ok())
        return 0;
    walkMembers(input.path());

    auto root = ZipEntry::rootEntry();
    UTarManager engine(input.path(), root, nullptr, "");
    tarfuzz::exercise(engine, *root, scratch);
    return 0;
}
