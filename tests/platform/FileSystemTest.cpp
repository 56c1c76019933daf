/*
 * Tests platform::openFolderBeneath, which opens a relative path as a folder under a held root
 * descriptor. Each case names either the folder it must open or the errno it must fail with. A
 * success is checked by comparing the inode of the opened descriptor with that of the folder
 * reached by an ordinary stat.
 */
#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

#include "support/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

TEST(FileSystem, OpenFolderBeneathFollowsNoLinkAndLeavesNoFolderOut)
{
    testsupport::TempDir dir;
    dir.write("root/a/b/c/f.txt", "x");
    dir.write("outside/g.txt", "y");
    // An absolute link leading out of the root.
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "root/a/link").c_str()), 0);
    // A relative link to a sibling inside the root is still refused with ELOOP, so no link is
    // followed, even one that stays inside.
    ASSERT_EQ(::symlink("b", (dir / "root/a/near").c_str()), 0);
    const platform::UniqueFd root(::open((dir / "root").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(root);
    struct Case {
        const char* relative;
        // The folder it must open, beneath the root; null when refused.
        const char* opens;
        int error;
    };
    const Case cases[] = {
        {"a", "a", 0},
        {"a/b/c", "a/b/c", 0},
        {"a/link", nullptr, ELOOP},
        {"a/near/c", nullptr, ELOOP},
        {"a/b/../../../outside", nullptr, EXDEV},
        {"a/b/c/f.txt", nullptr, ENOTDIR},
        {"a/missing", nullptr, ENOENT},
    };
    for (const Case& c : cases) {
        // errno is reset so that a stale value cannot satisfy the check.
        errno = 0;
        const platform::UniqueFd fd(platform::openFolderBeneath(root.get(), c.relative));
        if (!c.opens) {
            EXPECT_FALSE(fd) << c.relative;
            EXPECT_EQ(errno, c.error) << c.relative;
            continue;
        }
        ASSERT_TRUE(fd) << c.relative << ": " << errno;
        struct stat opened {};
        struct stat expected {};
        ASSERT_EQ(::fstat(fd.get(), &opened), 0);
        ASSERT_EQ(::stat((dir / "root/" + c.opens).c_str(), &expected), 0);
        // The same inode proves it opened the right folder, not just some folder.
        EXPECT_EQ(opened.st_ino, expected.st_ino) << c.relative;
    }
}
