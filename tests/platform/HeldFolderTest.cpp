/*
 * Checks the descriptor-relative file access in platform: opening paths beneath a held folder
 * without following links or climbing above it, reopening a listed item only while it is
 * unchanged, putting a hidden new file in place of a name, splitting a path into a held parent and
 * a name, naming an open descriptor's current place, listing a folder, and making a folder path.
 * Most tests build a tree in a TempDir, hold a folder with HeldFolder::open, then drive a table of
 * cases through one call and compare the result or errno. Cases that share one TempDir run in
 * order and may depend on earlier ones.
 */
#include "platform/HeldFolder.h"

#include "platform/FileSystem.h"
#include "support/TempDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using platform::HeldFolder;
using testsupport::TempDir;

namespace {

// Reads up to 64 bytes from offset 0 with pread, so the descriptor's position doesn't matter; a
// read error gives an empty string, which never equals the expected text.
std::string contentOf(int fd)
{
    char buffer[64];
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, 0);
    return got < 0 ? std::string() : std::string(buffer, static_cast<size_t>(got));
}

} // namespace

TEST(HeldFolder, NothingBeneathIsReachedThroughALinkOrAboveTheFolder)
{
    TempDir dir;
    dir.write("top/a/b/f", "F");
    dir.write("outside", "O");
    // An absolute link to a folder inside top, so "a/via/f" would stay beneath top if links were
    // followed; it is refused only because a link lies on the way.
    fs::create_symlink(dir / "top/a/b", dir / "top/a/via");
    // A relative link at top/a/lf leading to b/f; top/lf never exists, so the case "lf" fails with
    // ENOENT rather than ELOOP.
    fs::create_symlink("b/f", dir / "top/a/lf");
    const auto top = HeldFolder::open(dir / "top");
    ASSERT_TRUE(top);
    struct Case {
        const char* relative;
        int error; // 0: opens
    };
    // "a/../../outside" gets back to top at a/.. and then climbs one step above it, so it fails
    // with EXDEV just like "../outside".
    const Case cases[] = {
        {"a/b/f", 0},
        {"a/via/f", ELOOP},  // a link on the way
        {"a/lf", ELOOP},     // a link at the end
        {"lf", ENOENT},
        {"../outside", EXDEV},
        {"a/../../outside", EXDEV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        // errno is cleared so a value left by an earlier case can't pass the check for this one.
        errno = 0;
        const platform::UniqueFd fd = platform::openBeneath(top->fd(), c.relative, O_RDONLY);
        EXPECT_EQ(fd.valid(), c.error == 0);
        if (c.error == 0) {
            EXPECT_EQ(contentOf(fd.get()), "F");
        } else {
            EXPECT_EQ(errno, c.error);
        }
    }
}

// A folder is reached the same way, however deep it lies.
TEST(HeldFolder, AFolderBeneathIsReachedThroughNoLinkAndNoneAbove)
{
    TempDir dir;
    dir.write("root/a/b/c/f.txt", "x");
    dir.write("outside/g.txt", "y");
    // An absolute link out of root, and next a relative one that stays inside; both are refused
    // with ELOOP, so what counts is that a link is crossed, not where it leads.
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "root/a/link").c_str()), 0);
    ASSERT_EQ(::symlink("b", (dir / "root/a/near").c_str()), 0);
    // openBeneath takes any directory descriptor; here it is one opened with a plain open call
    // rather than a HeldFolder.
    const platform::UniqueFd root(::open((dir / "root").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(root);
    struct Case {
        const char* relative;
        // The folder it must open, beneath the root; null when refused.
        const char* opens;
        int error;
    };
    // "a/b/../../../outside" goes a/b, a, root, then above root, giving EXDEV; "a/b/c/f.txt"
    // exists but O_DIRECTORY refuses a file, giving ENOTDIR.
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
        errno = 0;
        const platform::UniqueFd fd = platform::openBeneath(root.get(), c.relative, O_RDONLY | O_DIRECTORY);
        if (!c.opens) {
            EXPECT_FALSE(fd) << c.relative;
            EXPECT_EQ(errno, c.error) << c.relative;
            continue;
        }
        // errno is printed to tell why an open that should succeed failed.
        ASSERT_TRUE(fd) << c.relative << ": " << errno;
        struct stat opened {};
        struct stat expected {};
        ASSERT_EQ(::fstat(fd.get(), &opened), 0);
        ASSERT_EQ(::stat((dir / "root/" + c.opens).c_str(), &expected), 0);
        // Matching inodes prove the descriptor is the very folder named in opens, not merely some
        // folder that opened.
        EXPECT_EQ(opened.st_ino, expected.st_ino) << c.relative;
    }
}

