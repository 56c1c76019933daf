/*
 * Tests FileSystemNode in two roles. A "/" root keeps a list filled by hand, holding one item per
 * name ignoring case. Other nodes list their folder from disk once and keep that listing until it
 * is invalidated. The tests also cover kind, icon, dates, size text, identity, and reads from
 * several threads while another changes the tree. Helpers build nodes from paths and flatten lists
 * to paths or sorted names, and HiddenFilesPreference sets the hidden-file preference for one
 * scope.
 */
#include "document/FileSystemNode.h"

#include "appcore/Preferences.h"
#include "base/files/FileUtil.h"
#include "support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Nodes = FileSystemNode::Nodes;

std::shared_ptr<FileSystemNode> node(const std::string& path)
{
    return std::make_shared<FileSystemNode>(path);
}

std::vector<std::string> paths(const Nodes& nodes)
{
    std::vector<std::string> out;
    for (const auto& item : nodes)
        out.push_back(item->path());
    return out;
}

// Names sorted, since a listing comes in the file system's order.
std::vector<std::string> sortedNames(const Nodes& nodes)
{
    std::vector<std::string> out;
    for (const auto& item : nodes)
        out.push_back(item->name());
    std::sort(out.begin(), out.end());
    return out;
}

// Sets the preference for its lifetime and puts back the value read before.
class HiddenFilesPreference {
public:
    explicit HiddenFilesPreference(bool ignore) { Preferences::saveISIgnoreHiddenFileWhileArchive(ignore); }
    ~HiddenFilesPreference() { Preferences::saveISIgnoreHiddenFileWhileArchive(saved_); }

private:
    // Initialised before the constructor body runs, so it holds the earlier value.
    bool saved_ = Preferences::getISIgnoreHiddenFileWhileArchive();
};

// 1 March 2015 12:00:00 UTC
const auto kMarch2015 = std::chrono::system_clock::time_point(std::chrono::seconds(1425211200));

} // namespace

TEST(FileSystemNode, RootKeepsOneItemPerNameIgnoringCase)
{
    testsupport::TempDir dir;
    const std::string a = dir.write("one/a", "a"), b = dir.write("one/b", "b"), otherB = dir.write("two/B", "B");
    FileSystemNode root("/");
    EXPECT_TRUE(root.children().empty()) << "the root never lists the disk";

    EXPECT_TRUE(root.addChilds({node(a), node(b)}));
    // Adding b again still answers true and changes nothing.
    EXPECT_TRUE(root.addChilds({node(b)}));
    EXPECT_EQ(paths(root.childNodes()), (std::vector<std::string>{a, b}));

    // A single add whose name is taken, here B against b, answers false.
    EXPECT_FALSE(root.addChild(node(otherB)));
    EXPECT_EQ(paths(root.childNodes()), (std::vector<std::string>{a, b}));
    // A new name is accepted and appended, so the order of adding is kept.
    EXPECT_TRUE(root.addChild(node(dir / "two")));
    EXPECT_EQ(paths(root.childNodes()), (std::vector<std::string>{a, b, dir / "two"}));
}

TEST(FileSystemNode, IsExistsMatchesThePathOrTheNameIgnoringCase)
{
    // Names match across folders and ignore case, non-ASCII letters included: ärger and ÄRGER
    // match Ärger. Arger does not match, and neither do names that only share a prefix.
    const Nodes items = {node("/x/Report.txt"), node("/x/Ärger")};
    struct Case {
        const char* path;
        bool exists;
    };
    const Case cases[] = {
        {"/x/Report.txt", true},  {"/y/REPORT.TXT", true}, {"/y/report.txt", true},
        {"/y/ärger", true},       {"/y/ÄRGER", true},      {"/y/Report.txt.bak", false},
        {"/y/Report", false},     {"/x/Arger", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileSystemNode::isExists(FileSystemNode(c.path), items), c.exists) << c.path;
        // An empty list never matches.
        EXPECT_FALSE(FileSystemNode::isExists(FileSystemNode(c.path), {})) << c.path;
    }
}

TEST(FileSystemNode, OneCallKeepsTheFirstOfTwoItemsWithTheSameName)
{
    testsupport::TempDir dir;
    const std::string first = dir.write("p/c", "1"), second = dir.write("q/c", "22");
    const std::string other = dir.write("r/other", "3");
    struct Case {
        const char* label;
        std::vector<std::string> before;
    };
    // With items already present, the kept one goes after them.
    const Case cases[] = {{"no items yet", {}}, {"other items", {other}}};
    for (const Case& c : cases) {
        FileSystemNode root("/");
        for (const std::string& path : c.before)
            ASSERT_TRUE(root.addChild(node(path)));
        // The second item named c is dropped, and the call still answers true.
        EXPECT_TRUE(root.addChilds({node(first), node(second)}));
        std::vector<std::string> expected = c.before;
        expected.push_back(first);
        EXPECT_EQ(paths(root.childNodes()), expected) << c.label;
    }
}

