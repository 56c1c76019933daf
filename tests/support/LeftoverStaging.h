#pragma once
// A staging folder as a process of this program that was killed leaves it:
// made the program's way, then given the pid of a process that has ended.

#include "platform/StandardPaths.h"

#include <sys/wait.h>
#include <unistd.h>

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

// The leftover's path in `folder`, with a file inside; "" when none could
// be made.
inline std::string makeLeftoverStaging(const std::string& folder)
{
    const auto made = platform::makeStagingDirectory(folder);
    if (!made)
        return "";
    std::string name = std::filesystem::path(*made).filename().string();
    const std::string own = "-" + std::to_string(::getpid()) + "-";
    const size_t at = name.rfind(own);
    if (at == std::string::npos)
        return "";
    name.replace(at, own.size(), "-" + std::to_string(endedPid()) + "-");
    const std::string leftover = folder + "/" + name;
    std::error_code ec;
    std::filesystem::rename(*made, leftover, ec);
    if (ec)
        return "";
    std::filesystem::create_directory(leftover + "/half", ec);
    return ec ? "" : leftover;
}

} // namespace testsupport
