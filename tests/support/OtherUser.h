#pragma once
// Another user beside the one the tests run as, for what a user who may
// rename in a shared folder can do there: the suite run as root acts as
// user 1001 in a child; run as anyone else, as itself.

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace testsupport {

inline constexpr uid_t OtherUser = 1001;
// The team both users are in, whose shared folders are group folders
// (root:team, 2775).
inline constexpr gid_t TeamGroup = 1002;

// Runs `step` as the other user when running as root, else here; false
// when it failed or the user could not be taken. The other user is in
// the team besides its own group.
// Runs `step` in a forked child once `become` has taken its user; true when
// both succeeded there.
inline bool runInChild(const std::function<bool()>& step, const std::function<bool()>& become)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(become() && step() ? 0 : 1);
    int status = -1;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether this process is root or may take root back: its saved user is
// root (a test program started again as a worker, support/WorkerProcess.h).
inline bool mayTakeRoot()
{
    uid_t real = 0, effective = 0, saved = 0;
    return ::getresuid(&real, &effective, &saved) == 0 && (effective == 0 || saved == 0);
}

// Runs `step` as root: here when this process is root, else in a child that
// takes root back; false when it cannot be had.
inline bool asRoot(const std::function<bool()>& step)
{
    if (::geteuid() == 0)
        return step();
    return mayTakeRoot() && runInChild(step, [] { return ::setresuid(0, 0, 0) == 0; });
}

// What `step` gives, run as root: here when this process is root, else
// from a child that takes root back, through a pipe; empty when root
// cannot be had.
inline std::string asRootGiving(const std::function<std::string()>& step)
{
    if (::geteuid() == 0)
        return step();
    int ends[2];
    if (!mayTakeRoot() || ::pipe(ends) != 0)
        return {};
    const bool ran = asRoot([&] {
        const std::string given = step();
        return ::write(ends[1], given.data(), given.size()) == static_cast<ssize_t>(given.size());
    });
    ::close(ends[1]);
    std::string given;
    char buffer[256];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        given.append(buffer, static_cast<size_t>(got));
    ::close(ends[0]);
    return ran ? given : std::string();
}

inline bool asOtherUser(const std::function<bool()>& step)
{
    if (::geteuid() != 0)
        return step();
    return runInChild(step, [] {
        const gid_t team = TeamGroup;
        return ::setgroups(1, &team) == 0 && ::setgid(OtherUser) == 0 && ::setuid(OtherUser) == 0;
    });
}

// A folder where the other user can reach it (the tests' own temporary
// folder is private): by default one anyone may rename in, as a team's
// shared folder is (not sticky); with the set-group-ID bit (02775) a group
// folder, given to the team. Made and removed by root when root can be had
// (/tmp may take new folders from root only), with all in it afterwards.
class SharedFolder {
public:
    explicit SharedFolder(mode_t mode = 0777)
        : byRoot_(mayTakeRoot())
    {
        const auto make = [&] {
            std::string made = "/tmp/coffer-shared-XXXXXX";
            const bool teams = (mode & S_ISGID) && byRoot_;
            const bool given = ::mkdtemp(made.data()) && (!teams || ::chown(made.c_str(), 0, TeamGroup) == 0)
                               && ::chmod(made.c_str(), mode) == 0;
            return given ? made : std::string();
        };
        path_ = byRoot_ ? asRootGiving(make) : make();
    }
    ~SharedFolder()
    {
        const auto remove = [this] {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
            return true;
        };
        if (!path_.empty())
            (void)(byRoot_ ? asRoot(remove) : remove());
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Writes bytes to path()/relative, making missing folders; the full path.
    std::string write(const std::string& relative, const std::string& bytes) const
    {
        const std::filesystem::path file = std::filesystem::path(path_) / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }

private:
    bool byRoot_;
    std::string path_;
};

} // namespace testsupport