TEST(FileSystemNode, RemovingWhatIsNotAChildChangesNothing)
{
    const auto a = node("/one/a"), b = node("/one/b"), stranger = node("/one/c");
    FileSystemNode root("/");
    ASSERT_TRUE(root.addChilds({a, b}));
    const Nodes before = root.childNodes();

    EXPECT_FALSE(root.remove(stranger));
    EXPECT_EQ(root.childNodes(), before);
    // removeItems answers true even when nothing was removed, unlike remove.
    EXPECT_TRUE(root.removeItems({stranger}));
    EXPECT_EQ(root.childNodes(), before);

    // Removal goes by path, not by the object.
    EXPECT_TRUE(root.removeItems({node("/one/a"), stranger}));
    EXPECT_EQ(root.childNodes(), Nodes{b});
    EXPECT_TRUE(root.remove(node("/one/b")));
    EXPECT_TRUE(root.childNodes().empty());
    // b went with the path-based removal above, so this finds nothing.
    EXPECT_FALSE(root.remove(b));

    ASSERT_TRUE(root.addChild(a));
    root.clear();
    EXPECT_TRUE(root.childNodes().empty());
}

TEST(FileSystemNode, FolderListsOneLevelAndSkipsHiddenNamesWhenAsked)
{
    testsupport::TempDir dir;
    dir.write("folder/visible.txt", "v");
    dir.write("folder/.hidden", "h");
    dir.write("folder/sub/inner.txt", "i");
    struct Case {
        bool ignoreHidden;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {false, {".hidden", "sub", "visible.txt"}},
        {true, {"sub", "visible.txt"}},
    };
    for (const Case& c : cases) {
        HiddenFilesPreference preference(c.ignoreHidden);
        // One level only: sub appears, its inner.txt does not.
        EXPECT_EQ(sortedNames(FileSystemNode(dir / "folder").childNodes()), c.names) << c.ignoreHidden;
    }
    // A file and a path that does not exist both have no children.
    EXPECT_TRUE(FileSystemNode(dir / "folder/visible.txt").children().empty());
    EXPECT_TRUE(FileSystemNode(dir / "missing").children().empty());
}

TEST(FileSystemNode, KindAndIconFollowLinks)
{
    testsupport::TempDir dir;
    dir.write("sub/file.txt", "f");
    // A link to a folder counts as a folder.
    std::filesystem::create_directory_symlink(dir / "sub", dir / "link");
    struct Case {
        const char* relative;
        bool isDirectory;
        const char* icon;
    };
    const Case cases[] = {
        {"sub", true, "folder"},
        {"link", true, "folder"},
        {"sub/file.txt", false, "text-x-generic"},
        {"missing.zip", false, "package-x-generic"},
    };
    for (const Case& c : cases) {
        const FileSystemNode item(dir / c.relative);
        EXPECT_EQ(item.isDirectory(), c.isDirectory) << c.relative;
        EXPECT_EQ(item.isLeaf(), !c.isDirectory) << c.relative;
        EXPECT_EQ(item.icon(), c.icon) << c.relative;
    }
}

TEST(FileSystemNode, InvalidatingTheRootRelistsEveryFolderBelowIt)
{
    testsupport::TempDir dir;
    dir.write("folder/a.txt", "a");
    dir.write("folder/sub/b.txt", "b");
    const auto folder = node(dir / "folder");
    FileSystemNode root("/");
    ASSERT_TRUE(root.addChild(folder));
    const Nodes listed = folder->childNodes();
    // Taken from the folder's own listing so the same object is checked after invalidation.
    const auto sub = *std::find_if(listed.begin(), listed.end(), [](const auto& n) { return n->name() == "sub"; });
    ASSERT_EQ(sortedNames(sub->childNodes()), std::vector<std::string>{"b.txt"});

    dir.write("folder/new.txt", "n");
    dir.write("folder/sub/new.txt", "n");
    EXPECT_EQ(folder->childNodes(), listed) << "a fresh listing is kept";

    // Invalidating the root reaches the folder and its sub folder, while the root's hand-made list
    // stays as it was.
    root.invalidateChildren();
    EXPECT_EQ(paths(root.childNodes()), std::vector<std::string>{dir / "folder"});
    EXPECT_EQ(sortedNames(folder->childNodes()), (std::vector<std::string>{"a.txt", "new.txt", "sub"}));
    EXPECT_EQ(sortedNames(sub->childNodes()), (std::vector<std::string>{"b.txt", "new.txt"}));
}

TEST(FileSystemNode, DeletedFileHasNoDates)
{
    testsupport::TempDir dir;
    const std::string path = dir.write("dated.txt", "x");
    ASSERT_FALSE(FileUtil::setFileModifiedDate(kMarch2015, path));
    const FileSystemNode item(path);
    EXPECT_NE(item.modifiedString().find("2015"), std::string::npos) << item.modifiedString();
    EXPECT_FALSE(item.createdString().empty());

    // The node was built before the file went, so the dates are read when asked, not kept.
    std::filesystem::remove(path);
    EXPECT_EQ(item.modifiedString(), "");
    EXPECT_EQ(item.createdString(), "");
}

