/*
 * Reads the sparse maps GNU tar writes: the fixed 12-byte fields of old 'S' headers and their
 * extension blocks, the comma list of a GNU.sparse.map record, and the decimal lines of a 1.0 map
 * fed to TarSparseDataMap one block at a time. A TarSparseMap keeps `ended_` between
 * addOldGnuHeader and each addOldGnuExtension call, so once an empty entry ends the list, later
 * blocks add nothing. fits() then checks the finished list against the bytes the member holds.
 */
#include "Archive/tar/TarSparseMap.h"

#include "Archive/tar/TarHeader.h"

namespace {

constexpr size_t FieldLength = 12;
constexpr size_t EntryLength = 2 * FieldLength;

// Four 24-byte entries from 386 end at 482, where the extension flag lies; in an extension block,
// 21 entries fill 504 bytes and the flag follows.
constexpr size_t HeaderMapOffset = 386;
constexpr size_t HeaderEntries = 4;
constexpr size_t HeaderIsExtendedOffset = 482;
constexpr size_t HeaderRealSizeOffset = 483;
constexpr size_t ExtensionEntries = 21;
constexpr size_t ExtensionIsExtendedOffset = 504;

// Twenty digits hold any 64-bit number.
constexpr size_t MaxDigits = 20;

} // namespace

// held never passes dataSize, since each region is checked against what remains, so the
// subtraction cannot wrap. Example: realSize 100, regions {0,10},{50,20}, dataSize 30 fits;
// {0,10},{5,10} fails, as 5 is before the end at 10. Regions that touch (offset equal to the last
// end) are allowed.
bool TarSparseMap::fits(uint64_t dataSize) const
{
    if (regions.size() > MaxRegions || realSize > MaxRealSize)
        return false;
    uint64_t end = 0;
    uint64_t held = 0;
    for (const TarSparseRegion& region : regions) {
        if (region.offset < end || region.size > realSize || region.offset > realSize - region.size ||
            region.size > dataSize - held)
            return false;
        end = region.offset + region.size;
        held += region.size;
    }
    return held == dataSize;
}

std::optional<bool> TarSparseMap::addOldGnuHeader(const uint8_t* block)
{
    const auto size = TarHeader::charToUnsignedLongLong(block + HeaderRealSizeOffset, FieldLength);
    if (!size)
        return std::nullopt;
    realSize = *size;
    return addOldGnuEntries(block + HeaderMapOffset, HeaderEntries, block[HeaderIsExtendedOffset]);
}

std::optional<bool> TarSparseMap::addOldGnuExtension(const uint8_t* block)
{
    return addOldGnuEntries(block, ExtensionEntries, block[ExtensionIsExtendedOffset]);
}

std::optional<bool> TarSparseMap::addOldGnuEntries(const uint8_t* entries, size_t count, uint8_t isExtended)
{
    // Once `ended_` is set, later extension blocks add no regions and answer false.
    for (size_t i = 0; i < count && !ended_; ++i) {
        const uint8_t* entry = entries + i * EntryLength;
        // An empty size field ends the list.
        if (entry[FieldLength] == '\0') {
            ended_ = true;
            break;
        }
        const auto offset = TarHeader::charToUnsignedLongLong(entry, FieldLength);
        const auto size = TarHeader::charToUnsignedLongLong(entry + FieldLength, FieldLength);
        // The cap is checked before each push, so a list never grows beyond MaxRegions.
        if (!offset || !size || regions.size() >= MaxRegions)
            return std::nullopt;
        regions.push_back({*offset, *size});
    }
    // A list ended by an empty entry has no extension block, whatever the
    // flag says: the data follows.
    return isExtended != 0 && !ended_;
}

std::optional<std::vector<TarSparseRegion>> TarSparseMap::parseList(std::string_view text)
{
    std::vector<uint64_t> numbers;
    // Empty text yields no regions at all, not a failure. The loop stops at the last field, the
    // one with no comma after it.
    for (std::string_view rest = text; !text.empty();) {
        const size_t comma = rest.find(',');
        const auto value = TarHeader::decimal<uint64_t>(rest.substr(0, comma));
        if (!value || numbers.size() >= 2 * MaxRegions)
            return std::nullopt;
        numbers.push_back(*value);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    // Offsets and sizes come in pairs.
    if (numbers.size() % 2 != 0)
        return std::nullopt;
    std::vector<TarSparseRegion> regions;
    for (size_t i = 0; i < numbers.size(); i += 2)
        regions.push_back({numbers[i], numbers[i + 1]});
    return regions;
}

TarSparseDataMap::Progress TarSparseDataMap::take(std::string_view block)
{
    for (const char c : block) {
        // Writers may put comment lines ("#!gnu-sparse-format") before the
        // numbers.
        if (inComment_ || (c == '#' && digits_.empty() && !count_)) {
            inComment_ = c != '\n';
            continue;
        }
        if (c != '\n') {
            // The digits of a line may span two blocks: `digits_` carries them over.
            if (c < '0' || c > '9' || digits_.size() >= MaxDigits)
                return Progress::Bad;
            digits_ += c;
            continue;
        }
        const auto value = TarHeader::decimal<uint64_t>(digits_);
        digits_.clear();
        if (!value || !number(*value))
            return Progress::Bad;
        // What follows the last number pads the map to a whole block.
        if (count_ && regions_.size() == *count_)
            return Progress::Done;
    }
    return Progress::NeedMore;
}

// The first number is the count; after it, numbers alternate between an offset, held in `offset_`,
// and the size that completes its region.
bool TarSparseDataMap::number(uint64_t value)
{
    if (!count_) {
        if (value > TarSparseMap::MaxRegions)
            return false;
        count_ = value;
        return true;
    }
    if (!offset_) {
        offset_ = value;
        return true;
    }
    regions_.push_back({*offset_, value});
    offset_.reset();
    return true;
}
