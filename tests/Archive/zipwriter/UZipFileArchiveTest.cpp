/*
 * Tests UZipFileArchive end to end. Each test builds a tree under a TempDir, or under per-user
 * folders from TwoUsers. It zips the tree with zipFilesWithParentRelative, with
 * zipItemsWithParentRelative, or with a writer driven by zip() and then close(). The result is
 * read back through ZipReader or through outside tools such as unzip, python3 and 7zz. The checks
 * cover entry names, modes, dates, links, encryption, skipped special files, cancelling, relative
 * naming, and items replaced by links while the walk runs.
 */
#include "Archive/zipwriter/UZipFileArchive.h"

#include "Archive/zip/ZipReader.h"
#include "base/files/FileUtil.h"
#include "platform/Thread.h"
#include "support/Fixtures.h"
#include "support/RequiredTool.h"
#include "support/ScopedTimeZone.h"
#include "support/TempDir.h"
#include "support/TwoUsers.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace zipcontainer;
using testsupport::TempDir;

namespace {

struct Entry {
    ZipFileInfo info;
    std::string data;
};

// name -> entry, read back through the container (password for AES entries).
std::map<std::string, Entry> readBack(const std::string& zip, const std::string& password = {})
{
    // Keyed by name in byte order, so a duplicate name keeps only its first entry.
    std::map<std::string, Entry> entries;
    ZipReader reader;
    EXPECT_EQ(reader.open(zip), ZipResult::Ok);
    for (ZipResult r = reader.goToFirstFile(); r == ZipResult::Ok; r = reader.goToNextFile()) {
        Entry entry{*reader.currentFileInfo(), {}};
        EXPECT_EQ(reader.openCurrentFile(password), ZipResult::Ok);
        uint8_t buffer[4096];
        size_t got = 0;
        // A read error ends the loop like the end of data and shows only as short data.
        while (reader.readCurrentFile(buffer, sizeof buffer, got) == ZipResult::Ok && got > 0)
            entry.data.append(reinterpret_cast<char*>(buffer), got);
        EXPECT_EQ(reader.closeCurrentFile(), ZipResult::Ok);
        entries.emplace(std::string(entry.info.name.begin(), entry.info.name.end()), entry);
    }
    return entries;
}

// Names come out in byte order: "tree/sub/link" and "tree/sub/up" come before "tree/sub/ünï.txt",
// because ü in UTF-8 starts with byte 0xC3, which is above 'u'.
std::vector<std::string> names(const std::map<std::string, Entry>& entries)
{
    std::vector<std::string> out;
    for (const auto& [name, entry] : entries)
        out.push_back(name);
    return out;
}

uint32_t unixMode(const Entry& entry)
{
    // The Unix mode sits in the high 16 bits of the external attributes, as in NewEntry's default
    // 0100644u << 16.
    return entry.info.externalAttributes >> 16;
}

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

time_t modificationTime(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    // lstat gives a link its own time; only whole seconds are compared.
    return st.st_mtim.tv_sec;
}

} // namespace

