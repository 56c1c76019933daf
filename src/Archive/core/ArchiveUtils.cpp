/*
 * Makes an archive path relative to a base folder, or returns it unchanged when the base is empty.
 */
#include "Archive/core/ArchiveUtils.h"

#include "base/files/FileUtil.h"

namespace ArchiveUtils {

std::string getTempRelative(std::string_view base, std::string_view path)
{
    if (base.empty())
        return std::string(path);
    return FileUtil::getRelativePath(path, base);
}

} // namespace ArchiveUtils
