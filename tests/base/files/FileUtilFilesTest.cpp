/*
 * Exercises the FileUtil helpers against real files in temporary folders: size formatting, type
 * and size queries that see links as links, chunked copying with progress and thread cancellation,
 * moves that never replace and that cross file systems, deletion on and off the caller's thread,
 * the trash, attributes, small reads and writes, listings and the file model tree. Several cases
 * have a second user change a shared folder between steps, through the support helpers, and then
 * check that no write, mode or date reached a file behind a link. readAll, modeOf and Recorder
 * below feed the assertions.
 */
#include "base/files/FileUtil.h"

#include "base/files/FileListItem.h"
#include "platform/FileSystem.h"
#include "platform/StandardPaths.h"
#include "platform/Thread.h"
#include "support/Fixtures.h"
#include "support/OtherUser.h"
#include "support/TempDir.h"
#include "support/TwoUsers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// Reads the whole file as raw bytes; a path that cannot be opened gives no bytes rather than an
// error, so a comparison against expected text simply fails.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Uses lstat, so a link reports its own mode, not its target's. The mask keeps the set-ID and
// sticky bits along with the permissions but drops the file type. A failed lstat leaves st zeroed
// and gives 0.
mode_t modeOf(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Progress sink that records the byte count of every finished chunk; with cancelAfterFirst set it
// cancels the thread it runs on at the first report, so a copy can be seen to stop between chunks.
struct Recorder : IActionProgress {
    std::vector<uint64_t> chunks;
    bool cancelAfterFirst = false;
    void progressFinished(uint64_t bytes) override
    {
        chunks.push_back(bytes);
        if (cancelAfterFirst)
            platform::Thread::current().cancel();
    }
};

} // namespace