TEST(FileSystemNode, SizeTextGivesTheShortFormAndTheExactCount)
{
    testsupport::TempDir dir;
    struct Case {
        size_t bytes;
        const char* text;
    };
    // 1536 is 1.5 × 1024, giving "1.5K"; a zero size shows "0" with no unit.
    const Case cases[] = {{5, "5B/5 Bytes"}, {1536, "1.5K/1536 Bytes"}, {0, "0/0 Bytes"}};
    for (const Case& c : cases) {
        // Named after the byte count so each case writes its own file.
        const FileSystemNode item(dir.write("f" + std::to_string(c.bytes), std::string(c.bytes, 'x')));
        EXPECT_EQ(item.size(), c.bytes);
        EXPECT_EQ(item.filesizeString(), c.text);
        // A file on disk has no compressed size text.
        EXPECT_EQ(item.compressedString(), "");
    }
}

TEST(FileSystemNode, IdentityIsThePath)
{
    const FileSystemNode one("/data/Notes.txt"), same("/data/Notes.txt"), other("/other/Notes.txt");
    EXPECT_TRUE(one.isEqual(same));
    EXPECT_EQ(one.hash(), same.hash());
    EXPECT_FALSE(one.isEqual(other));
    EXPECT_EQ(one.name(), "Notes.txt");
    EXPECT_EQ(one.displayName(), "Notes.txt");
    EXPECT_EQ(one.URL(), "/data/Notes.txt");
    EXPECT_TRUE(FileSystemNode("/").isRootDirectory());
    EXPECT_FALSE(one.isRootDirectory());

    const std::string text = one.description();
    // rfind at position 0 checks only the start.
    EXPECT_EQ(text.rfind("<FileSystemNode:0x", 0), 0u) << text;
    EXPECT_NE(text, same.description()) << "the address tells two nodes apart";
    EXPECT_TRUE(text.ends_with("> - /data/Notes.txt")) << text;
}

// Readers of a folder never listed before all get the same listing; then,
// while another thread changes the root's list and invalidates the tree,
// every answer is a whole list.
TEST(FileSystemNode, ReadersSeeWholeListsWhileTheTreeChanges)
{
    // 20 files, 4 reader threads, and 200 rounds for each thread.
    constexpr int kFiles = 20, kReaders = 4, kRounds = 200;
    testsupport::TempDir dir;
    for (int i = 0; i < kFiles; ++i)
        dir.write("folder/f" + std::to_string(i), "x");
    const auto folder = node(dir / "folder");
    const auto kept = node(dir / "kept");
    // "e" and "E" share a name ignoring case, so the root never holds both; with "other" it holds
    // between 2 and 4 items.
    const Nodes extras = {node(dir / "x/e"), node(dir / "y/E"), node(dir / "z/other")};
    FileSystemNode root("/");
    ASSERT_TRUE(root.addChilds({kept, folder}));

    // start counts the readers and the writer so all begin together. listed holds the writer back
    // until every reader has made its first listing, so those listings race only each other.
    std::latch start(kReaders + 1), listed(kReaders);
    std::vector<Nodes> firstAnswers(kReaders);
    std::atomic<int> partialFolderLists = 0, badRootLists = 0;
    std::vector<std::thread> threads;
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&, r] {
            start.arrive_and_wait();
            firstAnswers[r] = folder->childNodes();
            listed.count_down();
            for (int i = 0; i < kRounds; ++i) {
                // Any count other than 20 means a reader saw a listing part way through being
                // rebuilt.
                if (folder->children().size() != kFiles)
                    ++partialFolderLists;
                const Nodes top = root.childNodes();
                // kept, folder and at most one of the two "e"s, plus "other".
                if (top.size() < 2 || top.size() > 4 || top[0] != kept)
                    ++badRootLists;
            }
        });
    }
    threads.emplace_back([&] {
        start.arrive_and_wait();
        listed.wait();
        for (int i = 0; i < kRounds; ++i) {
            // Each round adds one extra and removes the next, cycling through all three.
            root.addChild(extras[i % extras.size()]);
            root.remove(extras[(i + 1) % extras.size()]);
            root.invalidateChildren();
        }
        // Removes the extras so the final list is kept, folder.
        root.removeItems(extras);
    });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(partialFolderLists, 0);
    EXPECT_EQ(badRootLists, 0);
    EXPECT_EQ(firstAnswers[0].size(), size_t(kFiles));
    for (const Nodes& answer : firstAnswers)
        EXPECT_EQ(answer, firstAnswers[0]) << "one listing, the same nodes for every reader";
    EXPECT_EQ(paths(root.childNodes()), (std::vector<std::string>{dir / "kept", dir / "folder"}));
}
