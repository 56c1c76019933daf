/*
 * Each function first trims trailing slashes, so "a/b/" and "a/b" give the same answers.
 * withoutTrailingSlashes and lastPathComponent return views into the caller's text, which must
 * outlive them.
 */
#include "platform/PathString.h"

namespace platform {

std::string_view withoutTrailingSlashes(std::string_view path)
{
    // Stopping at size 1 keeps a lone "/" as the root, so "///" becomes "/".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

std::string_view lastPathComponent(std::string_view path)
{
    path = withoutTrailingSlashes(path);
    if (path == "/")
        return path;
    const size_t slash = path.rfind('/');
    // With no slash, the whole path is the component: "a.txt" gives "a.txt", and "/a/b/" gives
    // "b".
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

namespace {

// Where the extension's dot sits in the last component; npos when the
// component has no dot, or only a leading one (".bashrc").
size_t extensionDot(std::string_view component)
{
    const size_t dot = component.rfind('.');
    return (dot == std::string_view::npos || dot == 0) ? std::string_view::npos : dot;
}

} // namespace

std::string pathExtension(std::string_view path)
{
    const std::string_view name = lastPathComponent(path);
    const size_t dot = extensionDot(name);
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

std::string deletingPathExtension(std::string_view path)
{
    path = withoutTrailingSlashes(path);
    const std::string_view name = lastPathComponent(path);
    const size_t dot = extensionDot(name);
    if (dot == std::string_view::npos)
        return std::string(path);
    // For "/d/x.tar.gz" the name is "x.tar.gz" with its dot at 5, so 8 - 5 = 3 units go, leaving
    // "/d/x.tar".
    return std::string(path.substr(0, path.size() - (name.size() - dot)));
}

std::string deletingLastPathComponent(std::string_view path)
{
    path = withoutTrailingSlashes(path);
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // A slash only at index 0 leaves the root: "/a" gives "/".
    if (slash == 0)
        return "/";
    // Trimming again drops the repeated separators, so "a//b" gives "a".
    return std::string(withoutTrailingSlashes(path.substr(0, slash)));
}

std::string appendingPathComponent(std::string_view folder, std::string_view name)
{
    if (folder.empty())
        return std::string(name);
    std::string out(withoutTrailingSlashes(folder));
    if (out != "/")
        out += '/';
    // Leading slashes of name go, so "/" and "/x" give "/x" rather than "//x".
    while (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    return out + std::string(name);
}

} // namespace platform