// What a listing saw is opened only while the name still holds it.
TEST(HeldFolder, AListedItemOpensOnlyWhileItIsWhatWasListed)
{
    struct Case {
        const char* label;
        bool folder;
        // change alters what the path name holds after it was listed; elsewhere is the path of the
        // private file outside the item.
        std::function<void(const std::string& name, const std::string& elsewhere)> change;
        bool opens;
    };
    const Case cases[] = {
        {"a file left alone", false, [](const std::string&, const std::string&) {}, true},
        {"a file swapped for a link", false,
         [](const std::string& name, const std::string& elsewhere) {
             fs::remove(name);
             fs::create_symlink(elsewhere, name);
         },
         false},
        {"a file swapped for another file", false,
         [](const std::string& name, const std::string& elsewhere) { fs::rename(elsewhere, name); },
         false},
        {"a file swapped for a FIFO", false,
         [](const std::string& name, const std::string&) {
             // A FIFO opened for reading would wait for a writer, so this case only ends if
             // openListed refuses rather than waiting.
             fs::remove(name);
             ::mkfifo(name.c_str(), 0644);
         },
         false},
        {"a folder left alone", true, [](const std::string&, const std::string&) {}, true},
        {"a folder swapped for a link", true,
         [](const std::string& name, const std::string& elsewhere) {
             fs::rename(name, name + ".aside");
             // The link leads to the folder holding private/secret, so following it would reach a
             // folder other than the one listed.
             fs::create_symlink(fs::path(elsewhere).parent_path(), name);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh TempDir per case, so each change acts on its own tree.
        TempDir dir;
        const std::string elsewhere = dir.write("private/secret", "S");
        if (c.folder)
            fs::create_directory(dir / "item");
        else
            dir.write("item", "I");
        const auto held = HeldFolder::open(dir.path());
        ASSERT_TRUE(held);
        struct stat listed {};
        // listed keeps the item's status as the listing saw it; openListed later compares what the
        // name holds against it.
        ASSERT_TRUE(platform::listedStatus(held->fd(), "item", listed));
        c.change(dir / "item", elsewhere);
        errno = 0;
        // Every change in the table ends in the same refusal, with platform::ChangedMeanwhile left
        // in errno.
        const platform::UniqueFd fd = platform::openListed(held->fd(), "item", listed);
        EXPECT_EQ(fd.valid(), c.opens);
        if (!c.opens) {
            EXPECT_EQ(errno, platform::ChangedMeanwhile);
        }
    }
    // heldError puts the path before the text for ChangedMeanwhile.
    EXPECT_EQ(platform::heldError(platform::ChangedMeanwhile, "/x/item").localizedDescription(),
              "/x/item: it changed while it was used");
}

TEST(HeldFolder, ANewFileTakesItsNameOnlyOverAFileOfTheUsersOwn)
{
    struct Case {
        const char* label;
        // before prepares what the name holds when the new file is put in its place.
        std::function<void(TempDir&)> before;
        int result;
        const char* after; // what the name holds then
    };
    const Case cases[] = {
        {"nothing there", [](TempDir&) {}, 0, "NEW"},
        {"a file of the user's", [](TempDir& dir) { dir.write("name", "OLD"); }, 0, "NEW"},
        {"a link", [](TempDir& dir) { fs::create_symlink(dir.write("target", "T"), dir / "name"); }, ELOOP, "T"},
        {"a file of two names", [](TempDir& dir) { fs::create_hard_link(dir.write("other", "TWO"), dir / "name"); },
         EEXIST, "TWO"},
        {"a folder", [](TempDir& dir) { fs::create_directory(dir / "name"); }, EEXIST, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        c.before(dir);
        const auto held = HeldFolder::open(dir.path());
        ASSERT_TRUE(held);
        std::string made;
        // The new file is made under a hidden name starting with ".name-", returned in made, and
        // written there, so name changes only if putInPlace succeeds.
        platform::UniqueFd fd = held->createHidden("name", 0644, made);
        ASSERT_TRUE(fd);
        EXPECT_TRUE(made.starts_with(".name-")) << made;
        ASSERT_TRUE(platform::writeAll(fd.get(), "NEW", 3));
        // putInPlace moves made onto name and returns 0 or an errno value: ELOOP for a link,
        // EEXIST for a file with two names or a folder; on refusal name keeps what it held.
        const int result = held->putInPlace(made, "name");
        EXPECT_EQ(result, c.result);
        if (result != 0) {
            // A refused hidden file is still in the folder, so the test removes it itself.
            EXPECT_EQ(::unlinkat(held->fd(), made.c_str(), 0), 0);
        }
        if (c.after) {
            std::ifstream in(dir / "name");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.after);
        }
        size_t names = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path()))
            ++names;
        // Counting shows nothing else was left: with no old file the folder holds only name, while
        // the link and hard link cases hold name plus target or other, two in all.
        EXPECT_LE(names, 2u); // the name, and what it led to
    }
}

