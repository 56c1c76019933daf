/*
 * Text form and clipping of ranges.
 */
#include "platform/Range.h"

#include <algorithm>

namespace platform {

std::string toString(const Range& range)
{
    return "{" + std::to_string(range.location) + ", " + std::to_string(range.length) + "}";
}

Range clipped(const Range& range, uint64_t limit)
{
    if (range.location >= limit)
        return Range{limit, 0};
    // {5, 10} clipped to 8 gives {5, 3}; end() saturates, so the sum never wraps.
    return Range{range.location, std::min(range.end(), limit) - range.location};
}

} // namespace platform
