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
#include <functional>
#include <string>

namespace testsupport {

inline constexpr uid_t OtherUser = 1001;

// Runs `step` as the other user when running as root, else here; false
// when it failed or the user could not be taken.
inline bool asOtherUser(const std::function<bool()>& step)
{
    if (::geteuid() != 0)
        return step();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const bool other = ::setgroups(0, nullptr) == 0 && ::setgid(OtherUser) == 0 && ::setuid(OtherUser) == 0;
        ::_exit(other && step() ? 0 : 1);
    }
    int status = -1;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder anyone may rename in, as a team's shared folder is (not sticky),
// where the other user can reach it; removed with all in it afterwards.
class SharedFolder {
public:
    SharedFolder()
    {
        std::string made = "/tmp/coffer-shared-XXXXXX";
        if (::mkdtemp(made.data()) && ::chmod(made.c_str(), 0777) == 0)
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

private:
    std::string path_;
};

} // namespace testsupport
