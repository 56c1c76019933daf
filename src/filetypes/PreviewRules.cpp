/*
 * Decides from an extension and a size whether the preview shows something: archive entries by the
 * name and size the listing gives, files on disk by their size there, with the extension lists
 * doing the type check.
 */
#include "filetypes/PreviewRules.h"

#include "base/files/FileUtil.h"
#include "filetypes/USupportFile.h"

#include <algorithm>
#include <cctype>

namespace PreviewRules {

namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    // Sizes are compared first so std::equal never reads past b; bytes go through unsigned char
    // because std::tolower on a negative value is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

bool isCanPreview(const std::string& name, uint64_t size)
{
    return (size <= MaxTextEntrySize && USupportFile::isSystemEdit(name)) ||
           (size <= MaxImageSize && USupportFile::isSystemPreview(name));
}

bool isCanView(const std::string& path)
{
    return isCanView(path, [](const std::string& p) { return FileUtil::getMimeType(p); });
}

bool isCanView(const std::string& path, const std::function<std::string(const std::string&)>& mimeType)
{
    const uint64_t size = FileUtil::getFileSize(path);
    if (size > MaxTextFileSize)
        return false;
    if (USupportFile::isSystemEdit(path))
        return true;
    // An empty file is shown as text only when its extension is a text one.
    return size != 0 && equalsIgnoringCase(mimeType(path), "text/plain");
}

bool isImagePreview(const std::string& path)
{
    return FileUtil::getFileSize(path) <= MaxImageSize && USupportFile::isSystemPreview(path);
}

} // namespace PreviewRules
