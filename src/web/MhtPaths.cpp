#include "web/MhtPaths.h"

#include "confined/ExtractionWriter.h"
#include "base/text/StringExtension.h"

#include <vector>

namespace {

std::vector<std::string_view> components(std::string_view path)
{
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (!part.empty() && part != ".")
            parts.push_back(part);
    }
    return parts;
}

// Cuts UTF-8 text to at most `length` bytes without splitting a character.
std::string_view cutUtf8(std::string_view text, size_t length)
{
    if (text.size() <= length)
        return text;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return text.substr(0, length);
}

std::string shortened(std::string_view component)
{
    if (component.size() <= MhtPaths::MaxComponentLength)
        return std::string(component);
    const size_t dot = component.rfind('.');
    // An extension is kept when it looks like one, not a long tail.
    const std::string_view extension
        = dot != std::string_view::npos && dot > 0 && component.size() - dot <= 16 ? component.substr(dot)
                                                                                      : std::string_view();
    return std::string(cutUtf8(component, MhtPaths::MaxComponentLength - extension.size())) + std::string(extension);
}

} // namespace

namespace MhtPaths {

std::optional<std::string> confined(std::string_view name)
{
    std::string cleaned(name);
    for (char& c : cleaned)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    std::string joined;
    size_t from = 0;
    while (from <= cleaned.size()) {
        const size_t separator = std::min(cleaned.find_first_of("/\\", from), cleaned.size());
        if (!joined.empty() || from > 0)
            joined += '/';
        joined += shortened(std::string_view(cleaned).substr(from, separator - from));
        from = separator + 1;
    }
    // The writer confines the path once more when it writes: a path that
    // still changes then ("C:/x" loses its drive) would be written where
    // no link points, so it is confined until it stays as it is.
    std::optional<std::string> path = ExtractionWriter::confinedPath(joined);
    while (path) {
        auto again = ExtractionWriter::confinedPath(*path);
        if (again == path)
            break;
        path = std::move(again);
    }
    return path;
}

std::string trimRelativePath(std::string_view path)
{
    while (!path.empty() && (path.front() == '/' || path.front() == '.'))
        path.remove_prefix(1);
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

std::string relativePath(std::string_view path, std::string_view folder)
{
    const auto target = components(path);
    const auto from = components(folder);
    size_t common = 0;
    while (common < target.size() && common < from.size() && target[common] == from[common])
        ++common;
    std::string result;
    for (size_t i = common; i < from.size(); ++i)
        result += "../";
    for (size_t i = common; i < target.size(); ++i) {
        result += target[i];
        if (i + 1 < target.size())
            result += '/';
    }
    return result;
}

std::string escapedForLink(std::string_view path)
{
    // A path's own characters (RFC 3986 "pchar") and its "/" stay, except
    // ":" (a scheme to a relative link) and "&" (an entity to a page); the
    // rest, "%" included, is escaped.
    return StringExtension::percentEncode(path, "/.!$()*+,;=@");
}

std::string_view folderOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view lastComponent(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace MhtPaths
