/*
 * Reads, checks, writes and prunes the user's syntax-file assignments in the user defaults. The
 * two stores differ only in their Entry (key, whether parts are extensions, which folder), so each
 * public function forwards to settingsOf, claimsOf, save, remove or removeUnclaimed with
 * kExtensions or kFileNames. A save splits the text into parts, refuses any part another file
 * already claims, then writes and synchronizes, putting the old value back when synchronizing
 * fails. A removal deletes the syntax file only after the shortened settings were written.
 */
#include "syntax/EditorUserDefaults.h"

#include "base/core/BasicBundle.h"
#include "base/files/FileUtil.h"
#include "base/text/StringExtension.h"
#include "platform/UserDefaults.h"
#include "syntax/EditorUtils.h"
#include "syntax/SyntaxText.h"

#include <filesystem>
#include <system_error>

namespace EditorUserDefaults {

namespace {

// The two kinds of assignment differ only in these.
struct Entry {
    const char* key;
    bool isExtension;
    bool isOnlyFile;
};

// Extension parts are lower-cased when claimed; their files live in the SyntaxFile folder.
constexpr Entry kExtensions{kSyntaxSettingsKey, true, false};
// Whole file names keep their case; their files live in the SyntaxFileOnly folder.
constexpr Entry kFileNames{kOnlyFileSyntaxSettingsKey, false, true};

bool isSeparator(char c)
{
    return c == ',' || c == ';';
}

platform::Error messageError(const std::string& message)
{
    return platform::Error(message, -1, message);
}

// A localized format with one "%@" filled.
std::string formatWithOne(const std::string& format, const std::string& argument)
{
    // Example: "Not a plain file name: %@" with "a/b" gives "Not a plain file name: a/b"; only the
    // first "%@" is filled, and a format without one comes back unchanged.
    const size_t at = format.find("%@");
    if (at == std::string::npos)
        return format;
    return format.substr(0, at) + argument + format.substr(at + 2);
}

std::optional<Settings> settingsOf(const Entry& entry)
{
    std::optional<nlohmann::json> stored = platform::UserDefaults::standardUserDefaults().objectForKey(entry.key);
    if (!stored || !stored->is_object())
        return std::nullopt;
    Settings settings;
    // A non-text value, such as a number, is dropped rather than failing the whole read.
    for (const auto& [name, value] : stored->items())
        if (value.is_string())
            settings.emplace(name, value.get<std::string>());
    return settings;
}

ClaimMap claimsOf(const Entry& entry, const NameFilter& filter)
{
    return getAllCommonExtensionsToFileName(filter, settingsOf(entry), entry.isExtension);
}

// The form a part takes in maps and claim checks.
std::string claimKey(const std::string& part, bool isExtension)
{
    // Example: " CSS " becomes "css" for extensions and "CSS" for file names.
    std::string key = StringExtension::trim(part);
    return isExtension ? SyntaxText::lowerCaseUtf8(key) : key;
}

bool save(const Entry& entry, std::string_view text, const std::string& stxFileName, platform::Error* error,
          const std::optional<std::string>& oldStxFileName)
{
    auto fail = [error](const std::string& message) {
        if (error)
            *error = messageError(message);
        return false;
    };
    const std::vector<std::string> parts = getExtensionsWithExtString(text);
    // Text made only of separators and blanks, such as " ,; ", has no part and is refused.
    if (parts.empty())
        return fail(basicLocalizedString("Value can not be null"));
    if (!EditorUtils::isPlainFileName(stxFileName))
        return fail(formatWithOne(basicLocalizedString("Not a plain file name: %@"), stxFileName));

    // The entry being replaced claims nothing either: renaming a file with
    // the same parts must not clash with itself.
    const ClaimMap claimed = claimsOf(entry, [&](const std::string& name) {
        return name != stxFileName && (!oldStxFileName || name != *oldStxFileName);
    });
    // Only the first clashing part is named in the message.
    for (const std::string& part : parts)
        if (claimed.contains(claimKey(part, entry.isExtension)))
            return fail(formatWithOne(basicLocalizedString("FileItemExists"), part));

    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    const std::optional<nlohmann::json> previous = defaults.objectForKey(entry.key);
    // A stored value that is not an object is replaced by a fresh object holding just this entry.
    nlohmann::json settings = previous && previous->is_object() ? *previous : nlohmann::json::object();
    // Erasing the old name before writing means a rename leaves one entry, not two.
    if (oldStxFileName)
        settings.erase(*oldStxFileName);
    settings[stxFileName] = std::string(text);
    defaults.setObject(entry.key, settings);
    if (defaults.synchronize())
        return true;
    // Leave the store as it was: nothing said to be saved stays half-saved.
    if (previous)
        defaults.setObject(entry.key, *previous);
    else
        defaults.removeObjectForKey(entry.key);
    return fail(basicLocalizedString("The syntax settings could not be saved."));
}

void remove(const Entry& entry, const std::string& stxFileName)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    const std::optional<nlohmann::json> previous = defaults.objectForKey(entry.key);
    // Nothing stored, or a non-object: nothing to remove, and no file is deleted.
    if (!previous || !previous->is_object())
        return;
    nlohmann::json settings = *previous;
    settings.erase(stxFileName);
    defaults.setObject(entry.key, settings);
    if (!defaults.synchronize()) {
        // Still assigned as far as anyone can tell: keep it, and its file.
        defaults.setObject(entry.key, *previous);
        return;
    }
    // The delete result is ignored: the assignment is already gone.
    if (entry.isOnlyFile)
        (void)EditorUtils::removeEditorSyntaxFileOnly(stxFileName);
    else
        (void)EditorUtils::removeEditorSyntaxFile(stxFileName);
}

void removeUnclaimed(const Entry& entry)
{
    const std::optional<std::string> folder =
        entry.isOnlyFile ? EditorUtils::defulatEditorOnlyFileDirectory() : EditorUtils::defulatEditorDirectory();
    if (!folder)
        return;
    // With no settings, every plain file in the folder counts as unclaimed and is deleted.
    const Settings settings = settingsOf(entry).value_or(Settings{});
    std::error_code error;
    std::filesystem::directory_iterator it(*folder, error);
    // A folder that cannot be listed leaves everything in place.
    if (error)
        return;
    for (const std::filesystem::directory_entry& item : it) {
        // Plain files only: a link is never followed, a folder never emptied.
        if (!item.is_regular_file(error) || item.is_symlink(error))
            continue;
        const std::string name = item.path().filename().string();
        // Matching is by exact file name, case included.
        if (!settings.contains(name))
            (void)FileUtil::deleteFile(item.path().string());
    }
}

} // namespace

