/*
 * Drives an ExtractionDriver against a real temporary folder and checks what it leaves there. Each
 * test begins items on the driver, feeds an entry its bytes or holes, ends the entry and calls
 * finish, then reads back the files, dates and modes in the destination and the error code on the
 * engine. file() builds a plain file item with one fixed date and mode 0640. The fixture pairs an
 * ArchiveBase over dir/archive with dir/dest, and any error the driver records is read from that
 * engine. Expected modes are the stored ones passed through ExtractionWriter::safeMode.
 */
#include "Archive/extraction/ExtractionDriver.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Archive/core/ArchiveBase.h"
#include "Archive/core/ZipEntry.h"
#include "platform/Thread.h"
#include "support/TempDir.h"

using namespace std::chrono;

namespace {

// A whole-second date, so a file's modification time can be compared on tv_sec alone.
const ExtractionDriver::Date kDate = sys_days {2011y / March / 5} + 7h + 9min + 11s;

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// lstat gives a link's own status, not its target's; if the call fails, the zeroed struct comes
// back.
struct stat statusOf(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// 0 stands for no error, matching the cases that expect none.
int64_t errorCode(const ArchiveBase& engine)
{
    return engine.archiveError() ? engine.archiveError()->code() : 0;
}

ExtractionDriver::Item file(const std::string& name, uint64_t size)
{
    ExtractionDriver::Item item;
    item.name = name;
    item.size = size;
    item.date = kDate;
    item.mode = 0640;
    return item;
}

// Runs the body on a platform thread that is already cancelled.
void runCancelled(const std::function<void()>& body)
{
    // Cancelled before it starts, the body runs cancelled from its first step; join makes its
    // results readable afterwards.
    platform::Thread thread(body);
    thread.cancel();
    thread.start();
    thread.join();
}

class ExtractionDriverTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // dir is declared first, so it is built before engine and dest take paths from it.
    ArchiveBase engine {dir / "archive", ZipEntry::rootEntry(), nullptr, ""};
    std::string dest = dir / "dest";
};

} // namespace

TEST_F(ExtractionDriverTest, FileGetsItsBytesDateAndMode)
{
    ExtractionDriver driver(engine, dest, {});
    ExtractionDriver::Entry entry = driver.begin(file("d/f.txt", 5));
    ASSERT_TRUE(entry.wantsData());
    ASSERT_TRUE(entry.write("hello", 5));
    entry.end();
    driver.finish();
    EXPECT_FALSE(engine.archiveError());
    EXPECT_EQ(readText(dest + "/d/f.txt"), "hello");
    const struct stat st = statusOf(dest + "/d/f.txt");
    EXPECT_EQ(st.st_mtim.tv_sec, kDate.seconds());
    EXPECT_EQ(st.st_mode & 0777, ExtractionWriter::safeMode(0640, false));
}

