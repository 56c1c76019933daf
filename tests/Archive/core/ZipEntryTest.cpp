/*
 * Checks the tree that ZipEntry builds from archive listings. rootEntry makes an empty root, and
 * addToRootEntry files each record under folders made along its path. Each folder keeps its count
 * of everything below it and its unpacked and packed size sums. The tests cover how paths split
 * into name and leading path and which duplicates are refused. They also cover how held nodes
 * behave once their tree is released or cleared, very wide and very deep trees, and the strings
 * and icons shown in the browser.
 */
#include "Archive/core/ZipEntry.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ScopedTimeZone.h"

namespace {

using Date = ZipEntry::Date;
using namespace std::chrono;

// One line of a listing; sizes default to zero and the date to none.
struct Listed {
    std::string path;
    uint64_t packed = 0;
    uint64_t unpacked = 0;
    std::optional<Date> date = std::nullopt;
};

// Nodes are made shared because addToRootEntry refuses a node that no shared_ptr holds.
std::shared_ptr<ZipEntry> entry(const Listed& listed)
{
    return std::make_shared<ZipEntry>(ZipEntry::Record {.path = listed.path,
                                                        .compressedSize = listed.packed,
                                                        .uncompressedSize = listed.unpacked,
                                                        .date = listed.date});
}

// One line per node, depth first in child order: "path totalNumber totalSize compressTotalSize".
void dump(const ZipEntry& node, std::vector<std::string>& lines)
{
    // A made folder's path shows a leading slash ("/a/"), while a listed one keeps its listed path
    // ("a/"), so the dump tells them apart.
    lines.push_back(node.path() + " " + std::to_string(node.totalNumber()) + " " + std::to_string(node.totalSize()) +
                    " " + std::to_string(node.compressTotalSize()));
    for (const auto& child : node.childEntries())
        dump(*child, lines);
}

std::vector<std::string> dump(const ZipEntry& root)
{
    std::vector<std::string> lines;
    dump(root, lines);
    return lines;
}

// Every node's parent lists it, and every folder's totals are the sums below it.
void expectConsistent(const ZipEntry& node)
{
    // A folder's totalNumber leaves itself out: each child adds itself plus its own descendants.
    // For a lone "a/b.txt" that gives "/a/" 1 and the root 1 + 1 = 2.
    int64_t number = 0;
    uint64_t size = node.isLeaf() ? node.uncompressedSize() : 0;
    uint64_t packed = node.isLeaf() ? node.compressedSize() : 0;
    for (const auto& child : node.childEntries()) {
        EXPECT_EQ(child->parent(), &node) << child->path();
        expectConsistent(*child);
        number += 1 + child->totalNumber();
        size += child->totalSize();
        packed += child->compressTotalSize();
    }
    EXPECT_EQ(node.totalNumber(), number) << node.path();
    EXPECT_EQ(node.totalSize(), size) << node.path();
    EXPECT_EQ(node.compressTotalSize(), packed) << node.path();
}

// The 10h lets TextsForTheBrowser find "10:00:00" when printed in UTC.
const Date kDay1 = sys_days{2021y / March / 4} + 10h;
const Date kDay2 = sys_days{2022y / June / 1};

} // namespace

TEST(ZipEntry, NameAndLeadingPathFollowThePathRules)
{
    struct Case {
        std::string path, name, leadingPath;
        bool isLeaf;
    };
    // Doubled slashes collapse, a backslash is part of the name, and "/" is its own name and
    // leading path. Only "x" has an empty leading path; "/x" and "./x" keep "/" and ".".
    const Case cases[] = {
        {"/", "/", "/", false},          {"a/b/", "b", "a", false},  {"a/b.txt", "b.txt", "a", true},
        {"x", "x", "", true},            {"/x", "x", "/", true},     {"./x", "x", ".", true},
        {"a//b//", "b", "a", false},     {"a\\b", "a\\b", "", true},
    };
    for (const auto& c : cases) {
        ZipEntry node(ZipEntry::Record {c.path});
        EXPECT_EQ(node.name(), c.name) << c.path;
        EXPECT_EQ(node.leadingPath(), c.leadingPath) << c.path;
        EXPECT_EQ(node.isLeaf(), c.isLeaf) << c.path;
    }
    EXPECT_TRUE(ZipEntry::rootEntry()->isRootEntry());
    // An explicit answer wins over the trailing slash.
    EXPECT_FALSE(ZipEntry(ZipEntry::Record {.path = "t", .isLeaf = false}).isLeaf());
}

