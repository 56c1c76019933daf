/*
 * Splits a location into scheme, host, port and a percent-decoded path, keeping the raw text where
 * decodeString gives nothing. Query and fragment are cut off first and backslashes turned into
 * slashes; a leading drive letter makes a "file" location whose path starts with "/".
 */
#include "web/MhtLocation.h"

#include "base/text/StringUtil.h"
#include "web/MhtHeader.h"

#include <algorithm>
#include <cctype>

namespace {

bool isScheme(std::string_view text)
{
    // Two characters at least, so a one-letter drive such as "C:" is never read as a scheme.
    if (text.size() < 2 || !std::isalpha(static_cast<unsigned char>(text.front())))
        return false;
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
}

// "C:", "C:/..." or "C|/...": a Windows drive.
bool startsWithDrive(std::string_view text)
{
    return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && (text[1] == ':' || text[1] == '|')
        && (text.size() == 2 || text[2] == '/');
}

} // namespace

MhtLocation MhtLocation::parse(std::string_view original)
{
    MhtLocation location;
    // Pages saved on Windows separate folders with "\" in file paths and
    // in URLs alike; a browser reads both as "/".
    std::string slashed(original.substr(0, original.find_first_of("?#")));
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    std::string_view text = slashed;
    if (startsWithDrive(text)) {
        location.scheme = "file";
        location.path = "/" + StringUtil::decodeString(text).value_or(std::string(text));
        return location;
    }
    const size_t colon = text.find(':');
    // Without any "/", find returns npos, so any colon qualifies: "mailto:a" gives scheme
    // "mailto".
    if (colon != std::string_view::npos && colon < text.find('/') && isScheme(text.substr(0, colon))) {
        location.scheme = MhtHeader::lowerCased(text.substr(0, colon));
        text.remove_prefix(colon + 1);
    }
    if (text.substr(0, 2) == "//") {
        text.remove_prefix(2);
        const size_t slash = std::min(text.find('/'), text.size());
        std::string_view authority = text.substr(0, slash);
        // "file://C:/x": the drive starts the path, it is no host.
        if (location.isFileURL() && startsWithDrive(text)) {
            location.path = "/";
            authority = {};
        } else {
            text.remove_prefix(slash);
        }
        // User information before the last "@" is dropped.
        if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
            authority.remove_prefix(at + 1);
        // The port follows the last ":" outside an IPv6 literal's brackets.
        const size_t portColon = authority.rfind(':');
        // "[::1]:8080" gives host "[::1]" and port "8080", while "[::1]" alone keeps its colons,
        // since "]" follows the last one.
        if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
            location.port = std::string(authority.substr(portColon + 1));
            authority = authority.substr(0, portColon);
        }
        location.host = MhtHeader::lowerCased(authority);
    }
    location.path += StringUtil::decodeString(text).value_or(std::string(text));
    return location;
}