TEST(UZipFileArchive, WritesFoldersFilesAndLinksWithModesAndDates)
{
    TempDir dir;
    fs::create_directories(dir / "tree/empty");
    dir.write("tree/a.txt", "alpha");
    dir.write("tree/sub/ünï.txt", "unicode");
    dir.write("tree/.hidden", "h");
    ::chmod((dir / "tree/a.txt").c_str(), 0640);
    fs::create_symlink("../a.txt", dir / "tree/sub/link");
    fs::create_symlink("..", dir / "tree/sub/up"); // a loop through a link
    const auto when = std::chrono::system_clock::from_time_t(1600000000); // even seconds
    // These asserts treat a false answer as success.
    ASSERT_FALSE(FileUtil::setFileModifiedDate(when, dir / "tree/a.txt"));

    std::string message;
    ASSERT_TRUE(UZipFileArchive::zipFilesWithParentRelative({dir / "tree"}, nullptr, dir / "out.zip", nullptr,
                                                            &message))
        << message;
    const auto entries = readBack(dir / "out.zip");
    EXPECT_EQ(names(entries), (std::vector<std::string>{"tree/", "tree/.hidden", "tree/a.txt", "tree/empty/",
                                                        "tree/sub/", "tree/sub/link", "tree/sub/up",
                                                        "tree/sub/ünï.txt"}));
    const Entry& a = entries.at("tree/a.txt");
    EXPECT_EQ(a.data, "alpha");
    EXPECT_EQ(unixMode(a), 0100640u);
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local {};
    localtime_r(&t, &local);
    // The DOS fields hold local time, so the expected date is built with localtime_r in the test's
    // own zone.
    EXPECT_EQ(zipDosDate(a.info.dosDateTime),
              (ZipDosDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec}));
    // A link is stored as its target text with the link type bits set; "up" is stored the same way
    // rather than followed, which ends the loop.
    EXPECT_EQ(entries.at("tree/sub/link").data, "../a.txt");
    EXPECT_EQ(unixMode(entries.at("tree/sub/link")) & 0170000, 0120000u);
    EXPECT_EQ(entries.at("tree/sub/up").data, "..");
    EXPECT_EQ(unixMode(entries.at("tree/empty/")) & 0170000, 0040000u);
    // Only the non-ASCII name carries the UTF-8 flag; the plain "a.txt" has it clear.
    EXPECT_TRUE(entries.at("tree/sub/ünï.txt").info.isUtf8());
    EXPECT_FALSE(a.info.isUtf8());
    EXPECT_FALSE(a.info.isEncrypted());
}

TEST(UZipFileArchive, ExactTimesSurviveAnotherToolInAnotherZone)
{
    COFFER_REQUIRE_TOOL("unzip");
    TempDir dir;
    dir.write("tree/odd.txt", "odd");
    dir.write("tree/sub/even.txt", "even");
    // Odd seconds cannot survive the two-second local DOS field, and zipping in Tokyo but
    // unpacking in New York shifts local times, so exact matches need a zone-free time in the
    // archive that unzip applies. The folder's time is set after its file exists, because creating
    // the file would change it.
    const std::vector<std::pair<std::string, time_t>> times {
        {"tree/odd.txt", 1614834369},
        {"tree/sub/even.txt", 1614834370},
        {"tree/sub", 1500000001},
    };
    for (const auto& [name, time] : times)
        ASSERT_FALSE(FileUtil::setFileModifiedDate(std::chrono::system_clock::from_time_t(time), dir / name));
    {
        testsupport::ScopedTimeZone tokyo("Asia/Tokyo");
        ASSERT_TRUE(UZipFileArchive::zipFilesWithParentRelative({dir / "tree"}, nullptr, dir / "t.zip"));
    }
    ASSERT_EQ(std::system(("cd " + quoted(dir.path()) + " && TZ=America/New_York unzip -q t.zip -d out").c_str()), 0);
    for (const auto& [name, time] : times)
        EXPECT_EQ(modificationTime(dir / ("out/" + name)), time) << name;
}

TEST(UZipFileArchive, HiddenNamesSkippedInsideFoldersOnlyAndLinkedFoldersFollowed)
{
    TempDir dir;
    dir.write("tree/.git/config", "x");
    dir.write("tree/visible.txt", "v");
    dir.write("other/inner.txt", "i");
    fs::create_symlink(dir / "other", dir / "tree/linked");
    dir.write(".top", "t");
    // With these options tree/.git is left out while .top, given at the top, is kept; the first
    // test, with no options, kept tree/.hidden. The linked folder is stored as a folder with its
    // content.
    auto options = FilePropertyOptions::instance(true);
    ASSERT_TRUE(UZipFileArchive::zipFilesWithParentRelative({dir / "tree", dir / ".top"}, nullptr, dir / "o.zip",
                                                            options));
    EXPECT_EQ(names(readBack(dir / "o.zip")), (std::vector<std::string>{".top", "tree/", "tree/linked/",
                                                                        "tree/linked/inner.txt",
                                                                        "tree/visible.txt"}));
}

