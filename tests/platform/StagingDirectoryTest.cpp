// A staging folder in a folder another user may rename in: what that user
// swaps under its name, or dresses up as one, after it was made.

#include "platform/FileSystem.h"
#include "platform/StandardPaths.h"

#include "support/Fixtures.h"
#include "support/LeftoverStaging.h"
#include "support/OtherUser.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/xattr.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testsupport::listFolder;
using testsupport::readFile;
using testsupport::TempDir;

using testsupport::asOtherUser;
using testsupport::SharedFolder;

// Mode bits including set-group-ID, from lstat so a link is described itself; 0 when the path is
// missing.
mode_t modeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The shared folders staging folders are made in: one anyone may rename
// in, and a team's group folder (2775), whose set-group-ID bit every
// folder made in it takes.
struct Place {
    const char* name;
    mode_t mode;
};

// Lets gtest print a Place by its name.
void PrintTo(const Place& place, std::ostream* out) { *out << place.name; }

class StagingDirectoryIn : public ::testing::TestWithParam<Place> {};

// Each StagingDirectoryIn test runs once in an open folder (0777) and once in a set-group-ID group
// folder (02775), named by place.
INSTANTIATE_TEST_SUITE_P(Shared, StagingDirectoryIn, ::testing::Values(Place{"open", 0777}, Place{"group", 02775}),
                         [](const ::testing::TestParamInfo<Place>& info) { return std::string(info.param.name); });

// Hidden names in folder, those starting with '.'; a leftover staging folder is one of them.
std::vector<std::string> hiddenIn(const std::string& folder)
{
    std::vector<std::string> hidden;
    for (const std::string& name : listFolder(folder))
        if (name.starts_with("."))
            hidden.push_back(name);
    return hidden;
}

} // namespace

TEST_P(StagingDirectoryIn, WorkGoesWhereItBeganAfterItsNameWasSwappedForALink)
{
    TempDir dir;
    const SharedFolder shared(GetParam().mode);
    ASSERT_FALSE(shared.path().empty());
    const std::string victim = dir / "victim";
    fs::create_directory(victim);
    // The staging folder is made and held by descriptor before anyone tampers with its name.
    auto staging = platform::makeStagingDirectory(shared.path());
    ASSERT_TRUE(staging);
    const std::string aside = shared / "aside";
    // Another user renames it aside and puts a link to a folder of the
    // first user's in its place.
    const auto swap = [&] {
        // swap renames the staging folder to aside and puts a link to victim under its old name;
        // the test goes on only if both steps succeed.
        return ::rename(staging->folder().c_str(), aside.c_str()) == 0 &&
               ::symlink(victim.c_str(), staging->folder().c_str()) == 0;
    };
    ASSERT_TRUE(asOtherUser(swap));

    // heldWork() names the work folder through the held descriptor, so the write lands in
    // aside/work and none reaches victim through the link.
    std::ofstream(staging->heldWork() + "/result.txt") << "extracted";
    EXPECT_EQ(readFile(aside + "/work/result.txt"), "extracted");
    EXPECT_TRUE(listFolder(victim).empty());
    // Messages name the folder by where it is now.
    EXPECT_EQ(platform::shownPath(staging->heldWork() + "/result.txt"), aside + "/work/result.txt");

    // The name is kept to check what stays at it after cleanup.
    const std::string name = staging->folder();
    staging.reset();
    // The folder made is emptied where it went; the link and what it leads
    // to are left alone.
    EXPECT_TRUE(listFolder(aside).empty());
    EXPECT_TRUE(fs::is_symlink(name));
    EXPECT_TRUE(fs::is_directory(victim));
}

TEST_P(StagingDirectoryIn, RemovalLeavesAFolderRenamedToItsName)
{
    const SharedFolder shared(GetParam().mode);
    ASSERT_FALSE(shared.path().empty());
    const std::string project = shared / "projectY";
    fs::create_directories(project + "/locked");
    std::ofstream(project + "/plan.txt") << "the user's";
    // A read-only subfolder and a file of the user's: cleanup must neither delete plan.txt nor
    // change locked's mode to empty it.
    ASSERT_EQ(::chmod((project + "/locked").c_str(), 0555), 0);
    ::chmod(project.c_str(), 0777);

    auto staging = platform::makeStagingDirectory(shared.path());
    ASSERT_TRUE(staging);
    std::ofstream(staging->heldWork() + "/half.txt") << "half";
    const std::string name = staging->folder();
    // The staging folder goes aside and the user's project is renamed to its name.
    const auto swap = [&] {
        return ::rename(name.c_str(), (shared / "aside").c_str()) == 0 && ::rename(project.c_str(), name.c_str()) == 0;
    };
    ASSERT_TRUE(asOtherUser(swap));

    // Cleanup must act on the folder it made, now at aside, not on whatever holds its name:
    // plan.txt and locked's 0555 survive while aside is emptied.
    staging.reset();
    EXPECT_EQ(readFile(name + "/plan.txt"), "the user's");
    EXPECT_EQ(modeOf(name + "/locked"), 0555u);
    EXPECT_EQ(listFolder(shared / "aside"), std::vector<std::string>{});
}

