#pragma once
// What the tar fuzz targets share: the stranger's bytes with their header
// checksums made right, the ways an input goes, and the extraction every
// engine goes through.

#include "Archive/core/ArchiveBase.h"
#include "Archive/core/ZipEntry.h"
#include "Archive/tar/TarHeader.h"
#include "FuzzScratch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarfuzz {

// One worker allowed: the engines then start no thread of their own.
struct OneThread {
    OneThread() { ::setenv("COFFER_THREADS", "1", 1); }
};

inline constexpr size_t ChecksumOffset = 148;
inline constexpr size_t ChecksumLength = 8;

FUZZ_UNCOUNTED inline bool isZeroBlock(const uint8_t* block)
{
    for (size_t i = 0; i < TarHeader::BlockSize; ++i)
        if (block[i] != 0)
            return false;
    return true;
}

FUZZ_UNCOUNTED inline std::vector<uint8_t> withRightChecksums(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    constexpr size_t Block = TarHeader::BlockSize;
    for (size_t at = 0; at + Block <= bytes.size();) {
        uint8_t* block = bytes.data() + at;
        if (isZeroBlock(block)) {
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

// The last entry met going down the first entries from the root: a file,
// or a folder holding nothing.
inline const ZipEntry* deepestFirst(const ZipEntry& root)
{
    const ZipEntry* node = nullptr;
    for (const ZipEntry* at = &root; !at->childEntries().empty();) {
        at = at->childEntries().front().get();
        node = at;
    }
    return node;
}

// The ways an input goes, by bits of its hash: inputs a mutation barely
// changes try all of them, and each input costs one run, not one for each
// way.
struct Ways {
    // Chosen entries are extracted after a listing (half the inputs), else
    // the whole archive.
    bool chosen = false;
    // A plain tar is listed gzipped rather than as it is (half the inputs
    // of tarList).
    bool streamed = false;
    // A tar gzipped here runs on past the chunk the streamed reader takes
    // first (see pastTheFirstChunk): half the streamed ones in tarList, a
    // quarter of the inputs in tarStream.
    bool longStream = false;
};

inline Ways waysOf(const uint8_t* data, size_t size)
{
    const size_t hash = std::hash<std::string_view> {}(std::string_view(reinterpret_cast<const char*>(data), size));
    return {.chosen = (hash & 1) != 0, .streamed = (hash & 2) != 0, .longStream = (hash & 6) == 6};
}

// Extracts an engine's archive whole, or lists it and extracts two entries
// chosen together: the last entry met going down the first entries, and
// the folder holding it (unless that is the root), so a folder and what it
// holds come out side by side. Then checks that nothing went beside the
// destination and empties it. (Deep entries rather than the top folder:
// choosing a folder makes each folder below it by its whole path, which
// for the deep trees fuzzed names grow into costs the square of their
// depth on every input.) The listing alone has a target of its own
// (tarList).
inline void extract(ArchiveBase& engine, const ZipEntry& root, const fuzzscratch::Scratch& scratch, bool chosen)
{
    if (!chosen) {
        engine.unArchivePath(scratch.destination());
    } else {
        engine.listFiles();
        const ZipEntry* last = deepestFirst(root);
        if (!last)
            return;
        std::vector<const ZipEntry*> entries {last};
        if (last->parent() != &root)
            entries.insert(entries.begin(), last->parent());
        engine.unArchivePaths(entries, scratch.destination());
    }
    scratch.requireConfined();
    scratch.clear();
}

} // namespace tarfuzz
