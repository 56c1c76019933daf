#pragma once
// Anything the scanners record over a text: the characters it covers and
// its whole extent, both in UTF-16 units of the scanned text. Range items
// and element items sit side by side in the same result lists through it.

#include "platform/Range.h"

class ICodeRange {
public:
    virtual ~ICodeRange() = default;

    virtual platform::Range range() const = 0;
    virtual platform::Range fullRange() const = 0;
};
