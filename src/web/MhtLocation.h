#pragma once
// A Content-Location split as RFC 3986 splits a URI reference: scheme,
// host, port and path, relative references included. The path is
// percent-decoded when that gives UTF-8, and keeps its escapes otherwise.

#include <string>
#include <string_view>

struct MhtLocation {
    std::string scheme; // lower-cased; empty for a relative reference
    std::string host;   // lower-cased, without user information
    std::string port;
    std::string path;   // without query and fragment

    bool isFileURL() const { return scheme == "file"; }

    // Never fails: what is not a scheme or an authority is path. A one-letter
    // "scheme" is a drive letter ("C:/x") and stays in the path.
    static MhtLocation parse(std::string_view text);
};
