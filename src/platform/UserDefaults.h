#pragma once
// The user's settings: one JSON object in a file, read once, written back
// whole and atomically after each change. Safe to use from any thread.

#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace platform {

class UserDefaults {
public:
    // The shared store, at $XDG_CONFIG_HOME/coffer/defaults.json unless a
    // test has pointed it elsewhere with setPath().
    static UserDefaults& standardUserDefaults();
    // Saves pending changes and forgets what was read, so the next access
    // reads the file again.
    static void resetStandardUserDefaults();

    explicit UserDefaults(std::string path);

    std::string path() const;
    void setPath(std::string path);

    std::optional<nlohmann::json> objectForKey(const std::string& key);
    // Both answer false when the file could not be written; the change then
    // holds in memory only until the next reload.
    bool setObject(const std::string& key, nlohmann::json value);
    bool removeObjectForKey(const std::string& key);

    // Conveniences: the empty text, false or an empty object when the key
    // is absent or holds another type.
    std::string stringForKey(const std::string& key);
    bool boolForKey(const std::string& key);
    nlohmann::json dictionaryForKey(const std::string& key);

    // Writes the store now; false when the file could not be written.
    bool synchronize();
    // Drops what was read; the next access reads the file again.
    void reload();

private:
    void loadLocked();
    bool writeLocked();

    mutable std::mutex mutex_;
    std::string path_;
    nlohmann::json values_ = nlohmann::json::object();
    bool loaded_ = false;
};

} // namespace platform