TEST(HeldFolder, AnItemsFolderIsHeldAndAHeldPathStaysBeneathItsDescriptor)
{
    TempDir dir;
    dir.write("a/b/f", "F");
    const auto a = HeldFolder::open(dir / "a");
    ASSERT_TRUE(a);
    struct Case {
        std::string path;
        std::string name;
    };
    // The last case starts from the path heldPath gives for a's descriptor rather than from a's
    // name.
    const Case cases[] = {
        {dir / "a/b/f", "f"},
        {dir / "a/b/f/", "f"},
        {dir / "a/b/.", "b"},
        {platform::heldPath(a->fd()) + "/b/f", "f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // parentOf returns the held parent folder and the last name; a trailing slash still names
        // f, and "b/." names b itself within a.
        auto parent = HeldFolder::parentOf(c.path);
        ASSERT_TRUE(parent);
        EXPECT_EQ(parent->second, c.name);
        struct stat st {};
        EXPECT_TRUE(platform::listedStatus(parent->first.fd(), parent->second, st));
    }
    // Renamed away, the held folder is still where the held path leads.
    fs::rename(dir / "a", dir / "moved");
    // A new a/b without f now has the old name; finding f below proves the held path still led
    // through the descriptor to moved/b.
    fs::create_directories(dir / "a/b");
    auto parent = HeldFolder::parentOf(platform::heldPath(a->fd()) + "/b/f");
    ASSERT_TRUE(parent);
    struct stat st {};
    EXPECT_TRUE(platform::listedStatus(parent->first.fd(), "f", st));
}

TEST(HeldFolder, AnOpenItemIsNamedWhereItIsNowWithEveryLinkResolved)
{
    TempDir dir;
    dir.write("real/f", "F");
    fs::create_symlink(dir / "real", dir / "via");
    // Opened through the link via, the folder is still reported by its real path.
    const auto folder = HeldFolder::open(dir / "via");
    ASSERT_TRUE(folder);
    const std::string real = fs::canonical(dir / "real").string();
    EXPECT_EQ(platform::openedPath(folder->fd()), real);

    // After a rename the same descriptor is reported at its new place.
    fs::rename(dir / "real", dir / "moved");
    EXPECT_EQ(platform::openedPath(folder->fd()), fs::canonical(dir / "moved").string());
    // An invalid descriptor gives no path.
    EXPECT_EQ(platform::openedPath(-1), std::nullopt);
}

TEST(HeldFolder, AFolderIsListedWithTheTypesItsEntriesHadButNotItselfOrItsParent)
{
    TempDir dir;
    dir.write("top/file", "F");
    fs::create_directories(dir / "top/sub");
    fs::create_symlink("sub", dir / "top/link");
    const auto top = HeldFolder::open(dir / "top");
    ASSERT_TRUE(top);
    auto entries = platform::folderEntries(top->fd());
    ASSERT_TRUE(entries);
    // Sorted by name because a listing's order is not fixed.
    std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    // Three entries, file, link and sub, with . and .. left out.
    ASSERT_EQ(entries->size(), 3u);
    const std::pair<std::string, unsigned char> expected[] = {{"file", DT_REG}, {"link", DT_LNK}, {"sub", DT_DIR}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*entries)[i].name, expected[i].first);
        // A file system that tells no types says so rather than guessing.
        EXPECT_TRUE((*entries)[i].type == expected[i].second || (*entries)[i].type == DT_UNKNOWN);
    }
    // Listing twice through the same descriptor lists everything again.
    EXPECT_EQ(platform::folderEntries(top->fd())->size(), 3u);
    // An invalid descriptor gives no listing rather than an empty one.
    EXPECT_EQ(platform::folderEntries(-1), std::nullopt);
}

