#pragma once
// Zip archives written byte by byte, so a header can say whatever a hostile
// case needs: any name bytes, a size or a name length that lies, two
// directory records for one local header.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ZipBytes {

constexpr uint32_t FileMode = 0100644;
constexpr uint32_t FolderMode = 040755;
constexpr uint32_t LinkMode = 0120777;

struct Item {
    // Raw name bytes (a folder's end in "/").
    std::string name;
    // What the entry unpacks to; a link's target.
    std::string data;
    uint32_t mode = FileMode;
    bool deflated = false;
    // The unpacked size both headers state, when it is not the data's.
    std::optional<uint32_t> declaredSize;
    // The name length the directory states, when it is not the name's.
    std::optional<uint16_t> declaredNameLength;
    // Added to the packed size both headers state.
    int32_t packedSizeDelta = 0;
    // The directory record points at this earlier item's local header
    // instead of one of its own.
    std::optional<size_t> sharesLocalHeaderOf;
};

Item fileItem(std::string name, std::string data);
Item folderItem(std::string name);
Item linkItem(std::string name, std::string target);

std::string archive(const std::vector<Item>& items);

} // namespace ZipBytes