TEST(UZipFileArchive, FoldersLinkedToEachOtherAreWrittenOnce)
{
    // Every folder links to every other: following each path through the
    // links would write 9! * e folders.
    TempDir dir;
    constexpr int Count = 9;
    for (int i = 0; i < Count; ++i)
        dir.write("tree/f" + std::to_string(i) + "/file.txt", "in folder " + std::to_string(i));
    for (int i = 0; i < Count; ++i)
        for (int j = 0; j < Count; ++j)
            if (i != j)
                fs::create_symlink("../f" + std::to_string(j),
                                   dir / ("tree/f" + std::to_string(i) + "/to" + std::to_string(j)));
    std::string message;
    ASSERT_TRUE(UZipFileArchive::zipFilesWithParentRelative({dir / "tree"}, nullptr, dir / "l.zip", nullptr,
                                                            &message))
        << message;
    // Staying under 1 MiB shows that folders are not written again for each path through the
    // links.
    EXPECT_LT(fs::file_size(dir / "l.zip"), 1u << 20);
    const auto entries = readBack(dir / "l.zip");
    // Each folder under its own name, with its file, whatever reached it first.
    for (int i = 0; i < Count; ++i) {
        const std::string folder = "tree/f" + std::to_string(i) + "/";
        ASSERT_TRUE(entries.count(folder + "file.txt")) << folder;
        EXPECT_EQ(entries.at(folder + "file.txt").data, "in folder " + std::to_string(i));
    }
    // A link reached after its folder was written is stored as the link.
    EXPECT_EQ(entries.at("tree/f1/to0").data, "../f0");
    EXPECT_EQ(unixMode(entries.at("tree/f1/to0")) & 0170000, 0120000u);
}

TEST(UZipFileArchive, FifosAndSocketsAreSkippedAndNamed)
{
    TempDir dir;
    dir.write("tree/a.txt", "a");
    dir.write("tree/z.txt", "z");
    ASSERT_EQ(::mkfifo((dir / "tree/pipe").c_str(), 0644), 0);
    // A socket file stays behind its descriptor's end.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir / "tree/sock";
    // Strictly less keeps room for the terminating NUL that the zeroed address already holds.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(listener);
    std::string message;
    // The call answers false when items were skipped, yet the archive is still written with the
    // rest; the message names each skipped item by its relative path in quotes.
    EXPECT_FALSE(UZipFileArchive::zipFilesWithParentRelative({dir / "tree"}, nullptr, dir / "f.zip", nullptr,
                                                             &message));
    EXPECT_NE(message.find("'tree/pipe'"), std::string::npos) << message;
    EXPECT_NE(message.find("'tree/sock'"), std::string::npos) << message;
    EXPECT_EQ(names(readBack(dir / "f.zip")), (std::vector<std::string>{"tree/", "tree/a.txt", "tree/z.txt"}));
}