TEST_P(StagingDirectoryIn, OnlyAPrivateFolderWithAPrivateSingleLinkMarkerIsTakenForALeftover)
{
    struct Case {
        const char* what;
        // dressUp alters a leftover after it was made, so it looks other than as a killed run
        // leaves it.
        std::function<void(const std::string& folder, const SharedFolder& dir)> dressUp;
        bool removed;
    };
    const Case cases[] = {
        {"as left", [](const std::string&, const SharedFolder&) {}, true},
        {"a folder others may enter",
         [](const std::string& folder, const SharedFolder&) { ::chmod(folder.c_str(), 02775); }, false},
        {"a marker others may write",
         [](const std::string& folder, const SharedFolder&) { ::chmod((folder + "/marker").c_str(), 0664); }, false},
        {"a marker linked from elsewhere",
         [](const std::string& folder, const SharedFolder& dir) {
             ::link((folder + "/marker").c_str(), (dir / "elsewhere").c_str());
         },
         false},
    };
    for (const Case& c : cases) {
        // Each case has its own shared folder and its own leftover.
        const SharedFolder dir(GetParam().mode);
        ASSERT_FALSE(dir.path().empty());
        const std::string leftover = testsupport::makeLeftoverStaging(dir.path());
        ASSERT_FALSE(leftover.empty()) << c.what;
        c.dressUp(leftover, dir);
        // Making a new staging folder also sweeps leftovers; removed says whether this one should
        // go.
        ASSERT_TRUE(platform::makeStagingDirectory(dir.path())) << c.what;
        // Only the untouched leftover goes: a folder others may enter, a marker others may write,
        // or a marker with a second link stays in place.
        EXPECT_EQ(!fs::exists(leftover), c.removed) << c.what;
    }
}

TEST_P(StagingDirectoryIn, AMarkerAnotherUserWroteIntoAFileOfOursIsNotOne)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    TempDir dir;
    const SharedFolder shared(GetParam().mode);
    ASSERT_FALSE(shared.path().empty());
    // A folder and a file of the first user's that the group may write.
    const std::string project = shared / "projectX";
    fs::create_directories(project + "/work");
    std::ofstream(project + "/work/report.txt") << "the user's";
    // Writable by anyone so the other user can link a file into it.
    ASSERT_EQ(::chmod(project.c_str(), 02777), 0);
    const std::string notes = shared / "notes.txt";
    std::ofstream(notes) << "";
    // notes is a file of the first user's that anyone may write, so the other user can fill it
    // with marker text without owning it.
    ASSERT_EQ(::chmod(notes.c_str(), 0666), 0);
    // The marker's text, as this program writes it, learnt from a live
    // one, and a name a leftover of a process that has ended would have.
    std::string text;
    std::string asLeftover;
    {
        // A live staging folder made in dir, used only to learn the marker's content and the shape
        // of its name.
        const auto live = platform::makeStagingDirectory(dir.path());
        ASSERT_TRUE(live);
        text = readFile(live->folder() + "/marker");
        const std::string name = fs::path(live->folder()).filename().string();
        // Keeps the name up to and with its second-to-last '-': for a name "p-41-q" the last '-'
        // is at 4 and the one before at 1, so the prefix is "p-".
        const std::string prefix = name.substr(0, name.rfind('-', name.rfind('-') - 1) + 1);
        // The name carries the id of a process that has ended, as a leftover of a killed run
        // would.
        asLeftover = shared / prefix + std::to_string(testsupport::endedPid()) + "-abcdef";
    }
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(asOtherUser([&] {
        // The other user writes marker text into the user's notes, links it into the project as
        // marker and renames the project to the leftover name.
        std::ofstream(notes) << text;
        return ::link(notes.c_str(), (project + "/marker").c_str()) == 0 &&
               ::rename(project.c_str(), asLeftover.c_str()) == 0;
    }));

    ASSERT_TRUE(platform::makeStagingDirectory(shared.path()));
    // The sweep must not take the dressed-up project for a leftover: its report survives.
    EXPECT_EQ(readFile(asLeftover + "/work/report.txt"), "the user's");
}

