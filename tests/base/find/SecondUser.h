#pragma once
// What another user who may write in a shared folder does, for the tests
// of work held by descriptor: as uid and gid 1001 when the tests run as
// root, as the test's own user otherwise.

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace testsupport {

inline constexpr uid_t SecondUser = 1001;

// True when `act` returned true; it runs in a child of the second user
// when the tests run as root.
inline bool asSecondUser(const std::function<bool()>& act)
{
    if (::geteuid() != 0)
        return act();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(SecondUser) == 0 && ::setuid(SecondUser) == 0;
        ::_exit(dropped && act() ? 0 : 1);
    }
    int status = -1;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A fresh folder in /tmp that the second user may enter (the tests' own
// temporary folder is private), removed with everything in it afterwards.
class SharedFolder {
public:
    SharedFolder()
    {
        path_ = "/tmp/coffer-shared-XXXXXX";
        if (!::mkdtemp(path_.data()) || ::chmod(path_.c_str(), 0755) != 0)
            throw std::runtime_error("cannot make a shared folder");
    }
    ~SharedFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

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
