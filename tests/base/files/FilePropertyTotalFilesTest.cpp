/*
 * Tests how FilePropertyTotalFiles lists paths, using a temporary tree that has a hidden file, an
 * empty folder, nested files and a link back up. A folder gives its own path first and then every
 * entry below it once. Links to folders elsewhere are walked through, while links to files and
 * dangling links are only listed. A given system directory is dropped along with its contents.
 * Calling execute again appends to the earlier result, and each of three ways of cancelling makes
 * execute return nullopt.
 */
#include "base/files/FilePropertyBase.h"
#include "base/files/FilePropertyTotalFiles.h"

#include "platform/NotificationCenter.h"
#include "platform/Thread.h"
#include "support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <filesystem>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// Takes the vector by value and returns a sorted copy, because the tests fix no walk order apart
// from the first entry.
std::vector<std::string> sorted(std::vector<std::string> paths)
{
    std::sort(paths.begin(), paths.end());
    return paths;
}

// tree/
//   a.txt  .hidden  empty/  sub/b.txt  sub/deeper/c.txt
//   sub/up -> ..   (a link back to tree: listed, never walked again)
struct Tree {
    TempDir dir;
    std::string root = dir / "tree";
    Tree()
    {
        dir.write("tree/a.txt", "a");
        dir.write("tree/.hidden", "h");
        fs::create_directories(root + "/empty");
        dir.write("tree/sub/b.txt", "b");
        dir.write("tree/sub/deeper/c.txt", "c");
        // The relative target ".." resolves from sub, so sub/up leads back to tree. If the walk
        // followed it, entries would repeat and the comparison against everything() would fail.
        fs::create_symlink("..", root + "/sub/up");
    }
    // Nine paths in all. The list includes .hidden, so hidden names are not skipped by default.
    std::vector<std::string> everything() const
    {
        return sorted({root, root + "/a.txt", root + "/.hidden", root + "/empty", root + "/sub", root + "/sub/b.txt",
                       root + "/sub/deeper", root + "/sub/deeper/c.txt", root + "/sub/up"});
    }
};

} // namespace

TEST(FilePropertyTotalFiles, AFolderListsItselfFirstThenEverythingBelowOnce)
{
    Tree tree;
    const auto files = FilePropertyTotalFiles::filesizeWithURL(tree.root);
    ASSERT_TRUE(files);
    ASSERT_FALSE(files->empty());
    // Checked before sorting, because only the folder's own position in the result is fixed.
    EXPECT_EQ(files->front(), tree.root);
    EXPECT_EQ(sorted(*files), tree.everything());
}

TEST(FilePropertyTotalFiles, ALinkToAFolderElsewhereIsListedThroughAndALinkToAFileIsNot)
{
    Tree tree;
    tree.dir.write("outside/x.txt", "x");
    // From tree/sub, "../../outside" resolves to the sibling folder dir/outside.
    fs::create_symlink("../../outside", tree.root + "/sub/elsewhere");
    fs::create_symlink("../a.txt", tree.root + "/sub/to-file");
    fs::create_symlink("nowhere", tree.root + "/sub/dangling");
    std::vector<std::string> expected = tree.everything();
    // x.txt is expected under the link's path, so entries reached through a link keep that path
    // and not the target's.
    for (const char* below : {"/sub/elsewhere", "/sub/elsewhere/x.txt", "/sub/to-file", "/sub/dangling"})
        expected.push_back(tree.root + below);
    const auto files = FilePropertyTotalFiles::filesizeWithURL(tree.root);
    ASSERT_TRUE(files);
    EXPECT_EQ(sorted(*files), sorted(expected));
}

TEST(FilePropertyTotalFiles, SingleItems)
{
    Tree tree;
    fs::create_symlink(tree.root + "/a.txt", tree.dir / "file-link");
    const struct {
        std::string path;
        std::vector<std::string> listed;
    } cases[] = {
        {tree.root + "/a.txt", {tree.root + "/a.txt"}},
        {tree.root + "/empty", {tree.root + "/empty"}},
        {tree.dir / "file-link", {tree.dir / "file-link"}},
        {tree.dir / "missing", {}},
    };
    // Each result is compared with a plain vector, so the missing path must give an engaged empty
    // list and not nullopt. A file link lists only itself.
    for (const auto& c : cases)
        EXPECT_EQ(FilePropertyTotalFiles::filesizeWithURL(c.path), c.listed) << c.path;
}

