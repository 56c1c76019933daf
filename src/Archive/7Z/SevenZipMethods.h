#pragma once
// The coders a 7z folder may name, and how this reader decodes each: by
// itself (Copy, BCJ2), through liblzma (LZMA, LZMA2 and the branch and
// delta filters), or not at all (PPMd, 7z AES and the rest).

#include <cstdint>
#include <string>

#include <lzma.h>

namespace SevenZipMethods {

enum class Kind {
    Copy,
    Lzma,
    Lzma2,
    // A one-stream liblzma filter that cannot end a liblzma chain by itself.
    Filter,
    Bcj2,
    Encryption,
    Unsupported,
};

struct Method {
    uint64_t id;
    Kind kind;
    // liblzma's filter id for Lzma, Lzma2 and Filter.
    lzma_vli filter;
    const char* name;
};

// The method of an id; one of kind Unsupported for an unknown id.
Method find(uint64_t id);
// "PPMd", or the id in hex for an unknown one.
std::string name(uint64_t id);

} // namespace SevenZipMethods
