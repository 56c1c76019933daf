// The per-process temporary root, seen from child processes: it goes away
// when its process ends normally, and the first use in a process removes
// the roots ended processes of the same user left behind, nothing else.

#include "Archive/core/ArchiveBase.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

const std::string Prefix = "org.coffer.Coffer-";

// Runs the body in a child process that then ends normally (exit, not
// _exit) with the body's status; answers the child's pid and status.
std::pair<pid_t, int> runChild(const std::function<int()>& body)
{
    // Output still buffered would otherwise be written again by the child.
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
        std::exit(body());
    int status = -1;
    ::waitpid(pid, &status, 0);
    return {pid, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// A pid no process has any more.
pid_t endedPid()
{
    return runChild([] { return 0; }).first;
}

bool writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    return static_cast<bool>(out << bytes);
}

} // namespace

TEST(ArchiveTempRoot, IsRemovedWhenItsProcessEndsNormally)
{
    const std::string parentItem = ArchiveBase::tempItemDirectory();
    ASSERT_FALSE(parentItem.empty());

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const auto [pid, status] = runChild([&] {
        ::close(pipeFds[0]);
        const std::string item = ArchiveBase::tempItemDirectory();
        if (item.empty() || !writeFile(item + "/decoded", "a decompressed copy"))
            return 1;
        const bool sent = ::write(pipeFds[1], item.data(), item.size()) == static_cast<ssize_t>(item.size());
        ::close(pipeFds[1]);
        return sent ? 0 : 1;
    });
    ::close(pipeFds[1]);
    std::string childItem;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        childItem.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(childItem.empty());

    const fs::path childRoot = fs::path(childItem).parent_path();
    EXPECT_EQ(childRoot.filename().string().rfind(Prefix + std::to_string(pid) + "-", 0), 0u) << childRoot;
    EXPECT_FALSE(fs::exists(childRoot));
    // The parent's root is its own: the child's end leaves it alone.
    EXPECT_NE(childRoot, fs::path(ArchiveBase::tempRootDirectory()));
    EXPECT_TRUE(fs::exists(parentItem));
}

TEST(ArchiveTempRoot, FirstUseRemovesOnlyRootsOfEndedProcessesOfThisUser)
{
    const fs::path temp = fs::temp_directory_path();
    testsupport::TempDir dir;
    // What a removal must never reach through a link.
    const std::string outside = dir.write("outside/keep.txt", "kept");
    const std::string ended = std::to_string(endedPid());
    const std::string running = std::to_string(::getpid());

    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        bool removed;
    };
    const auto folder = [&](const fs::path& path) {
        fs::create_directories(path / "item");
        ASSERT_TRUE(writeFile(path / "item/decoded", "a decompressed copy"));
        fs::create_directory_symlink(fs::path(outside).parent_path(), path / "item/link");
    };
    std::vector<Case> cases = {
        {Prefix + ended + "-abc123", folder, true},
        {Prefix + running + "-abc123", folder, false},
        {Prefix + ended + "-link12",
         [&](const fs::path& path) { fs::create_directory_symlink(fs::path(outside).parent_path(), path); }, false},
        {Prefix + ended + "-file12", [](const fs::path& path) { ASSERT_TRUE(writeFile(path, "x")); },
         false},
        {Prefix + ended, folder, false},
        {Prefix + ended + "-abc1234", folder, false},
        {Prefix + "x" + ended + "-abc123", folder, false},
        {"org.other.App-" + ended + "-abc123", folder, false},
    };
    if (::geteuid() == 0) {
        // Another user's folder; only root can make one to test with.
        cases.push_back({Prefix + ended + "-other1",
                         [&](const fs::path& path) {
                             folder(path);
                             ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
                         },
                         false});
    }
    for (const Case& c : cases)
        c.make(temp / c.name);

    const int status = runChild([] { return ArchiveBase::tempRootDirectory().empty() ? 1 : 0; }).second;
    ASSERT_EQ(status, 0);

    for (const Case& c : cases) {
        EXPECT_EQ(!fs::exists(fs::symlink_status(temp / c.name)), c.removed) << c.name;
        std::error_code ec;
        fs::remove_all(temp / c.name, ec);
    }
    EXPECT_TRUE(fs::exists(outside));
}
