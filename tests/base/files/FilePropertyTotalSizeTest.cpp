/*
 * Tests byte totals and folder and file counts from FilePropertyFileNumAndSize and
 * FilePropertyTotalSize on a tree with a large file, an empty file, a hidden folder and three
 * links. Links inside a folder are sized as links, while a link given at the top is resolved.
 * Options control whether hidden names are skipped and whether the given folder counts itself. A
 * system directory is neither counted nor walked. Cancel notifications that carry an owner stop
 * only that owner's computation, while an unowned one stops all of them.
 */
#include "base/files/FilePropertyFileNumAndSize.h"
#include "base/files/FilePropertyTotalSize.h"

#include "support/TempDir.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// tree/                       (folder)
//   a.txt      10 bytes
//   big.bin    1 MiB + 1
//   empty      0 bytes
//   .git/      (hidden folder)
//     config   7 bytes
//   sub/
//     b.txt    5 bytes
//     link  -> ../big.bin     (sized as a link)
//     dangling -> nowhere
//     loop  -> ..             (a link back up: never followed)
struct Tree {
    TempDir dir;
    std::string root = dir / "tree";
    Tree()
    {
        dir.write("tree/a.txt", std::string(10, 'a'));
        dir.write("tree/big.bin", std::string((1 << 20) + 1, 'b'));
        dir.write("tree/empty", "");
        dir.write("tree/.git/config", "[core]\n");
        dir.write("tree/sub/b.txt", "bbbbb");
        fs::create_symlink("../big.bin", root + "/sub/link");
        fs::create_symlink("nowhere", root + "/sub/dangling");
        fs::create_symlink("..", root + "/sub/loop");
    }
    // A symlink's size as reported by lstat is the length of its target string, so "../big.bin"
    // gives 10, "nowhere" 7 and ".." 2.
    static uint64_t linkSize(const std::string& target) { return target.size(); }
};

} // namespace

TEST(FilePropertyTotalSize, CountsEverythingBelowAFolderSizingLinksAsLinks)
{
    Tree tree;
    FilePropertyFileNumAndSize sizes(tree.root);
    const uint64_t links = Tree::linkSize("../big.bin") + Tree::linkSize("nowhere") + Tree::linkSize("..");
    // With links = 10+7+2 = 19, the total is 10+1048577+0+7+5+19 = 1048618.
    EXPECT_EQ(sizes.execute(), 10u + (1 << 20) + 1 + 0 + 7 + 5 + links);
    EXPECT_EQ(sizes.folderNumber(), 3u); // tree itself, .git, sub
    // The eight files are a.txt, big.bin, empty, config, b.txt and the three links.
    EXPECT_EQ(sizes.fileNumber(), 8u);
}

TEST(FilePropertyTotalSize, HiddenNamesAreSkippedOnlyOnRequest)
{
    Tree tree;
    FilePropertyFileNumAndSize sizes(tree.root);
    sizes.setIsContainsSelf(false);
    // Skipping hidden names drops .git and config (7 bytes, one folder, one file). Leaving out
    // self drops tree, which brings the folders from 3 to 1.
    sizes.setPropertyOptions(FilePropertyOptions::instance(true));
    const uint64_t links = Tree::linkSize("../big.bin") + Tree::linkSize("nowhere") + Tree::linkSize("..");
    EXPECT_EQ(sizes.execute(), 10u + (1 << 20) + 1 + 5 + links);
    EXPECT_EQ(sizes.folderNumber(), 1u); // sub only
    EXPECT_EQ(sizes.fileNumber(), 7u);
}

TEST(FilePropertyTotalSize, SingleItemsAndTopLevelLinks)
{
    Tree tree;
    fs::create_directory(tree.dir / "emptydir");
    fs::create_symlink(tree.root + "/big.bin", tree.dir / "toplink");

    struct Case {
        std::string path;
        bool containsSelf;
        uint64_t size, folders, files;
    } cases[] = {
        {tree.root + "/a.txt", true, 10, 0, 1},
        {tree.root + "/empty", true, 0, 0, 1},
        {tree.dir / "emptydir", true, 0, 1, 0},
        {tree.dir / "emptydir", false, 0, 0, 0},
        {tree.dir / "toplink", true, (1 << 20) + 1, 0, 1}, // resolved at the top
    };
    for (const Case& c : cases) {
        FilePropertyFileNumAndSize sizes(c.path);
        sizes.setIsContainsSelf(c.containsSelf);
        EXPECT_EQ(sizes.execute(), c.size) << c.path;
        EXPECT_EQ(sizes.folderNumber(), c.folders) << c.path;
        EXPECT_EQ(sizes.fileNumber(), c.files) << c.path;
    }
}

