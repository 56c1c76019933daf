#pragma once
// A folder of resources with an information dictionary (Info.json) and
// string tables (<language>.lproj/<table>.json, English text as the key).
// The main bundle is the program's resource folder.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Bundle {
public:
    // The program's resources, looked for in order: $COFFER_RESOURCES,
    // "resources" next to the executable, "../share/coffer" next to it, and
    // the build tree's copy.
    static Bundle& mainBundle();

    // A bundle over the given folder; an empty path makes a bundle with
    // no resources, whose lookups answer their fallbacks.
    explicit Bundle(std::string path);

    const std::string& bundlePath() const { return path_; }
    // Path of the resource "name.ext" directly inside the bundle, or
    // nothing when no such file or folder exists.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& ext) const;

    // A value of Info.json; nothing when absent or not a text.
    std::optional<std::string> objectForInfoDictionaryKey(const std::string& key) const;
    // The same looked up first in the preferred language's InfoPlist table.
    std::optional<std::string> localizedInfoValue(const std::string& key) const;

    // The text for key in the table (default "Localizable") of the first
    // preferred language that has it. When none has it: value when value is
    // non-empty, else the key itself.
    std::string localizedStringForKey(const std::string& key, const std::string& value,
                                      const std::string& table = "") const;

    // Languages in order of preference, from LANGUAGE, LC_ALL, LC_MESSAGES
    // and LANG ("de_AT.UTF-8" gives de_AT then de), ending with "en".
    static std::vector<std::string> preferredLanguages();

private:
    using Table = std::map<std::string, std::string>;
    const Table& tableFor(const std::string& language, const std::string& table) const;

    std::string path_;
    std::map<std::string, std::string> info_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, Table> tables_;
};

} // namespace platform
