// The per-process temporary root, seen from child processes: it goes away
// when its process ends normally, and the first use in a process removes
// the roots that killed processes of the same user left behind, nothing
// else.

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

#include "support/Fixtures.h"
#include "support/LeftoverStaging.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// "<bundle id>-<host>-"
std::string prefix()
{
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return "org.coffer.Coffer-" + std::string(host) + "-";
}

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
    const std::string childItem = testsupport::readToEnd(pipeFds[0]);
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(childItem.empty());

    // The root is the work folder of a folder named for the host and process.
    const fs::path childRoot = fs::path(childItem).parent_path().parent_path();
    EXPECT_EQ(childRoot.filename().string().rfind(prefix() + std::to_string(pid) + "-", 0), 0u) << childRoot;
    EXPECT_FALSE(fs::exists(childRoot));
    // The parent's root is its own: the child's end leaves it alone.
    EXPECT_NE(fs::path(childItem).parent_path(), fs::path(ArchiveBase::tempRootDirectory()));
    EXPECT_TRUE(fs::exists(parentItem));
}

TEST(ArchiveTempRoot, FirstUseRemovesOnlyRootsThatKilledProcessesLeft)
{
    const fs::path temp = fs::temp_directory_path();
    testsupport::TempDir dir;
    // What a removal must never reach through a link.
    const std::string outside = dir.write("outside/keep.txt", "kept");
    // A root as a killed process leaves it: made, filled, never cleaned up.
    const auto killedRoot = [&](bool readOnly) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        runChild([&] {
            const std::string root = ArchiveBase::tempRootDirectory();
            const std::string item = ArchiveBase::tempItemDirectory();
            const bool filled = !item.empty() && writeFile(item + "/decoded", "a decompressed copy") &&
                                ::symlink(fs::path(outside).parent_path().c_str(), (item + "/link").c_str()) == 0 &&
                                (!readOnly || ::chmod(item.c_str(), 0) == 0);
            const std::string named = fs::path(root).parent_path().string();
            (void)!::write(fds[1], named.data(), named.size());
            ::_exit(filled ? 0 : 1);
            return 1;
        });
        ::close(fds[1]);
        return testsupport::readToEnd(fds[0]);
    };
    const std::string ended = std::to_string(testsupport::endedPid());

    struct Case {
        std::string what;
        fs::path path;
        bool removed;
    };
    std::vector<Case> cases = {
        {"killed", killedRoot(false), true},
        {"killed, with a folder no one may enter", killedRoot(true), true},
        {"this process's", fs::path(ArchiveBase::tempRootDirectory()).parent_path(), false},
    };
    const auto named = [&](const std::string& what, const std::function<void(const fs::path&)>& make) {
        const fs::path path = temp / (prefix() + ended + "-" + std::to_string(cases.size()) + "abcde");
        make(path);
        cases.push_back({what, path, false});
    };
    named("a link", [&](const fs::path& path) { fs::create_directory_symlink(fs::path(outside).parent_path(), path); });
    named("a file", [](const fs::path& path) { ASSERT_TRUE(writeFile(path, "x")); });
    named("a folder without a marker", [](const fs::path& path) { fs::create_directories(path / "work"); });
    if (::geteuid() == 0) {
        // Another user's root; only root can make one to test with.
        const std::string other = killedRoot(false);
        ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown((other + "/marker").c_str(), 65534, 65534), 0);
        cases.push_back({"another user's", other, false});
    }
    for (const Case& c : cases)
        ASSERT_FALSE(c.path.empty()) << c.what;

    const int status = runChild([] { return ArchiveBase::tempRootDirectory().empty() ? 1 : 0; }).second;
    ASSERT_EQ(status, 0);

    for (const Case& c : cases) {
        EXPECT_EQ(!fs::exists(fs::symlink_status(c.path)), c.removed) << c.what << ": " << c.path;
        if (c.what != "this process's") {
            std::error_code ec;
            fs::remove_all(c.path, ec);
        }
    }
    EXPECT_TRUE(fs::exists(outside));
}

// A $TMPDIR that is missing, or that the user may not write, leaves nothing
// to view or decompress into: the error names that folder and the system's
// reason, and the folder is tried again once it is there.
TEST(ArchiveTempRoot, AFolderThatCannotBeMadeSaysWhereAndWhyAndIsTriedAgain)
{
    testsupport::TempDir dir;
    const std::string missing = dir / "missing";
    const int status = runChild([&] {
        ::setenv("TMPDIR", missing.c_str(), 1);
        if (!ArchiveBase::tempItemDirectory().empty())
            return 1;
        const std::string said = ArchiveBase::tempItemDirectoryError().localizedDescription();
        if (said != "Failed to create file " + missing + ": No such file or directory") {
            std::cerr << said << "\n";
            return 2;
        }
        fs::create_directory(missing);
        const std::string item = ArchiveBase::tempItemDirectory();
        return item.rfind(missing + "/", 0) == 0 ? 0 : 3;
    }).second;
    EXPECT_EQ(status, 0) << "1: a folder was made, 2: the error said otherwise, 3: not tried again";
}
