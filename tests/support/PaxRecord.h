#pragma once
// One pax extended-header record, "<length> <key>=<value>\n", for tests
// that write tar archives byte by byte.

#include <string>

namespace testsupport {

inline std::string paxRecord(const std::string& key, const std::string& value)
{
    // The length counts itself, so settle it by trying the sizes in turn.
    const std::string body = " " + key + "=" + value + "\n";
    size_t length = body.size() + 1;
    while (std::to_string(length).size() + body.size() != length)
        ++length;
    return std::to_string(length) + body;
}

} // namespace testsupport
