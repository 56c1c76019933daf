#pragma once
// Tar archives written byte by byte, so a header can say whatever a hostile
// case needs: any name, link or kind, sizes that lie, GNU long names and pax
// records of any length.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "support/PaxRecord.h"

namespace TarBytes {

struct Item {
    // Only the first 100 bytes reach the header's name field.
    std::string name;
    char type = '0';
    std::string data;
    std::string link;
    uint32_t mode = 0644;
    // The size the header states, when it is not the data's.
    std::optional<uint64_t> declaredSize;
};

Item fileItem(std::string name, std::string data);
Item folderItem(std::string name);
Item symlinkItem(std::string name, std::string target);
Item hardlinkItem(std::string name, std::string target);
// A GNU long name ('L') member for the member after it.
Item longName(const std::string& name);
// A pax extended header for the member after it, from whole records.
Item paxHeader(const std::string& records);
// One pax record, "<length> key=value\n".
using testsupport::paxRecord;
// A pax path record and the file it names: any name, however long.
std::vector<Item> paxNamedFile(const std::string& name, const std::string& data);

std::string archive(const std::vector<Item>& items, bool endBlocks = true);

} // namespace TarBytes
