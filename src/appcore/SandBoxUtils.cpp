#include "appcore/SandBoxUtils.h"

#include "base/files/FileUtil.h"
#include "platform/UserDefaults.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

namespace SandBoxUtils {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> resolved(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    std::error_code ec;
    const fs::path canonical = fs::canonical(path, ec);
    if (ec)
        return std::nullopt;
    return canonical.string();
}

nlohmann::json storedGrants()
{
    return platform::UserDefaults::standardUserDefaults().dictionaryForKey(BookMarkURLsKey);
}

// A record's data as a folder; a value that is not text (a hand edit) counts
// as stale, so it is replaced rather than kept forever.
std::optional<std::string> folderOfRecord(const nlohmann::json& data)
{
    return data.is_string() ? urlForBookmark(data.get<std::string>()) : std::nullopt;
}

} // namespace

bool isInSandBox() { return std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr; }

std::optional<std::string> bookmarkForURL(const std::string& folder)
{
    // Only folders are granted: data naming a file would never resolve, and
    // the grant would be recorded for nothing.
    auto path = resolved(folder);
    if (!path)
        return std::nullopt;
    std::error_code ec;
    if (!fs::is_directory(*path, ec))
        return std::nullopt;
    return path;
}

std::optional<std::string> urlForBookmark(const std::string& data)
{
    // Relative data would resolve against whatever the working folder is.
    if (!data.starts_with('/'))
        return std::nullopt;
    std::error_code ec;
    if (!fs::is_directory(data, ec))
        return std::nullopt;
    return data;
}

std::optional<std::string> saveBookMarkURL(const std::string& folder)
{
    // Keys are kept the way lookups resolve paths, so a grant made through a
    // link covers the paths below its target.
    const std::string key = resolved(folder).value_or(folder);
    nlohmann::json grants = storedGrants();
    if (auto existing = grants.find(key); existing != grants.end() && folderOfRecord(*existing))
        return std::nullopt;

    auto data = bookmarkForURL(folder);
    if (!data)
        return std::nullopt;

    // The new grant makes an inner one redundant. Only the first found is
    // dropped; one left over is harmless, as it still grants a folder the
    // user chose.
    for (auto it = grants.begin(); it != grants.end(); ++it) {
        if (it.key() != key && FileUtil::hasPrefix(it.key(), key)) {
            grants.erase(it);
            break;
        }
    }

    grants[key] = *data;
    platform::UserDefaults::standardUserDefaults().setObject(BookMarkURLsKey, std::move(grants));
    platform::UserDefaults::resetStandardUserDefaults();
    return data;
}

std::optional<std::string> getBookMarkURL(const std::string& path, bool isCreate)
{
    const std::string target = resolved(path).value_or(path);
    const nlohmann::json grants = storedGrants();
    for (auto it = grants.begin(); it != grants.end(); ++it) {
        if (!FileUtil::hasPrefix(target, it.key()))
            continue;
        if (auto folder = folderOfRecord(it.value()))
            return folder;
    }
    if (!isCreate)
        return std::nullopt;
    auto data = saveBookMarkURL(path);
    return data ? urlForBookmark(*data) : std::nullopt;
}

} // namespace SandBoxUtils
