#include "Archive/tar/TarPaxHeader.h"

#include "Archive/tar/TarHeader.h"

#include <cstdint>
#include <utility>

namespace {

// "1700000000", "-5" or "1700000000.25"; the fraction is cut to nanoseconds.
// Nothing outside years 1 to 9999.
std::optional<DateTime> time(std::string_view text)
{
    const size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const auto seconds = TarHeader::decimal<int64_t>(whole);
    const auto start = seconds ? DateTime::fromUnix(*seconds) : std::nullopt;
    if (!start)
        return std::nullopt;
    int64_t nanos = 0;
    if (dot != std::string_view::npos) {
        std::string_view fraction = text.substr(dot + 1);
        if (fraction.empty() || fraction.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        fraction = fraction.substr(0, 9);
        nanos = *TarHeader::decimal<int64_t>(fraction);
        for (size_t digits = fraction.size(); digits < 9; ++digits)
            nanos *= 10;
        if (whole.starts_with('-'))
            nanos = -nanos;
    }
    return *start + std::chrono::nanoseconds(nanos);
}

} // namespace

std::optional<TarPaxHeader> TarPaxHeader::parse(std::string_view data, const TarPaxHeader& global)
{
    TarPaxHeader header = global;
    std::optional<uint64_t> sparseOffset;
    while (!data.empty()) {
        // Some writers pad the data with NULs after the last record.
        if (data.front() == '\0')
            break;
        const size_t space = data.find(' ');
        if (space == std::string_view::npos)
            return std::nullopt;
        const auto length = TarHeader::decimal<size_t>(data.substr(0, space));
        if (!length || *length <= space + 1 || *length > data.size())
            return std::nullopt;
        // The length finds the next record: one that does not end in a
        // newline says nothing sound and is passed over.
        const std::string_view record = data.substr(space + 1, *length - space - 2);
        const size_t equals = record.find('=');
        if (data[*length - 1] == '\n' &&
            (equals == std::string_view::npos ||
             !header.apply(record.substr(0, equals), record.substr(equals + 1), sparseOffset)))
            return std::nullopt;
        data.remove_prefix(*length);
    }
    // An offset without its size.
    if (sparseOffset)
        return std::nullopt;
    return header;
}

std::optional<TarPaxHeader> TarPaxHeader::parseGlobal(std::string_view data, const TarPaxHeader& global)
{
    auto header = parse(data, global);
    if (header) {
        header->size.reset();
        header->sparse = Sparse();
    }
    return header;
}

bool TarPaxHeader::apply(std::string_view key, std::string_view value, std::optional<uint64_t>& sparseOffset)
{
    if (key.starts_with("GNU.sparse."))
        return applySparse(key.substr(11), value, sparseOffset);
    // An empty value takes back what a global header said.
    if (key == "path")
        path = value.empty() ? std::nullopt : std::optional<std::string>(value);
    else if (key == "linkpath")
        linkpath = value.empty() ? std::nullopt : std::optional<std::string>(value);
    else if (key == "hdrcharset")
        binaryNames = value == "BINARY";
    else if (key == "size" && !value.empty()) {
        size = TarHeader::decimal<uint64_t>(value);
        return size.has_value();
    } else if (key == "mtime") {
        // A time that does not read leaves the one before: the member is
        // still there to extract.
        if (value.empty())
            mtime.reset();
        else if (const auto read = time(value))
            mtime = read;
    }
    return true;
}

bool TarPaxHeader::applySparse(std::string_view key, std::string_view value, std::optional<uint64_t>& sparseOffset)
{
    static constexpr std::pair<std::string_view, std::optional<uint64_t> Sparse::*> numbers[] = {
        {"major", &Sparse::major},
        {"minor", &Sparse::minor},
        // The older forms call the real size "size".
        {"size", &Sparse::realSize},
        {"realsize", &Sparse::realSize},
    };
    for (const auto& [name, field] : numbers) {
        if (key == name) {
            sparse.*field = TarHeader::decimal<uint64_t>(value);
            return (sparse.*field).has_value();
        }
    }
    if (key == "name") {
        sparse.name = value.empty() ? std::nullopt : std::optional<std::string>(value);
        return true;
    }
    if (key == "map") {
        sparse.regions = TarSparseMap::parseList(value);
        return sparse.regions.has_value();
    }
    // 0.0: an offset, then its size, for each region.
    if (key == "offset") {
        if (sparseOffset)
            return false;
        sparseOffset = TarHeader::decimal<uint64_t>(value);
        return sparseOffset.has_value();
    }
    if (key == "numbytes") {
        const auto size = TarHeader::decimal<uint64_t>(value);
        if (!size || !sparseOffset)
            return false;
        if (!sparse.regions)
            sparse.regions.emplace();
        if (sparse.regions->size() >= TarSparseMap::MaxRegions)
            return false;
        sparse.regions->push_back({*sparseOffset, *size});
        sparseOffset.reset();
        return true;
    }
    // GNU.sparse.numblocks and the like: the map itself says it.
    return true;
}
