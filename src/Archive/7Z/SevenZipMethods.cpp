/*
 * Maps 7z coder ids to how this reader handles each one, by a linear search of one fixed table.
 * Several branch filters appear twice, under their short id and their long id, with the same
 * liblzma filter. An id not in the table comes back as Unsupported with no name, and name then
 * falls back to printing the id in hex.
 */
#include "Archive/7Z/SevenZipMethods.h"

#include <array>
#include <cstdio>

namespace SevenZipMethods {

namespace {

// Marks the entries that are not run through liblzma.
constexpr lzma_vli NoFilter = LZMA_VLI_UNKNOWN;

// Branch filters have a short id and an older long one.
constexpr std::array<Method, 28> Methods = {{
    {0x00, Kind::Copy, NoFilter, "Copy"},
    {0x21, Kind::Lzma2, LZMA_FILTER_LZMA2, "LZMA2"},
    {0x030101, Kind::Lzma, LZMA_FILTER_LZMA1EXT, "LZMA"},
    {0x03, Kind::Filter, LZMA_FILTER_DELTA, "Delta"},
    {0x04, Kind::Filter, LZMA_FILTER_X86, "BCJ"},
    {0x03030103, Kind::Filter, LZMA_FILTER_X86, "BCJ"},
    {0x05, Kind::Filter, LZMA_FILTER_POWERPC, "PPC"},
    {0x03030205, Kind::Filter, LZMA_FILTER_POWERPC, "PPC"},
    {0x06, Kind::Filter, LZMA_FILTER_IA64, "IA64"},
    {0x03030401, Kind::Filter, LZMA_FILTER_IA64, "IA64"},
    {0x07, Kind::Filter, LZMA_FILTER_ARM, "ARM"},
    {0x03030501, Kind::Filter, LZMA_FILTER_ARM, "ARM"},
    {0x08, Kind::Filter, LZMA_FILTER_ARMTHUMB, "ARMT"},
    {0x03030701, Kind::Filter, LZMA_FILTER_ARMTHUMB, "ARMT"},
    {0x09, Kind::Filter, LZMA_FILTER_SPARC, "SPARC"},
    {0x03030805, Kind::Filter, LZMA_FILTER_SPARC, "SPARC"},
    {0x0A, Kind::Filter, LZMA_FILTER_ARM64, "ARM64"},
    {0x0303011B, Kind::Bcj2, NoFilter, "BCJ2"},
    {0x06F10701, Kind::Encryption, NoFilter, "7zAES"},
    {0x030401, Kind::Unsupported, NoFilter, "PPMd"},
    {0x040108, Kind::Unsupported, NoFilter, "Deflate"},
    {0x040109, Kind::Unsupported, NoFilter, "Deflate64"},
    {0x040202, Kind::Unsupported, NoFilter, "BZip2"},
    {0x0B, Kind::Unsupported, NoFilter, "RISCV"},
    {0x020302, Kind::Unsupported, NoFilter, "Swap2"},
    {0x020304, Kind::Unsupported, NoFilter, "Swap4"},
    {0x03030301, Kind::Unsupported, NoFilter, "Alpha"},
    {0x03030605, Kind::Unsupported, NoFilter, "M68"},
}};

} // namespace

// Returns the first entry whose id matches; no two entries share an id.
Method find(uint64_t id)
{
    for (const Method& method : Methods) {
        if (method.id == id)
            return method;
    }
    // The id is kept, so the caller can still report which coder it was.
    return {id, Kind::Unsupported, NoFilter, nullptr};
}

std::string name(uint64_t id)
{
    const Method method = find(id);
    if (method.name)
        return method.name;
    // 24 bytes hold the 16 hex digits of any 64-bit id plus the terminator. Example: an unknown id
    // 0x1234 gives "1234", with letters in uppercase.
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(id));
    return text;
}

} // namespace SevenZipMethods
