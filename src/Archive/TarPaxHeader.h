#pragma once
// The records of a pax extended header ("<length> <key>=<value>\n" each)
// that matter for listing and extracting: the member's path, link target,
// size and modification time. Other keys are passed over.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TarPaxHeader {
public:
    // Nothing when a record is malformed or a number does not read.
    static std::optional<TarPaxHeader> parse(std::string_view data);

    // Raw bytes: UTF-8 unless binaryNames says otherwise.
    std::optional<std::string> path;
    std::optional<std::string> linkpath;
    std::optional<uint64_t> size;
    // Since 1970-01-01 00:00 GMT, with the fraction pax allows.
    std::optional<std::chrono::nanoseconds> mtime;
    // "hdrcharset=BINARY": the names are bytes in the archive's own charset.
    bool binaryNames = false;

private:
    bool apply(std::string_view key, std::string_view value);
};
