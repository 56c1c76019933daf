#include "platform/StandardPaths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <pwd.h>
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

// The temporary root of one process, held until it ends.
struct TemporaryRoot {
    std::mutex mutex;
    // The process the root belongs to: a forked child starts afresh.
    pid_t owner = 0;
    std::optional<StagingDirectory> root;
    bool removalRegistered = false;
};

// Never destroyed: removal at exit, and any call after it, still finds it.
TemporaryRoot& temporaryRoot()
{
    static TemporaryRoot* root = new TemporaryRoot;
    return *root;
}

std::string bundleIdentifier()
{
    const auto id = Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleIdentifier");
    return id && !id->empty() ? *id : std::string("coffer");
}

// "<bundle id>-<host>-": the host keeps apart the folders of machines that
// share one, as a pid is only unique on its own machine.
std::string folderPrefix()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || !host[0] || std::strchr(host, '/'))
        std::snprintf(host, sizeof host, "%s", "localhost");
    return bundleIdentifier() + "-" + host + "-";
}

void removeTemporaryRootAtExit()
{
    TemporaryRoot& root = temporaryRoot();
    const std::lock_guard lock(root.mutex);
    // A forked child that never made a root of its own leaves its parent's.
    if (root.owner == ::getpid())
        root.root.reset();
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

std::string temporaryParent() { return envOr("TMPDIR", "/tmp"); }

std::string temporaryDirectory()
{
    TemporaryRoot& root = temporaryRoot();
    const std::lock_guard lock(root.mutex);
    const pid_t self = ::getpid();
    if (root.owner == self && root.root)
        return root.root->work();
    // A forked child starts a root of its own, and leaves its parent's alone.
    if (root.owner != self) {
        if (root.owner != 0 && root.root)
            root.root->forget();
        root.root.reset();
        root.owner = self;
    }
    // A root that could not be made is tried again next time: the user may
    // have mended $TMPDIR meanwhile.
    root.root = StagingDirectory::make(temporaryParent(), folderPrefix(), 0700);
    if (!root.root)
        return std::string();
    if (!root.removalRegistered)
        root.removalRegistered = std::atexit(removeTemporaryRootAtExit) == 0;
    return root.root->work();
}

std::optional<StagingDirectory> makeStagingDirectory(const std::string& parent)
{
    return StagingDirectory::make(parent, "." + folderPrefix(), 0777);
}

std::optional<StagingDirectory> makeStagingDirectory(int parentFd, const std::string& parent)
{
    return StagingDirectory::make(parentFd, parent, "." + folderPrefix(), 0777);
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
