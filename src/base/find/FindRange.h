#pragma once
// A span of a searched text, in UTF-16 code units.

#include <cstddef>
#include <string>

struct FindRange {
    size_t location = 0;
    size_t length = 0;

    size_t end() const { return location + length; }
    bool operator==(const FindRange&) const = default;
};

// "{1, 3}": the form ranges take in descriptions and logs.
std::string describe(const FindRange& range);
