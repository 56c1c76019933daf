/*
 * Locates user and built-in syntax files and deletes user ones. Every path is built from a name
 * first checked by isPlainFileName, so a name cannot carry a folder part. User folders are made on
 * demand under the application-support folder, and built-in names are split into name and type for
 * a bundle resource look-up. sourceURLWithConfigItem chooses between the two by the row's
 * configType.
 */
#include "syntax/EditorUtils.h"

#include "base/core/BasicBundle.h"
#include "base/files/FileUtil.h"
#include "platform/StandardPaths.h"
#include "syntax/CodeConfigItem.h"

#include <filesystem>
#include <system_error>

namespace EditorUtils {

namespace {

std::optional<std::string> userFolder(const char* relative)
{
    std::optional<std::string> support = platform::applicationSupportDirectory();
    // An empty support path would put the folders at the root, so it counts as none.
    if (!support || support->empty())
        return std::nullopt;
    const std::string folder = *support + "/" + relative;
    std::error_code error;
    // Errors here are ignored: the is_directory check decides, so a folder that already exists is
    // fine.
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error))
        return std::nullopt;
    return folder;
}

bool removeFrom(const std::optional<std::string>& path)
{
    if (!path)
        return false;
    std::error_code error;
    // Only the plain file itself: a link is removed as a link, never followed.
    const std::filesystem::file_status status = std::filesystem::symlink_status(*path, error);
    if (error || std::filesystem::is_directory(status))
        return false;
    // deleteFile reports failure by returning a value, so an empty result means success.
    return !FileUtil::deleteFile(*path).has_value();
}

} // namespace

bool isPlainFileName(std::string_view name)
{
    // Example: "cpp.stx" passes; "", ".", "..", "a/b" and a name holding a NUL do not.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
           && name.find('\0') == std::string_view::npos;
}

std::optional<std::string> defulatEditorDirectory()
{
    return userFolder("Editor/SyntaxFile");
}

std::optional<std::string> defulatEditorOnlyFileDirectory()
{
    return userFolder("Editor/SyntaxFileOnly");
}

std::optional<std::string> fullName(std::string_view fileName, bool isOnlyFile)
{
    if (!isPlainFileName(fileName))
        return std::nullopt;
    std::optional<std::string> folder = isOnlyFile ? defulatEditorOnlyFileDirectory() : defulatEditorDirectory();
    if (!folder)
        return std::nullopt;
    return *folder + "/" + std::string(fileName);
}

std::optional<std::string> fullNameForSyntaxExtension(std::string_view fileName)
{
    return fullName(fileName, false);
}

std::optional<std::string> fullNameForSyntaxOnlyFile(std::string_view fileName)
{
    return fullName(fileName, true);
}

bool removeEditorSyntaxFile(std::string_view fileName)
{
    return removeFrom(fullNameForSyntaxExtension(fileName));
}

bool removeEditorSyntaxFileOnly(std::string_view fileName)
{
    return removeFrom(fullNameForSyntaxOnlyFile(fileName));
}

std::optional<std::string> sourceURLWithName(std::string_view fileName)
{
    return sourceURLWithName(fileName, basicBundle());
}

std::optional<std::string> sourceURLWithName(std::string_view fileName, const platform::Bundle& bundle)
{
    if (!isPlainFileName(fileName))
        return std::nullopt;
    // Split at the last dot: "redis.conf.stx" gives "redis.conf" and "stx"; ".bashrc" (dot at 0)
    // and "Makefile" keep the whole name with an empty type.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return sourceURLWithName(std::string(fileName), "", bundle);
    return sourceURLWithName(std::string(fileName.substr(0, dot)), std::string(fileName.substr(dot + 1)), bundle);
}

std::optional<std::string> sourceURLWithName(const std::string& name, const std::string& ext,
                                             const platform::Bundle& bundle)
{
    // The full name is rebuilt and checked, since this overload can be called with name and type
    // given apart.
    if (name.empty() || !isPlainFileName(ext.empty() ? name : name + "." + ext))
        return std::nullopt;
    return bundle.pathForResource(name, ext);
}

std::optional<std::string> sourceURLWithConfigItem(const CodeConfigItem& item)
{
    return sourceURLWithConfigItem(item, basicBundle());
}

std::optional<std::string> sourceURLWithConfigItem(const CodeConfigItem& item, const platform::Bundle& bundle)
{
    const std::string& name = item.stxFilePath();
    if (name.empty())
        return std::nullopt;
    // User rows are found in their folder by name alone; every other type reads a bundle resource.
    switch (item.configType()) {
    case CodeConfigItem::kUserFileName:
        return fullNameForSyntaxOnlyFile(name);
    case CodeConfigItem::kUserExtension:
        return fullNameForSyntaxExtension(name);
    default:
        return sourceURLWithName(name, bundle);
    }
}

} // namespace EditorUtils
