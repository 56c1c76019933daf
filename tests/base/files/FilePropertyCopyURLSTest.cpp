/*
 * Checks FilePropertyCopyURLS, which copies files and folders into a destination folder through a
 * staging folder, taking a free name for each item instead of replacing anything. Copied trees are
 * compared with diff, and progress bytes, modes and group ownership are checked under a fixed
 * umask. Failures and cancels must leave the destination as it was, naming each failed item in the
 * last error, while items that could be copied still arrive. Subclasses and progress objects reach
 * into a running copy to stop it, and another user swaps staged or arrived folders for links to
 * show that nothing goes through them.
 */
#include "base/files/FilePropertyBase.h"
#include "base/files/FilePropertyCopyFile.h"
#include "base/files/FilePropertyCopyURLS.h"

#include "platform/NotificationCenter.h"
#include "platform/Thread.h"
#include "support/Fixtures.h"
#include "support/LeftoverStaging.h"
#include "support/OtherUser.h"
#include "support/RequiredTool.h"
#include "support/TempDir.h"

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::listFolder;
using testsupport::quote;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

// Everything below a folder, links not followed, as sorted relative paths.
std::vector<std::string> listTree(const std::string& folder)
{
    std::vector<std::string> out;
    std::error_code ec;
    // Stops quietly on an error, and lists links without following them into folders.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        out.push_back(fs::relative(it->path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

bool sameTrees(const std::string& a, const std::string& b)
{
    // --no-dereference makes diff compare links by their text, so a link copied as a file, or with
    // other text, makes the trees differ.
    return testsupport::run("diff -r --no-dereference " + quote(a) + " " + quote(b)) == 0;
}

class ProgressSum : public IActionProgress {
public:
    void progressFinished(uint64_t bytes) override { sum += bytes; }
    std::atomic<uint64_t> sum{0};
};

enum class Kind { File, Folder, Link };
struct Entry {
    Kind kind;
    std::string path;  // below the tree
    std::string data;  // a file's bytes or a link's text
    mode_t mode = 0;   // a file's mode when not 0
};

} // namespace

TEST(FilePropertyCopyURLS, CopiesATreeExactlyWithLinksAsLinks)
{
    COFFER_REQUIRE_TOOL("diff");
    TempDir dir;
    const std::string tree = dir / "tree";
    const std::string outside = dir.write("outside/o.txt", "outside");
    // Covers empty and hidden files, a deep empty folder, names that are not valid UTF-8,
    // set-user-ID and private files, and links that are relative, absolute, dangling, point to an
    // ancestor, or point to a folder outside the tree.
    const std::vector<Entry> entries = {
        {Kind::File, "a.txt", "alpha"},
        {Kind::File, "big.bin", std::string(FilePropertyCopyFile::ChunkSize * 3 + 11, 'b')},
        {Kind::File, "empty", ""},
        {Kind::Folder, "deep/er/est", ""},
        {Kind::File, "deep/er/est/leaf", "leaf"},
        {Kind::Folder, "empty-folder", ""},
        {Kind::File, ".hidden", "dot"},
        {Kind::File, ".git/config", "[core]"},
        {Kind::File, "caf\xe9-latin1", "not UTF-8"},
        {Kind::Folder, "bad\xff\xfe-folder", ""},
        {Kind::File, "bad\xff\xfe-folder/in", "in"},
        {Kind::File, "setuid", "#!/bin/sh\n", 04755},
        {Kind::File, "private", "p", 0600},
        {Kind::Link, "deep/relative", "../a.txt"},
        {Kind::Link, "absolute", outside},
        {Kind::Link, "dangling", "no/such/thing"},
        {Kind::Link, "deep/er/ancestor", "../.."},
        {Kind::Link, "folder-outside", dir / "outside"},
    };
    // Only file bytes count toward the expected progress total; folders and links add nothing.
    uint64_t bytes = 0;
    for (const Entry& e : entries) {
        const std::string path = tree + "/" + e.path;
        if (e.kind == Kind::Folder)
            fs::create_directories(path);
        else if (e.kind == Kind::Link)
            fs::create_symlink(e.data, path);
        else {
            dir.write("tree/" + e.path, e.data);
            bytes += e.data.size();
            if (e.mode)
                ::chmod(path.c_str(), e.mode);
        }
    }
    fs::create_directory(dir / "dest");
    // The umask is fixed only while the copy runs and is restored before any assertion can return
    // early.
    const mode_t oldMask = ::umask(022);
    ProgressSum progress;
    FilePropertyCopyURLS copy(tree, dir / "dest", &progress);
    const bool copied = copy.execute();
    ::umask(oldMask);
    ASSERT_TRUE(copied) << (copy.lastError() ? copy.lastError()->localizedDescription() : "");
    // A single item arrives under its own name inside the destination.
    EXPECT_EQ(copy.copiedPaths(), std::vector<std::string>{dir / "dest/tree"});
    EXPECT_TRUE(sameTrees(tree, dir / "dest/tree"));
    EXPECT_EQ(progress.sum.load(), bytes);
    for (const Entry& e : entries) {
        const std::string copyPath = dir / "dest/tree/" + e.path;
        if (e.kind == Kind::Link) {
            EXPECT_TRUE(fs::is_symlink(copyPath)) << e.path;
            // Each link keeps its exact text, links to outside the tree included.
            EXPECT_EQ(fs::read_symlink(copyPath).string(), e.data) << e.path;
        }
    }
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "dest/tree/setuid").c_str(), &st), 0);
    // The set-user-ID bit is dropped, so 04755 arrives as 0755, while 0600 stays 0600.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::lstat((dir / "dest/tree/private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Only the copy arrived: no staging folder is left.
    EXPECT_EQ(listFolder(dir / "dest"), std::vector<std::string>{"tree"});
}