// Whatever stops the writer, the engine is left error 5 and the entry
// takes no data.
TEST_F(ExtractionDriverTest, WriterFailuresAreErrorFive)
{
    struct Case {
        const char* label;
        std::function<void(ExtractionDriver&)> act;
    };
    const Case cases[] = {
        {"a name in the way of a folder",
         [](ExtractionDriver& driver) {
             ExtractionDriver::Entry entry = driver.begin(file("x", 1));
             EXPECT_TRUE(entry.write("1", 1));
             entry.end();
             ExtractionDriver::Item folder = file("x/y", 0);
             folder.kind = ExtractionDriver::Kind::Folder;
             (void)driver.begin(folder);
         }},
        {"a file where a folder stands",
         [](ExtractionDriver& driver) {
             ExtractionDriver::Item folder = file("f", 0);
             folder.kind = ExtractionDriver::Kind::Folder;
             (void)driver.begin(folder);
             // A file named like an existing folder is refused its data.
             EXPECT_FALSE(driver.begin(file("f", 1)).wantsData());
         }},
        {"more bytes than declared",
         [](ExtractionDriver& driver) {
             ExtractionDriver::Entry entry = driver.begin(file("g", 2));
             // Three bytes into an entry declared as two are refused; end(false) ends it as
             // unfinished.
             EXPECT_FALSE(entry.write("abc", 3));
             entry.end(false);
         }},
        {"fewer bytes than declared",
         [](ExtractionDriver& driver) {
             ExtractionDriver::Entry entry = driver.begin(file("h", 4));
             // Two of four declared bytes are accepted; the shortfall counts only once the entry
             // ends.
             EXPECT_TRUE(entry.write("ab", 2));
             entry.end();
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        testsupport::TempDir scratch;
        // A fresh engine and folder per case, so one case's error never shows in the next.
        ArchiveBase fresh(scratch / "archive", ZipEntry::rootEntry(), nullptr, "");
        ExtractionDriver driver(fresh, scratch / "dest", {});
        test.act(driver);
        driver.finish();
        EXPECT_EQ(errorCode(fresh), ArchiveErrorFailedToCreateFile);
    }
}

TEST_F(ExtractionDriverTest, CancellingKeepsOrRemovesThePartialFileByTheRules)
{
    struct Case {
        ExtractionDriver::Rules rules;
        bool kept;
        int64_t error;
    };
    // Taken together, the cases show the second rule decides whether the partial file stays and
    // the third whether the cancel is left as an error.
    const Case cases[] = {
        {{false, true, true}, true, ArchiveErrorCancel},
        {{false, false, true}, false, ArchiveErrorCancel},
        {{false, false, false}, false, 0},
    };
    for (const Case& test : cases) {
        testsupport::TempDir scratch;
        ArchiveBase fresh(scratch / "archive", ZipEntry::rootEntry(), nullptr, "");
        runCancelled([&] {
            ExtractionDriver driver(fresh, scratch / "dest", test.rules);
            ExtractionDriver::Entry entry = driver.begin(file("big", 10));
            // On a cancelled thread the write is refused.
            EXPECT_FALSE(entry.write("part", 4));
            entry.end(false);
            driver.finish();
        });
        EXPECT_EQ(::access((scratch / "dest/big").c_str(), F_OK) == 0, test.kept) << test.kept;
        EXPECT_EQ(errorCode(fresh), test.error);
    }
}

TEST_F(ExtractionDriverTest, HolesTakeNoSpaceAndReadAsZeros)
{
    // Two 8 MiB holes after single bytes: 2 + 16 MiB = 16777218 bytes in all.
    constexpr uint64_t Hole = 8 * 1024 * 1024;
    ExtractionDriver driver(engine, dest, {});
    ExtractionDriver::Entry entry = driver.begin(file("sparse", 1 + Hole + 1 + Hole));
    ASSERT_TRUE(entry.write("a", 1));
    ASSERT_TRUE(entry.skip(Hole));
    ASSERT_TRUE(entry.write("b", 1));
    ASSERT_TRUE(entry.skip(Hole));
    entry.end();
    driver.finish();
    ASSERT_FALSE(engine.archiveError());
    const struct stat st = statusOf(dest + "/sparse");
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), 2 + 2 * Hole);
    // Fewer allocated bytes than one hole's size shows that neither hole was written out.
    EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, Hole);
    const std::string text = readText(dest + "/sparse");
    EXPECT_EQ(text[0], 'a');
    EXPECT_EQ(text[1 + Hole], 'b');
    EXPECT_EQ(text[1 + Hole / 2], '\0');
}

// d's date is checked after a link and a file were made inside it, which would have moved it; so
// the folder's date must be set at finish, while the link gets its own date on itself.
TEST_F(ExtractionDriverTest, LinksGetTheirOwnDateAndFoldersTheirsLast)
{
    ExtractionDriver driver(engine, dest, {});
    ExtractionDriver::Item folder = file("d", 0);
    folder.kind = ExtractionDriver::Kind::Folder;
    folder.mode = 0750;
    (void)driver.begin(folder);
    ExtractionDriver::Item link = file("d/l", 0);
    link.kind = ExtractionDriver::Kind::SymbolicLink;
    link.linkTarget = "../elsewhere";
    link.date = kDate + 1h;
    (void)driver.begin(link);
    driver.begin(file("d/f", 0)).end();
    driver.finish();
    ASSERT_FALSE(engine.archiveError());
    EXPECT_EQ(statusOf(dest + "/d/l").st_mtim.tv_sec, (kDate + 1h).seconds());
    EXPECT_EQ(statusOf(dest + "/d").st_mtim.tv_sec, kDate.seconds());
    EXPECT_EQ(statusOf(dest + "/d").st_mode & 0777, ExtractionWriter::safeMode(0750, true));
}

// Builds top/sub with two files below it and top/other.txt; the tree's first children are taken to
// be top and then sub.
TEST_F(ExtractionDriverTest, ChosenFolderNamesFilesBelowItsOwnFolder)
{
    auto root = ZipEntry::rootEntry();
    for (const char* path : {"top/sub/a.txt", "top/sub/deeper/b.txt", "top/other.txt"})
        std::make_shared<ZipEntry>(ZipEntry::Record {path})->addToRootEntry(*root);
    const ZipEntry& top = *root->childEntries().front();
    const ZipEntry& sub = *top.childEntries().front();

    ExtractionDriver driver(engine, dest, {});
    std::vector<std::string> names;
    for (const auto& chosen : driver.choose(sub))
        names.push_back(chosen.name);
    // Names start at the chosen folder, other.txt is left out, and choose already makes the
    // folders, since sub/deeper exists before any data is written.
    EXPECT_EQ(names, (std::vector<std::string> {"sub/a.txt", "sub/deeper/b.txt"}));
    EXPECT_TRUE(S_ISDIR(statusOf(dest + "/sub/deeper").st_mode));
    // A chosen file is named by itself alone.
    EXPECT_EQ(driver.choose(*sub.childEntries().front()).front().name, "a.txt");
}