TEST(StagingDirectory, ALeftoverIsRemovedOnItsOwnFileSystemOnly)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a file system inside a leftover";
    TempDir dir;
    const std::string leftover = testsupport::makeLeftoverStaging(dir.path());
    ASSERT_FALSE(leftover.empty());
    const std::string mounted = leftover + "/work/half";
    // A tmpfs mounted inside the leftover's work folder; the test is skipped where that isn't
    // allowed.
    if (::mount("none", mounted.c_str(), "tmpfs", 0, nullptr) != 0)
        GTEST_SKIP() << "no tmpfs may be mounted here";
    // The unique_ptr's deleter detaches the mount when the test leaves this scope, whether or not
    // an assertion failed.
    const std::unique_ptr<const std::string, void (*)(const std::string*)> unmount(
        &mounted, [](const std::string* path) { ::umount2(path->c_str(), MNT_DETACH); });
    // One file on the mounted file system and one beside it on the leftover's own.
    dir.write(fs::path(leftover).filename().string() + "/work/half/kept.txt", "on its own file system");
    dir.write(fs::path(leftover).filename().string() + "/work/beside.txt", "ours");

    ASSERT_TRUE(platform::makeStagingDirectory(dir.path()));
    // The sweep stops at the mount: kept.txt survives while beside.txt and the marker go.
    EXPECT_EQ(readFile(mounted + "/kept.txt"), "on its own file system");
    EXPECT_FALSE(fs::exists(leftover + "/work/beside.txt"));
    EXPECT_FALSE(fs::exists(leftover + "/marker"));
}