TEST(FilePropertyCopyURLS, ItemsArriveUnderFreeNamesAndNothingIsReplaced)
{
    struct Case {
        const char* what;
        std::vector<std::string> items;                 // below the source folder
        std::vector<std::string> arrived;               // below the destination
    } cases[] = {
        {"a folder and a file whose names are taken", {"A", "x.txt"}, {"A 2", "x 2.txt"}},
        {"two items of one name", {"a/x", "b/x"}, {"x", "x 2"}},
        {"a name free at first", {"new.txt"}, {"new.txt"}},
    };
    // A taken name gets " 2" before any extension, "x.txt" becoming "x 2.txt". Two items named x
    // arrive as x and x 2, in the order given.
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("src/A/inside", "inside");
        dir.write("src/x.txt", "new x");
        dir.write("src/new.txt", "new");
        dir.write("src/a/x", "first x");
        dir.write("src/b/x/in-a-folder", "second x");
        dir.write("dest/A/old", "old");
        dir.write("dest/x.txt", "old x");
        std::vector<std::string> items;
        for (const std::string& item : c.items)
            items.push_back(dir / "src/" + item);
        FilePropertyCopyURLS copy(items, dir / "dest", nullptr);
        ASSERT_TRUE(copy.execute()) << c.what;
        std::vector<std::string> arrived;
        for (const std::string& item : c.arrived)
            arrived.push_back(dir / "dest/" + item);
        EXPECT_EQ(copy.copiedPaths(), arrived) << c.what;
        // Existing items are never replaced or merged into.
        EXPECT_EQ(readFile(dir / "dest/A/old"), "old") << c.what;
        EXPECT_EQ(readFile(dir / "dest/x.txt"), "old x") << c.what;
        for (size_t i = 0; i < c.items.size(); ++i)
            EXPECT_EQ(testsupport::run("diff -r --no-dereference " + quote(items[i]) + " " + quote(arrived[i])), 0)
                << c.what << ' ' << c.items[i];
    }
}

TEST(FilePropertyCopyURLS, TopLevelLinksAreResolvedOnlyForFolders)
{
    TempDir dir;
    dir.write("real/inside", "inside");
    dir.write("file.txt", "file");
    fs::create_symlink(dir / "real", dir / "folder-link");
    fs::create_symlink("file.txt", dir / "file-link");
    fs::create_directory(dir / "dest");
    // A link to a folder is followed and its contents arrive as a real folder; a link to a file
    // arrives as a link with the same text.
    ASSERT_TRUE(FilePropertyCopyURLS::executeWithURLs({dir / "folder-link", dir / "file-link"}, dir / "dest", nullptr));
    EXPECT_FALSE(fs::is_symlink(dir / "dest/folder-link"));
    EXPECT_EQ(readFile(dir / "dest/folder-link/inside"), "inside");
    EXPECT_TRUE(fs::is_symlink(dir / "dest/file-link"));
    EXPECT_EQ(fs::read_symlink(dir / "dest/file-link"), "file.txt");
}

