#pragma once
// The maps of sparse members, as GNU tar writes them. Such a member holds
// only the regions of a file that have data, one after another; its map
// says where each region lies in the file, whose other bytes are holes that
// read back as zeros. The map comes in four forms:
// - old GNU ('S' headers): 12-byte offset and size fields, 4 in the header
//   and 21 in each extension block after it;
// - pax 0.0: GNU.sparse.offset and GNU.sparse.numbytes records in pairs;
// - pax 0.1: one GNU.sparse.map record, "offset,size,offset,size...";
// - pax 1.0: decimal lines at the start of the member's data (the number of
//   regions, then each region's offset and size), padded to a whole block.
// The pax records are TarPaxHeader's; the blocks and lines are read here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TarSparseRegion {
    uint64_t offset = 0;
    uint64_t size = 0;

    bool operator==(const TarSparseRegion&) const = default;
};

struct TarSparseMap {
    // More would only be a way to make the reader hold gigabytes.
    static constexpr size_t MaxRegions = 1000000;
    // Far beyond any file system, far below what the sums here overflow at.
    static constexpr uint64_t MaxRealSize = uint64_t(1) << 62;

    std::vector<TarSparseRegion> regions;
    // The file's size, holes included.
    uint64_t realSize = 0;

    // Whether the map describes `dataSize` bytes held in the archive:
    // regions in order and apart, their sizes adding up to dataSize, the
    // last one ending within the real size, and the caps kept.
    [[nodiscard]] bool fits(uint64_t dataSize) const;

    // An 'S' header: its regions and the real size. Answers whether an
    // extension block follows it; nothing when a field does not read.
    [[nodiscard]] std::optional<bool> addOldGnuHeader(const uint8_t* block);
    // One extension block, answered the same way.
    [[nodiscard]] std::optional<bool> addOldGnuExtension(const uint8_t* block);

    // The GNU.sparse.map value; nothing when it does not read.
    [[nodiscard]] static std::optional<std::vector<TarSparseRegion>> parseList(std::string_view text);

private:
    std::optional<bool> addOldGnuEntries(const uint8_t* entries, size_t count, uint8_t isExtended);
    // The list ended at an empty entry: whatever follows is not read.
    bool ended_ = false;
};

// The 1.0 map at the start of a member's data, read a block at a time.
class TarSparseDataMap {
public:
    enum class Progress { NeedMore, Done, Bad };

    // The next block of the member's data.
    [[nodiscard]] Progress take(std::string_view block);
    // The regions once take() answered Done.
    std::vector<TarSparseRegion>& regions() { return regions_; }

private:
    bool number(uint64_t value);

    std::string digits_;
    bool inComment_ = false;
    std::optional<uint64_t> count_;
    std::optional<uint64_t> offset_;
    std::vector<TarSparseRegion> regions_;
};