TEST(UZipFileArchive, APasswordEncryptsFilesAndLinksButNotFolders)
{
    COFFER_REQUIRE_TOOL("python3");
    COFFER_REQUIRE_TOOL("7zz");
    TempDir dir;
    dir.write("tree/a.txt", std::string(100000, 'a'));
    fs::create_directory(dir / "tree/empty");
    fs::create_symlink("a.txt", dir / "tree/link");
    auto options = FilePropertyOptions::instance();
    options->setPassword("secret");
    ASSERT_TRUE(UZipFileArchive::zipFilesWithParentRelative({dir / "tree"}, nullptr, dir / "enc.zip", options));
    const auto entries = readBack(dir / "enc.zip", "secret");
    ASSERT_EQ(entries.size(), 4u);
    for (const auto& [name, entry] : entries) {
        const bool folder = name.back() == '/';
        // Folders are neither flagged encrypted nor given AES data; files and links get both.
        EXPECT_NE(entry.info.isEncrypted(), folder) << name;
        EXPECT_NE(entry.info.aes.has_value(), folder) << name;
    }
    EXPECT_EQ(entries.at("tree/a.txt").data, std::string(100000, 'a'));
    EXPECT_EQ(entries.at("tree/link").data, "a.txt");
    // Another reader opens the folder entries without a password (it
    // refuses any entry flagged encrypted) and sees the rest flagged.
    dir.write("check.py", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for info in z.infolist():
        if info.is_dir():
            assert z.open(info).read() == b''
        else:
            assert info.flag_bits & 1, info.filename
)");
    EXPECT_EQ(std::system(("python3 " + quoted(dir / "check.py") + " " + quoted(dir / "enc.zip")).c_str()), 0);
    EXPECT_EQ(std::system(("7zz t -psecret " + quoted(dir / "enc.zip") + " >/dev/null").c_str()), 0);

    ZipReader reader;
    ASSERT_EQ(reader.open(dir / "enc.zip"), ZipResult::Ok);
    ASSERT_EQ(reader.goToFirstFile(), ZipResult::Ok);
    // Folders are passed over because they are not encrypted, so a wrong password would never be
    // tried on them.
    while (reader.currentFileInfo()->name.back() == '/')
        ASSERT_EQ(reader.goToNextFile(), ZipResult::Ok);
    // A wrong password still opens the entry; the mismatch shows only at the first read, as
    // WrongPassword.
    ASSERT_EQ(reader.openCurrentFile("wrong"), ZipResult::Ok);
    uint8_t buffer[64];
    size_t got = 0;
    EXPECT_EQ(reader.readCurrentFile(buffer, sizeof buffer, got), ZipResult::WrongPassword);
}

TEST(UZipFileArchive, SameNamesAreKeptAndFailuresAreReported)
{
    TempDir dir;
    dir.write("one/same.txt", "1");
    dir.write("two/same.txt", "2");
    ASSERT_TRUE(UZipFileArchive::zipFilesWithParentRelative({dir / "one/same.txt", dir / "two/same.txt"}, nullptr,
                                                            dir / "s.zip"));
    ZipReader reader;
    ASSERT_EQ(reader.open(dir / "s.zip"), ZipResult::Ok);
    EXPECT_EQ(reader.globalInfo().numberOfEntries, 2u);

    std::string message;
    EXPECT_FALSE(UZipFileArchive::zipFilesWithParentRelative({dir / "one/same.txt"}, nullptr,
                                                             dir / "no/such/folder/x.zip", nullptr, &message));
    // The message begins with the item being written, not the archive's path.
    EXPECT_EQ(message.rfind("Error in opening 'same.txt'", 0), 0u) << message;
    // /dev/full opens but fails every write, so this failure comes while writing; it is checked
    // only where the device exists.
    if (fs::exists("/dev/full")) {
        EXPECT_FALSE(UZipFileArchive::zipFilesWithParentRelative({dir / "one/same.txt"}, nullptr, "/dev/full",
                                                                 nullptr, &message));
    }
}

