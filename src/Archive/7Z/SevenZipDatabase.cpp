#include "Archive/7Z/SevenZipDatabase.h"

#include <algorithm>

std::optional<uint32_t> SevenZipFolder::mainOutStream() const
{
    for (uint32_t out = 0; out < unpackSizes.size(); ++out) {
        const bool bound = std::any_of(bindPairs.begin(), bindPairs.end(),
                                       [out](const SevenZipBindPair& pair) { return pair.outIndex == out; });
        if (!bound)
            return out;
    }
    return std::nullopt;
}

uint64_t SevenZipFolder::unpackSize() const
{
    const std::optional<uint32_t> out = mainOutStream();
    return out ? unpackSizes[*out] : 0;
}
