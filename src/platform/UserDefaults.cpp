/*
 * Keeps the settings as one JSON object guarded by mutex_, read from path_ by loadLocked on the
 * first access after construction, setPath or reload. Each change rewrites the whole file through
 * writeLocked, which writes a temporary sibling, syncs it and renames it over path_. The Locked
 * helpers expect their caller to hold mutex_.
 */
#include "platform/UserDefaults.h"

#include "platform/StandardPaths.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

UserDefaults& UserDefaults::standardUserDefaults()
{
    // Made on first use, so configDirectory() is read only then.
    static UserDefaults shared(configDirectory() + "/defaults.json");
    return shared;
}

void UserDefaults::resetStandardUserDefaults()
{
    UserDefaults& shared = standardUserDefaults();
    shared.synchronize();
    shared.reload();
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {}

std::string UserDefaults::path() const
{
    std::lock_guard lock(mutex_);
    return path_;
}

void UserDefaults::setPath(std::string path)
{
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
    values_ = nlohmann::json::object();
    loaded_ = false;
}

void UserDefaults::loadLocked()
{
    if (loaded_)
        return;
    // Marked loaded before reading, so a missing or bad file yields an empty object and is not
    // read again until reload or setPath.
    loaded_ = true;
    values_ = nlohmann::json::object();
    std::ifstream in(path_, std::ios::binary);
    if (!in)
        return;
    std::stringstream text;
    text << in.rdbuf();
    // Parsing without exceptions gives a discarded value on bad JSON, which is not an object and
    // so falls through to the rename.
    nlohmann::json parsed = nlohmann::json::parse(text.str(), nullptr, false);
    if (parsed.is_object()) {
        values_ = std::move(parsed);
        return;
    }
    // An unreadable store is kept aside rather than overwritten by the next
    // change, so a user can still recover it by hand.
    std::error_code ec;
    fs::rename(path_, path_ + ".corrupt", ec);
}

bool UserDefaults::writeLocked()
{
    std::error_code ec;
    fs::create_directories(fs::path(path_).parent_path(), ec);
    // The pid in the name keeps two processes sharing the file from writing the same temporary.
    const std::string temp = path_ + ".tmp-" + std::to_string(getpid());
    const std::string text = values_.dump(2);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Each step runs even after an earlier one failed, so the descriptor is closed even when the
    // write fell short.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(temp.c_str(), path_.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}

std::optional<nlohmann::json> UserDefaults::objectForKey(const std::string& key)
{
    std::lock_guard lock(mutex_);
    loadLocked();
    auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return *it;
}

bool UserDefaults::setObject(const std::string& key, nlohmann::json value)
{
    std::lock_guard lock(mutex_);
    loadLocked();
    values_[key] = std::move(value);
    return writeLocked();
}

bool UserDefaults::removeObjectForKey(const std::string& key)
{
    std::lock_guard lock(mutex_);
    loadLocked();
    // A key that was absent changes nothing and reports success without writing.
    return values_.erase(key) == 0 || writeLocked();
}

std::string UserDefaults::stringForKey(const std::string& key)
{
    auto v = objectForKey(key);
    return (v && v->is_string()) ? v->get<std::string>() : std::string();
}

bool UserDefaults::boolForKey(const std::string& key)
{
    auto v = objectForKey(key);
    if (!v)
        return false;
    if (v->is_boolean())
        return v->get<bool>();
    // A number counts as true when non-zero, so 0.5 is true.
    if (v->is_number())
        return v->get<double>() != 0;
    return false;
}

nlohmann::json UserDefaults::dictionaryForKey(const std::string& key)
{
    auto v = objectForKey(key);
    return (v && v->is_object()) ? *v : nlohmann::json::object();
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(mutex_);
    // Nothing read means nothing was changed, so there is nothing to write.
    if (!loaded_)
        return true;
    return writeLocked();
}

void UserDefaults::reload()
{
    std::lock_guard lock(mutex_);
    values_ = nlohmann::json::object();
    loaded_ = false;
}

} // namespace platform