// A FIFO cannot be stored: the archive is whole without it, and the
// outcome names it; a failure beside it is the failure told, whichever
// came last.
TEST(UZipFileArchive, AnItemThatCannotBeStoredIsSkippedWithoutFailingTheArchive)
{
    TempDir dir;
    dir.write("tree/a.txt", "a");
    ASSERT_EQ(::mkfifo((dir / "tree/z-pipe").c_str(), 0644), 0);
    struct Case {
        const char* name;
        std::string zip;
        bool written;
        const char* message;
    };
    // In the second case opening the archive fails, and that failure starts the message even
    // though the FIFO was skipped too; skipped still lists the FIFO in both cases.
    const Case cases[] = {
        {"a folder that can be written", dir / "t.zip", true, "Skipped 'tree/z-pipe'"},
        {"a folder that is not there", dir / "no/such/t.zip", false, "Error in opening 'tree/a.txt'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = UZipFileArchive::zipItemsWithParentRelative({dir / "tree"}, nullptr, c.zip);
        EXPECT_EQ(outcome.written, c.written);
        EXPECT_EQ(outcome.skipped, std::vector<std::string>{"tree/z-pipe"});
        EXPECT_EQ(outcome.message.rfind(c.message, 0), 0u) << outcome.message;
    }
    // Only the first case's t.zip exists to be read.
    EXPECT_EQ(names(readBack(dir / "t.zip")), (std::vector<std::string>{"tree/", "tree/a.txt"}));
}

TEST(UZipFileArchive, CancellingLeavesAValidArchiveOfWhatWasWritten)
{
    TempDir dir;
    dir.write("tree/1-first.bin", std::string(3 << 20, 'x'));
    dir.write("tree/2-second.txt", "never");
    struct CancelOnFirstReport : IActionProgress {
        int reports = 0;
        void progressFinished(uint64_t) override
        {
            ++reports;
            // The cancel is asked for on the thread doing the writing, and reports must stop after
            // it, so exactly one is expected.
            platform::Thread::current().cancel();
        }
    } receiver;
    bool written = false;
    // The writing runs on its own thread, so cancel() marks that thread and not the test's.
    platform::Thread worker([&] {
        written = UZipFileArchive::zipFilesWithParentRelative({dir / "tree"}, &receiver, dir / "c.zip");
    });
    worker.start();
    worker.join();
    // Cancelling still answers true: the archive is closed properly, holding the folder and part
    // of the first file, with the second file absent.
    EXPECT_TRUE(written);
    EXPECT_EQ(receiver.reports, 1);
    const auto entries = readBack(dir / "c.zip");
    EXPECT_EQ(names(entries), (std::vector<std::string>{"tree/", "tree/1-first.bin"}));
    EXPECT_LT(entries.at("tree/1-first.bin").data.size(), 3u << 20);
}

TEST(UZipFileArchive, EntryNamesAreRelativeToTheFolder)
{
    // The output name only completes the constructor; nothing is zipped or closed.
    UZipFileArchive writer("/dev/null");
    // The cases show that the prefix match ignores letter case ("docs" against "Docs"), that a
    // trailing slash is dropped, that "/" leaves the bare name, that an empty folder leaves the
    // path as it is, and that a path outside the folder gives "".
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/home/u/Docs", "/home/u/Docs/a/b.txt", "a/b.txt"},
        {"/home/u/docs", "/home/u/Docs/a/", "a"},
        {"/", "/top.txt", "top.txt"},
        {"", "rel/x", "rel/x"},
        {"/elsewhere", "/home/u/a", ""},
    };
    for (const auto& [folder, path, name] : cases) {
        writer.setRelative_const(folder);
        EXPECT_EQ(writer.getRelativePath(path), name) << folder << " " << path;
    }
}

