/*
 * Finds the program's resource folder and answers lookups in it: information values come from
 * built-in defaults overridden by the folder's Info.json, and localized text comes from JSON
 * string tables per language. Each lookup walks preferredLanguages() in order and takes the first
 * table holding the key. Tables are read from disk on first use and kept for the bundle's life,
 * empty when their file is missing.
 */
#include "platform/Bundle.h"

#include "platform/LocaleEnvironment.h"
#include "platform/PathString.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace platform {

namespace fs = std::filesystem;

namespace {

// A missing file, text that is not valid JSON, or JSON that is not an object all give an empty
// map; within an object, values that are not strings are skipped.
std::map<std::string, std::string> readStringMap(const std::string& file)
{
    std::map<std::string, std::string> out;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return out;
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, bad JSON yields a discarded value, which the object check below
    // rejects.
    nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
    if (!json.is_object())
        return out;
    for (auto& [key, value] : json.items())
        if (value.is_string())
            out[key] = value.get<std::string>();
    return out;
}

std::string executableFolder()
{
    std::error_code ec;
    // Empty when /proc/self/exe cannot be read, and the executable-relative candidates are then
    // skipped.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

bool isFolder(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

std::string findMainResources()
{
    if (const char* env = std::getenv("COFFER_RESOURCES"); env && isFolder(env))
        return env;
    const std::string exeDir = executableFolder();
    // The exeDir check keeps an unreadable executable path from becoming "/resources" at the root;
    // a found candidate is returned with ".." resolved, while $COFFER_RESOURCES is returned as
    // given.
    for (const std::string& candidate : {exeDir + "/resources", exeDir + "/../share/coffer"})
        if (!exeDir.empty() && isFolder(candidate))
            return fs::weakly_canonical(candidate).string();
#ifdef COFFER_BUILD_RESOURCES
    if (isFolder(COFFER_BUILD_RESOURCES))
        return COFFER_BUILD_RESOURCES;
#endif
    return std::string();
}

void addLanguage(std::vector<std::string>& out, std::string_view locale)
{
    const std::string name = localeLanguage(locale);
    if (name.empty())
        return;
    // "de_AT" adds "de_AT" then "de"; for a name without '_', find() gives npos, substr returns
    // the whole name, and the duplicate is skipped.
    for (const std::string& n : {name, name.substr(0, name.find('_'))})
        if (std::find(out.begin(), out.end(), n) == out.end())
            out.push_back(n);
}

} // namespace

Bundle& Bundle::mainBundle()
{
    // Built on the first call, so the resource folder is fixed by the environment at that moment.
    static Bundle main(findMainResources());
    return main;
}

Bundle::Bundle(std::string path) : path_(std::move(path))
{
    info_ = {
        {"CFBundleIdentifier", "org.coffer.Coffer"},
        {"CFBundleName", "Coffer"},
        {"CFBundleDisplayName", "Coffer"},
#ifdef COFFER_VERSION
        {"CFBundleShortVersionString", COFFER_VERSION},
        {"CFBundleVersion", COFFER_VERSION},
#endif
    };
    // A bundle folder's own Info.json overrides the built-in values.
    if (!path_.empty())
        for (auto& [key, value] : readStringMap(path_ + "/Info.json"))
            info_[key] = value;
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& ext) const
{
    if (path_.empty())
        return std::nullopt;
    std::string file = appendingPathComponent(path_, name);
    if (!ext.empty())
        file += "." + ext;
    std::error_code ec;
    if (!fs::exists(file, ec))
        return std::nullopt;
    return file;
}

std::optional<std::string> Bundle::objectForInfoDictionaryKey(const std::string& key) const
{
    auto it = info_.find(key);
    if (it == info_.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> Bundle::localizedInfoValue(const std::string& key) const
{
    for (const std::string& language : preferredLanguages()) {
        const Table& table = tableFor(language, "InfoPlist");
        if (auto it = table.find(key); it != table.end())
            return it->second;
    }
    return objectForInfoDictionaryKey(key);
}

std::string Bundle::localizedStringForKey(const std::string& key, const std::string& value,
                                          const std::string& table) const
{
    const std::string name = table.empty() ? "Localizable" : table;
    for (const std::string& language : preferredLanguages()) {
        const Table& t = tableFor(language, name);
        if (auto it = t.find(key); it != t.end())
            return it->second;
    }
    return value.empty() ? key : value;
}

const Bundle::Table& Bundle::tableFor(const std::string& language, const std::string& table) const
{
    std::lock_guard lock(mutex_);
    // Cache key such as "de/Localizable"; a missing file is cached as an empty table and not read
    // again.
    const std::string id = language + "/" + table;
    auto it = tables_.find(id);
    if (it == tables_.end()) {
        Table loaded;
        if (!path_.empty())
            loaded = readStringMap(appendingPathComponent(path_, language + ".lproj/" + table + ".json"));
        it = tables_.emplace(id, std::move(loaded)).first;
    }
    // Entries are never erased and std::map insertion does not move existing nodes, so the
    // reference stays valid after the lock is released.
    return it->second;
}

std::vector<std::string> Bundle::preferredLanguages()
{
    std::vector<std::string> out;
    // An empty LANGUAGE is skipped; its colon-separated entries come first, in order.
    if (const char* list = std::getenv("LANGUAGE"); list && list[0]) {
        std::stringstream in(list);
        for (std::string item; std::getline(in, item, ':');)
            addLanguage(out, item);
    }
    addLanguage(out, localeForCategory("LC_MESSAGES"));
    // "en" is appended only when no earlier source named it, so every list contains it.
    if (std::find(out.begin(), out.end(), "en") == out.end())
        out.push_back("en");
    return out;
}

} // namespace platform
