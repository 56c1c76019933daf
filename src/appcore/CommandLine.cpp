/*
 * Parses launch arguments into a Request, writes and reads the one-line form that carries a
 * request between instances, and builds the clipboard texts for the copy actions. One table gives
 * each action its socket word, option and help line, so parsing, usage text and the wire format
 * all look actions up there. Paths are made absolute and normalised by name on input.
 * deserializeRequest accepts a line only if serializing what it read gives back the same text.
 */
#include "appcore/CommandLine.h"

#include "base/files/FileUtil.h"
#include "base/text/PercentCoding.h"
#include "base/text/StringExtension.h"
#include "base/text/StringUtil.h"
#include "platform/PathString.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace {

struct ActionName {
    RequestAction action;
    std::string_view wire;   // its word on the instance socket
    std::string_view option; // "" for plain opening, which takes no option
    std::string_view help;
};

// byAction dereferences its search result without a fallback, so every RequestAction value needs a
// row here.
constexpr std::array<ActionName, 6> actionNames{{
    {RequestAction::Open, "open", "", ""},
    {RequestAction::CopyPaths, "copy-paths", "--copy-paths", "put the files' paths on the clipboard, one a line"},
    {RequestAction::CopyNames, "copy-names", "--copy-names", "put the files' names on the clipboard, one a line"},
    {RequestAction::CopyURLs, "copy-urls", "--copy-urls", "put the files' file:// URLs on the clipboard, one a line"},
    {RequestAction::OpenFiles, "open-files", "--open", "open the files in Coffer"},
    {RequestAction::ExtractFiles, "extract-files", "--extract", "extract each archive into the folder it is in"},
}};

constexpr std::string_view helpOption = "--help";
constexpr std::string_view endOfOptions = "--";
// Versioned, so a launch of another build is turned away instead of being
// misread.
constexpr std::string_view wireHeader = "coffer-request/1";

// Rows with an empty option are skipped, so no argument can select plain opening by option.
const ActionName* byOption(std::string_view option)
{
    auto found = std::find_if(actionNames.begin(), actionNames.end(),
                              [&](const ActionName& a) { return !a.option.empty() && a.option == option; });
    return found == actionNames.end() ? nullptr : &*found;
}

const ActionName* byWire(std::string_view wire)
{
    auto found = std::find_if(actionNames.begin(), actionNames.end(), [&](const ActionName& a) { return a.wire == wire; });
    return found == actionNames.end() ? nullptr : &*found;
}

const ActionName& byAction(RequestAction action)
{
    return *std::find_if(actionNames.begin(), actionNames.end(), [&](const ActionName& a) { return a.action == action; });
}

// "/a/./b/../c/" -> "/a/c": names only, so a link's own path is kept.
std::string normalised(const std::string& absolute)
{
    // lexically_normal keeps a trailing separator, giving "/a/c/" for the example. The loop strips
    // it but never goes below one character, so "/" stays the root.
    std::string out = std::filesystem::path(absolute).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// A file URL's path keeps the unreserved characters, "/" and the
// sub-delimiters a path may hold as they are, less ";", which older URL
// readers take for a parameter; the rest become %XX.
std::string percentEscaped(std::string_view path)
{
    return StringExtension::percentEncode(path, "./!$&'()*+,:=@");
}

// Lenient on its own; deserializeRequest re-encodes and compares, which
// rejects every spelling percentEscaped would not write.
std::optional<std::string> percentUnescaped(std::string_view text)
{
    return PercentCoding::decodeStrictly(text);
}

// Splits on every single space without merging runs: "a  b" gives "a", "", "b", and an empty text
// gives one empty word. Those empty words then fail the later checks instead of being tidied away.
std::vector<std::string_view> splitOnSpaces(std::string_view text)
{
    std::vector<std::string_view> words;
    size_t start = 0;
    while (true) {
        const size_t space = text.find(' ', start);
        words.push_back(text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
        if (space == std::string_view::npos)
            return words;
        start = space + 1;
    }
}

// Only Open may carry no paths. Every path must be absolute, hold no NUL byte and already be
// normalised; for example, "/a/../b" is refused because it normalises to "/b".
bool isValid(const Request& request)
{
    if (request.action != RequestAction::Open && request.paths.empty())
        return false;
    return std::all_of(request.paths.begin(), request.paths.end(), [](const std::string& path) {
        return !path.empty() && path.front() == '/' && path.find('\0') == std::string::npos && normalised(path) == path;
    });
}

std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += lines[i];
    }
    return out;
}