TEST(FilePropertyCopyURLS, RefusalsAndFailuresLeaveTheDestinationAsItWas)
{
    struct Case {
        const char* what;
        std::string item, destination; // below the test folder
        std::string named;             // in the error's description
    } cases[] = {
        {"a destination inside the source", "tree", "tree/sub", "tree/sub"},
        {"the source as destination", "tree", "tree", "/tree"},
        {"a missing item", "missing", "dest", "missing"},
        {"a destination that is a file", "tree", "tree/a.txt", "a.txt"},
        {"a missing destination", "tree", "nowhere", "nowhere"},
    };
    // Each refusal must name the path in its error and leave the disk unchanged: a destination
    // inside or equal to the source, a missing item, a file as destination, or a missing
    // destination.
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("tree/a.txt", "a");
        dir.write("tree/sub/b.txt", "b");
        dir.write("dest/kept", "kept");
        // The whole test folder is listed, so a stray staging folder anywhere would show.
        const std::vector<std::string> before = listTree(dir.path());
        FilePropertyCopyURLS copy(dir / c.item, dir / c.destination, nullptr);
        EXPECT_FALSE(copy.execute()) << c.what;
        ASSERT_TRUE(copy.lastError()) << c.what;
        EXPECT_NE(copy.lastError()->localizedDescription().find(c.named), std::string::npos)
            << c.what << ": " << copy.lastError()->localizedDescription();
        EXPECT_EQ(listTree(dir.path()), before) << c.what;
    }
}

TEST(FilePropertyCopyURLS, WhatCanBeCopiedArrivesAndEachFailureIsNamed)
{
    TempDir dir;
    dir.write("tree/a.txt", "a");
    dir.write("tree/sub/b.txt", "b");
    // Pipes cannot be copied: one sits inside the tree, the other is given directly.
    ASSERT_EQ(::mkfifo((dir / "tree/sub/pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "lone-pipe").c_str(), 0600), 0);
    dir.write("other.txt", "other");
    fs::create_directory(dir / "dest");
    FilePropertyCopyURLS copy({dir / "tree", dir / "lone-pipe", dir / "missing", dir / "other.txt"}, dir / "dest",
                              nullptr);
    EXPECT_FALSE(copy.execute());
    // Three failures: the lone pipe, the missing item and the pipe inside the tree; the tree
    // itself still arrives.
    EXPECT_EQ(copy.failures().size(), 3u);
    ASSERT_TRUE(copy.lastError());
    const std::string text = copy.lastError()->localizedDescription();
    for (const std::string& failed : {dir / "lone-pipe", dir / "missing", dir / "tree/sub/pipe"})
        EXPECT_NE(text.find(failed + ": "), std::string::npos) << failed << " in " << text;
    // One failure per line, so three lines hold two line breaks.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_EQ(listTree(dir / "dest"), (std::vector<std::string>{"other.txt", "tree", "tree/a.txt", "tree/sub",
                                                                 "tree/sub/b.txt"}));
    // copiedPaths lists only the given items that arrived, in the order given.
    EXPECT_EQ(copy.copiedPaths(), (std::vector<std::string>{dir / "dest/tree", dir / "dest/other.txt"}));
}