TEST(ZipEntry, ListingsBuildTheTree)
{
    struct Case {
        const char* label;
        std::vector<Listed> listed;
        std::vector<std::string> tree;
    };
    // Two 5 GiB files sum to 10737418240, so totals cannot fit in 32 bits.
    const uint64_t fiveGiB = 5ull << 30;
    // For "a" next to "a/c", the file and the made folder are two nodes: the root counts 1 + (1 +
    // 1) = 3, the size is 2 + 4 = 6 and the packed size 1 + 3 = 4. With duplicate "x", the second
    // record is ignored and the first one's sizes stay.
    const Case cases[] = {
        {"a file alone makes its folder", {{"a/b.txt", 5, 10}}, {"/ 2 10 5", "/a/ 1 10 5", "a/b.txt 0 10 5"}},
        {"a listed folder is kept", {{"a/", 0, 0}, {"a/b.txt", 5, 10}}, {"/ 2 10 5", "a/ 1 10 5", "a/b.txt 0 10 5"}},
        {"a later folder entry is dropped", {{"a/b.txt", 5, 10}, {"a/", 0, 0}},
         {"/ 2 10 5", "/a/ 1 10 5", "a/b.txt 0 10 5"}},
        {"the first of two files wins", {{"x", 5, 10}, {"x", 7, 70}}, {"/ 1 10 5", "x 0 10 5"}},
        {"a file and a folder of one name", {{"a", 1, 2}, {"a/c", 3, 4}},
         {"/ 3 6 4", "a 0 2 1", "/a/ 1 4 3", "a/c 0 4 3"}},
        {"./x goes under the root", {{"./x", 1, 1}}, {"/ 1 1 1", "./x 0 1 1"}},
        {"/x goes under the root", {{"/x", 1, 1}}, {"/ 1 1 1", "/x 0 1 1"}},
        {"../x goes under a folder ..", {{"../x", 1, 1}}, {"/ 2 1 1", "/../ 1 1 1", "../x 0 1 1"}},
        {"an empty file counts but weighs nothing", {{"a/e", 0, 0}}, {"/ 2 0 0", "/a/ 1 0 0", "a/e 0 0 0"}},
        {"sizes above 4 GiB are exact", {{"big/one", fiveGiB - 1, fiveGiB}, {"big/two", fiveGiB - 1, fiveGiB}},
         {"/ 3 10737418240 10737418238", "/big/ 2 10737418240 10737418238", "big/one 0 5368709120 5368709119",
          "big/two 0 5368709120 5368709119"}},
        {"deep paths make every folder", {{"a/b/c/d", 1, 2}, {"a/b/e", 1, 2}},
         {"/ 5 4 2", "/a/ 4 4 2", "/a/b/ 3 4 2", "/a/b/c/ 1 2 1", "a/b/c/d 0 2 1", "a/b/e 0 2 1"}},
    };
    // Each case starts from a fresh root, so the cases do not share nodes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto root = ZipEntry::rootEntry();
        for (const auto& listed : c.listed)
            entry(listed)->addToRootEntry(*root);
        EXPECT_EQ(dump(*root), c.tree);
        expectConsistent(*root);
    }
}

