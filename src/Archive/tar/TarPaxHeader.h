#pragma once
// The records of a pax extended header ("<length> <key>=<value>\n" each)
// that matter for listing and extracting: the member's path, link target,
// size and modification time, and GNU tar's records for sparse files. Other
// keys are passed over.
//
// A global header's records hold for every later member until a later
// global or local record of the same key overrides them: each header is read
// over the global records in force.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Archive/tar/TarSparseMap.h"
#include "base/core/DateTime.h"

class TarPaxHeader {
public:
    // Nothing when the records cannot be told apart (a length that does not
    // read or runs past the data), a record has no "=", or a size or sparse
    // number does not read. A record without its newline and a time that
    // does not read are passed over. `global` holds the global records in
    // force; a record read here replaces one of them, and an empty value
    // takes it back.
    static std::optional<TarPaxHeader> parse(std::string_view data, const TarPaxHeader& global);
    static std::optional<TarPaxHeader> parse(std::string_view data) { return parse(data, TarPaxHeader()); }
    // A global header over the global records before it. What describes one
    // member's data (its size, a sparse map) is not carried to the others:
    // a size for every later member would lose the walk its way.
    static std::optional<TarPaxHeader> parseGlobal(std::string_view data, const TarPaxHeader& global);

    // Raw bytes: UTF-8 unless binaryNames says otherwise.
    std::optional<std::string> path;
    std::optional<std::string> linkpath;
    std::optional<uint64_t> size;
    // With the fraction pax allows, to the nanosecond.
    std::optional<DateTime> mtime;
    // "hdrcharset=BINARY": the names are bytes in the archive's own charset.
    bool binaryNames = false;

    // GNU tar's sparse files.
    struct Sparse {
        // The map's form: 1.0 keeps the map in the member's data; the older
        // forms (no version) keep it here.
        std::optional<uint64_t> major;
        std::optional<uint64_t> minor;
        // The file's own name and size; the header holds a made-up name and
        // the size of the data held.
        std::optional<std::string> name;
        std::optional<uint64_t> realSize;
        // From GNU.sparse.offset and GNU.sparse.numbytes pairs or from
        // GNU.sparse.map.
        std::optional<std::vector<TarSparseRegion>> regions;
    };
    Sparse sparse;

private:
    // `sparseOffset` holds a GNU.sparse.offset until its numbytes comes.
    bool apply(std::string_view key, std::string_view value, std::optional<uint64_t>& sparseOffset);
    bool applySparse(std::string_view key, std::string_view value, std::optional<uint64_t>& sparseOffset);
};