TEST(FilePropertyCopyURLS, AFolderThatCannotBeReadArrivesNotAtAllAndIsNamed)
{
    // Root reads any folder: then the copy runs as another user, in a
    // folder both reach.
    const bool asRoot = ::geteuid() == 0;
    TempDir own;
    // mkdtemp replaces the Xs in place, so the path must be writable storage, which
    // std::string::data() gives.
    std::string base = "/tmp/coffer-shared-XXXXXX";
    if (asRoot) {
        ASSERT_NE(::mkdtemp(base.data()), nullptr);
        ASSERT_EQ(::chmod(base.c_str(), 0777), 0);
    } else {
        base = own.path();
    }
    // Removes the shared folder only when one was made: with a null pointer unique_ptr never calls
    // the deleter, and TempDir clears the other case. The closed folder is reopened first so
    // remove_all can enter it.
    const std::unique_ptr<std::string, void (*)(std::string*)> cleanup(asRoot ? &base : nullptr, [](std::string* made) {
        ::chmod((*made + "/tree/closed").c_str(), 0700);
        std::error_code ec;
        fs::remove_all(*made, ec);
    });
    fs::create_directories(base + "/tree/closed");
    fs::create_directories(base + "/dest");
    { std::ofstream(base + "/tree/a.txt") << "a"; }
    { std::ofstream(base + "/tree/closed/secret.txt") << "s"; }
    // Mode 0 bars every user but root from reading or entering the folder.
    ASSERT_EQ(::chmod((base + "/tree/closed").c_str(), 0), 0);
    // Open to all, so the other user of the root case can write the copy there.
    ASSERT_EQ(::chmod((base + "/dest").c_str(), 0777), 0);

    const auto copied = [&] {
        FilePropertyCopyURLS copy(base + "/tree", base + "/dest", nullptr);
        const bool whole = copy.execute();
        const std::string text = copy.lastError() ? copy.lastError()->localizedDescription() : "";
        const auto arrived = listTree(base + "/dest");
        // The copy must report a partial failure, name the closed folder, and bring over tree and
        // a.txt with no trace of closed.
        const bool asExpected = !whole && text.find(base + "/tree/closed: ") != std::string::npos &&
                                arrived == std::vector<std::string>{"tree", "tree/a.txt"};
        if (!asExpected) {
            std::fprintf(stderr, "error: %s\narrived:", text.c_str());
            for (const std::string& name : arrived)
                std::fprintf(stderr, " %s", name.c_str());
            std::fprintf(stderr, "\n");
        }
        return asExpected;
    };
    // Without root the test user itself cannot read the folder; it is reopened afterwards so
    // TempDir can remove it.
    if (!asRoot) {
        EXPECT_TRUE(copied());
        ::chmod((base + "/tree/closed").c_str(), 0700);
        return;
    }
    // Flushes buffered output so the child does not write it a second time.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // Drops the supplementary groups and the group before the user, since after setuid gives
        // up root the other two calls would be refused.
        const bool asOther = ::setgroups(0, nullptr) == 0 && ::setgid(1001) == 0 && ::setuid(1001) == 0;
        ::_exit(asOther && copied() ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child's exit status carries its outcome, since its checks cannot report to the parent's
    // test.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

namespace {
// The largest file this process may write, for as long as it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // Past the limit a write fails instead of the signal ending us.
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit changes; the hard limit stays, so the destructor can raise the soft
        // one back.
        const rlimit limit{bytes, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_ {};
    // The SIGXFSZ handler in place before, restored by the destructor.
    sighandler_t oldHandler_;
};
} // namespace

TEST(FilePropertyCopyURLS, AWriteThatFailsNamesTheItemAndLeavesNoPartOfIt)
{
    TempDir dir;
    const std::string big = dir.write("tree/big.bin", std::string(8 * FilePropertyCopyFile::ChunkSize, 'b'));
    dir.write("tree/small.txt", "small");
    fs::create_directory(dir / "dest");
    FilePropertyCopyURLS copy({dir / "tree"}, dir / "dest", nullptr);
    bool copied = true;
    {
        // Only two of the eight chunks can be written; the limit ends with this scope, before the
        // checks run.
        const FileSizeLimit limit(2 * FilePropertyCopyFile::ChunkSize);
        copied = copy.execute();
    }
    EXPECT_FALSE(copied);
    ASSERT_TRUE(copy.lastError());
    const std::string text = copy.lastError()->localizedDescription();
    // The error begins with the big file's path and names nothing under dest/, such as a staging
    // path.
    EXPECT_EQ(text.rfind(big + ": ", 0), 0u) << text;
    EXPECT_EQ(text.find(dir / "dest/."), std::string::npos) << text;
    // small.txt arrives, while big.bin leaves no part behind.
    EXPECT_EQ(listTree(dir / "dest"), (std::vector<std::string>{"tree", "tree/small.txt"}));
}

TEST(FilePropertyCopyURLS, FoldersKeepTheirPermissionBitsUnderTheUmask)
{
    struct Case {
        const char* folder;
        mode_t source, copied;
    } cases[] = {
        {"tree", 0700, 0700},
        {"tree/read-only", 0500, 0500},
        {"tree/shared", 0775, 0755},
        {"tree/set-group", 02775, 0755},
        {"tree/sticky", 01777, 0755},
        {"tree/sticky/deeper", 0750, 0750},
    };
    TempDir dir;
    // Each folder gets a file named after it, written while every folder is still writable.
    for (const Case& c : cases)
        dir.write(std::string(c.folder) + "/file", c.folder);
    // Modes are set from the last row up, so the deeper folders get theirs before their parents
    // do, and tree comes last.
    for (auto it = std::rbegin(cases); it != std::rend(cases); ++it)
        ASSERT_EQ(::chmod((dir / it->folder).c_str(), it->source), 0) << it->folder;
    fs::create_directory(dir / "dest");
    // Under umask 022, 0775 becomes 0755, set-group-ID and sticky bits are dropped, and 0700, 0500
    // and 0750 pass unchanged.
    const mode_t oldMask = ::umask(022);
    FilePropertyCopyURLS copy(dir / "tree", dir / "dest", nullptr);
    const bool copied = copy.execute();
    ::umask(oldMask);
    ASSERT_TRUE(copied) << (copy.lastError() ? copy.lastError()->localizedDescription() : "");
    for (const Case& c : cases) {
        struct stat st {};
        ASSERT_EQ(::lstat((dir / "dest/" + c.folder).c_str(), &st), 0) << c.folder;
        EXPECT_EQ(st.st_mode & 07777, c.copied) << c.folder;
        // Filled before it was closed.
        EXPECT_EQ(readFile(dir / "dest/" + c.folder + "/file"), c.folder);
    }
    // Open again, so the folders can be cleared away.
    for (const Case& c : cases) {
        ::chmod((dir / c.folder).c_str(), 0700);
        ::chmod((dir / "dest/" + c.folder).c_str(), 0700);
    }
}

TEST(FilePropertyCopyURLS, AStagingFolderLeftByAKilledCopyGoesWithTheNext)
{
    TempDir dir;
    dir.write("a.txt", "a");
    fs::create_directory(dir / "dest");
    // Makes a staging folder such as a killed copy would leave.
    const std::string leftover = testsupport::makeLeftoverStaging(dir / "dest");
    ASSERT_FALSE(leftover.empty());
    FilePropertyCopyURLS copy(dir / "a.txt", dir / "dest", nullptr);
    ASSERT_TRUE(copy.execute());
    // Only the new item remains: the leftover went with this copy.
    EXPECT_EQ(listFolder(dir / "dest"), std::vector<std::string>{"a.txt"});
}

// A team's group folder gives what is made in it the team's group, and
// the folders made there its set-group-ID bit, which the source's modes
// do not take away (so what is made in them later is the team's too).
TEST(FilePropertyCopyURLS, ATreeCopiedIntoAGroupFolderArrivesInTheFoldersGroup)
{
    TempDir dir;
    dir.write("tree/a.txt", "a");
    dir.write("tree/sub/b.txt", "b");
    // A folder whose mode 02775 carries the set-group-ID bit.
    const testsupport::SharedFolder group(02775);
    ASSERT_FALSE(group.path().empty());
    FilePropertyCopyURLS copy(dir / "tree", group.path(), nullptr);
    ASSERT_TRUE(copy.execute()) << (copy.lastError() ? copy.lastError()->localizedDescription() : "");

    EXPECT_EQ(listFolder(group.path()), std::vector<std::string>{"tree"});
    struct stat folder {};
    ASSERT_EQ(::stat(group.path().c_str(), &folder), 0);
    for (const char* item : {"tree", "tree/a.txt", "tree/sub", "tree/sub/b.txt"}) {
        struct stat st {};
        ASSERT_EQ(::lstat((group / item).c_str(), &st), 0) << item;
        // Every item takes the group folder's group, whatever the source's group was.
        EXPECT_EQ(st.st_gid, folder.st_gid) << item;
        // Folders keep the bit, so what is added to them later takes the group too.
        EXPECT_EQ(st.st_mode & S_ISGID, S_ISDIR(st.st_mode) ? S_ISGID : 0u) << item;
    }
}

namespace {
// Stops the copy from inside it after a number of files: no timing.
class StopsAfterFiles : public FilePropertyCopyURLS {
public:
    StopsAfterFiles(std::string item, std::string destination, int files, std::function<void(StopsAfterFiles&)> stop)
        : FilePropertyCopyURLS(std::move(item), std::move(destination), nullptr), files_(files),
          stop_(std::move(stop)) {}
    // Lets the base class make the file, counts it, and when the count reaches files_ calls stop_
    // from inside the copy; the base result is returned unchanged.
    bool createFile(const std::string& source, platform::UniqueFd file, const std::string& dest) override
    {
        const bool copied = FilePropertyCopyURLS::createFile(source, std::move(file), dest);
        if (++copiedFiles_ == files_)
            stop_(*this);
        return copied;
    }

private:
    int files_;
    // Atomic, so each increment yields a distinct count and stop_ runs only once.
    std::atomic<int> copiedFiles_{0};
    std::function<void(StopsAfterFiles&)> stop_;
};
} // namespace

TEST(FilePropertyCopyURLS, ACancelLeavesTheDestinationAsItWas)
{
    // Set to the worker before it starts, for the case that cancels the calling thread.
    platform::Thread* caller = nullptr;
    const struct {
        const char* what;
        std::function<void(StopsAfterFiles&)> stop;
    } cases[] = {
        {"cancel()", [](StopsAfterFiles& self) { self.cancel(); }},
        {"the notification",
         [](StopsAfterFiles&) {
             platform::NotificationCenter::defaultCenter().postNotification(FilePropertyCancelNotification);
         }},
        {"the calling thread", [&caller](StopsAfterFiles&) { caller->cancel(); }},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // Sixty files of 5,000 bytes in six folders, so the stop after the fifth file comes well
        // before the end.
        for (int folder = 0; folder < 6; ++folder)
            for (int file = 0; file < 10; ++file)
                dir.write("tree/f" + std::to_string(folder) + "/" + std::to_string(file), std::string(5000, 'x'));
        dir.write("dest/kept", "kept");
        const std::vector<std::string> before = listTree(dir / "dest");
        StopsAfterFiles copy(dir / "tree", dir / "dest", 5, c.stop);
        bool copied = true;
        platform::Thread worker([&] { copied = copy.execute(); });
        caller = &worker;
        worker.start();
        worker.join();
        EXPECT_FALSE(copied) << c.what;
        // A cancel is not an error: lastError stays empty.
        EXPECT_FALSE(copy.lastError()) << c.what;
        // dest still holds only kept: no staged part or arrived item is left.
        EXPECT_EQ(listTree(dir / "dest"), before) << c.what;
    }
}

namespace {
// Cancels the copy when the first bytes of a file have been written.
class CancelsOnFirstWrite : public IActionProgress {
public:
    void progressFinished(uint64_t bytes) override
    {
        written += bytes;
        // Cancels at every report, so the first report already stops the copy.
        if (copy)
            copy->cancel();
    }
    FilePropertyCopyURLS* copy = nullptr;
    std::atomic<uint64_t> written{0};
};
} // namespace

TEST(FilePropertyCopyURLS, ACancelStopsAFileCopyMidFile)
{
    TempDir dir;
    // A hundred chunks, so a cancel at the first write leaves most of the file still to copy.
    const std::string big = dir.write("tree/big.bin", std::string(100 * FilePropertyCopyFile::ChunkSize, 'b'));
    fs::create_directory(dir / "dest");
    CancelsOnFirstWrite progress;
    FilePropertyCopyURLS copy(dir / "tree", dir / "dest", &progress);
    progress.copy = &copy;
    EXPECT_FALSE(copy.execute());
    // The reorder cache bounds what one batch writes (19 chunks waiting, six
    // reads running): half the file is far more.
    EXPECT_LT(progress.written.load(), 50 * FilePropertyCopyFile::ChunkSize);
    // Nothing arrives, not even the tree folder.
    EXPECT_EQ(listTree(dir / "dest"), std::vector<std::string>{});
}

namespace {

// Calls `step` once, at the first bytes copied: the staging folder is made
// and the copy under way.
class AtFirstBytes : public IActionProgress {
public:
    explicit AtFirstBytes(std::function<void()> step) : step_(std::move(step)) {}
    void progressFinished(uint64_t) override
    {
        // exchange lets only the first report run the step, even when reports come together.
        if (!done_.exchange(true))
            step_();
    }

private:
    std::function<void()> step_;
    std::atomic<bool> done_{false};
};

} // namespace

// Another user who may rename in the destination swaps the staging folder
// for a link to a folder of the copying user's while the copy runs.
TEST(FilePropertyCopyURLS, AStagingFolderSwappedForALinkLeadsNothingElsewhere)
{
    COFFER_REQUIRE_TOOL("diff");
    TempDir dir;
    const testsupport::SharedFolder shared;
    ASSERT_FALSE(shared.path().empty());
    dir.write("tree/big.bin", std::string(FilePropertyCopyFile::ChunkSize * 3, 'b'));
    dir.write("tree/sub/a.txt", "a");
    fs::create_directory(dir / "victim");
    bool swapped = false;
    // As the other user, renames each dot-named entry of the destination, where the staging folder
    // sits, to aside and puts a link to victim in its place.
    AtFirstBytes swap([&] {
        for (const std::string& name : listFolder(shared.path()))
            if (name.starts_with("."))
                swapped = testsupport::asOtherUser([&] {
                    return ::rename((shared / name).c_str(), (shared / "aside").c_str()) == 0 &&
                           ::symlink((dir / "victim").c_str(), (shared / name).c_str()) == 0;
                });
    });

    FilePropertyCopyURLS copy(dir / "tree", shared.path(), &swap);
    // The copy still succeeds and arrives whole, while victim stays empty.
    EXPECT_TRUE(copy.execute()) << (copy.lastError() ? copy.lastError()->localizedDescription() : "");
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(sameTrees(dir / "tree", shared / "tree"));
    EXPECT_TRUE(listFolder(dir / "victim").empty());
    // The folder made is emptied where it was taken; what holds its name
    // now is not the copy's to remove.
    EXPECT_TRUE(listFolder(shared / "aside").empty());
}

// Another user who may rename in the destination swaps each folder that
// has arrived for a link to a private folder of the copying user's.
TEST(FilePropertyCopyURLS, FolderModesAreSetBeforeTheFoldersArrive)
{
    TempDir dir;
    const testsupport::SharedFolder shared;
    ASSERT_FALSE(shared.path().empty());
    dir.write("tree/sub/a.txt", "a");
    dir.write("other/b.txt", "b");
    ASSERT_EQ(::chmod((dir / "tree").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir / "tree/sub").c_str(), 0750), 0);
    fs::create_directory(dir / "private");
    ASSERT_EQ(::chmod((dir / "private").c_str(), 0700), 0);

    std::vector<mode_t> arrivedModes;
    const mode_t oldMask = ::umask(022);
    FilePropertyCopyURLS copy({dir / "tree", dir / "other"}, shared.path(), nullptr);
    // Runs for each top-level item as it arrives, here tree and other: it records the mode, then
    // as the other user swaps the arrival for a link to private.
    copy.setAfterArrival([&](const std::string& arrived) {
        struct stat st {};
        arrivedModes.push_back(::lstat(arrived.c_str(), &st) == 0 ? st.st_mode & 07777 : 0);
        EXPECT_TRUE(testsupport::asOtherUser([&] {
            return ::rename(arrived.c_str(), (arrived + ".aside").c_str()) == 0 &&
                   ::symlink((dir / "private").c_str(), arrived.c_str()) == 0;
        })) << arrived;
    });
    const bool copied = copy.execute();
    ::umask(oldMask);
    EXPECT_TRUE(copied) << (copy.lastError() ? copy.lastError()->localizedDescription() : "");
    // Both had 0755 at the moment they arrived, so their modes were set before arrival.
    EXPECT_EQ(arrivedModes, (std::vector<mode_t>{0755, 0755}));
    struct stat st {};
    ASSERT_EQ(::lstat((shared / "tree.aside/sub").c_str(), &st), 0);
    // sub, inside the moved-aside tree, kept its 0750, and private stayed 0700, so no mode change
    // went through a link.
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    ASSERT_EQ(::lstat((dir / "private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}
