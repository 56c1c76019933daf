#pragma once
// The user's own syntax files and what they claim, kept in the user
// defaults: "EditorSyntaxSystemSettings" maps a syntax file name to the
// extensions it claims, "EditorSyntaxOnlyFileSystemSettings" to whole file
// names, each as the text the user wrote ("js, css;jsx").
//
// The text is stored as written; parts are split at "," and ";", and a part
// blank after trimming does not count. The look-up maps and the claim
// checks use parts trimmed, extensions lower-cased. When two syntax files
// claim the same part the one whose name sorts last wins.

#include "platform/Error.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace EditorUserDefaults {

inline constexpr const char* kSyntaxSettingsKey = "EditorSyntaxSystemSettings";
inline constexpr const char* kOnlyFileSyntaxSettingsKey = "EditorSyntaxOnlyFileSystemSettings";

// Syntax file name to its assignment text.
using Settings = std::map<std::string, std::string>;
// Extension (or file name) to the syntax file name that claims it.
using ClaimMap = std::map<std::string, std::string>;
// Asked with a syntax file name: true to take its claims into a map.
using NameFilter = std::function<bool(const std::string& stxFileName)>;

// The counted parts, untrimmed, in order.
std::vector<std::string> getExtensionsWithExtString(std::string_view text);
// The counted parts joined with ",".
std::string getExtensionsValidString(std::string_view text);

// The stored settings; nothing when absent or not an object. Entries whose
// value is not a text are left out.
std::optional<Settings> getEditorSynaxSettings();
std::optional<Settings> getEditorSynaxOnlyFileSettings();

// The look-up map of settings under a filter: parts trimmed, and lower-cased
// when isExtension. Syntax file names that are not plain names are skipped.
ClaimMap getAllCommonExtensionsToFileName(const NameFilter& filter, const std::optional<Settings>& settings,
                                          bool isExtension);
ClaimMap getAllExtensionsToFileName(const NameFilter& filter);
ClaimMap getAllExtensionsToOnlyFileName(const NameFilter& filter);
ClaimMap getAllExtensionsToFileName();
ClaimMap getAllExtensionsToOnlyFileName();

// Stores stxFileName's assignment text, replacing oldStxFileName's entry
// when one is given. False, with *error set (message as domain and
// description, code -1), when the text has no part, a part is claimed by
// another syntax file, the name is not a plain name or the settings could
// not be written; nothing is stored then.
[[nodiscard]] bool saveEditorSyntaxSettings(std::string_view text, const std::string& stxFileName,
                                            platform::Error* error,
                                            const std::optional<std::string>& oldStxFileName = std::nullopt);
[[nodiscard]] bool saveEditorOnlyFileSyntaxSettings(std::string_view text, const std::string& stxFileName,
                                                    platform::Error* error,
                                                    const std::optional<std::string>& oldStxFileName = std::nullopt);

// Forgets the assignment and, once that is written, deletes its file.
void removeEditorSyntaxWithFileName(const std::string& stxFileName);
void removeEditorSyntaxOnlyFileWithFileName(const std::string& stxFileName);

// Deletes the plain files of the user folder that no assignment names;
// never follows a link, never touches a folder.
void removeMultipleSyntaxFile();
void removeMultipleSyntaxOnlyFile();

} // namespace EditorUserDefaults
