/*
 * Tests how SingleInstance::defaultSocketFolder picks a folder. ScopedVariable points
 * XDG_RUNTIME_DIR and TMPDIR at fresh temporary folders for one test and restores them afterwards.
 * Each FolderCase then prepares what sits at TMPDIR/coffer-UID and says whether the answer is the
 * runtime folder, that fallback or an empty string. When the fallback is answered, it must be a
 * real folder with mode 0700. A root-only test gives the fallback to another user and expects
 * refusal.
 */
#include "InstanceTestSupport.h"
#include "support/TempDir.h"

#include <QFile>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::qstring;

namespace {

// Sets an environment variable (or removes it, for nothing) for one scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name)
    {
        // The old value is copied into a string before setenv, which may invalidate the pointer
        // getenv returned.
        if (const char* old = std::getenv(name))
            old_ = old;
        // nullopt unsets the variable rather than setting it empty, so "unset" and "empty" stay
        // different cases.
        value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }
    // Restores the saved value, or unsets the variable if it was unset before.
    ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
    // Copying is deleted so that two objects never restore the same variable.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; every caller passes a string
    // literal.
    const char* name_;
    std::optional<std::string> old_;
};

struct FolderCase {
    const char* name;
    bool runtimeFolder; // whether XDG_RUNTIME_DIR names an existing folder
    // What is already at TMPDIR/coffer-UID before the call.
    std::function<void(const std::string& at)> prepare;
    bool answersTheFallback; // else "" (or the runtime folder)
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class DefaultSocketFolder : public ::testing::TestWithParam<FolderCase> {
protected:
    void SetUp() override { testsupport::ensureCoreApplication(); }

    testsupport::TempDir runtime_;
    testsupport::TempDir temp_;
    // Declared after temp_, whose path it is built from.
    const std::string fallback_ = temp_ / ("coffer-" + std::to_string(getuid()));
};

TEST_P(DefaultSocketFolder, IsThisUsersAlone)
{
    const FolderCase& c = GetParam();
    // runtime_ exists in every case; only whether the variable names it changes.
    ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtimeFolder ? std::optional(runtime_.path()) : std::nullopt);
    ScopedVariable temp("TMPDIR", temp_.path());
    if (c.prepare)
        c.prepare(fallback_);

    const QString folder = SingleInstance::defaultSocketFolder();
    // A usable runtime folder wins, whatever prepare left at the fallback path.
    if (c.runtimeFolder) {
        EXPECT_EQ(folder, qstring(runtime_.path()));
        return;
    }
    if (!c.answersTheFallback) {
        EXPECT_EQ(folder, QString());
        return;
    }
    ASSERT_EQ(folder, qstring(fallback_));
    struct stat info {};
    ASSERT_EQ(lstat(fallback_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The folder must end at exactly 0700, even when prepare made it 0777 first.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << std::oct << info.st_mode;
}

INSTANTIATE_TEST_SUITE_P(
    SingleInstance, DefaultSocketFolder,
    ::testing::Values(
        FolderCase{"TheRuntimeFolder", true, nullptr, false},
        FolderCase{"AFolderOfItsOwnWithoutIt", false, nullptr, true},
        FolderCase{"ItsOwnFolderMadeBefore", false, [](const std::string& at) { fs::create_directory(at); }, true},
        FolderCase{"ItsOwnFolderOpenToOthersIsNarrowed", false,
                   [](const std::string& at) {
                       fs::create_directory(at);
                       // perms::all is 0777, open to group and others.
                       fs::permissions(at, fs::perms::all);
                   },
                   true},
        FolderCase{"ALinkInItsPlace", false,
                   [](const std::string& at) {
                       fs::create_directory(at + "-elsewhere");
                       // The link points at a folder of the same user and is still refused.
                       fs::create_directory_symlink(at + "-elsewhere", at);
                   },
                   false},
        FolderCase{"AFileInItsPlace", false, [](const std::string& at) { std::ofstream(at) << "x"; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Anyone can make the fallback folder's name first in the shared temporary
// folder. Giving it to another user takes root.
TEST(DefaultSocketFolderOwner, AFolderOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user takes root";
    testsupport::ensureCoreApplication();
    testsupport::TempDir temp;
    ScopedVariable runtime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedVariable tmp("TMPDIR", temp.path());
    const std::string at = temp / ("coffer-" + std::to_string(getuid()));
    fs::create_directory(at);
    // 0700 and a real folder, so only the owner differs from a case that is accepted.
    fs::permissions(at, fs::perms::owner_all);
    // Hands the folder to a different uid and gid, which only root can do.
    ASSERT_EQ(chown(at.c_str(), 65534, 65534), 0);
    EXPECT_EQ(SingleInstance::defaultSocketFolder(), QString());
}

} // namespace
