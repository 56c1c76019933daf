#include "platform/StandardPaths.h"

#include "support/LeftoverStaging.h"
#include "support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

TEST(StandardPaths, TemporaryFolderIsPrivateAndStable)
{
    const std::string tmp = platform::temporaryDirectory();
    ASSERT_FALSE(tmp.empty());
    struct stat st {};
    ASSERT_EQ(lstat(tmp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(platform::temporaryDirectory(), tmp);
}

TEST(StandardPaths, ApplicationFoldersFollowTheXdgVariables)
{
    const std::string data = getenv("XDG_DATA_HOME");
    EXPECT_EQ(platform::applicationSupportDirectory(), data + "/coffer");
    EXPECT_EQ(platform::trashDirectory(), data + "/Trash");
    EXPECT_EQ(platform::cachesDirectory(), std::string(getenv("XDG_CACHE_HOME")) + "/coffer");
    EXPECT_EQ(platform::documentsDirectory(), std::string(getenv("HOME")) + "/Documents");
}

TEST(StandardPaths, StagingFoldersAreHiddenPrivateAndOutliveOnlyTheirProcess)
{
    testsupport::TempDir dir;
    const std::string leftover = testsupport::makeLeftoverStaging(dir.path());
    ASSERT_FALSE(leftover.empty());
    const auto running = platform::makeStagingDirectory(dir.path());
    ASSERT_TRUE(running);
    // Names that are not ours, however close, are never touched.
    const std::string ended = std::to_string(testsupport::endedPid());
    const std::string strangers[] = {".other-" + ended + "-abcdef", "." + ended + "-abcdef",
                                     std::filesystem::path(leftover).filename().string() + "x"};
    for (const std::string& name : strangers)
        std::filesystem::create_directory(dir / name);

    const auto made = platform::makeStagingDirectory(dir.path() + "/");
    ASSERT_TRUE(made);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::is_directory(*running));
    for (const std::string& name : strangers)
        EXPECT_TRUE(std::filesystem::is_directory(dir / name)) << name;

    const std::string name = std::filesystem::path(*made).filename().string();
    EXPECT_EQ(std::filesystem::path(*made).parent_path(), dir.path());
    EXPECT_EQ(name[0], '.');
    EXPECT_NE(name.find("-" + std::to_string(getpid()) + "-"), std::string::npos) << name;
    struct stat st {};
    ASSERT_EQ(lstat(made->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(platform::makeStagingDirectory(dir / "missing"));
}
