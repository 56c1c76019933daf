#pragma once
// Shell command texts that make one folder. The path is quoted for a POSIX
// shell (a "'" inside it written as '\'') and preceded by "--", so the
// command names exactly that folder whatever characters its name holds.

#include <string>
#include <string_view>

// "mkdir -- 'path'"
std::string mkdirCommandForPath(std::string_view path);
// "mkdir -- 'folder/name'", without a second "/" when the name starts with one.
std::string mkdirCommandForPathAndName(std::string_view folder, std::string_view name);
