#pragma once
// What a launch asks for, read from its arguments, carried to the running
// instance over its socket, and the texts the copy services put on the
// clipboard.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class RequestAction { Open, CopyPaths, CopyNames, CopyURLs, OpenFiles, ExtractFiles };

struct Request {
    RequestAction action = RequestAction::Open;
    std::vector<std::string> paths; // absolute, lexically normalised

    friend bool operator==(const Request&, const Request&) = default;
};

// Exactly one of: a request; help (print usageText(), exit 0); an error
// (print it and usageText() on the standard error stream, exit 2).
struct ParsedCommandLine {
    std::optional<Request> request;
    bool help = false;
    std::string error;
};

// `arguments` excludes the program name. Relative paths are resolved against
// currentFolder, which must be absolute; "." and ".." are resolved by name,
// never through symbolic links, so the path shown is the one typed.
[[nodiscard]] ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments,
                                                 const std::string& currentFolder);
[[nodiscard]] std::string usageText();

// One line of printable ASCII, without a line feed, whatever bytes the paths
// hold.
[[nodiscard]] std::string serializeRequest(const Request& request);
// Nothing unless the text is exactly what serializeRequest writes for some
// request: it arrives over a socket from any process of this user.
[[nodiscard]] std::optional<Request> deserializeRequest(std::string_view text);

// The copy services' clipboard texts, one line per path, no line feed after
// the last.
[[nodiscard]] std::string copyPathsText(const std::vector<std::string>& paths);
[[nodiscard]] std::string copyNamesText(const std::vector<std::string>& paths);
// file:// URLs, escaped as a file URL's absolute string; a folder's (links
// followed) ends in "/".
[[nodiscard]] std::string copyURLsText(const std::vector<std::string>& paths);
