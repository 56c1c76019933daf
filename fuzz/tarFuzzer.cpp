// A stranger's tar through the reader and the engine: the walk must move
// forward and keep every member's data inside the file; listing, extracting
// everything and extracting one entry must end cleanly; and nothing may be
// written beside the destination folder or in /tmp.
//
// The checksums of the headers a plain walk finds are made right before the
// input is read, so that changed header bytes reach the reader's parsing
// instead of stopping at the checksum.

#include "Archive/tar/TarHeader.h"
#include "Archive/tar/TarReader.h"
#include "Archive/tar/UTarManager.h"
#include "Archive/core/ZipEntry.h"
#include "FolderWalk.h"
#include "FuzzInput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A private folder under /tmp holding the destination, removed at exit.
class Scratch {
public:
    Scratch()
    {
        char folder[] = "/tmp/coffer-fuzz-tar-XXXXXX";
        if (::mkdtemp(folder)) {
            root_ = folder;
            ::mkdir(destination().c_str(), 0700);
        }
    }
    ~Scratch()
    {
        FolderWalk::removeContents(root_);
        ::rmdir(root_.c_str());
    }

    bool ok() const { return !root_.empty(); }
    std::string destination() const { return root_ + "/dest"; }

    // Aborts when anything but the destination stands beside it.
    void requireConfined() const
    {
        std::vector<std::string> names;
        FolderWalk::walk(root_, [&](const FolderWalk::Item& item) {
            names.push_back(item.name);
            return false;
        });
        if (names != std::vector<std::string> {"dest"})
            std::abort();
        struct stat st { };
        if (::lstat("/tmp/coffer-fuzz-escaped", &st) == 0)
            std::abort();
    }

    void clear() const { FolderWalk::removeContents(destination()); }

private:
    std::string root_;
};

constexpr size_t ChecksumOffset = 148;
constexpr size_t ChecksumLength = 8;

std::vector<uint8_t> withRightChecksums(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    constexpr size_t Block = TarHeader::BlockSize;
    for (size_t at = 0; at + Block <= bytes.size();) {
        uint8_t* block = bytes.data() + at;
        if (TarHeader(block).isZeroBlock()) {
            at += Block;
            continue;
        }
        std::memset(block + ChecksumOffset, ' ', ChecksumLength);
        unsigned sum = 0;
        for (size_t i = 0; i < Block; ++i)
            sum += block[i];
        char digits[ChecksumLength];
        std::snprintf(digits, sizeof digits, "%06o", sum & 0777777);
        std::memcpy(block + ChecksumOffset, digits, 7);
        const TarHeader header(block);
        const auto memberSize = header.size();
        if (!memberSize || *memberSize > bytes.size())
            break;
        // Links, devices, folders and FIFOs hold no data whatever their size
        // field says, as the reader takes them.
        const bool holdsData = std::string_view("123456").find(header.typeflag()) == std::string_view::npos;
        at += Block + (holdsData ? (*memberSize + Block - 1) / Block * Block : 0);
    }
    return bytes;
}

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

const ZipEntry* firstLeaf(const ZipEntry& root)
{
    const ZipEntry* node = &root;
    while (!node->childEntries().empty()) {
        node = node->childEntries().front().get();
        if (node->isLeaf())
            return node;
    }
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Scratch scratch;
    const std::vector<uint8_t> bytes = withRightChecksums(data, size);
    FuzzInput input(bytes.data(), bytes.size());
    if (!input.ok() || !scratch.ok())
        return 0;
    walkMembers(input.path());

    auto root = ZipEntry::rootEntry();
    UTarManager engine(input.path(), root, nullptr, "");
    engine.listFiles();
    engine.unArchivePath(scratch.destination());
    scratch.requireConfined();
    scratch.clear();
    const ZipEntry* firstChild = root->childEntries().empty() ? nullptr : root->childEntries().front().get();
    for (const ZipEntry* entry : {firstChild, firstLeaf(*root)}) {
        if (!entry)
            continue;
        engine.unArchivePath(entry, scratch.destination());
        scratch.requireConfined();
        scratch.clear();
    }
    return 0;
}
