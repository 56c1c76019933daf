// A stranger's tar walked and listed, plain and as the compressed engines
// decode it: the plain walk must move forward and keep every member's data
// inside the file, and the listings must end cleanly, in memory bounded by
// the input, with every listed entry's name and sizes readable. Nothing is
// written, so an input costs a fraction of an extraction (tar and
// tarStream) and many more of them are tried.
//
// Gzip and bzip2 input is listed as it is; any other input is a tar, its
// header checksums made right, walked plain and listed plain or gzipped,
// its stream ending within the reader's first chunk or past it
// (tarfuzz::Ways, tarfuzz::gzippedTar).

#include "Archive/tar/TarReader.h"
#include "Archive/tar/UTarManager.h"
#include "FuzzInput.h"
#include "StreamedTar.h"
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

// What a window's rows show of each entry: its name, sizes, date and
// children; without recursion, whatever the depth. (A path spelled for
// every entry of a deep tree would cost the square of its depth.)
void readListing(const ZipEntry& root)
{
    std::vector<const ZipEntry*> pending {&root};
    while (!pending.empty()) {
        const ZipEntry* entry = pending.back();
        pending.pop_back();
        (void)entry->name();
        (void)entry->totalSize();
        (void)entry->compressedSize();
        (void)entry->date();
        (void)entry->aliasTargetPath();
        for (const auto& child : entry->childEntries())
            pending.push_back(child.get());
    }
}

void list(ArchiveBase& engine, const ZipEntry& root)
{
    engine.listFiles();
    readListing(root);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const tarfuzz::OneThread oneThread;
    static const tarfuzz::NamedInput named;
    const tarfuzz::Ways ways = tarfuzz::waysOf(data, size);
    auto root = ZipEntry::rootEntry();
    if (tarfuzz::isCompressed(data, size)) {
        if (const auto engine = tarfuzz::streamed(data, size, ways.longStream, named, root))
            list(*engine, *root);
        return 0;
    }
    const std::vector<uint8_t> tar = tarfuzz::withRightChecksums(data, size);
    FuzzInput input(tar.data(), tar.size());
    if (!input.ok())
        return 0;
    walkMembers(input.path());
    if (!ways.streamed) {
        UTarManager plain(input.path(), root, nullptr, "");
        list(plain, *root);
    } else if (const auto engine = tarfuzz::gzippedTar(tar, ways.longStream, named, root)) {
        list(*engine, *root);
    }
    return 0;
}
