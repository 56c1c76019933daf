/*
 * Holds what every zip writer shares: the rule for entry names, the password copied from the
 * options and wiped on destruction, and a loop that sends each path to the subclass's zip().
 */
#include "Archive/zipwriter/ZipBase.h"

#include "base/text/StringExtension.h"
#include "base/text/StringUtil.h"
#include "platform/Wipe.h"

ZipBase::ZipBase(std::string zipPath, std::shared_ptr<FilePropertyOptions> propertyOptions, IActionProgress* delegate)
    : delegate_(delegate), propertyOptions_(std::move(propertyOptions)), filePath_(std::move(zipPath))
{
    if (propertyOptions_ && propertyOptions_->password())
        password_ = *propertyOptions_->password();
}

ZipBase::~ZipBase()
{
    platform::wipe(password_);
}

std::string ZipBase::getRelativePath(const std::string& path) const
{
    if (relative_const_.empty())
        return StringExtension::trim(path, "/");
    // Example: relative_const "docs" and path "/home/a/Docs/x.txt" give "Docs/x.txt", because the
    // matched folder's own text is kept and only slashes are trimmed.
    const auto range = StringUtil::subStringRange(path, relative_const_, StringCompareOptions::CaseInsensitive);
    if (range.location == TextRange::NotFound)
        return std::string();
    return StringExtension::trim(path.substr(range.location), "/");
}

void ZipBase::zipFolders(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        zip(path);
}
