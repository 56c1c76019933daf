#pragma once
// The charset an archive's names stored without one are read in, chosen
// once over all of them, the same way for every engine.
//
// In this order: names that are UTF-8 are UTF-8. Names written on DOS or
// Windows are read in the DOS code page of the user's language when they
// read in it as names of the language's script (a one-byte page: detection
// cannot tell these pages apart, the script can). Otherwise detection
// decides, on evidence only: the DOS code page the letters show, then ICU's
// charsets. When nothing stands out, the engine's fallbacks, the first that
// reads every name as names of its own script, else the first that reads
// them at all.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace RawNameCharset {

struct Names {
    // The names one after another, and where each ends.
    const std::vector<uint8_t>& bytes;
    const std::vector<size_t>& ends;
    // Whether they may be in a DOS code page: nothing says they were written
    // elsewhere (a zip entry made on Unix is in its system's charset).
    bool maybeDos = true;
};

struct Rules {
    // The charset names that may be in a DOS code page are read in once
    // detection named one: the engine's writers on DOS and Windows may
    // never use the charset named.
    std::function<std::string(const std::string&)> forDetected;
    // What is tried when detection finds nothing.
    std::vector<std::string> whenUndecided;
};

// The name of the chosen charset; empty when the names are UTF-8, or when
// nothing reads them all (each is then read on its own).
std::string choose(const Names& names, const Rules& rules);

// The bytes ICU's detector looks at: repeated until there are at least 100.
std::vector<uint8_t> detectionSample(std::vector<uint8_t> bytes);

} // namespace RawNameCharset
