#pragma once
// A span of a text: location and length in UTF-16 code units, the unit every
// scanner and painter of the program counts in.

#include <cstdint>
#include <limits>
#include <string>

namespace platform {

struct Range {
    uint64_t location = 0;
    uint64_t length = 0;

    // One past the last unit; saturates instead of wrapping, so a range made
    // from hostile numbers never appears to end before it starts.
    uint64_t end() const
    {
        return length > std::numeric_limits<uint64_t>::max() - location
                   ? std::numeric_limits<uint64_t>::max()
                   : location + length;
    }
    bool contains(uint64_t index) const { return index >= location && index < end(); }
    bool operator==(const Range&) const = default;
};

// "{5, 3}", the form ranges take in descriptions and logs.
std::string toString(const Range& range);

// The part of range inside [0, limit): what is left of it once clipped to a
// text of that length (length 0 when nothing is).
Range clipped(const Range& range, uint64_t limit);

} // namespace platform