// Made and held in one walk: what the caller's path holds already leads
// where it leads, links too; what is missing is made beneath the folder
// before it; and the folder held is the one at the end.
TEST(HeldFolder, AFolderIsMadeWithTheFoldersOnTheWayAndHeld)
{
    TempDir dir;
    dir.write("file", "F");
    fs::create_directories(dir / "real");
    fs::create_symlink(dir / "real", dir / "link");
    fs::create_symlink(dir / "missing", dir / "dangling");
    const auto top = HeldFolder::open(dir.path());
    ASSERT_TRUE(top);
    struct Case {
        std::string path;
        std::string madeAt; // "" when it fails
        int error;
    };
    // Cases share dir and run in order: the second finds new/a/b made by the first, and
    // "new/../up/" passes through new, made by the first, before making up in dir.
    const Case cases[] = {
        {dir / "new/a/b", dir / "new/a/b", 0},
        {dir / "new/a/b", dir / "new/a/b", 0}, // there already
        {dir / "link/inner", dir / "real/inner", 0},
        {dir / "new/../up/", dir / "up", 0},
        {platform::heldPath(top->fd()) + "/held/x", dir / "held/x", 0},
        {dir / "file", "", ENOTDIR},
        {dir / "file/below", "", ENOTDIR},
        {dir / "dangling/x", "", ENOENT},
        {"", "", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        errno = 0;
        // make walks the whole path, making what is missing, and holds the last folder.
        const auto made = HeldFolder::make(c.path);
        EXPECT_EQ(made.has_value(), !c.madeAt.empty());
        if (made) {
            EXPECT_TRUE(fs::is_directory(c.madeAt));
            // The held descriptor must name the canonical path, so the folder held is the one made
            // even when it was reached through link.
            EXPECT_EQ(platform::openedPath(made->fd()), fs::canonical(c.madeAt).string());
        } else {
            // A file on the way or at the end gives ENOTDIR; a dangling link and the empty path
            // give ENOENT.
            EXPECT_EQ(errno, c.error);
        }
    }
    EXPECT_FALSE(fs::exists(dir / "missing")); // nothing made through the dangling link
}
