// A stranger's tar through the reader and the engine: the walk must move
// forward and keep every member's data inside the file; listing, extracting
// everything and extracting one entry must end cleanly; and nothing may be
// written beside the destination folder or in /tmp. The same tar, gzipped,
// goes through the gzip engine too, whose reader takes it as it is decoded
// and learns its size only at the end.
//
// The checksums of the headers a plain walk finds are made right before the
// input is read, so that changed header bytes reach the reader's parsing
// instead of stopping at the checksum.

#include "Archive/tar/TarHeader.h"
#include "Archive/tar/TarReader.h"
#include "Archive/tar/UTarManager.h"
#include "Archive/stream/UGZipArchive.h"
#include "Archive/core/ZipEntry.h"
#include "FolderWalk.h"
#include "FuzzInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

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

// Lists and extracts an engine's archive, whole and by two entries, each
// time checking that nothing went beside the destination.
void exercise(ArchiveBase& engine, const ZipEntry& root, const Scratch& scratch)
{
    engine.listFiles();
    engine.unArchivePath(scratch.destination());
    scratch.requireConfined();
    scratch.clear();
    const ZipEntry* firstChild = root.childEntries().empty() ? nullptr : root.childEntries().front().get();
    for (const ZipEntry* entry : {firstChild, firstLeaf(root)}) {
        if (!entry)
            continue;
        engine.unArchivePath(entry, scratch.destination());
        scratch.requireConfined();
        scratch.clear();
    }
}

// The gzip engine takes tars by name: the input is written under one.
class NamedInput {
public:
    explicit NamedInput(const std::string& bytes)
    {
        char folder[] = "/tmp/coffer-fuzz-tgz-XXXXXX";
        if (!::mkdtemp(folder))
            return;
        folder_ = folder;
        const std::string path = folder_ + "/input.tar.gz";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        if (::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()))
            path_ = path;
        ::close(fd);
    }
    ~NamedInput()
    {
        if (folder_.empty())
            return;
        ::unlink((folder_ + "/input.tar.gz").c_str());
        ::rmdir(folder_.c_str());
    }
    NamedInput(const NamedInput&) = delete;
    NamedInput& operator=(const NamedInput&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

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
    exercise(engine, *root, scratch);

    const NamedInput packed(gzipped(bytes));
    if (packed.path().empty())
        return 0;
    auto streamRoot = ZipEntry::rootEntry();
    UGZipArchive streamed(packed.path(), streamRoot, nullptr, "");
    exercise(streamed, *streamRoot, scratch);
    return 0;
}