ParsedCommandLine failure(std::string message) { return ParsedCommandLine{std::nullopt, false, "coffer: " + message}; }

} // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments, const std::string& currentFolder)
{
    const ActionName* chosen = nullptr;
    bool help = false;
    bool optionsEnded = false;
    std::vector<std::string> paths;
    for (const std::string& argument : arguments) {
        // Only the first "--" ends options; a later "--" is taken as a file name.
        if (!optionsEnded && argument == endOfOptions) {
            optionsEnded = true;
            continue;
        }
        // A lone "-" is a file's name: there is no standard input to read.
        if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            // Help is recorded and parsing goes on, so a later bad argument still fails. Help
            // overrides an action or paths only once every argument has passed.
            if (argument == helpOption) {
                help = true;
                continue;
            }
            const ActionName* named = byOption(argument);
            if (!named)
                return failure("unknown option '" + argument + "'");
            if (chosen && chosen != named)
                return failure("'" + std::string(chosen->option) + "' and '" + argument + "' cannot be given together");
            chosen = named;
            continue;
        }
        if (argument.empty())
            return failure("an empty file name");
        if (argument.front() == '/') {
            paths.push_back(normalised(argument));
        } else {
            // A relative name needs an absolute folder: "x.zip" in "/home/u" becomes
            // "/home/u/x.zip". main passes an empty folder when current_path fails, which ends
            // here.
            if (currentFolder.empty() || currentFolder.front() != '/')
                return failure("cannot find '" + argument + "' without an absolute current folder");
            paths.push_back(normalised(platform::appendingPathComponent(currentFolder, argument)));
        }
    }
    if (help)
        return ParsedCommandLine{std::nullopt, true, {}};
    // An option without files fails, while plain opening with none is valid.
    if (chosen && paths.empty())
        return failure("'" + std::string(chosen->option) + "' needs at least one file");
    return ParsedCommandLine{Request{chosen ? chosen->action : RequestAction::Open, std::move(paths)}, false, {}};
}

std::string usageText()
{
    std::string text = "Usage: coffer [FILE...]\n"
                       "       coffer OPTION FILE...\n"
                       "Opens each FILE in a window, in the Coffer already running if there is one;\n"
                       "with no FILE, opens one empty window.\n"
                       "\n"
                       "Options (at most one):\n";
    // Options are padded to column 15 before their help: "--copy-paths" (12 characters) gets 3
    // spaces. A name of 15 or more characters gets a single space.
    constexpr size_t helpColumn = 15;
    auto line = [&](std::string_view option, std::string_view help) {
        text += "  ";
        text += option;
        text += std::string(option.size() < helpColumn ? helpColumn - option.size() : 1, ' ');
        text += help;
        text += '\n';
    };
    for (const ActionName& name : actionNames)
        if (!name.option.empty())
            line(name.option, name.help);
    line(helpOption, "show this text");
    line(endOfOptions, "every later argument is a file, even one starting with '-'");
    return text;
}

std::string serializeRequest(const Request& request)
{
    std::string line(wireHeader);
    line += ' ';
    line += byAction(request.action).wire;
    for (const std::string& path : request.paths) {
        line += ' ';
        line += percentEscaped(path);
    }
    return line;
}

std::optional<Request> deserializeRequest(std::string_view text)
{
    const std::vector<std::string_view> words = splitOnSpaces(text);
    // Fewer than two words, or a header with another version, gives nothing.
    if (words.size() < 2 || words[0] != wireHeader)
        return std::nullopt;
    const ActionName* named = byWire(words[1]);
    if (!named)
        return std::nullopt;
    Request request{named->action, {}};
    for (size_t i = 2; i < words.size(); ++i) {
        std::optional<std::string> path = percentUnescaped(words[i]);
        if (!path)
            return std::nullopt;
        request.paths.push_back(std::move(*path));
    }
    // Re-serializing rejects any text that is not in the exact written form, such as two spaces
    // between words, a trailing space, or "%41" where "A" would be written bare.
    if (!isValid(request) || serializeRequest(request) != text)
        return std::nullopt;
    return request;
}

std::string copyPathsText(const std::vector<std::string>& paths) { return joinedLines(paths); }

std::string copyNamesText(const std::vector<std::string>& paths)
{
    std::vector<std::string> names;
    names.reserve(paths.size());
    for (const std::string& path : paths)
        names.push_back(FileUtil::getFileName(path));
    return joinedLines(names);
}

std::string copyURLsText(const std::vector<std::string>& paths)
{
    std::vector<std::string> urls;
    urls.reserve(paths.size());
    for (const std::string& path : paths) {
        std::string url = "file://" + percentEscaped(path);
        if (url.back() != '/' && FileUtil::isDirectoryFilePath(path))
            url += '/';
        urls.push_back(std::move(url));
    }
    return joinedLines(urls);
}
