/*
 * Checks the platform path helpers: the per-process temporary folder's mode, owner, stability and
 * name; the application folders built from the XDG variables; and how makeStagingDirectory names
 * its hidden staging folders and sweeps abandoned ones. The staging tests run twice, once in a
 * 0700 folder and once in a 02775 group folder. Each run sets up leftovers, a folder held by a
 * child process, a disguised user folder and foreign names. It then calls makeStagingDirectory
 * once more and checks, case by case, which folders that call removed. The tests read
 * XDG_DATA_HOME, XDG_CACHE_HOME and HOME and assume each is set.
 */
#include "platform/StandardPaths.h"

#include "support/LeftoverStaging.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

TEST(StandardPaths, TemporaryFolderIsPrivateAndStable)
{
    const std::string tmp = platform::temporaryDirectory();
    ASSERT_FALSE(tmp.empty());
    struct stat st {};
    // lstat, not stat, so a symlink at this path is not followed and fails the S_ISDIR check.
    ASSERT_EQ(lstat(tmp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Only the permission bits are compared: 0700 is owner-only access, with no group or other
    // bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
    // A second call must answer the same string, so callers may keep and compare it.
    EXPECT_EQ(platform::temporaryDirectory(), tmp);
    // Named for the host too: machines sharing $TMPDIR keep theirs apart.
    char host[256] = {};
    // One byte short of the buffer, so the zeroed last byte keeps the name terminated even if the
    // host name is cut.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    // The prefix is checked on the temporary folder's parent, not on the folder itself.
    const std::string root = std::filesystem::path(tmp).parent_path().filename().string();
    // rfind(prefix, 0) returns 0 only when the name starts with the prefix: the identifier, the
    // host, this process's pid, then a dash before any suffix.
    EXPECT_EQ(root.rfind("org.coffer.Coffer-" + std::string(host) + "-" + std::to_string(getpid()) + "-", 0), 0u)
        << root;
}

TEST(StandardPaths, ApplicationFoldersFollowTheXdgVariables)
{
    // Each folder is its variable plus a fixed name: with XDG_DATA_HOME=/d, both support and trash
    // sit directly under /d.
    const std::string data = getenv("XDG_DATA_HOME");
    EXPECT_EQ(platform::applicationSupportDirectory(), data + "/coffer");
    EXPECT_EQ(platform::trashDirectory(), data + "/Trash");
    EXPECT_EQ(platform::cachesDirectory(), std::string(getenv("XDG_CACHE_HOME")) + "/coffer");
    EXPECT_EQ(platform::documentsDirectory(), std::string(getenv("HOME")) + "/Documents");
}

namespace {

namespace fs = std::filesystem;

// A staging folder held by a child that runs until the object goes, as a
// job in another container or on another machine holds its own.
class HeldStaging {
public:
    // Two pipes: the child writes the path it made into paths, then blocks reading hold until the
    // parent closes its end. If either pipe fails the object keeps pid -1 and an empty path, which
    // the test's empty-path assertion catches.
    explicit HeldStaging(const std::string& parent)
    {
        int paths[2];
        int hold[2];
        if (::pipe(paths) != 0 || ::pipe(hold) != 0)
            return;
        // Flushing stdio before fork keeps buffered output from being written twice, once by each
        // process.
        std::fflush(nullptr);
        child_ = ::fork();
        if (child_ == 0) {
            ::close(paths[0]);
            ::close(hold[1]);
            // Made in the child, so the folder's name carries the child's pid, not the test's.
            auto made = platform::makeStagingDirectory(parent);
            if (made)
                (void)!::write(paths[1], made->folder().data(), made->folder().size());
            ::close(paths[1]);
            // The read returns only when the parent closes release_, so the child, and the folder
            // it holds, live as long as the object. _exit then leaves without running the parent's
            // exit handlers a second time.
            char byte;
            (void)!::read(hold[0], &byte, 1);
            ::_exit(0);
        }
        ::close(paths[1]);
        ::close(hold[0]);
        release_ = hold[1];
        // readToEnd sees end-of-file only once every write end is closed; the parent closed its
        // own copy just above, so the child's close after writing ends the read.
        path_ = testsupport::readToEnd(paths[0]);
    }
    ~HeldStaging()
    {
        // Closing release_ ends the child's blocking read; waitpid then reaps it, so the holder is
        // gone only after the destructor returns.
        if (release_ >= 0)
            ::close(release_);
        if (child_ > 0)
            ::waitpid(child_, nullptr, 0);
    }
    const std::string& path() const { return path_; }

private:
    // -1 marks a pipe or fork that never happened; the destructor skips whatever was never set.
    pid_t child_ = -1;
    int release_ = -1;
    std::string path_;
};

// The name with its pid swapped for one no process here has: what a job in
// another pid namespace looks like from this one.
std::string withEndedPid(const std::string& path)
{
    // Names end in -pid-suffix, so the last two dashes bracket the pid: a name ending -4242-abc
    // becomes one ending -<ended pid>-abc.
    std::string name = fs::path(path).filename().string();
    const size_t end = name.rfind('-');
    // Searching from end - 1 stops rfind from matching the last dash again.
    const size_t start = name.rfind('-', end - 1);
    name.replace(start + 1, end - start - 1, std::to_string(testsupport::endedPid()));
    return (fs::path(path).parent_path() / name).string();
}

} // namespace

namespace {

// Staging folders are made in a plain folder, and in a group folder (2775)
// whose set-group-ID bit every folder made in it takes.
struct Where {
    const char* name;
    mode_t mode;
};

// gtest prints the parameter through PrintTo, so failure messages show the row name instead of raw
// bytes.
void PrintTo(const Where& where, std::ostream* out) { *out << where.name; }

class StagingFoldersIn : public ::testing::TestWithParam<Where> {
protected:
    // The test's folder, its mode as the row says.
    testsupport::TempDir dir;
    // chmod after creation, so the umask cannot strip the group or set-group-ID bits the row asks
    // for.
    void SetUp() override { ASSERT_EQ(::chmod(dir.path().c_str(), GetParam().mode), 0); }
};

INSTANTIATE_TEST_SUITE_P(StandardPaths, StagingFoldersIn,
                         ::testing::Values(Where{"plain_folder", 0700}, Where{"group_folder", 02775}),
                         [](const ::testing::TestParamInfo<Where>& info) { return std::string(info.param.name); });

} // namespace

TEST_P(StagingFoldersIn, OnlyAbandonedStagingFoldersOfOursAreRemoved)
{
    // Made before anything else: the next folder made removes what is abandoned.
    const std::string leftover = testsupport::makeLeftoverStaging(dir.path());
    ASSERT_FALSE(leftover.empty());
    const std::string name = fs::path(leftover).filename().string();
    // Everything up to and including the dash before the pid, e.g. ".x-host-" from
    // ".x-host-4242-abc"; it is used below to forge a name with another pid.
    const std::string prefix = name.substr(0, name.rfind('-', name.rfind('-') - 1) + 1);
    // A leftover whose work holds a folder no one may write or enter.
    const std::string readOnly = testsupport::makeLeftoverStaging(dir.path());
    ASSERT_FALSE(readOnly.empty());
    dir.write(fs::path(readOnly).filename().string() + "/work/half/f.txt", "x");
    // Mode 0 on work/half means f.txt cannot be reached as it stands, yet its case below still
    // expects the whole leftover gone.
    ASSERT_EQ(::chmod((readOnly + "/work/half").c_str(), 0), 0);

    HeldStaging elsewhere(dir.path());
    ASSERT_FALSE(elsewhere.path().empty());
    const std::string moved = withEndedPid(elsewhere.path());
    // Renamed to an ended pid, so by its name it looks abandoned; it must survive because the
    // child still holds it.
    ASSERT_EQ(::rename(elsewhere.path().c_str(), moved.c_str()), 0);

    const auto running = platform::makeStagingDirectory(dir.path());
    ASSERT_TRUE(running);

    // Someone renamed a user's folder to look like one of ours.
    const std::string disguised = dir / (prefix + std::to_string(testsupport::endedPid()) + "-abcdef");
    dir.write(fs::path(disguised).filename().string() + "/work/project.txt", "the user's");
    dir.write(fs::path(disguised).filename().string() + "/marker", "not ours\n");

    auto kept = platform::makeStagingDirectory(dir.path());
    ASSERT_TRUE(kept);
    const std::string keptPath = kept->folder();
    // After disown the folder must outlive kept and the sweep that follows.
    kept->disown();

    const std::string ended = std::to_string(testsupport::endedPid());
    // Ended pids without our prefix: one under another program's name, one with nothing before the
    // pid.
    const std::string strangers[] = {".other-" + ended + "-abcdef", "." + ended + "-abcdef"};
    for (const std::string& name : strangers)
        fs::create_directory(dir / name);

    // Given with a trailing slash, the parent must still be found and swept.
    const auto made = platform::makeStagingDirectory(dir.path() + "/");
    ASSERT_TRUE(made);

    struct Case {
        const char* what;
        std::string path;
        bool removed;
    };
    const Case cases[] = {
        {"abandoned", leftover, true},
        {"abandoned with a closed folder", readOnly, true},
        {"held by a job whose pid is not seen here", moved, false},
        {"held by this process", running->folder(), false},
        {"a user's folder under our name", disguised, false},
        {"left to the user", keptPath, false},
        {"another program's", dir / strangers[0], false},
        {"nameless", dir / strangers[1], false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!fs::exists(fs::symlink_status(c.path)), c.removed) << c.what << ": " << c.path;
    EXPECT_EQ(testsupport::readFile(disguised + "/work/project.txt"), "the user's");
    EXPECT_TRUE(fs::is_directory(running->work()));
}

TEST_P(StagingFoldersIn, StagingFoldersAreHiddenPrivateAndTheirWorkFollowsTheUmask)
{
    // The umask is 022 only for this call: the folder must be 0700 regardless, while work follows
    // the mask, 0777 & ~022 = 0755.
    const mode_t mask = ::umask(022);
    const auto made = platform::makeStagingDirectory(dir.path() + "/");
    ::umask(mask);
    ASSERT_TRUE(made);
    const fs::path folder = made->folder();
    // Equal to dir without the trailing slash, so the slash given is not kept in the path.
    EXPECT_EQ(folder.parent_path(), dir.path());
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    // The leading dot hides the folder; the rest is the identifier, the host and this pid.
    EXPECT_EQ(folder.filename().string().rfind(".org.coffer.Coffer-" + std::string(host) + "-" +
                                                    std::to_string(getpid()) + "-", 0), 0u)
        << folder;
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(lstat(made->work().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // A parent that does not exist gives an empty result.
    EXPECT_FALSE(platform::makeStagingDirectory(dir / "missing"));
}