TEST(FilePropertyTotalFiles, SeveralItemsAndTheSystemDirectory)
{
    Tree tree;
    FilePropertyTotalFiles list(std::vector<std::string>{tree.root + "/a.txt", tree.root + "/sub", tree.root + "/empty",
                                                         tree.dir / "missing"});
    list.setSytemDirectory(tree.root + "/sub");
    // Compared unsorted: the given items keep their order. The system directory and the missing
    // path are dropped.
    EXPECT_EQ(list.execute(), (std::vector<std::string>{tree.root + "/a.txt", tree.root + "/empty"}));

    // Given alone, a folder's children are the items: the system directory
    // among them is left out with everything in it.
    FilePropertyTotalFiles inside(tree.root);
    // Here the expected result has no sub, nothing beneath it and no sub/up.
    inside.setSytemDirectory(tree.root + "/sub");
    const auto files = inside.execute();
    ASSERT_TRUE(files);
    EXPECT_EQ(sorted(*files), sorted({tree.root, tree.root + "/a.txt", tree.root + "/.hidden", tree.root + "/empty"}));
}

TEST(FilePropertyTotalFiles, ASecondExecuteAppendsTheSamePaths)
{
    Tree tree;
    FilePropertyTotalFiles list(tree.root);
    const auto first = list.execute();
    ASSERT_TRUE(first);
    const auto both = list.execute();
    ASSERT_TRUE(both);
    // Results accumulate across calls, so the second call holds each path twice.
    ASSERT_EQ(both->size(), 2 * first->size());
    const std::vector<std::string> once = tree.everything();
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(sorted(*both), sorted(twice));
}

namespace {
// Cancels from inside the walk, as the first entries after the folder's own
// path arrive.
class CancelsOnFirstFolder : public FilePropertyTotalFiles {
public:
    CancelsOnFirstFolder(std::string path, std::function<void(CancelsOnFirstFolder&)> stop)
        : FilePropertyTotalFiles(std::move(path)), stop_(std::move(stop)) {}
    bool addFiles(std::vector<std::string> files) override
    {
        // On the second call the stop action runs before the base class adds anything, so the
        // cancel lands in the middle of the walk.
        if (++calls_ == 2)
            stop_(*this);
        return FilePropertyTotalFiles::addFiles(std::move(files));
    }

private:
    std::function<void(CancelsOnFirstFolder&)> stop_;
    std::atomic<int> calls_{0};
};
} // namespace

TEST(FilePropertyTotalFiles, ACancelledListGivesNothing)
{
    // The third lambda captures this pointer by reference, so it sees the worker assigned just
    // before start().
    platform::Thread* caller = nullptr;
    const struct {
        const char* what;
        std::function<void(CancelsOnFirstFolder&)> stop;
    } cases[] = {
        {"cancel()", [](CancelsOnFirstFolder& self) { self.cancel(); }},
        {"the notification",
         [](CancelsOnFirstFolder&) {
             platform::NotificationCenter::defaultCenter().postNotification(FilePropertyCancelNotification);
         }},
        {"the calling thread", [&caller](CancelsOnFirstFolder&) { caller->cancel(); }},
    };
    for (const auto& c : cases) {
        Tree tree;
        CancelsOnFirstFolder list(tree.root, c.stop);
        // Starts engaged, so EXPECT_FALSE passes only if execute itself returned nullopt.
        std::optional<std::vector<std::string>> files = std::vector<std::string>{};
        // execute runs on a separate platform::Thread so the third case can cancel that thread
        // from inside the walk.
        platform::Thread worker([&] { files = list.execute(); });
        caller = &worker;
        worker.start();
        worker.join();
        EXPECT_FALSE(files) << c.what;
    }
}
