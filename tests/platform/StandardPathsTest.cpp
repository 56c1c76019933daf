#include "platform/StandardPaths.h"

#include <sys/stat.h>
#include <unistd.h>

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