TEST(ZipEntry, DuplicatesAreRefusedAndLendTheirDate)
{
    // The first file makes folder "a", which becomes the root's first child.
    auto root = ZipEntry::rootEntry();
    EXPECT_TRUE(entry({"a/b.txt", 1, 1})->addToRootEntry(*root));
    auto made = root->childEntries().at(0);
    // A folder made for a file's path starts without a date.
    EXPECT_FALSE(made->date());

    // The made folder has no date: it takes the later folder entry's.
    EXPECT_FALSE(entry({"a/", 0, 0, kDay1})->addToRootEntry(*root));
    EXPECT_EQ(made->date(), kDay1);
    // Once it has one, it keeps it.
    EXPECT_FALSE(entry({"a/", 0, 0, kDay2})->addToRootEntry(*root));
    EXPECT_EQ(made->date(), kDay1);

    // A listed folder keeps its own date when its file follows.
    auto other = ZipEntry::rootEntry();
    EXPECT_TRUE(entry({"d/", 0, 0, kDay2})->addToRootEntry(*other));
    EXPECT_TRUE(entry({"d/f", 1, 1, kDay1})->addToRootEntry(*other));
    EXPECT_EQ(other->childEntries().at(0)->date(), kDay2);

    // A node nobody holds by shared_ptr cannot be put in a tree.
    ZipEntry loose(ZipEntry::Record {"loose"});
    // The node lives on the stack, so nothing holds it by shared_ptr and it is refused.
    EXPECT_FALSE(loose.addToRootEntry(*root));
    // Nor can anything be put under a file.
    auto file = entry({"f", 1, 1});
    // A leaf takes no children, and a lookup under it finds nothing.
    EXPECT_FALSE(file->addChildEntry(entry({"g", 1, 1})));
    EXPECT_EQ(file->childDirectoryEntryWithName("g"), nullptr);
}

TEST(ZipEntry, LargeFolderKeepsOrderAndFindsByName)
{
    constexpr int kCount = 100000;
    auto root = ZipEntry::rootEntry();
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(entry({"big/f" + std::to_string(i), 1, 2})->addToRootEntry(*root));
    EXPECT_FALSE(entry({"big/f77777", 1, 2})->addToRootEntry(*root));

    // 100000 names in one folder check that insertion order is kept and that the duplicate f77777
    // is still refused among them.
    const ZipEntry& big = *root->childEntries().at(0);
    ASSERT_EQ(big.childEntries().size(), size_t(kCount));
    EXPECT_EQ(big.childEntries().front()->name(), "f0");
    EXPECT_EQ(big.childEntries().back()->name(), "f99999");
    EXPECT_EQ(big.totalNumber(), kCount);
    EXPECT_EQ(big.totalSize(), 2u * kCount);
    EXPECT_EQ(root->totalNumber(), kCount + 1);
    // "f5" exists only as a file, and this lookup answers folders only, so it returns null; "big"
    // is a folder and is found.
    EXPECT_EQ(big.findDirEntryCheckLeaf("f5"), nullptr);
    EXPECT_EQ(root->findDirEntryCheckLeaf("big"), &big);
}

TEST(ZipEntry, LargeFolderFindsAFileAndAFolderOfOneName)
{
    auto root = ZipEntry::rootEntry();
    auto add = [&](const std::string& path) { return entry({path, 1, 1})->addToRootEntry(*root); };
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(add("big/f" + std::to_string(i)));
    ASSERT_TRUE(add("big/x"));
    ASSERT_TRUE(add("big/x/y"));
    // Enough more that the index is built again around both.
    for (int i = 40; i < 1000; ++i)
        ASSERT_TRUE(add("big/f" + std::to_string(i)));
    ASSERT_TRUE(add("big/x/z"));
    // "big/x" is refused because the file x is already there, even though the folder x is its
    // neighbour.
    EXPECT_FALSE(add("big/x"));

    const ZipEntry& big = *root->childEntries().at(0);
    ASSERT_EQ(big.childEntries().size(), 1002u);
    // Insertion order puts the file x at 40 and the folder made for "big/x/y" at 41; 1000 f-files
    // plus both x nodes make 1002.
    const ZipEntry& file = *big.childEntries().at(40);
    const ZipEntry& folder = *big.childEntries().at(41);
    EXPECT_TRUE(file.isLeaf());
    EXPECT_EQ(folder.name(), "x");
    // The lookup for folders must pick the folder at 41, not the file of the same name at 40.
    EXPECT_EQ(big.findDirEntryCheckLeaf("x"), &folder);
    EXPECT_EQ(folder.childEntries().size(), 2u);
    expectConsistent(*root);
}

