/*
 * Chooses a freedesktop icon name for an item: folders get "folder", and files are matched by
 * their lowercased extension against a fixed table, with a generic application icon for anything
 * unmatched. The table is scanned in order on each call, so the first row with a given extension
 * wins.
 */
#include "Archive/core/IFileEntry.h"

#include <utility>

#include "base/files/FileUtil.h"

namespace {

// Generic names of the freedesktop icon naming rules, so that any icon theme
// has them.
constexpr std::pair<std::string_view, std::string_view> kIconsByExtension[] = {
    {"txt", "text-x-generic"}, {"text", "text-x-generic"}, {"md", "text-x-generic"},
    {"log", "text-x-generic"}, {"csv", "text-x-generic"}, {"json", "text-x-generic"},
    {"xml", "text-x-generic"}, {"ini", "text-x-generic"}, {"conf", "text-x-generic"},
    {"c", "text-x-generic"}, {"h", "text-x-generic"}, {"cpp", "text-x-generic"},
    {"hpp", "text-x-generic"}, {"m", "text-x-generic"}, {"java", "text-x-generic"},
    {"html", "text-html"}, {"htm", "text-html"}, {"xhtml", "text-html"}, {"mht", "text-html"},
    {"sh", "text-x-script"}, {"py", "text-x-script"}, {"pl", "text-x-script"},
    {"rb", "text-x-script"}, {"js", "text-x-script"}, {"php", "text-x-script"},
    {"png", "image-x-generic"}, {"jpg", "image-x-generic"}, {"jpeg", "image-x-generic"},
    {"gif", "image-x-generic"}, {"bmp", "image-x-generic"}, {"tif", "image-x-generic"},
    {"tiff", "image-x-generic"}, {"svg", "image-x-generic"}, {"webp", "image-x-generic"},
    {"ico", "image-x-generic"}, {"heic", "image-x-generic"},
    {"mp3", "audio-x-generic"}, {"wav", "audio-x-generic"}, {"flac", "audio-x-generic"},
    {"aac", "audio-x-generic"}, {"ogg", "audio-x-generic"}, {"m4a", "audio-x-generic"},
    {"mp4", "video-x-generic"}, {"mov", "video-x-generic"}, {"avi", "video-x-generic"},
    {"mkv", "video-x-generic"}, {"webm", "video-x-generic"}, {"m4v", "video-x-generic"},
    {"zip", "package-x-generic"}, {"rar", "package-x-generic"}, {"7z", "package-x-generic"},
    {"tar", "package-x-generic"}, {"gz", "package-x-generic"}, {"tgz", "package-x-generic"},
    {"bz2", "package-x-generic"}, {"xz", "package-x-generic"}, {"cbz", "package-x-generic"}, {"cbr", "package-x-generic"},
    {"ipa", "package-x-generic"},
    {"doc", "x-office-document"}, {"docx", "x-office-document"}, {"odt", "x-office-document"},
    {"rtf", "x-office-document"}, {"pdf", "x-office-document"},
    {"xls", "x-office-spreadsheet"}, {"xlsx", "x-office-spreadsheet"},
    {"ods", "x-office-spreadsheet"}, {"ppt", "x-office-presentation"},
    {"pptx", "x-office-presentation"}, {"odp", "x-office-presentation"},
};

// Returned for every file whose lowercased extension matches no row, so a new file type needs a
// row in the table above, not a change here.
constexpr std::string_view kUnknownFileIcon = "application-x-generic";

// Lowers only A to Z and leaves every other byte as it is, so the bytes of UTF-8 letters are
// untouched and "JPG" becomes "jpg".
std::string asciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

std::string IFileEntry::iconName(std::string_view fileName, bool isFolder)
{
    // Folders are decided by the flag alone, so a folder named "x.zip" still gets the folder icon.
    if (isFolder)
        return "folder";
    // Lowercased first because every key in the table is lowercase, so "Photo.PNG" finds the png
    // row.
    const std::string extension = asciiLower(FileUtil::getFileExtension(fileName));
    for (const auto& [known, icon] : kIconsByExtension)
        if (known == extension)
            return std::string(icon);
    return std::string(kUnknownFileIcon);
}
