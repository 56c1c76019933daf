#include "base/find/FileTreeWalk.h"

#include "support/OtherUser.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(FileTreeWalk, ListsTheRegularFilesOfTheTreeAndFollowsNoLink)
{
    testsupport::TempDir dir;
    const std::string root = dir / "tree";
    dir.write("tree/top.txt", "1");
    dir.write("tree/a/b/deep.txt", "22");
    dir.write("tree/a/empty/.keep", "");
    dir.write("outside/secret.txt", "333");
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (root + "/a/folder link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "outside/secret.txt").c_str(), (root + "/file link").c_str()), 0);
    ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0600), 0);

    const FileTreeWalk::Result walked = FileTreeWalk::regularFiles(root);

    ASSERT_FALSE(walked.error) << walked.error->localizedDescription();
    std::vector<std::string> found;
    for (const FileInFolder& file : walked.files) {
        found.push_back(file.path.string().substr(root.size()) + " " + std::to_string(file.size));
        // The name is the file's in the folder held for it.
        struct stat byName {};
        struct stat byPath {};
        ASSERT_EQ(::fstatat(file.folderFd(), file.name.c_str(), &byName, AT_SYMLINK_NOFOLLOW), 0) << file.name;
        ASSERT_EQ(::lstat(file.path.c_str(), &byPath), 0);
        EXPECT_EQ(byName.st_ino, byPath.st_ino) << file.path;
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"/a/b/deep.txt 2", "/a/empty/.keep 0", "/top.txt 1"}));
}

TEST(FileTreeWalk, AFolderItCannotOpenStopsItNamingTheFolder)
{
    testsupport::SharedFolder dir(0755);
    dir.write("tree/open/f.txt", "x");
    dir.write("tree/closed/f.txt", "x");
    ASSERT_EQ(::chmod((dir / "tree/closed").c_str(), 0), 0);
    struct Case {
        std::string root;
        std::string message;
    };
    const Case cases[] = {
        {dir / "absent", "cannot walk " + (dir / "absent") + ": No such file or directory"},
        {dir / "tree", "cannot walk " + (dir / "tree/closed") + ": Permission denied"},
    };
    for (const Case& c : cases) {
        // Root enters a folder of mode 0; the second user does not.
        const bool stopped = testsupport::asOtherUser([&] {
            const FileTreeWalk::Result walked = FileTreeWalk::regularFiles(c.root);
            return walked.error && walked.error->localizedDescription() == c.message;
        });
        EXPECT_TRUE(stopped) << c.message;
    }
}