// The worker zips a tree of the other user's in a shared folder; once the
// walk has looked at an item and before it opens it, the other user swaps
// it for a link to what only the worker may read (a file inside a 0700
// folder), or points a link to a folder at the private folder instead.
// Nothing of the private folder is stored: a folder swapped is stored as
// the link now there, a file swapped is named as unreadable, and the rest
// of the tree is stored as it was.
TEST(UZipFileArchive, WhatIsSwappedForALinkAfterTheWalkLookedAtItIsNeverReadThrough)
{
    struct Case {
        const char* label;
        const char* swapped; // in the tree
        const char* linkTo;  // in the worker's private folder
        bool written;
        const char* message;
        std::vector<std::string> names;
    };
    // In the folder and link cases the swapped name is stored as the link now there, with no
    // slash; in the file case b.txt is missing and the message names it.
    const Case cases[] = {
        {"a folder", "sub", "secret", true, "",
         {"tree/", "tree/a.txt", "tree/b.txt", "tree/pub/", "tree/pub/p.txt", "tree/sub"}},
        {"a file", "b.txt", "secret/s.txt", false, "Can't read 'tree/b.txt'",
         {"tree/", "tree/a.txt", "tree/pub/", "tree/pub/p.txt", "tree/sub/", "tree/sub/c.txt"}},
        {"a link to a folder", "pub", "secret", true, "",
         {"tree/", "tree/a.txt", "tree/b.txt", "tree/pub", "tree/sub/", "tree/sub/c.txt"}},
    };
    for (const testsupport::TwoUsers& users : testsupport::BothPairs)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(users.label) + ": " + c.label);
            const testsupport::UserFolder shared(users.worker, 0777);
            const testsupport::UserFolder mine(users.worker, 0700);
            ASSERT_FALSE(shared.path().empty() || mine.path().empty());
            const std::string tree = shared / "tree";
            // The tree belongs to the other user and its folder is open to everyone, so that user
            // can rename its items during the walk; tree/pub is a link to shared/pub.
            ASSERT_TRUE(testsupport::asAttacker(users, [&] {
                return ::mkdir(tree.c_str(), 0777) == 0 && ::chmod(tree.c_str(), 0777) == 0
                       && ::mkdir((tree + "/sub").c_str(), 0755) == 0 && ::mkdir((shared / "pub").c_str(), 0755) == 0
                       && testsupport::writeFileWithMode(tree + "/a.txt", "a", 0644)
                       && testsupport::writeFileWithMode(tree + "/b.txt", "b", 0644)
                       && testsupport::writeFileWithMode(tree + "/sub/c.txt", "c", 0644)
                       && testsupport::writeFileWithMode(shared / "pub/p.txt", "p", 0644)
                       && ::symlink((shared / "pub").c_str(), (tree + "/pub").c_str()) == 0;
            }));
            const bool held = testsupport::asWorker(users, [&] {
                const bool made = ::mkdir((mine / "secret").c_str(), 0700) == 0
                                  && testsupport::writeFileWithMode(mine / "secret/s.txt", "SECRET", 0644);
                const std::string swapped = tree + "/" + c.swapped;
                bool swappedNow = false;
                UZipFileArchive writer(mine / "out.zip");
                writer.setRelative_const(shared.path());
                // The hook gets the full path of each item the walk has looked at; only the chosen
                // one is moved to shared/aside and replaced by a link into the private folder, and
                // swappedNow shows that this happened.
                writer.setAfterLook([&](const std::string& path) {
                    if (path == swapped)
                        swappedNow = testsupport::asAttacker(users, [&] {
                            return ::rename(swapped.c_str(), (shared / "aside").c_str()) == 0
                                   && ::symlink((mine / c.linkTo).c_str(), swapped.c_str()) == 0;
                        });
                });
                writer.zip(tree);
                std::string message;
                // Failures are reported by close(), so its message is the one compared.
                const bool written = writer.close(&message);
                const bool right = made && swappedNow && written == c.written && message == c.message;
                if (!right)
                    std::fprintf(stderr, "made %d swapped %d written %d message '%s'\n", made, swappedNow, written,
                                 message.c_str());
                return right;
            });
            EXPECT_TRUE(held);
            const auto entries = readBack(mine / "out.zip");
            EXPECT_EQ(names(entries), c.names);
            // No entry may hold the private file's text, whichever item was swapped.
            for (const auto& [name, entry] : entries)
                EXPECT_EQ(entry.data.find("SECRET"), std::string::npos) << name;
            if (entries.count(std::string("tree/") + c.swapped)) {
                const Entry& link = entries.at(std::string("tree/") + c.swapped);
                // The stored link keeps the link type bits, and its data is the private target's
                // path.
                EXPECT_TRUE(S_ISLNK(unixMode(link)));
                EXPECT_EQ(link.data, mine / c.linkTo);
            }
        }
}