TEST(FilePropertyTotalSize, SeveralItemsEachCountOnceAtTheTop)
{
    Tree tree;
    FilePropertyFileNumAndSize sizes(std::vector<std::string>{tree.root + "/a.txt", tree.root + "/sub"});
    const uint64_t links = Tree::linkSize("../big.bin") + Tree::linkSize("nowhere") + Tree::linkSize("..");
    // 10 + 5 + 19 = 34. The files are a.txt, b.txt and the three links, and sub is the one folder.
    EXPECT_EQ(sizes.execute(), 10u + 5 + links);
    EXPECT_EQ(sizes.folderNumber(), 1u);
    EXPECT_EQ(sizes.fileNumber(), 5u);
    // A missing path sizes to 0, not nullopt.
    EXPECT_EQ(FilePropertyTotalSize::filesizeWithURL(tree.dir / "missing"), 0u);
}

TEST(FilePropertyTotalSize, SystemDirectoryIsNeitherCountedNorWalked)
{
    Tree tree;
    FilePropertyFileNumAndSize sizes(std::vector<std::string>{tree.root + "/a.txt", tree.root + "/sub"});
    sizes.setSytemDirectory(tree.root + "/sub");
    // Only a.txt's 10 bytes remain, because sub is skipped entirely even though it was given.
    EXPECT_EQ(sizes.execute(), 10u);
    EXPECT_EQ(sizes.folderNumber(), 0u);
}

namespace {
// Posts a cancel notification from inside the walk, the moment the first
// top-level folder is considered: no timing involved.
class CancelsOnFirstFolder : public FilePropertyFileNumAndSize {
public:
    CancelsOnFirstFolder(std::vector<std::string> items, const void* owner, const void* poster)
        : FilePropertyFileNumAndSize(std::move(items), owner), poster_(poster) {}
    bool isDirectoryAndExecute(const std::string& path) override
    {
        // Posted before delegating, so the cancel always arrives before the first folder is
        // walked.
        platform::NotificationCenter::defaultCenter().postNotification(FilePropertyTotalSizeCancelNotification,
                                                                       poster_);
        return FilePropertyFileNumAndSize::isDirectoryAndExecute(path);
    }

private:
    const void* poster_;
};
} // namespace

TEST(FilePropertyTotalSize, CancelNotificationStopsOnlyTheOwnersComputation)
{
    Tree tree;
    // Only the addresses matter: two distinct objects serve as two owner tokens.
    const int documentA = 0, documentB = 0;
    std::vector<std::string> items{tree.root + "/sub", tree.root + "/.git"};

    CancelsOnFirstFolder cancelledByOwner(items, &documentA, &documentA);
    EXPECT_EQ(cancelledByOwner.execute(), std::nullopt);
    EXPECT_TRUE(cancelledByOwner.isCancelled());

    CancelsOnFirstFolder postedByOther(items, &documentA, &documentB);
    EXPECT_TRUE(postedByOther.execute().has_value());
    // A notification from a different poster is ignored, so both given folders are counted.
    EXPECT_EQ(postedByOther.folderNumber(), 2u);
}

TEST(FilePropertyTotalSize, GeneralCancelNotificationReachesEveryComputation)
{
    Tree tree;
    FilePropertyTotalSize sizes(tree.root);
    // Posted after construction but before execute, and still honoured, so the cancel takes effect
    // from the time the object exists and not only during the walk.
    platform::NotificationCenter::defaultCenter().postNotification(FilePropertyCancelNotification);
    EXPECT_EQ(sizes.execute(), std::nullopt);
}
