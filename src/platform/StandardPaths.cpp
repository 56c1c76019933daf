#include "platform/StandardPaths.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

std::string envOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    // XDG says relative values are invalid and must be ignored.
    return (v && v[0] == '/') ? std::string(v) : fallback;
}

std::string dataHome() { return envOr("XDG_DATA_HOME", homeDirectory() + "/.local/share"); }

// XDG_DOCUMENTS_DIR="$HOME/Documents" in user-dirs.dirs.
std::optional<std::string> userDirFromConfig(const std::string& key)
{
    std::ifstream in(envOr("XDG_CONFIG_HOME", homeDirectory() + "/.config") + "/user-dirs.dirs");
    std::string line;
    const std::string prefix = key + "=\"";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) != 0 || line.back() != '"')
            continue;
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        if (value.rfind("$HOME", 0) == 0)
            value = homeDirectory() + value.substr(5);
        if (!value.empty() && value[0] == '/')
            return value;
    }
    return std::nullopt;
}

} // namespace

std::string homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && home[0])
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

std::string temporaryDirectory()
{
    static std::once_flag once;
    static std::string path;
    std::call_once(once, [] {
        std::string base = envOr("TMPDIR", "/tmp");
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        std::string templ = base + "/coffer-XXXXXX";
        if (mkdtemp(templ.data()))
            path = templ;
    });
    return path;
}

std::optional<std::string> documentsDirectory()
{
    if (auto configured = userDirFromConfig("XDG_DOCUMENTS_DIR"))
        return configured;
    return homeDirectory() + "/Documents";
}

std::optional<std::string> applicationSupportDirectory() { return dataHome() + "/coffer"; }

std::optional<std::string> cachesDirectory()
{
    return envOr("XDG_CACHE_HOME", homeDirectory() + "/.cache") + "/coffer";
}

std::optional<std::string> trashDirectory() { return dataHome() + "/Trash"; }

std::string configDirectory()
{
    return envOr("XDG_CONFIG_HOME", homeDirectory() + "/.config") + "/coffer";
}

} // namespace platform