// The unit steps every 1024, and the decimals grow with it: one for K, two for M, three for G.
// Zero has no unit, and nothing goes beyond G, so 5 << 40 prints as 5120.000G. 1048575 is one byte
// short of 1048576 and stays in K as 1024.0K: the unit is chosen on the byte count and rounding
// happens only when printing.
TEST(FileUtilSizes, FormatSizeThresholds)
{
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0"},           {1, "1B"},           {1023, "1023B"},       {1024, "1.0K"},
        {1048575, "1024.0K"}, {1048576, "1.00M"}, {1073741823, "1024.00M"}, {1073741824, "1.000G"},
        {5ull << 40, "5120.000G"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(FileUtil::formatSize(bytes), text) << bytes;
}

TEST(FileUtilFacts, LinksAreSeenAsLinks)
{
    TempDir dir;
    const std::string file = dir.write("file.txt", "hello world");
    fs::create_symlink("file.txt", dir / "link");
    fs::create_symlink("missing", dir / "dangling");
    fs::create_directory(dir / "folder");
    fs::create_symlink("folder", dir / "folderlink");

    // getFileSize does not follow the link: the link's size is the length of its target text, 8
    // for "file.txt", while getHandleFileSize follows it to the 11 bytes of the file. An absent
    // path gives 0.
    EXPECT_EQ(FileUtil::getFileSize(file), 11u);
    EXPECT_EQ(FileUtil::getFileSize(dir / "link"), std::string("file.txt").size());
    EXPECT_EQ(FileUtil::getFileSize(dir / "absent"), 0u);
    EXPECT_EQ(FileUtil::getHandleFileSize(dir / "link"), 11u);

    std::string target;
    // A dangling link still counts as a link, and its target text comes back through the
    // out-pointer.
    EXPECT_TRUE(FileUtil::isSybolicLinkPath(dir / "dangling", &target));
    EXPECT_EQ(target, "missing");
    EXPECT_FALSE(FileUtil::isSybolicLinkPath(file));
    // A link to a regular file is not itself reported as a regular file.
    EXPECT_FALSE(FileUtil::isReguralFilePath(dir / "link"));
    EXPECT_TRUE(FileUtil::isReguralFilePath(file));
    // isDirectoryFilePath follows the link to the folder; isDirectoryFileType looks at the link
    // itself and says no.
    EXPECT_TRUE(FileUtil::isDirectoryFilePath(dir / "folderlink"));
    EXPECT_FALSE(FileUtil::isDirectoryFileType(dir / "folderlink"));
    EXPECT_FALSE(FileUtil::isDirectoryFilePath(dir / "absent"));
    EXPECT_FALSE(FileUtil::getFileMidified(dir / "absent").has_value());
    EXPECT_TRUE(FileUtil::getFileCreated(file).has_value());
    // Five entries: file.txt, link, dangling, folder and folderlink, so links count as entries,
    // dangling ones too.
    EXPECT_EQ(FileUtil::getFileCountInDirectory(dir.path()), 5u);
    // The type comes from the extension alone, without regard to case; Notes.TXT is never created.
    // An extension with no known type gives an empty string.
    EXPECT_EQ(FileUtil::getMimeType(dir / "Notes.TXT"), "text/plain");
    EXPECT_EQ(FileUtil::getMimeType(dir / "blob.unknown"), "");
}

TEST(FileUtilCopy, CopiesInChunksReportingEach)
{
    TempDir dir;
    const std::string big((1 << 20) + 1, 'x');
    dir.write("big", big);
    dir.write("empty", "");

    Recorder bigProgress;
    EXPECT_TRUE(FileUtil::copyFile(dir / "big", dir / "big.copy", true, false, &bigProgress));
    EXPECT_EQ(readAll(dir / "big.copy"), big);
    // 1 MiB + 1 bytes copy as one full 1048576-byte chunk and then a single byte, each reported
    // once.
    EXPECT_EQ(bigProgress.chunks, (std::vector<uint64_t>{1 << 20, 1}));

    Recorder emptyProgress;
    EXPECT_TRUE(FileUtil::copyFile(dir / "empty", dir / "empty.copy", true, false, &emptyProgress));
    EXPECT_TRUE(fs::exists(dir / "empty.copy"));
    // An empty source still creates the destination, but no chunk is reported.
    EXPECT_TRUE(emptyProgress.chunks.empty());

    dir.write("old", "OLD");
    dir.write("new", "NEW");
    // With the third argument false the copy is added to the end of what the destination holds,
    // giving "OLDNEW".
    EXPECT_TRUE(FileUtil::copyFile(dir / "new", dir / "old", false, false, nullptr));
    EXPECT_EQ(readAll(dir / "old"), "OLDNEW");
}

TEST(FileUtilCopy, FailuresAreReportedAndNeverLoseTheSource)
{
    TempDir dir;
    dir.write("src", "precious");
    fs::create_symlink("src", dir / "alias");

    // Copying a file onto itself is refused, also when the source is a link that leads to the
    // destination; the content stays.
    EXPECT_FALSE(FileUtil::copyFile(dir / "src", dir / "src", true, false, nullptr));
    EXPECT_FALSE(FileUtil::copyFile(dir / "alias", dir / "src", true, false, nullptr));
    EXPECT_EQ(readAll(dir / "src"), "precious");
    EXPECT_FALSE(FileUtil::copyFile(dir / "missing", dir / "out", true, false, nullptr));
    // A source that cannot be read leaves what is at the destination alone.
    dir.write("kept", "KEPT");
    EXPECT_FALSE(FileUtil::copyFile(dir / "missing", dir / "kept", true, false, nullptr));
    EXPECT_EQ(readAll(dir / "kept"), "KEPT");
    if (fs::exists("/dev/full")) {
        // /dev/full refuses every write for lack of space, so the copy must report failure instead
        // of claiming success.
        EXPECT_FALSE(FileUtil::copyFile(dir / "src", "/dev/full", false, false, nullptr));
    }
}

TEST(FileUtilCopy, CancellingTheThreadStopsBetweenChunks)
{
    TempDir dir;
    dir.write("big", std::string(3 << 20, 'y'));
    Recorder progress;
    progress.cancelAfterFirst = true;
    bool result = false;
    // The Recorder cancels this thread after the first chunk. copyFile still returns true, and the
    // partial file holds exactly that first 1 MiB chunk.
    platform::Thread worker([&] { result = FileUtil::copyFile(dir / "big", dir / "part", true, false, &progress); });
    worker.start();
    worker.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(progress.chunks.size(), 1u);
    EXPECT_EQ(FileUtil::getFileSize(dir / "part"), 1u << 20);

    bool copied = true;
    platform::Thread cancelled([&] { copied = FileUtil::copyFile(dir / "big", dir / "none", true, false, nullptr); });
    // Cancelled before it starts: the copy returns true with size 0 at the destination, which
    // getFileSize also reports for an absent path.
    cancelled.cancel();
    cancelled.start();
    cancelled.join();
    EXPECT_TRUE(copied);
    EXPECT_EQ(FileUtil::getFileSize(dir / "none"), 0u);
}

// What overwriting finds at the destination goes, and the copy is a new
// file: nothing that was there is written into or through.
TEST(FileUtilCopy, OverwritingReplacesWhatIsThereWithoutWritingIntoIt)
{
    TempDir dir;
    dir.write("new", "NEW");
    dir.write("outside/keep", "OUT");
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    // Each case leaves something at the destination that a copy written into it would change: a
    // second name of "old", a folder holding a link out to "outside", or a link to outside/keep.
    const Case cases[] = {
        {"a file with a second name",
         [&](const std::string& at) {
             dir.write("old", "OLD");
             fs::create_hard_link(dir / "old", at);
         }},
        {"a folder with a link out of it",
         [&](const std::string& at) {
             fs::create_directories(at);
             fs::create_directory_symlink(dir / "outside", at + "/link");
         }},
        {"a link to a file elsewhere", [&](const std::string& at) { fs::create_symlink(dir / "outside/keep", at); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string destination = dir / "destination";
        c.make(destination);
        EXPECT_TRUE(FileUtil::copyFile(dir / "new", destination, true, false, nullptr));
        // symlink_status, so a link left at the destination fails this check instead of being
        // followed to a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(destination)));
        EXPECT_EQ(readAll(destination), "NEW");
        EXPECT_EQ(readAll(dir / "outside/keep"), "OUT");
        // Cleared each round so the next case builds its own destination.
        fs::remove(destination);
    }
    // Checked after all cases: the first case's hard link never carried the new bytes into "old".
    EXPECT_EQ(readAll(dir / "old"), "OLD");
}

// A file anyone may write, in a folder the copying user may not change:
// it cannot be removed, and overwriting it is refused rather than the copy
// being added to its end.
TEST(FileUtilCopy, OverwritingNeverWritesIntoAFileItCouldNotRemove)
{
    const testsupport::UserFolder folder(::geteuid(), 0755);
    ASSERT_FALSE(folder.path().empty());
    ASSERT_TRUE(testsupport::writeFileWithMode(folder / "theirs", "THEIRS", 0666));
    ASSERT_TRUE(testsupport::writeFileWithMode(folder / "mine", "MINE", 0644));
    // The folder becomes 0555, so the other user may write "theirs" (0666) but cannot remove it or
    // add a name in the folder.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
    const bool refused = testsupport::asOtherUser(
        [&] { return !FileUtil::copyFile(folder / "mine", folder / "theirs", true, false, nullptr); });
    ::chmod(folder.path().c_str(), 0755);
    EXPECT_TRUE(refused);
    EXPECT_EQ(readAll(folder / "theirs"), "THEIRS");
}

TEST(FileUtilCopy, CopyItemFollowsTheCallersLinksButNeverCopiesAFolderIntoItself)
{
    TempDir dir;
    dir.write("tree/a.txt", "a");
    dir.write("tree/sub/b.txt", "bb");
    fs::create_symlink("../a.txt", dir / "tree/sub/link");
    fs::create_directory_symlink(dir / "tree", dir / "treelink");
    struct Case {
        const char* source;
        const char* destination;
        bool copied;
    };
    // Copies through treelink succeed, because a link the caller names is followed. A destination
    // inside the source is refused whether either side is named through a link, and so is a
    // missing source.
    const Case cases[] = {
        {"tree", "copy", true},
        {"treelink", "through-link", true}, // the caller's own link leads to the folder
        {"tree", "tree/sub/inner", false},
        {"treelink", "tree/sub/inner", false}, // the same folder by its link
        {"tree", "treelink/sub/inner", false},
        {"missing", "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.destination);
        EXPECT_EQ(FileUtil::copyItem(dir / c.source, dir / c.destination, nullptr), c.copied);
        if (c.copied) {
            EXPECT_EQ(readAll(dir / c.destination + "/sub/b.txt"), "bb");
            // The link inside the tree is copied as a link with its relative target text, not as
            // the file it leads to.
            EXPECT_EQ(fs::read_symlink(dir / c.destination + "/sub/link"), "../a.txt");
        } else {
            // A refused copy leaves nothing at the destination.
            EXPECT_FALSE(fs::exists(dir / c.destination));
        }
    }
}

TEST(FileUtilMove, NeverReplacesAndCrossesFileSystemsWithModesDatesAndLinks)
{
    TempDir dir;
    dir.write("a", "A");
    dir.write("b", "B");
    // moveItem returns an error on failure; here b exists, so the move is refused and both files
    // keep their content.
    EXPECT_TRUE(FileUtil::moveItem(dir / "a", dir / "b").has_value());
    EXPECT_EQ(readAll(dir / "a"), "A");
    EXPECT_EQ(readAll(dir / "b"), "B");
    EXPECT_FALSE(FileUtil::moveItem(dir / "a", dir / "c").has_value());
    EXPECT_EQ(readAll(dir / "c"), "A");

    // /dev/shm is a separate file system on most machines; skip where not.
    struct stat shm {}, here {};
    // Skips unless /dev/shm is writable and on another device than the temporary folder, because
    // only then must the move copy rather than rename.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system to move across";
    dir.write("tree/f.txt", "data");
    fs::create_symlink("f.txt", dir / "tree/l");
    ::chmod((dir / "tree/f.txt").c_str(), 0640);
    const auto old = std::chrono::system_clock::from_time_t(1000000000);
    FileUtil::setFileModifiedDate(old, dir / "tree/f.txt");
    const std::string away = "/dev/shm/coffer-move-" + std::to_string(::getpid());
    // The move across devices removes the source and keeps the file's mode, its modification date
    // and the link as a link with its relative target.
    ASSERT_FALSE(FileUtil::moveItem(dir / "tree", away).has_value());
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_EQ(readAll(away + "/f.txt"), "data");
    EXPECT_EQ(modeOf(away + "/f.txt"), 0640u);
    EXPECT_EQ(FileUtil::getFileMidified(away + "/f.txt"), old);
    EXPECT_EQ(fs::read_symlink(away + "/l"), "f.txt");
    fs::remove_all(away);
}

// A tree moved across file systems into a team's group folder: its folders
// keep the set-group-ID bit the group folder gives them, as the source's
// modes are set, and its files get none.
TEST(FileUtilMove, AcrossFileSystemsIntoAGroupFolderFoldersKeepTheGroupBit)
{
    struct stat shm {}, tmp {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat("/tmp", &tmp) != 0 || shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    // The group folder has the set-group-ID bit (02775), so new folders made in it take its group
    // and the bit.
    const testsupport::SharedFolder group(02775);
    ASSERT_FALSE(group.path().empty());
    const std::string away = "/dev/shm/coffer-group-move-" + std::to_string(::getpid());
    fs::create_directories(away + "/sub");
    std::ofstream(away + "/sub/f.txt") << "data";
    ASSERT_EQ(::chmod((away + "/sub").c_str(), 0750), 0);
    ASSERT_EQ(::chmod(away.c_str(), 0755), 0);
    ASSERT_FALSE(FileUtil::moveItem(away, group / "tree").has_value());
    struct stat folder {};
    ASSERT_EQ(::stat(group.path().c_str(), &folder), 0);
    // The folders keep their source modes (0755, 0750) with the group bit added; the file gets
    // 0644 minus the creation mask and no bit, e.g. 0644 under mask 022 and 0600 under mask 077.
    // All three take the group folder's group.
    const std::pair<const char*, mode_t> expected[] = {
        {"tree", S_ISGID | 0755}, {"tree/sub", S_ISGID | 0750}, {"tree/sub/f.txt", 0644 & ~platform::fileCreationMask()}};
    for (const auto& [item, mode] : expected) {
        struct stat st {};
        ASSERT_EQ(::lstat((group / item).c_str(), &st), 0) << item;
        EXPECT_EQ(st.st_mode & 07777, mode) << item;
        EXPECT_EQ(st.st_gid, folder.st_gid) << item;
    }
    std::error_code ec;
    fs::remove_all(away, ec);
}

// A move across file systems (a result leaving a tmpfs) into a shared
// folder: once the file is written, the other user renames it aside and puts
// a link to a private file of the worker's under its name. The mode and
// dates reach the file written, never the link's target; and a destination
// that was there already stays as it was.
TEST(FileUtilMove, AcrossFileSystemsModesAndDatesNeverGoThroughALinkPutInPlace)
{
    struct stat shm {}, tmp {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat("/tmp", &tmp) != 0 || shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    // Pairs of access and modification times for utimensat; the victim's differ from "old", so any
    // date copied onto it would show.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    const struct timespec victimTime[2] = {{1200000000, 0}, {1200000000, 0}};
    for (const testsupport::TwoUsers& users : testsupport::BothPairs) {
        SCOPED_TRACE(users.label);
        const testsupport::UserFolder shared(users.worker, 0777);
        const testsupport::UserFolder mine(users.worker, 0700);
        ASSERT_FALSE(shared.path().empty() || mine.path().empty());
        // The worker's id is part of the name, so each pair of users gets its own folder.
        const std::string away = "/dev/shm/coffer-move-" + std::to_string(::getpid()) + "-" + std::to_string(users.worker);
        const bool held = testsupport::asWorker(users, [&] {
            // Writes the bytes, then sets the mode and both times; false if either call fails.
            auto write = [](const std::string& path, const char* bytes, mode_t mode, const struct timespec* times) {
                std::ofstream(path) << bytes;
                return ::chmod(path.c_str(), mode) == 0 && ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
            };
            // f.txt is the file to move. The victim is private to the worker. g.txt exists on both
            // sides, for the later refused move.
            const bool made = ::mkdir(away.c_str(), 0700) == 0 && write(away + "/f.txt", "data", 0640, old)
                              && write(mine / "victim", "private", 0600, victimTime)
                              && write(away + "/g.txt", "new", 0644, old) && write(shared / "g.txt", "old", 0644, old);
            bool swapped = false;
            // The hook runs with the destination path once the moved file's bytes are written; it
            // has the other user rename that file to "aside" and put a link to the victim under
            // its name.
            FileUtil::setMovedFileWritten([&](const std::string& written) {
                swapped = testsupport::asAttacker(users, [&] {
                    return ::rename(written.c_str(), (shared / "aside").c_str()) == 0
                           && ::symlink((mine / "victim").c_str(), written.c_str()) == 0;
                });
            });
            const bool moved = !FileUtil::moveItem(away + "/f.txt", shared / "f.txt").has_value();
            // Cleared so the move of g.txt runs without interference.
            FileUtil::setMovedFileWritten({});
            // The destination g.txt already exists, so this move must return an error.
            const bool refused = FileUtil::moveItem(away + "/g.txt", shared / "g.txt").has_value();
            struct stat victim {}, aside {};
            // The victim keeps its 0600 mode and its own modification time: neither was set
            // through the link.
            const bool victimKept = ::stat((mine / "victim").c_str(), &victim) == 0 && (victim.st_mode & 07777) == 0600
                                    && victim.st_mtim.tv_sec == victimTime[1].tv_sec;
            // The file renamed aside is the one that received the 0640 mode and the old date.
            const bool asideGot = ::lstat((shared / "aside").c_str(), &aside) == 0 && (aside.st_mode & 07777) == 0640
                                  && aside.st_mtim.tv_sec == old[1].tv_sec;
            const bool bothKept = readAll(shared / "g.txt") == "old" && readAll(away + "/g.txt") == "new";
            std::error_code ec;
            fs::remove_all(away, ec);
            // Prints every condition on failure, since only a single flag leaves the worker's
            // context.
            if (!(made && swapped && moved && refused && victimKept && asideGot && bothKept))
                std::fprintf(stderr, "made %d swapped %d moved %d refused %d victim %o kept %d aside %o got %d both %d\n",
                             made, swapped, moved, refused, victim.st_mode & 07777, victimKept, aside.st_mode & 07777,
                             asideGot, bothKept);
            return made && swapped && moved && refused && victimKept && asideGot && bothKept;
        });
        EXPECT_TRUE(held);
    }
}

// Root passes every permission check, so the case is played by an ordinary
// user: when the suite runs as root, a child process drops to "nobody" and
// works in a folder of its own under /tmp (the suite's temporary folders lie
// in a home it may not enter).
TEST(FileUtilMove, ReadOnlyFoldersMoveToAnotherFolderAndAreRemovable)
{
    TempDir temp;
    const bool asRoot = ::geteuid() == 0;
    // As root, the folder goes under /tmp so that "nobody" can reach it; otherwise it goes in the
    // TempDir.
    std::string base = asRoot ? std::string("/tmp/coffer-ro-XXXXXX") : temp.path() + "/ro-XXXXXX";
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    const fs::path dir = base;
    fs::create_directories(dir / "staging/ro/sub");
    fs::create_directory(dir / "out");
    std::ofstream(dir / "staging/ro/sub/f.txt") << "data";
    const uid_t nobody = 65534;
    if (asRoot) {
        // Every item is handed to "nobody", so after dropping to that user the child owns the tree
        // and may change its modes.
        ASSERT_EQ(::chown(dir.c_str(), nobody, nobody), 0);
        for (const auto& p : fs::recursive_directory_iterator(dir))
            ASSERT_EQ(::chown(p.path().c_str(), nobody, nobody), 0);
    }
    ASSERT_EQ(::chmod((dir / "staging/ro/sub").c_str(), 0555), 0);
    ASSERT_EQ(::chmod((dir / "staging/ro").c_str(), 0555), 0);

    // The work runs in a child so that dropping to "nobody" leaves the test process's identity
    // alone; each failing step exits with its own code.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (asRoot && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(10);
        // moveItem returns a value only on failure.
        if (FileUtil::moveItem(dir / "staging/ro", dir / "out/ro"))
            ::_exit(11);
        // The moved folder keeps its 0555 mode.
        if (modeOf(dir / "out/ro") != 0555 || readAll(dir / "out/ro/sub/f.txt") != "data")
            ::_exit(12);
        // Removing "out" must take the tree below it even though its folders are 0555, which stops
        // an ordinary user from removing their entries as they are.
        if (FileUtil::deleteFile(dir / "out") || fs::exists(dir / "out"))
            ::_exit(13);
        ::_exit(0);
    }
    int status = 0;
    const bool reaped = ::waitpid(child, &status, 0) == child;
    std::error_code ec;
    // Removed before the assertions, so the folder goes even when one fails.
    fs::remove_all(dir, ec);
    ASSERT_TRUE(reaped && WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no user to play, 11 move refused, 12 moved wrongly, 13 not removed";
}

TEST(FileUtilDelete, RemovesTreesWithoutFollowingLinks)
{
    TempDir dir;
    dir.write("outside/keep.txt", "keep");
    dir.write("victim/inner.txt", "x");
    fs::create_symlink(dir / "outside", dir / "victim/link");
    EXPECT_FALSE(FileUtil::deleteFile(dir / "victim").has_value());
    EXPECT_FALSE(fs::exists(dir / "victim"));
    EXPECT_EQ(readAll(dir / "outside/keep.txt"), "keep");
    EXPECT_FALSE(FileUtil::deleteFile(dir / "absent").has_value());
}

TEST(FileUtilDelete, DeletionsOffTheCallersThreadAreFinishedBeforeTheProcessEnds)
{
    TempDir dir;
    // Enough files that a deletion cut off at exit would leave some behind.
    for (int i = 0; i < 400; ++i) {
        dir.write("whole/" + std::to_string(i % 20) + "/f" + std::to_string(i), "x");
        dir.write("emptied/f" + std::to_string(i), "x");
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Both deletions run off the calling thread; the child moves straight on to exit.
        FileUtil::deleteFileInThread(dir / "whole");
        FileUtil::deleteSubFilesInThread(dir / "emptied");
        std::exit(0); // ends the process at once, the deletions still under way
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // "whole" is gone entirely, while "emptied" remains as a folder with nothing in it.
    EXPECT_FALSE(fs::exists(dir / "whole"));
    ASSERT_TRUE(fs::is_directory(dir / "emptied"));
    EXPECT_TRUE(fs::is_empty(dir / "emptied"));
}

TEST(FileUtilDelete, TrashKeepsBothItemsOfTheSameName)
{
    TempDir dir;
    dir.write("one/report.txt", "first");
    dir.write("two/report.txt", "second");
    // Two items named report.txt from different folders: the second is kept as "report.txt 2", and
    // the info file of the first records its full original path and a deletion date.
    EXPECT_TRUE(FileUtil::deleteFileToTrash(dir / "one/report.txt"));
    EXPECT_TRUE(FileUtil::deleteFileToTrash(dir / "two/report.txt"));
    const std::string trash = std::string(getenv("XDG_DATA_HOME")) + "/Trash";
    EXPECT_EQ(readAll(trash + "/files/report.txt"), "first");
    EXPECT_EQ(readAll(trash + "/files/report.txt 2"), "second");
    const std::string info = readAll(trash + "/info/report.txt.trashinfo");
    EXPECT_NE(info.find("[Trash Info]\nPath=" + dir.path() + "/one/report.txt\nDeletionDate="), std::string::npos);
    EXPECT_FALSE(FileUtil::deleteFileToTrash(dir / "absent"));
    // A link goes to the trash as itself; what it leads to stays.
    fs::create_directory_symlink(dir / "two", dir / "shortcut");
    EXPECT_TRUE(FileUtil::deleteFileToTrash(dir / "shortcut"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(trash + "/files/shortcut")));
    // symlink_status, so the link itself must be gone, not just its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "shortcut")));
    EXPECT_TRUE(fs::is_directory(dir / "two"));
}

TEST(FileUtilAttributes, PermissionsAreSafeAndLinksUntouched)
{
    TempDir dir;
    const std::string file = dir.write("f", "x");
    const mode_t mask = platform::fileCreationMask();
    // Zero gives 0600. The owner's write bit is always added (0444 gives 0644), and the set-ID and
    // sticky bits are dropped (04755 gives 0755, 01777 gives 0777).
    const std::pair<uint32_t, mode_t> cases[] = {
        {0, 0600}, {0755, 0755}, {0644, 0644}, {0444, 0644}, {04755, 0755}, {01777, 0777}, {0777, 0777},
    };
    for (const auto& [given, expected] : cases) {
        EXPECT_FALSE(FileUtil::setFilePermission(file, given).has_value());
        // The creation mask is applied after the mapping; std::oct prints the given mode in octal
        // on failure.
        EXPECT_EQ(modeOf(file), expected & ~mask) << std::oct << given;
    }
    ::chmod(file.c_str(), 0600);
    fs::create_symlink("f", dir / "link");
    // Setting full permission on a link succeeds and leaves the target at 0600.
    EXPECT_FALSE(FileUtil::setfullPermission(dir / "link").has_value());
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_TRUE(FileUtil::setFilePermission(dir / "absent", 0644).has_value());
}

TEST(FileUtilAttributes, DatesOfALinkAreTheLinksOwn)
{
    TempDir dir;
    const std::string file = dir.write("f", "x");
    fs::create_symlink("f", dir / "link");
    const auto targetBefore = FileUtil::getFileMidified(file);
    const auto when = std::chrono::system_clock::from_time_t(946684800); // 2000-01-01
    // The date is set on the link itself: reading it through the link gives the new date, and the
    // target's date stays as it was.
    EXPECT_FALSE(FileUtil::setFileModifiedDate(when, dir / "link").has_value());
    EXPECT_EQ(FileUtil::getFileMidified(dir / "link"), when);
    EXPECT_EQ(FileUtil::getFileMidified(file), targetBefore);
    // No date on an absent path is not an error; a date on an absent path is.
    EXPECT_FALSE(FileUtil::setFileModifiedDate(std::nullopt, dir / "absent").has_value());
    EXPECT_TRUE(FileUtil::setFileModifiedDate(when, dir / "absent").has_value());
}

TEST(FileUtilReadWrite, SmallReadsAndWrites)
{
    TempDir dir;
    // appendDataToFile returns the file's size after the append, 2 and then 3, and 0 when the file
    // cannot be opened, as in the missing folder below.
    EXPECT_EQ(FileUtil::appendDataToFile(dir / "log", {'a', 'b'}), 2u);
    EXPECT_EQ(FileUtil::appendDataToFile(dir / "log", {'c'}), 3u);
    EXPECT_EQ(FileUtil::readFileData(dir / "log", 2), (std::vector<uint8_t>{'a', 'b'}));
    EXPECT_EQ(FileUtil::readFileToChar(dir / "log"), "abc");
    FileUtil::emptyFile(dir / "log");
    // An emptied file reads as no value, the same as an absent one.
    EXPECT_FALSE(FileUtil::readFileToChar(dir / "log").has_value());
    EXPECT_FALSE(FileUtil::readFileData(dir / "absent", 4).has_value());
    EXPECT_EQ(FileUtil::appendDataToFile(dir / "no/such/folder/f", {'x'}), 0u);
    EXPECT_TRUE(FileUtil::createFile(dir / "made"));
    EXPECT_TRUE(FileUtil::createAliasPath(dir / "sym", "made"));
    // The second alias fails because the name "sym" is taken.
    EXPECT_FALSE(FileUtil::createAliasPath(dir / "sym", "made"));
}

TEST(FileUtilListings, DsStoreSkippedAtEveryDepthAndLoopsEnd)
{
    TempDir dir;
    dir.write("root/.DS_Store", "");
    dir.write("root/a.TXT", "");
    dir.write("root/b.png", "");
    dir.write("root/sub/.ds_store", "");
    dir.write("root/sub/c.txt", "");
    // "up" leads back to root, so any walk that followed links would never end.
    fs::create_symlink("..", dir / "root/sub/up"); // a loop through a link
    const std::string root = dir / "root";

    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // The full listing names "up" but nothing through it.
    EXPECT_EQ(sorted(FileUtil::subpathsFullPathAtPath(root)),
              sorted({root + "/a.TXT", root + "/b.png", root + "/sub", root + "/sub/c.txt", root + "/sub/up"}));
    // Only real folders count; the link to ".." does not.
    EXPECT_EQ(sorted(FileUtil::getTotalFoldersFullPath(root)), std::vector<std::string>{root + "/sub"});
    // Seven matches every entry at both depths, both .DS_Store names included, with nothing
    // reached through "up".
    EXPECT_EQ(FileUtil::getSubFilesInFolder(root).size(), 7u);

    std::vector<std::string> files;
    const std::set<std::string> txt{"txt"};
    FileUtil::filesInFolder(root, files, false, &txt);
    // The extension filter ignores case, so a.TXT matches "txt"; b.png does not.
    EXPECT_EQ(sorted(files), sorted({root + "/a.TXT", root + "/sub/c.txt"}));
    EXPECT_EQ(FileUtil::getFilesNumberInFolder(root, true, &txt), 2u); // a.TXT and sub

    std::vector<std::string> names;
    FileUtil::contentsOfFolder(root, names, &txt);
    // contentsOfFolder lists names, not paths, and only at the top level, filtered by extension.
    EXPECT_EQ(names, std::vector<std::string>{"a.TXT"});
    names.clear();
    FileUtil::foldersnameOfCurrentDirectory(root, names);
    // Only the real folder; the link to ".." is not listed.
    EXPECT_EQ(names, std::vector<std::string>{"sub"});
}

TEST(FileUtilListings, FileModelTreeIsDepthFirstAndSkipsDsStore)
{
    TempDir dir;
    dir.write("root/.DS_Store", "");
    dir.write("root/sub/deep.txt", "12345");
    fs::create_symlink("sub", dir / "root/sublink");
    FileListItem root(dir / "root");
    FileUtil::recuriseFileModelList(root);
    // Two children, sub and sublink; .DS_Store is left out of the tree.
    ASSERT_EQ(root.childrens().size(), 2u);
    for (const auto& child : root.childrens()) {
        // Each child points back to the item it was added to.
        EXPECT_EQ(child->parent(), &root);
        if (child->filename() == "sub") {
            ASSERT_EQ(child->childrens().size(), 1u);
            // The file's size comes through as 5 bytes.
            EXPECT_EQ(child->childrens()[0]->totalBytes(), 5u);
        } else {
            EXPECT_FALSE(child->isDirectory()); // the link is not walked
            EXPECT_TRUE(child->childrens().empty());
        }
    }
}

// Just before an extraction moves its result out, another user who may
// rename in the destination puts a path through links to a folder of the
// extracting user's where the staging folder was.
TEST(FileUtilMove, AResultMovesOutOfItsHeldStagingFolderWhateverHoldsItsNameNow)
{
    TempDir dir;
    const testsupport::SharedFolder shared;
    ASSERT_FALSE(shared.path().empty());
    dir.write("home/report/mine.txt", "the user's own");
    // The staging folder is opened and held, so its work and parent folders stay reachable through
    // their descriptors whatever later holds its name.
    auto staging = platform::makeStagingDirectory(shared.path());
    ASSERT_TRUE(staging);
    // The result is written through the held path, before the other user changes anything.
    fs::create_directory(staging->heldWork() + "/report");
    std::ofstream(staging->heldWork() + "/report/extracted.txt") << "extracted";
    // The other user moves the staging folder aside and puts a link under its name to "lure",
    // whose "work" leads to the user's home.
    ASSERT_TRUE(testsupport::asOtherUser([&] {
        const std::string lure = shared / "lure";
        return ::rename(staging->folder().c_str(), (shared / "aside").c_str()) == 0 &&
               ::mkdir(lure.c_str(), 0755) == 0 && ::symlink((dir / "home").c_str(), (lure + "/work").c_str()) == 0 &&
               ::symlink(lure.c_str(), staging->folder().c_str()) == 0;
    }));

    // The rename goes from the held work folder to the held parent, both by descriptor, so the
    // result reaches the shared folder and the home's report is never touched.
    EXPECT_EQ(FileUtil::renameAt(staging->workFd(), "report", staging->parentFd(), "report"), 0);
    EXPECT_EQ(readAll(shared / "report/extracted.txt"), "extracted");
    EXPECT_EQ(readAll(dir / "home/report/mine.txt"), "the user's own");
}
