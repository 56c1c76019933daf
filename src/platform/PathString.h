#pragma once
// The platform's rules for paths held as text: "/" separates components, a
// trailing "/" is not a component, "/" alone names itself, and an extension
// is what follows the last dot of the last component (a leading dot, as in
// ".bashrc", starts no extension). Pure string work: nothing is resolved.

#include <string>
#include <string_view>

namespace platform {

std::string_view withoutTrailingSlashes(std::string_view path);
std::string_view lastPathComponent(std::string_view path);
std::string pathExtension(std::string_view path);
std::string deletingPathExtension(std::string_view path);
std::string deletingLastPathComponent(std::string_view path);
// folder + "/" + name, with one "/" between them whatever either holds.
std::string appendingPathComponent(std::string_view folder, std::string_view name);

} // namespace platform
