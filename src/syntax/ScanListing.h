#pragma once
// A scanner's last results as one flat list, for tools and tests that show
// or compare what a scan recorded.

#include "platform/Range.h"

#include <string>
#include <vector>

class CodeFormatParser;

namespace ScanListing {

struct Item {
    // "lineComment1", "multilineComment2", "quotetion1", "keywords0",
    // "attributes", "otherPattern"...; an embedded scanner's items carry
    // "embedded<i>/" before the name.
    std::string list;
    platform::Range range;

    bool operator==(const Item&) const = default;
};

// Every recorded item, by position; at one position in the scanner's list order.
std::vector<Item> recordedItems(const CodeFormatParser& parser);

// "keywords0 4 6": list, start and length in UTF-16 units.
std::string toString(const Item& item);

} // namespace ScanListing
