#pragma once
// Both sides of an attack in a shared folder, each played by a user of its
// own: the one who works (root, or user 1001) and the one who may rename in
// the folder and attacks at the moment a seam gives (user 1001, or 1002).
// Run as an ordinary user, the suite plays both as itself.

#include "support/OtherUser.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

struct TwoUsers {
    const char* label;
    uid_t worker;
    uid_t attacker;
};

inline constexpr TwoUsers RootAndUser {"root, attacked by user 1001", 0, 1001};
inline constexpr TwoUsers UserAndUser {"user 1001, attacked by user 1002", 1001, 1002};
inline constexpr TwoUsers BothPairs[] = {RootAndUser, UserAndUser};

// Takes the pair's worker as this process's user, in the team besides its
// own group, keeping root as its saved user so that asAttacker can still
// take the other user from it. From root only.
inline bool takeWorker(const TwoUsers& users)
{
    const gid_t team = TeamGroup;
    return ::setgroups(1, &team) == 0 && ::setresgid(users.worker, users.worker, 0) == 0
           && ::setresuid(users.worker, users.worker, 0) == 0;
}

// Runs `work` as the pair's worker in a child (here when that is root or
// the suite is not root).
inline bool asWorker(const TwoUsers& users, const std::function<bool()>& work)
{
    if (::geteuid() != 0 || users.worker == 0)
        return work();
    return runInChild(work, [&] { return takeWorker(users); });
}

// Runs `step` as the pair's attacker, in the team too, in a child, from
// the worker or root.
inline bool asAttacker(const TwoUsers& users, const std::function<bool()>& step)
{
    if (!mayTakeRoot())
        return step();
    const gid_t team = TeamGroup;
    return runInChild(step, [&] {
        return ::setresuid(0, 0, 0) == 0 && ::setgroups(1, &team) == 0
               && ::setresgid(users.attacker, users.attacker, users.attacker) == 0
               && ::setresuid(users.attacker, users.attacker, users.attacker) == 0;
    });
}

// A folder in /tmp for one side: `mode` (0777 for the shared folder, not
// sticky; 0700 for a private one), owned by `owner`; removed with all in it.
class UserFolder {
public:
    UserFolder(uid_t owner, mode_t mode)
    {
        std::string made = "/tmp/coffer-users-XXXXXX";
        if (::mkdtemp(made.data()) && ::chmod(made.c_str(), mode) == 0
            && (::geteuid() != 0 || ::chown(made.c_str(), owner, owner) == 0))
            path_ = made;
    }
    ~UserFolder()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    UserFolder(const UserFolder&) = delete;
    UserFolder& operator=(const UserFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace testsupport