// Six cases: a file, a made folder or a listed folder is held while the tree is either released or
// cleared.
TEST(ZipEntry, HeldNodesKeepTheirPathsWhenTheirTreeGoes)
{
    struct Case {
        const char* label;
        // The listed path of the node held, found by its path in the tree.
        std::string held;
        bool made;
        bool clearInstead;
    };
    const Case cases[] = {
        {"a file, tree released", "a/b/c.txt", false, false},
        {"a file, tree cleared", "a/b/c.txt", false, true},
        {"a made folder, tree released", "a/b/", true, false},
        {"a made folder, tree cleared", "a/b/", true, true},
        {"a listed folder, tree released", "a/", false, false},
        {"a listed folder, tree cleared", "a/", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // "a/" is listed, "a/b/" is made for c.txt, and "a/b/d/" is listed under it. A made
        // folder's path follows its parent's, so "a/b/" here matches the held path.
        auto root = ZipEntry::rootEntry();
        for (const char* path : {"a/", "a/b/c.txt", "a/b/d/", "./x"})
            entry({path, 1, 1})->addToRootEntry(*root);
        std::vector<std::string> before;
        dump(*root, before);
        std::shared_ptr<ZipEntry> held;
        // Depth-first search with an explicit stack; it stops as soon as the held path is found.
        std::vector<std::shared_ptr<ZipEntry>> pending {root};
        while (!pending.empty() && !held) {
            auto node = pending.back();
            pending.pop_back();
            if (node->path() == c.held)
                held = node;
            pending.insert(pending.end(), node->childEntries().begin(), node->childEntries().end());
        }
        ASSERT_TRUE(held);
        std::vector<std::string> below;
        for (const auto& child : held->childEntries())
            dump(*child, below);

        // Both ways of ending the tree must detach the held node, and both must leave its subtree
        // as it was.
        if (c.clearInstead)
            root->clear();
        else
            root.reset();
        // A made folder, once detached, reads "/" as its path, while a file or listed folder keeps
        // its listed path.
        EXPECT_EQ(held->parent(), nullptr);
        // A made folder out of a tree is a folder of its own.
        EXPECT_EQ(held->path(), c.made ? "/" : c.held);
        std::vector<std::string> after;
        for (const auto& child : held->childEntries())
            dump(*child, after);
        EXPECT_EQ(after, below);
    }
}

TEST(ZipEntry, RenamedFolderKeepsThePathsBelow)
{
    auto root = ZipEntry::rootEntry();
    entry({"a/", 0, 0})->addToRootEntry(*root);
    entry({"a/b/c.txt", 1, 1})->addToRootEntry(*root);
    ZipEntry& folder = *root->childEntries().at(0);
    // Renaming changes the name only: the folder's own path and every path below stay as listed.
    folder.setName("z");
    EXPECT_EQ(folder.path(), "a/");
    EXPECT_EQ(folder.childEntries().at(0)->childEntries().at(0)->path(), "a/b/c.txt");
}

TEST(ZipEntry, ClearEmptiesTheTreeForANewListing)
{
    auto root = ZipEntry::rootEntry();
    entry({"a/b", 1, 2})->addToRootEntry(*root);
    auto kept = root->childEntries().at(0);
    root->clear();
    // Clear leaves the root alone with zero totals, and the node still held loses its parent.
    EXPECT_EQ(dump(*root), std::vector<std::string>{"/ 0 0 0"});
    EXPECT_EQ(kept->parent(), nullptr);

    // After clear the same path is new again, not a duplicate.
    EXPECT_TRUE(entry({"a/b", 1, 2})->addToRootEntry(*root));
    EXPECT_EQ(dump(*root), (std::vector<std::string>{"/ 2 2 1", "/a/ 1 2 1", "a/b 0 2 1"}));
}

TEST(ZipEntry, AttachingASubtreeCarriesItsTotals)
{
    auto folder = std::make_shared<ZipEntry>(ZipEntry::Record {"sub/"});
    folder->addChildEntry(entry({"sub/x", 3, 4}));
    auto root = ZipEntry::rootEntry();
    // The folder's totals come along: the root counts 1 + 1 = 2 and sums 4 and 3.
    ASSERT_TRUE(root->addChildEntry(folder));
    EXPECT_EQ(dump(*root), (std::vector<std::string>{"/ 2 4 3", "sub/ 1 4 3", "sub/x 0 4 3"}));
    // folder is also the root's first child, and each listing of it is summed: 4 + 4 = 8.
    EXPECT_EQ(ZipEntry::totalSizes({folder, root->childEntries().at(0)}), 8u);
}

TEST(ZipEntry, DeepTreeIsReleasedWithoutExhaustingTheStack)
{
    // Built from the bottom up, so each insertion touches one folder.
    constexpr int kDepth = 300000;
    // 300000 folders nested one in the next, with the file survivor at the bottom, held outside
    // the tree.
    std::shared_ptr<ZipEntry> chain;
    auto survivor = std::make_shared<ZipEntry>(ZipEntry::Record {"d/survivor"});
    for (int i = 0; i < kDepth; ++i) {
        auto folder = std::make_shared<ZipEntry>(ZipEntry::Record {"d/"});
        if (chain)
            folder->addChildEntry(std::move(chain));
        else
            folder->addChildEntry(survivor);
        chain = std::move(folder);
    }
    auto root = ZipEntry::rootEntry();
    root->addChildEntry(std::move(chain));
    // 300000 folders plus the survivor below them.
    EXPECT_EQ(root->totalNumber(), kDepth + 1);
    // Releasing the root frees every level; the survivor, still held, must come out with no
    // parent.
    root.reset();
    EXPECT_EQ(survivor->parent(), nullptr);
}

TEST(ZipEntry, PathsLongerThanTheSystemTakesAreListed)
{
    auto deep = [](size_t depth) {
        std::string path;
        for (size_t i = 0; i < depth; ++i)
            path += "d/";
        return path + "f";
    };
    auto root = ZipEntry::rootEntry();
    // A single name of 32767 characters is taken as one file under the root.
    const std::string longName(32767, 'a');
    ASSERT_TRUE(entry({longName, 1, 1})->addToRootEntry(*root));
    ASSERT_EQ(root->childEntries().size(), 1u);
    EXPECT_EQ(root->childEntries()[0]->path(), longName);

    // 32767 folders, each with its path, would take gigabytes: the deepest
    // ones stay in the node's name, and its path is still the whole.
    const std::string deepest = deep(32767);
    // Only MaxListedDepth folders are made, and the remaining "d/" parts stay in the node's name.
    auto node = entry({deepest, 1, 1});
    ASSERT_TRUE(node->addToRootEntry(*root));
    // MaxListedDepth made folders, this node and the long file from above make MaxListedDepth + 2.
    EXPECT_EQ(root->totalNumber(), static_cast<int64_t>(ZipEntry::MaxListedDepth) + 2);
    EXPECT_EQ(node->path(), deepest);
    EXPECT_EQ(node->name(), deep(32767 - ZipEntry::MaxListedDepth));
    // A path one level shallower reuses the folders already made and adds only its file, one more
    // in all.
    EXPECT_TRUE(entry({deep(ZipEntry::MaxListedDepth - 1), 1, 1})->addToRootEntry(*root));
    EXPECT_EQ(root->totalNumber(), static_cast<int64_t>(ZipEntry::MaxListedDepth) + 3);
}

TEST(ZipEntry, TextsForTheBrowser)
{
    // UTC fixes the printed time, so kDay1 shows 10:00:00.
    testsupport::ScopedTimeZone zone("UTC");
    ZipEntry file(ZipEntry::Record {.path = "dir/a.txt",
                                    .compressedSize = 1024,
                                    .uncompressedSize = 1048576,
                                    .compressionType = 8,
                                    .date = kDay1});
    // Each size string gives a short form and then the exact byte count after the slash.
    EXPECT_EQ(file.filesizeString(), "1.00M/1048576 Bytes");
    EXPECT_EQ(file.compressedString(), "1.0K/1024 Bytes");
    EXPECT_EQ(file.size(), 1048576u);
    EXPECT_NE(file.modifiedString().find("2021"), std::string::npos) << file.modifiedString();
    EXPECT_NE(file.modifiedString().find("10:00:00"), std::string::npos) << file.modifiedString();
    // Only one date is kept, so the created and modified strings match.
    EXPECT_EQ(file.createdString(), file.modifiedString());
    EXPECT_EQ(ZipEntry(ZipEntry::Record {"undated"}).modifiedString(), "");
    // A packed size the archive does not keep is no size at all, and a
    // later member of the name brings its own.
    auto root = ZipEntry::rootEntry();
    // With compressedSize absent, the node has no packed size and shows "-".
    auto shared = std::make_shared<ZipEntry>(
        ZipEntry::Record {.path = "s.txt", .compressedSize = std::nullopt, .uncompressedSize = 5});
    ASSERT_TRUE(shared->addToRootEntry(*root));
    EXPECT_FALSE(shared->hasCompressedSize());
    EXPECT_EQ(shared->compressedString(), "-");
    auto later = std::make_shared<ZipEntry>(
        ZipEntry::Record {.path = "s.txt", .compressedSize = 1024, .uncompressedSize = 5});
    // A later record of the same path fills the packed size into the node already in the tree,
    // which is why shared now has one.
    ASSERT_TRUE(later->addToRootEntryReplacing(*root));
    EXPECT_TRUE(shared->hasCompressedSize());
    EXPECT_EQ(shared->compressedString(), "1.0K/1024 Bytes");
    EXPECT_TRUE(file.children().empty());
    // The description starts with the class tag and the address; after the '>' comes the path.
    EXPECT_EQ(file.description().rfind("<ZipEntry:0x", 0), 0u);
    EXPECT_EQ(file.description().substr(file.description().find('>') + 1), "dir/a.txt");
}

TEST(ZipEntry, IconsByKind)
{
    // A trailing slash gives a folder; the extension is matched without regard to case ("JPG"); a
    // name with no extension gets the generic application icon.
    const std::pair<const char*, const char*> cases[] = {
        {"dir/", "folder"},
        {"a.txt", "text-x-generic"},
        {"photo.JPG", "image-x-generic"},
        {"x.tar.gz", "package-x-generic"},
        {"song.mp3", "audio-x-generic"},
        {"README", "application-x-generic"},
    };
    // Each case builds its node from a path alone, so the icon depends only on the path.
    for (const auto& [path, icon] : cases)
        EXPECT_EQ(ZipEntry(ZipEntry::Record {path}).icon(), icon) << path;
}

TEST(ZipEntry, CompareIgnoresCase)
{
    // Case is ignored: "apple" comes before "Banana", and "ABC" equals "abc".
    EXPECT_EQ(ZipEntry(ZipEntry::Record {"apple"}).compare(ZipEntry(ZipEntry::Record {"Banana"})), std::weak_ordering::less);
    EXPECT_EQ(ZipEntry(ZipEntry::Record {"ABC"}).compare(ZipEntry(ZipEntry::Record {"abc"})), std::weak_ordering::equivalent);
    // With case ignored, "b10" and "b1" share a prefix and the longer one is greater.
    EXPECT_EQ(ZipEntry(ZipEntry::Record {"b10"}).compare(ZipEntry(ZipEntry::Record {"B1"})), std::weak_ordering::greater);
}
