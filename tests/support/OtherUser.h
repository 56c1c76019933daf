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
// folder, given to the team when running as root. Removed with all in it
// afterwards.
class SharedFolder {
public:
    explicit SharedFolder(mode_t mode = 0777)
    {
        std::string made = "/tmp/coffer-shared-XXXXXX";
        const bool teams = (mode & S_ISGID) && ::geteuid() == 0;
        if (::mkdtemp(made.data()) && (!teams || ::chown(made.c_str(), 0, TeamGroup) == 0) &&
            ::chmod(made.c_str(), mode) == 0)
            path_ = made;
    }
    ~SharedFolder()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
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
    std::string path_;
};

} // namespace testsupport
