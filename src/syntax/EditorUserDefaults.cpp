#include "syntax/EditorUserDefaults.h"

namespace EditorUserDefaults {

std::vector<std::string> getExtensionsWithExtString(std::string_view) { return {}; }
std::string getExtensionsValidString(std::string_view) { return {}; }
std::optional<Settings> getEditorSynaxSettings() { return std::nullopt; }
std::optional<Settings> getEditorSynaxOnlyFileSettings() { return std::nullopt; }
ClaimMap getAllCommonExtensionsToFileName(const NameFilter&, const std::optional<Settings>&, bool) { return {}; }
ClaimMap getAllExtensionsToFileName(const NameFilter&) { return {}; }
ClaimMap getAllExtensionsToOnlyFileName(const NameFilter&) { return {}; }
ClaimMap getAllExtensionsToFileName() { return {}; }
ClaimMap getAllExtensionsToOnlyFileName() { return {}; }
bool saveEditorSyntaxSettings(std::string_view, const std::string&, platform::Error*, const std::optional<std::string>&)
{
    return false;
}
bool saveEditorOnlyFileSyntaxSettings(std::string_view, const std::string&, platform::Error*,
                                      const std::optional<std::string>&)
{
    return false;
}
void removeEditorSyntaxWithFileName(const std::string&) {}
void removeEditorSyntaxOnlyFileWithFileName(const std::string&) {}
void removeMultipleSyntaxFile() {}
void removeMultipleSyntaxOnlyFile() {}

} // namespace EditorUserDefaults
