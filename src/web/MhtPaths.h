#pragma once
// Paths of unpacked web-archive parts: names from hosts, URLs and file paths
// made safe to write below the run folder, relative paths between parts, and
// the escaped form that goes into links.

#include <optional>
#include <string>
#include <string_view>

namespace MhtPaths {

// Longest component kept, in bytes: a part's name may still grow by a
// counter (" 12") and stay below the usual file-system limit of 255.
constexpr size_t MaxComponentLength = 240;

// The relative path a name lands on below the run folder ("a/b.png"): control
// characters (NUL included) become "_", long components are shortened
// keeping their extension, then ExtractionWriter's confinement applies
// (no "..", no root, no drive). Nothing when no component remains.
std::optional<std::string> confined(std::string_view name);

// A path without its leading "/" and ".", and without trailing "/".
std::string trimRelativePath(std::string_view path);

// `path` seen from `folder`, both relative to one top folder and compared
// component by component: "img/a.png" from "pages" is "../img/a.png".
std::string relativePath(std::string_view path, std::string_view folder);

// The path with each segment percent-escaped where a link would misread it
// (space, "#", "%", "?", quotes, controls and every non-ASCII byte of its
// UTF-8, among others), so it fits any page charset.
std::string escapedForLink(std::string_view path);

// "a/b/c" -> "a/b"; "" when there is no "/".
std::string_view folderOf(std::string_view path);
std::string_view lastComponent(std::string_view path);

} // namespace MhtPaths
