// A stranger's 7z through the database reader, the folder decoder and the
// drivers: every step must end cleanly, every entry must lie inside its
// folder's output, and no entry may yield more than it declares.
//
// The start header's and the next header's checksums are made right before
// the input is read, so that changed header bytes reach the parser instead
// of stopping at the checksum. Folders whose LZMA dictionary (as large as
// their output, up to 4 GiB) would pass the fuzzer's memory limit are not
// decoded: taking that memory is what the format allows, not a fault.

#include "Archive/7Z/Archive7Z.h"
#include "Archive/7Z/SevenZipArchive.h"
#include "Archive/7Z/SevenZipFolderDecoder.h"
#include "FuzzInput.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// Decoded bytes looked at per input: a few KiB of LZMA may stand for far
// more, and every byte of it is no more interesting than the first MiBs.
constexpr uint64_t DecodeBudget = 16 * 1024 * 1024;

constexpr size_t StartHeaderSize = 32;

uint64_t littleAt(const std::vector<uint8_t>& bytes, size_t at)
{
    uint64_t value = 0;
    for (size_t i = 8; i-- > 0;)
        value = value << 8 | bytes[at + i];
    return value;
}

void putCrc(std::vector<uint8_t>& bytes, size_t at, uint32_t crc)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(crc >> (8 * i));
}

std::vector<uint8_t> withRightChecksums(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    if (size < StartHeaderSize)
        return bytes;
    const uint64_t offset = littleAt(bytes, 12);
    const uint64_t length = littleAt(bytes, 20);
    if (offset <= size - StartHeaderSize && length <= size - StartHeaderSize - offset)
        putCrc(bytes, 28, lzma_crc32(bytes.data() + StartHeaderSize + offset, length, 0));
    putCrc(bytes, 8, lzma_crc32(bytes.data() + 12, 20, 0));
    return bytes;
}

constexpr uint64_t MaxDictionary = 1ull << 30;
constexpr uint64_t LzmaId = 0x030101;
constexpr uint64_t Lzma2Id = 0x21;

std::optional<uint64_t> dictionaryOf(const SevenZipCoder& coder)
{
    const std::vector<uint8_t>& p = coder.properties;
    if (coder.methodId == LzmaId && p.size() >= 5)
        return uint64_t {p[1]} | uint64_t {p[2]} << 8 | uint64_t {p[3]} << 16 | uint64_t {p[4]} << 24;
    if (coder.methodId == Lzma2Id && p.size() >= 1 && p[0] <= 40)
        return p[0] == 40 ? 0xFFFFFFFFull : (2ull | (p[0] & 1u)) << (p[0] / 2 + 11);
    return std::nullopt;
}

// Whether a coder's dictionary, cut to its output as the decoder cuts it,
// would pass the budget.
bool needsHugeDictionary(const SevenZipDatabase& database)
{
    for (const SevenZipFolder& folder : database.streams.folders) {
        size_t firstOut = 0;
        for (const SevenZipCoder& coder : folder.coders) {
            const auto dictionary = dictionaryOf(coder);
            const uint64_t output = firstOut < folder.unpackSizes.size() ? folder.unpackSizes[firstOut] : 0;
            if (dictionary && std::min(*dictionary, output) > MaxDictionary)
                return true;
            firstOut += coder.numOutStreams;
        }
    }
    return false;
}

void requireConsistent(const SevenZipDatabase& database)
{
    const auto& folders = database.streams.folders;
    if (database.packStreamOffsets.size() != database.streams.packSizes.size())
        std::abort();
    for (const SevenZipEntry& entry : database.entries) {
        if (!entry.hasStream)
            continue;
        if (entry.folderIndex >= folders.size())
            std::abort();
        const uint64_t output = folders[entry.folderIndex].unpackSize();
        if (entry.offsetInFolder > output || entry.size > output - entry.offsetInFolder)
            std::abort();
    }
}

void decodeFolders(const SevenZipArchive& archive)
{
    const SevenZipDatabase& database = archive.database();
    uint64_t budget = DecodeBudget;
    std::vector<uint8_t> buffer(64 * 1024);
    for (uint32_t index = 0; index < database.streams.folders.size() && budget > 0; ++index) {
        SevenZipFolderDecoder decoder(archive.fd(), database, index);
        if (!decoder.open())
            continue;
        while (decoder.remaining() > 0 && budget > 0) {
            const uint64_t before = decoder.remaining();
            const auto size = static_cast<size_t>(std::min<uint64_t>({before, buffer.size(), budget}));
            if (!decoder.read(buffer.data(), size))
                break;
            if (decoder.remaining() != before - size)
                std::abort();
            budget -= size;
        }
    }
}

// Takes what the extract driver hands it, up to the budget, and checks that
// no entry is longer than it says.
class CheckingSink : public SevenZipSink {
public:
    bool begin(uint32_t, const SevenZipEntry& entry) override
    {
        declared_ = entry.size;
        written_ = 0;
        return true;
    }
    bool write(const uint8_t*, size_t size) override
    {
        written_ += size;
        if (written_ > declared_)
            std::abort();
        total_ += size;
        return total_ <= DecodeBudget;
    }
    bool end(bool) override { return true; }

private:
    uint64_t declared_ = 0;
    uint64_t written_ = 0;
    uint64_t total_ = 0;
};

int countEntry(Archive7ZListParameter* parameter)
{
    ++*static_cast<size_t*>(parameter->item);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes = withRightChecksums(data, size);
    FuzzInput input(bytes.data(), bytes.size());
    if (!input.ok())
        return 0;
    {
        SevenZipArchive archive;
        if (!archive.open(input.path()))
            return 0;
        requireConsistent(archive.database());
        if (needsHugeDictionary(archive.database()))
            return 0;
        decodeFolders(archive);
    }
    size_t listed = 0;
    Archive7ZListParameter list;
    list.item = &listed;
    archive7ZList(input.path(), countEntry, &list);
    CheckingSink sink;
    archive7ZExtract(input.path(), nullptr, sink, nullptr, nullptr);
    return 0;
}
