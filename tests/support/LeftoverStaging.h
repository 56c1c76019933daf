#pragma once
// A staging folder as a process of this program that was killed leaves it:
// made the program's way by a child that then ends without cleaning up.

#include "platform/StandardPaths.h"
#include "support/Fixtures.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace testsupport {

// A pid no process has now (a child that has ended and been reaped).
inline pid_t endedPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// The leftover's folder in `folder`, with a folder "half" in its work
// folder; "" when none could be made.
inline std::string makeLeftoverStaging(const std::string& folder)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "";
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        auto made = platform::makeStagingDirectory(folder);
        std::error_code ec;
        if (!made || !std::filesystem::create_directory(made->work() + "/half", ec))
            ::_exit(1);
        const std::string& path = made->folder();
        const bool sent = ::write(fds[1], path.data(), path.size()) == static_cast<ssize_t>(path.size());
        // Killed: nothing is cleaned up.
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    const std::string path = readToEnd(fds[0]);
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? path : "";
}

} // namespace testsupport