TEST(StagingDirectory, ALeftoverDeeperThanTheDescriptorsAllowedIsRemoved)
{
    TempDir dir;
    const std::string leftover = testsupport::makeLeftoverStaging(dir.path());
    ASSERT_FALSE(leftover.empty());
    constexpr int Depth = 10000;
    {
        platform::UniqueFd folder(::open((leftover + "/work/half").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // Each level is opened relative to the previous descriptor, which reset then closes, so
        // only one is open while 10000 nested folders are made; a failed open ends the loop and
        // the assert below catches it.
        for (int level = 0; level < Depth && folder; ++level) {
            ASSERT_EQ(::mkdirat(folder.get(), "d", 0700), 0) << level;
            folder.reset(::openat(folder.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
        ASSERT_TRUE(folder);
        ASSERT_EQ(::close(::openat(folder.get(), "bottom.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600)), 0);
    }
    // The cleaner runs in a child allowed the usual 1,024 descriptors, and
    // far fewer than the tree is deep.
    std::fflush(nullptr);
    // Output buffers were flushed just before, so the child doesn't write the parent's pending
    // output a second time.
    const pid_t child = ::fork();
    if (child == 0) {
        // The child lowers its descriptor limit to 64 and exits 0 only if that and the sweep both
        // succeed; _exit leaves without the test framework's teardown.
        const rlimit limit{64, 64};
        ::_exit(::setrlimit(RLIMIT_NOFILE, &limit) == 0 && platform::makeStagingDirectory(dir.path()) ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The whole deep leftover is gone, though the child could never hold one descriptor per level.
    EXPECT_FALSE(fs::exists(leftover));
}

namespace {

// Who makes the staging folder, and where: the folder of a team the user
// is in, as root and as the user.
struct Run {
    const char* name;
    mode_t mode;
    bool asUser;
};

void PrintTo(const Run& run, std::ostream* out) { *out << run.name; }

class StagingDirectoryRun : public ::testing::TestWithParam<Run> {
protected:
    // Runs step as the other user for the runs marked asUser, otherwise directly, and returns its
    // result.
    bool as(const std::function<bool()>& step) const
    {
        return GetParam().asUser ? testsupport::asOtherUser(step) : step();
    }
};

// Four runs: open and group folder, each by the test's own user and by the other user.
INSTANTIATE_TEST_SUITE_P(Shared, StagingDirectoryRun,
                         ::testing::Values(Run{"open_folder", 0777, false}, Run{"group_folder", 02775, false},
                                           Run{"open_folder_as_user", 0777, true},
                                           Run{"group_folder_as_user", 02775, true}),
                         [](const ::testing::TestParamInfo<Run>& info) { return std::string(info.param.name); });

} // namespace

// Made, written in, its result moved out and removed, as an extraction
// does; then one left by a killed run taken by the next.
TEST_P(StagingDirectoryRun, IsMadeUsedAndRemovedLeavingResultsOfTheFoldersGroup)
{
    if (GetParam().asUser && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    const SharedFolder shared(GetParam().mode);
    ASSERT_FALSE(shared.path().empty());
    // 02775 has S_ISGID set, 0777 does not.
    const bool groupFolder = GetParam().mode & S_ISGID;
    ASSERT_TRUE(as([&] {
        auto staging = platform::makeStagingDirectory(shared.path());
        struct stat st {};
        // The mode is read through the held descriptor, so it is the folder made, whatever its
        // name holds.
        if (!staging || ::fstat(staging->folderFd(), &st) != 0) {
            std::fprintf(stderr, "not made: %s\n", std::strerror(errno));
            return false;
        }
        // It must be private to its owner (0700) and carry set-group-ID exactly when the shared
        // folder does.
        if ((st.st_mode & 0777) != 0700 || ((st.st_mode & S_ISGID) != 0) != groupFolder) {
            std::fprintf(stderr, "made with mode %o\n", static_cast<unsigned>(st.st_mode & 07777));
            return false;
        }
        std::ofstream(staging->heldWork() + "/result.txt") << "made";
        // The result is moved out by descriptors, from the work folder to the shared folder;
        // staging is destroyed when the lambda returns.
        return ::renameat(staging->workFd(), "result.txt", staging->parentFd(), "result.txt") == 0;
    }));
    // Only the result stays: the staging folder was removed as the lambda ended.
    EXPECT_EQ(listFolder(shared.path()), std::vector<std::string>{"result.txt"});
    struct stat folder {};
    struct stat result {};
    ASSERT_EQ(::stat(shared.path().c_str(), &folder), 0);
    ASSERT_EQ(::stat((shared / "result.txt").c_str(), &result), 0);
    // In a group folder the result takes the folder's group; otherwise the group of whoever made
    // it, testsupport::OtherUser for the user runs.
    const gid_t own = GetParam().asUser ? testsupport::OtherUser : ::getegid();
    EXPECT_EQ(result.st_gid, groupFolder ? folder.st_gid : own);

    // Then a leftover made by the same identity, which hiddenIn finds as the one hidden name.
    ASSERT_TRUE(as([&] { return !testsupport::makeLeftoverStaging(shared.path()).empty(); }));
    const std::vector<std::string> left = hiddenIn(shared.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ((modeOf(shared / left.front()) & S_ISGID) != 0, groupFolder);
    // The staging object made here is destroyed at once; its sweep and its own removal leave no
    // hidden name.
    ASSERT_TRUE(as([&] { return platform::makeStagingDirectory(shared.path()).has_value(); }));
    EXPECT_EQ(hiddenIn(shared.path()), std::vector<std::string>{});
}

namespace {

// A default ACL under which every new folder's owner may not write in it
// (u::r-x): a folder made there is not as asked.
std::string ownerMayNotWriteByDefault()
{
    // The entries' raw bytes follow a four-byte version word, the blob setxattr is given for
    // system.posix_acl_default.
    struct Entry {
        uint16_t tag;
        uint16_t perm;
        uint32_t id;
    };
    const uint32_t none = 0xFFFFFFFF;
    const Entry entries[] = {{0x01, 5, none}, {0x04, 7, none}, {0x20, 5, none}};
    std::string blob(4, '\0');
    const uint32_t version = 2;
    std::memcpy(blob.data(), &version, 4);
    blob.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return blob;
}

} // namespace

TEST_P(StagingDirectoryIn, AFolderMadeButNotAsAskedIsRemovedAtOnce)
{
    const SharedFolder shared(GetParam().mode);
    ASSERT_FALSE(shared.path().empty());
    const std::string acl = ownerMayNotWriteByDefault();
    // Set on the shared folder, the default ACL is inherited by folders made in it; the test is
    // skipped where it can't be set.
    if (::setxattr(shared.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no default ACL may be set here: " << std::strerror(errno);

    // The folder comes out unlike what makeStagingDirectory asked for, so it fails and leaves
    // nothing in the shared folder.
    EXPECT_FALSE(platform::makeStagingDirectory(shared.path()));
    EXPECT_EQ(listFolder(shared.path()), std::vector<std::string>{});
}
