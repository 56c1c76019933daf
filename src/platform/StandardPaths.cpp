#include "platform/StandardPaths.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <signal.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Bundle.h"
#include "platform/PathString.h"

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

// The temporary root of one process: "<bundle id>-<pid>-XXXXXX". The pid in
// the name lets a later process tell the root of one that was killed (with
// a whole decompressed archive in it, say) from the root of one still
// running.
struct TemporaryRoot {
    std::mutex mutex;
    // The process the path belongs to: a forked child starts afresh.
    pid_t owner = 0;
    std::string path;
    bool removalRegistered = false;
};

// Never destroyed: removal at exit, and any call after it, still finds it.
TemporaryRoot& temporaryRoot()
{
    static TemporaryRoot* root = new TemporaryRoot;
    return *root;
}

constexpr size_t TemporaryRootSuffixLength = 6;

std::string temporaryRootPrefix()
{
    const auto id = Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleIdentifier");
    return (id && !id->empty() ? *id : std::string("coffer")) + "-";
}

// The pid in a name of our pattern; nothing for any other name.
std::optional<pid_t> temporaryRootPid(std::string_view name, std::string_view prefix)
{
    if (name.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    name.remove_prefix(prefix.size());
    const size_t dash = name.find('-');
    if (dash == std::string_view::npos || name.size() - dash - 1 != TemporaryRootSuffixLength)
        return std::nullopt;
    const std::string_view suffix = name.substr(dash + 1);
    // What mkdtemp puts there, whatever the locale says a letter is.
    const auto isTemplateCharacter = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    if (!std::all_of(suffix.begin(), suffix.end(), isTemplateCharacter))
        return std::nullopt;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
    if (error != std::errc() || end != name.data() + dash || pid <= 0)
        return std::nullopt;
    return pid;
}

bool hasEnded(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the roots of this user's processes that no longer run. Only real
// folders of ours are taken, and links inside them are removed, never
// followed.
void removeLeftoverRoots(const std::string& folder, const std::string& prefix)
{
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return;
    const int folderFd = ::dirfd(listing);
    while (const dirent* item = ::readdir(listing)) {
        const auto pid = temporaryRootPid(item->d_name, prefix);
        if (!pid)
            continue;
        struct stat st {};
        if (::fstatat(folderFd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid() || !hasEnded(*pid))
            continue;
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(folder) / item->d_name, ec);
    }
    ::closedir(listing);
}

void removeTemporaryRootAtExit()
{
    TemporaryRoot& root = temporaryRoot();
    const std::lock_guard lock(root.mutex);
    // A forked child that never made a root of its own leaves its parent's.
    if (root.owner != ::getpid() || root.path.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(root.path, ec);
    root.path.clear();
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
    TemporaryRoot& root = temporaryRoot();
    const std::lock_guard lock(root.mutex);
    const pid_t self = ::getpid();
    if (root.owner == self)
        return root.path;
    // A forked child starts a root of its own.
    root.owner = self;
    root.path.clear();
    std::string base = envOr("TMPDIR", "/tmp");
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string prefix = temporaryRootPrefix();
    removeLeftoverRoots(base, prefix);
    std::string templ = appendingPathComponent(base, prefix + std::to_string(self) + "-" +
                                                            std::string(TemporaryRootSuffixLength, 'X'));
    if (!::mkdtemp(templ.data()))
        return root.path;
    root.path = templ;
    if (!root.removalRegistered)
        root.removalRegistered = std::atexit(removeTemporaryRootAtExit) == 0;
    return root.path;
}

std::optional<std::string> makeStagingDirectory(const std::string& parent)
{
    // The host in the name: on a folder shared between machines, a pid
    // says whether a process runs only on the machine that made it.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || !host[0] || std::strchr(host, '/'))
        std::snprintf(host, sizeof host, "%s", "localhost");
    std::string folder = parent;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string prefix = "." + temporaryRootPrefix() + host + "-";
    removeLeftoverRoots(folder, prefix);
    std::string templ =
        appendingPathComponent(folder, prefix + std::to_string(::getpid()) + "-" + std::string(TemporaryRootSuffixLength, 'X'));
    if (!::mkdtemp(templ.data()))
        return std::nullopt;
    return templ;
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
