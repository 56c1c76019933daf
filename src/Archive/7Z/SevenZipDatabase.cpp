/*
 * Derives a folder's stream layout from its coders and bind pairs: its output stream, that
 * stream's size, and where each coder's streams start, which coderOfOut then searches.
 */
#include "Archive/7Z/SevenZipDatabase.h"

#include <algorithm>

std::optional<uint32_t> SevenZipFolder::mainOutStream() const
{
    // The lowest out index that no pair consumes wins; if every out stream is bound, the result is
    // nothing and unpackSize gives 0.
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

SevenZipCoderStreams SevenZipFolder::coderStreams() const
{
    SevenZipCoderStreams streams;
    uint32_t in = 0;
    for (const SevenZipCoder& coder : coders) {
        streams.firstIn.push_back(in);
        streams.firstOut.push_back(streams.outCount);
        in += coder.numInStreams;
        streams.outCount += coder.numOutStreams;
    }
    return streams;
}

size_t SevenZipCoderStreams::coderOfOut(uint32_t outIndex) const
{
    if (outIndex >= outCount)
        return firstOut.size();
    // Finds the last coder starting at or before outIndex: with firstOut {0,1,3}, index 2 gives
    // coder 1.
    return static_cast<size_t>(std::upper_bound(firstOut.begin(), firstOut.end(), outIndex) - firstOut.begin() - 1);
}
