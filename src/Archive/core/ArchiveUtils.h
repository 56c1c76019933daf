#pragma once

#include <string>
#include <string_view>

namespace ArchiveUtils {

// The path made relative to the base ("/x/y" under "/x" gives "/y"); the
// path unchanged when the base is empty.
std::string getTempRelative(std::string_view base, std::string_view path);

} // namespace ArchiveUtils