std::vector<std::string> getExtensionsWithExtString(std::string_view text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // Looping while start <= size gives a text ending in a separator one last empty part, which is
    // then skipped. Example: "js, css;;jsx" yields "js", " css" and "jsx"; the empty part between
    // ";;" does not count, and empty text yields no part.
    while (start <= text.size()) {
        size_t end = start;
        while (end < text.size() && !isSeparator(text[end]))
            ++end;
        const std::string_view part = text.substr(start, end - start);
        // Parts are kept untrimmed; trimming only decides whether a part is blank.
        if (!StringExtension::trim(part).empty())
            parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

std::string getExtensionsValidString(std::string_view text)
{
    std::string joined;
    // Example: "js, css;;jsx" becomes "js, css,jsx": the blank part goes, while spaces inside
    // parts stay.
    for (const std::string& part : getExtensionsWithExtString(text)) {
        if (!joined.empty())
            joined += ',';
        joined += part;
    }
    return joined;
}

std::optional<Settings> getEditorSynaxSettings()
{
    return settingsOf(kExtensions);
}

std::optional<Settings> getEditorSynaxOnlyFileSettings()
{
    return settingsOf(kFileNames);
}

ClaimMap getAllCommonExtensionsToFileName(const NameFilter& filter, const std::optional<Settings>& settings,
                                          bool isExtension)
{
    ClaimMap claims;
    // No settings give an empty map.
    if (!settings)
        return claims;
    // Settings iterate in name order, so when two files claim a part the
    // one whose name sorts last wins, the same on every run.
    for (const auto& [stxFileName, text] : *settings) {
        // The filter sees the syntax file name, which lets save leave out the file being saved and
        // the one it replaces.
        if (!EditorUtils::isPlainFileName(stxFileName) || (filter && !filter(stxFileName)))
            continue;
        for (const std::string& part : getExtensionsWithExtString(text))
            claims.insert_or_assign(claimKey(part, isExtension), stxFileName);
    }
    return claims;
}

ClaimMap getAllExtensionsToFileName(const NameFilter& filter)
{
    return claimsOf(kExtensions, filter);
}

ClaimMap getAllExtensionsToOnlyFileName(const NameFilter& filter)
{
    return claimsOf(kFileNames, filter);
}

// Unfiltered: the claims of every plain-named file.
ClaimMap getAllExtensionsToFileName()
{
    return claimsOf(kExtensions, {});
}

ClaimMap getAllExtensionsToOnlyFileName()
{
    return claimsOf(kFileNames, {});
}

bool saveEditorSyntaxSettings(std::string_view text, const std::string& stxFileName, platform::Error* error,
                              const std::optional<std::string>& oldStxFileName)
{
    return save(kExtensions, text, stxFileName, error, oldStxFileName);
}

bool saveEditorOnlyFileSyntaxSettings(std::string_view text, const std::string& stxFileName, platform::Error* error,
                                      const std::optional<std::string>& oldStxFileName)
{
    return save(kFileNames, text, stxFileName, error, oldStxFileName);
}

void removeEditorSyntaxWithFileName(const std::string& stxFileName)
{
    remove(kExtensions, stxFileName);
}

void removeEditorSyntaxOnlyFileWithFileName(const std::string& stxFileName)
{
    remove(kFileNames, stxFileName);
}

void removeMultipleSyntaxFile()
{
    removeUnclaimed(kExtensions);
}

void removeMultipleSyntaxOnlyFile()
{
    removeUnclaimed(kFileNames);
}

} // namespace EditorUserDefaults
