/*
 * Tests the zip engine's listing and extraction against archives made by the shared writer
 * helpers, by python's zipfile or by the zip tool. Each test writes an archive into the temporary
 * folder and opens it through the fixture's engine helper, which also swaps in a fresh root node.
 * It then calls listFiles, unArchivePath or both, and checks the node tree, the files on disk with
 * their modes and times, and the error codes and messages. In these tests code 100 follows a
 * cancelled thread and code 5 an entry that failed to extract. Tests that shell out to python3 or
 * zip first name that tool through the requirement macro.
 */
#include "Archive/zip/UZipArchive.h"

#include "Archive/ArchiveFactory.h"
#include "Archive/core/ZipEntry.h"
#include "base/text/EncodingUtil.h"
#include "platform/FileSystem.h"
#include "platform/Thread.h"

#include "confined/ExtractionWriter.h"

#include "ZipTestTools.h"
#include "support/RequiredTool.h"
#include "support/ScopedTimeZone.h"
#include "support/TempDir.h"

#include <filesystem>
#include <map>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace zipcontainer;
using namespace ziptest;
namespace fs = std::filesystem;

namespace {

// The date every entry() gets. DOS times hold only even seconds, so the even 10 comes back
// unchanged and date checks can compare against localDate(kDate).
const ZipDosDate kDate { 2019, 7, 14, 8, 30, 10 };

// DOS fields carry no time zone, so they are read as local time. The year is offset from 1900 and
// the month is zero-based. tm_isdst of -1 lets mktime decide daylight saving, so a summer date
// such as kDate does not land an hour off.
ArchiveBase::Date localDate(const ZipDosDate& date)
{
    std::tm local {};
    local.tm_year = date.year - 1900;
    local.tm_mon = date.month - 1;
    local.tm_mday = date.day;
    local.tm_hour = date.hour;
    local.tm_min = date.minute;
    local.tm_sec = date.second;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// The default attributes put the Unix mode 0100644 (a regular file, rw-r--r--) in the upper 16
// bits of the external attributes, where zip keeps Unix modes; pass 0 for an entry with no Unix
// mode.
NewEntry entry(std::string name, std::string data, std::uint32_t attributes = 0100644u << 16)
{
    NewEntry e { std::move(name), std::move(data) };
    e.attributes = attributes;
    e.date = kDate;
    return e;
}

// Uses lstat so that a link is examined itself, not its target. On failure it records a failed
// expectation naming the path and returns an all-zero stat.
struct stat statOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Gives 0 when there is no error, so cases can compare against plain codes such as 5 or 100.
std::int64_t errorCode(const IArchive& archive)
{
    return archive.archiveError() ? archive.archiveError()->code() : 0;
}

// Sums every byte count the engine reports, so a test can bound the total progress.
class ProgressCounter : public IActionProgress {
public:
    void progressFinished(uint64_t bytes) override { total += bytes; }
    uint64_t total = 0;
};

class UZipArchiveTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::shared_ptr<ZipEntry> root = ZipEntry::rootEntry();

    // A new root on each call keeps one engine's listing out of the next engine's tree; the
    // archive name is resolved inside the temporary folder.
    std::unique_ptr<UZipArchive> engine(const std::string& archive, const std::string& password = "",
                                        IActionProgress* progress = nullptr)
    {
        root = ZipEntry::rootEntry();
        return std::make_unique<UZipArchive>(dir / archive, root, progress, password);
    }

    std::string out(const std::string& relative) const { return dir / ("out/" + relative); }
};

// The .DS_Store and __MACOSX entries must not appear, docs/deep must become a folder node though
// it has no entry of its own, and the expected paths are in sorted order.
TEST_F(UZipArchiveTest, ListsTreeWithoutHiddenMacEntries)
{
    ASSERT_EQ(writeArchive(dir / "a.zip", { entry("docs/", "", 040755u << 16), entry("docs/readme.txt", "read me"),
                                            entry("docs/deep/x.bin", noise(5000)), entry(".DS_Store", "x"),
                                            entry("__MACOSX/docs/._readme.txt", "fork"), entry("top.txt", "t") }),
              ZipResult::Ok);
    auto zip = engine("a.zip");
    zip->listFiles();
    EXPECT_FALSE(zip->archiveError());
    auto nodes = nodesByPath(*root);
    std::vector<std::string> paths;
    for (const auto& [path, node] : nodes)
        paths.push_back(path);
    EXPECT_EQ(paths, (std::vector<std::string> { "docs", "docs/deep", "docs/deep/x.bin", "docs/readme.txt",
                                                 "top.txt" }));
    const ZipEntry* file = nodes["docs/deep/x.bin"];
    EXPECT_EQ(file->uncompressedSize(), 5000u);
    EXPECT_EQ(file->CRC(), crcOf(noise(5000)));
    // Method 8 is deflate in the zip format.
    EXPECT_EQ(file->compressionType(), 8);
    EXPECT_EQ(file->date(), localDate(kDate));
    EXPECT_FALSE(nodes["docs"]->isLeaf());
    EXPECT_FALSE(nodes["docs/deep"]->isLeaf());
    // The factory must also choose an engine for this file.
    EXPECT_NE(ArchiveFactory::makeArchive(dir / "a.zip", root, nullptr, ""), nullptr);
}

TEST_F(UZipArchiveTest, CancelledListingAddsNoNodes)
{
    ASSERT_EQ(writeArchive(dir / "a.zip", { entry("one.txt", "1"), entry("two.txt", "2") }), ZipResult::Ok);
    auto zip = engine("a.zip");
    // Cancelling before the thread starts makes the listing meet the cancellation at once.
    platform::Thread thread([&] { zip->listFiles(); });
    thread.cancel();
    thread.start();
    thread.join();
    EXPECT_EQ(errorCode(*zip), 100);
    EXPECT_TRUE(root->childEntries().empty());

    // A later listing on the same engine must still succeed, so the cancellation does not stick to
    // the engine.
    zip->listFiles();
    EXPECT_FALSE(zip->archiveError());
    EXPECT_EQ(nodesByPath(*root).size(), 2u);
}

TEST_F(UZipArchiveTest, AnArchiveWithoutEntriesListsAndExtractsNothing)
{
    // What python writes for a zip with nothing in it, and what follows it
    // in zips that other tools still open.
    const std::string end = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    // Offset 20 of the end record holds the low byte of the comment length, so this record claims
    // a 12-byte comment while only the 3 bytes of "cut" follow it.
    std::string commentCutShort = end;
    commentCutShort[20] = 12;
    const std::pair<const char*, std::string> cases[] {
        { "the end record alone", end },
        { "bytes after the end record", end + "appended" },
        { "a comment shorter than its length", commentCutShort + "cut" },
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        dir.write("empty.zip", bytes);
        auto zip = engine("empty.zip");
        zip->listFiles();
        EXPECT_FALSE(zip->archiveError());
        EXPECT_TRUE(root->childEntries().empty());
        EXPECT_FALSE(zip->isEncrypted());
        zip->unArchivePath(dir / "out");
        EXPECT_FALSE(zip->archiveError());
        // The output folder may not even be created when there is nothing to extract.
        EXPECT_TRUE(!fs::exists(dir / "out") || fs::is_empty(dir / "out"));
    }
}

TEST_F(UZipArchiveTest, AnArchiveThatLostItsEntriesIsDamaged)
{
    ASSERT_EQ(writeArchive(dir / "a.zip", { entry("a.txt", "alpha") }), ZipResult::Ok);
    const std::string bytes = readFile(dir / "a.zip");
    // The entry's data is there; the end record says there is nothing.
    dir.write("lost.zip", bytes.substr(0, signatureOffsets(bytes, 0x02014B50).front()) +
                              std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    dir.write("junk.zip", "not an archive at all");
    const std::pair<const char*, const char*> cases[] {
        { "lost.zip", "Failed to open archive file: the archive is damaged (a header is broken)" },
        { "junk.zip", "Failed to open archive file: it is not an archive of this kind" },
    };
    for (const auto& [archive, said] : cases) {
        auto zip = engine(archive);
        zip->listFiles();
        ASSERT_TRUE(zip->archiveError()) << archive;
        EXPECT_EQ(zip->archiveError()->localizedDescription(), said);
        // A failed open must leave no nodes behind.
        EXPECT_TRUE(root->childEntries().empty());
    }
}

TEST_F(UZipArchiveTest, ExtractsFoldersFilesLinksWithModesAndDates)
{
    // The link bin/lib stores its target "../lib/x" as its data under mode 0120777, and dos.txt
    // has attributes 0.
    ASSERT_EQ(writeArchive(dir / "a.zip", { entry("bin/", "", 040755u << 16), entry("bin/tool", "#!/bin/sh\n", 0100755u << 16),
                                            entry("bin/data.txt", "data"), entry("dos.txt", "no unix mode", 0),
                                            entry("bin/lib", "../lib/x", 0120777u << 16) }),
              ZipResult::Ok);
    auto zip = engine("a.zip");
    zip->unArchivePath(dir / "out");
    ASSERT_FALSE(zip->archiveError()) << zip->archiveError()->localizedDescription();

    // Extracted modes are expected after the process's creation mask, e.g. 0644 with a mask of 022
    // stays 0644, and 0666 becomes 0644.
    mode_t mask = platform::fileCreationMask();
    const std::vector<std::pair<std::string, mode_t>> modes {
        { "bin/tool", 0755 & ~mask },
        { "bin/data.txt", 0644 & ~mask },
        // A mode of all zeros says nothing: a file's usual mode.
        { "dos.txt", 0666 & ~mask },
    };
    for (const auto& [name, mode] : modes)
        EXPECT_EQ(statOf(out(name)).st_mode & 07777, mode) << name;
    EXPECT_EQ(readFile(out("bin/tool")), "#!/bin/sh\n");
    EXPECT_EQ(fs::read_symlink(out("bin/lib")).string(), "../lib/x");
    auto expected = localDate(kDate).seconds();
    // The link is checked through lstat, so its own time must match as well as the folder's and
    // the files'.
    for (const char* name : { "bin", "bin/tool", "bin/lib", "dos.txt" })
        EXPECT_EQ(statOf(out(name)).st_mtim.tv_sec, expected) << name;
}

// isFolder is passed to safeMode, which treats folders apart from files.
struct ModeCase {
    const char* name;
    mode_t mode;
    bool isFolder = false;
};

TEST_F(UZipArchiveTest, ModesComeOnlyFromUnixLikeHosts)
{
    COFFER_REQUIRE_TOOL("python3");
    // create_system 3 is Unix, 0 MS-DOS, 11 NTFS and 14 VFAT. In the low byte, 0x01 is the DOS
    // read-only bit, 0x10 the folder bit and 0x20 the archive bit.
    ASSERT_EQ(runPython(dir.path(), R"(
import zipfile
def add(z, name, system, attr):
    i = zipfile.ZipInfo(name, date_time=(2021, 3, 4, 5, 6, 8))
    i.create_system = system
    i.external_attr = attr
    z.writestr(i, '' if name.endswith('/') else name)
with zipfile.ZipFile('modes.zip', 'w') as z:
    add(z, 'unix/tool', 3, 0o100750 << 16)
    add(z, 'unix/untyped', 3, 0o640 << 16)
    add(z, 'unix/read-only', 3, 0o100444 << 16)
    add(z, 'dos/untyped', 0, 0o700 << 16)
    add(z, 'dos/typed', 0, 0o100755 << 16)
    add(z, 'dos/owner-only', 0, 0o100400 << 16)
    add(z, 'dos/read-only', 0, 0o100644 << 16 | 0x01)
    add(z, 'dos/archive-bit', 0, 0x20)
    add(z, 'dos/folder/', 0, 0o40700 << 16 | 0x10)
    add(z, 'ntfs/owner-only', 11, 0o100400 << 16)
    add(z, 'vfat/owner-only', 14, 0o100400 << 16)
    add(z, 'META-INF/MANIFEST.MF', 0, 0)
)"),
              0);
    auto zip = engine("modes.zip");
    zip->unArchivePath(dir / "out");
    ASSERT_FALSE(zip->archiveError()) << zip->archiveError()->localizedDescription();
    const std::vector<ModeCase> cases {
        { "unix/tool", 0750 },
        { "unix/untyped", 0640 },
        // Whether a read-only file keeps its owner's write right is the
        // extraction writer's rule, not this engine's.
        { "unix/read-only", 0444 },
        // Elsewhere only the read-only attribute speaks, whatever the upper
        // half looks like.
        { "dos/untyped", 0666 },
        { "dos/typed", 0666 },
        { "dos/owner-only", 0666 },
        { "dos/read-only", 0444 },
        { "dos/archive-bit", 0666 },
        { "dos/folder", 0777, true },
        { "ntfs/owner-only", 0666 },
        { "vfat/owner-only", 0666 },
        { "META-INF/MANIFEST.MF", 0666 },
    };
    // Expectations go through ExtractionWriter::safeMode, so this test checks only which mode the
    // engine derives and not the writer's own clamping.
    for (const ModeCase& test : cases)
        EXPECT_EQ(statOf(out(test.name)).st_mode & 07777, ExtractionWriter::safeMode(test.mode, test.isFolder))
            << test.name;
}

TEST_F(UZipArchiveTest, TimestampsGiveExactMomentsWhateverTheZone)
{
    COFFER_REQUIRE_TOOL("zip");
    // Made where it is UTC, read where it is not: the DOS fields alone would
    // put the file nine hours off and a second early.
    dir.write("src/odd.txt", "odd second");
    // The file's time is an odd second, which DOS fields cannot hold, so the exact moment has to
    // come from an extra field.
    ASSERT_EQ(run("cd " + quote(dir / "src") +
                  " && TZ=UTC touch -d '2021-03-04 05:06:09' odd.txt && TZ=UTC zip ../tz.zip odd.txt"),
              0);
    // 2021-03-04 05:06:09 UTC: 1609459200 for 2021-01-01, plus 62 days (5356800), plus 18369
    // seconds.
    const std::time_t moment = 1614834369;
    // Tokyo is nine hours ahead of UTC, so reading only the DOS fields would show up as a wrong
    // moment here.
    testsupport::ScopedTimeZone tokyo("Asia/Tokyo");
    auto zip = engine("tz.zip");
    zip->listFiles();
    ASSERT_FALSE(zip->archiveError());
    auto nodes = nodesByPath(*root);
    ASSERT_TRUE(nodes.count("odd.txt"));
    EXPECT_EQ(nodes["odd.txt"]->date()->seconds(), moment);
    zip->unArchivePath(dir / "out");
    ASSERT_FALSE(zip->archiveError());
    EXPECT_EQ(statOf(out("odd.txt")).st_mtim.tv_sec, moment);
}

TEST_F(UZipArchiveTest, ExtractionTakesTheLocalHeadersTimestamp)
{
    COFFER_REQUIRE_TOOL("python3");
    // The same field in both headers, then another time in the local one.
    ASSERT_EQ(runPython(dir.path(), R"(
import struct, zipfile
def ut(t):
    return struct.pack('<HHBi', 0x5455, 5, 1, t)
with zipfile.ZipFile('ut.zip', 'w') as z:
    for name, t in (('a.txt', 1500000001), ('l', 1500000003)):
        i = zipfile.ZipInfo(name, date_time=(2021, 3, 4, 5, 6, 8))
        i.create_system = 3
        i.external_attr = (0o100644 if name == 'a.txt' else 0o120777) << 16
        i.extra = ut(t)
        z.writestr(i, name if name == 'a.txt' else 'a.txt')
data = bytearray(open('ut.zip', 'rb').read())
for t in (1500000001, 1500000003):
    at = data.index(ut(t))
    data[at:at + 9] = ut(t + 100)
open('ut.zip', 'wb').write(data)
)"),
              0);
    auto zip = engine("ut.zip");
    zip->listFiles();
    auto nodes = nodesByPath(*root);
    ASSERT_TRUE(nodes.count("a.txt"));
    // The listing keeps the central header's time.
    EXPECT_EQ(nodes["a.txt"]->date()->seconds(), 1500000001);
    zip->unArchivePath(dir / "out");
    ASSERT_FALSE(zip->archiveError());
    // Extraction takes the local header's time: 1500000001 + 100.
    EXPECT_EQ(statOf(out("a.txt")).st_mtim.tv_sec, 1500000101);
    EXPECT_EQ(statOf(out("l")).st_mtim.tv_sec, 1500000103);
    EXPECT_TRUE(S_ISLNK(statOf(out("l")).st_mode));

    fs::remove_all(dir / "out");
    // Extracting one node must also use the local header, not the listed date.
    zip->unArchivePath(nodes["a.txt"], dir / "out");
    EXPECT_EQ(statOf(out("a.txt")).st_mtim.tv_sec, 1500000101);
}

TEST_F(UZipArchiveTest, WithoutArchiveTimesOnlyFoldersGetEntryDates)
{
    ASSERT_EQ(writeArchive(dir / "a.zip", { entry("d/", "", 040755u << 16), entry("d/f.txt", "f") }), ZipResult::Ok);
    auto zip = engine("a.zip");
    // With archive times off, files must get the time they are written, which is later than the
    // 2019 entry date, while folders still get their entry dates.
    zip->setIsArchiveFileTime(false);
    zip->unArchivePath(dir / "out");
    ASSERT_FALSE(zip->archiveError());
    EXPECT_EQ(statOf(out("d")).st_mtim.tv_sec, localDate(kDate).seconds());
    EXPECT_GT(statOf(out("d/f.txt")).st_mtim.tv_sec, localDate(kDate).seconds());
}

TEST_F(UZipArchiveTest, FoldersComeFromDecodedNames)
{
    // Shift_JIS: ソ is 0x83 0x5C, so its raw name ends in a backslash byte;
    // the Windows-style name uses real backslashes.
    const std::string katakana = "\x83\x5C";
    ASSERT_EQ(writeArchive(dir / "a.zip", { entry("win\\sub\\file.txt", "w"), entry(katakana, "so"),
                                            entry("\x95\x5C\x8E\xA6\\" + katakana, "in folder") }),
              ZipResult::Ok);
    auto zip = engine("a.zip");
    // The charset is set before listing, so the names are decoded before any splitting on
    // backslashes. A 0x5C that is the second byte of a two-byte character then stays part of the
    // name, and only real backslashes separate folders.
    zip->setFileEncoding(EncodingUtil::convertStringToNSStringEncoding("Shift_JIS"));
    zip->listFiles();
    auto nodes = nodesByPath(*root);
    ASSERT_TRUE(nodes.count("ソ"));
    EXPECT_TRUE(nodes["ソ"]->isLeaf());
    ASSERT_TRUE(nodes.count("win/sub/file.txt"));
    ASSERT_TRUE(nodes.count("win/sub"));
    EXPECT_FALSE(nodes["win/sub"]->isLeaf());
    ASSERT_TRUE(nodes.count("表示/ソ"));

    zip->unArchivePath(dir / "out");
    ASSERT_FALSE(zip->archiveError());
    EXPECT_EQ(readFile(out("ソ")), "so");
    EXPECT_EQ(readFile(out("win/sub/file.txt")), "w");
    EXPECT_EQ(readFile(out("表示/ソ")), "in folder");
}

TEST_F(UZipArchiveTest, DetectsCharsetOfRawNamesButTrustsUtf8Flag)
{
    // GBK names without the flag next to a flagged UTF-8 name.
    const std::vector<std::string> gbk { "\xD6\xD0\xCE\xC4\xCE\xC4\xBC\xFE.txt", "\xB2\xE2\xCA\xD4\xCE\xC4\xB5\xB5.doc",
                                         "\xD0\xC2\xBD\xA8\xCE\xC4\xBC\xFE\xBC\xD0/\xCD\xBC\xC6\xAC.png" };
    std::vector<NewEntry> entries;
    for (const std::string& name : gbk) {
        entries.push_back(entry(name, "gbk"));
        entries.back().nameIsUtf8 = false;
    }
    entries.push_back(entry("naïve.txt", "utf-8"));
    ASSERT_EQ(writeArchive(dir / "a.zip", entries), ZipResult::Ok);
    auto zip = engine("a.zip");
    zip->listFiles();
    auto nodes = nodesByPath(*root);
    // Unflagged names are expected to read as GBK through detection, while the flagged name is
    // taken as UTF-8 unchanged.
    for (const char* name : { "中文文件.txt", "测试文档.doc", "新建文件夹/图片.png", "naïve.txt" })
        EXPECT_TRUE(nodes.count(name)) << name;
}

TEST_F(UZipArchiveTest, EntriesKeepTheirOrderAroundNamesOfAnOpenCharset)
{
    // Plain names are placed as they come, raw ones once the charset is
    // known: the folder still lists them in the archive's order, and the
    // first of two equal names still wins.
    std::vector<NewEntry> entries { entry("d/plain1.txt", "first"),
                                    entry("d/\xD6\xD0\xCE\xC4\xCE\xC4\xBC\xFE.txt", "gbk"),
                                    entry("d/plain2.txt", "p"),
                                    entry("d/\xB2\xE2\xCA\xD4\xCE\xC4\xB5\xB5.doc", "gbk"),
                                    entry("d/plain1.txt", "second") };
    for (NewEntry& e : entries)
        e.nameIsUtf8 = false;
    ASSERT_EQ(writeArchive(dir / "a.zip", entries), ZipResult::Ok);
    auto zip = engine("a.zip");
    zip->listFiles();
    ASSERT_FALSE(zip->archiveError());
    ASSERT_EQ(root->childEntries().size(), 1u);
    std::vector<std::string> names;
    for (const auto& child : root->childEntries().front()->childEntries())
        names.push_back(child->name());
    EXPECT_EQ(names, (std::vector<std::string> { "plain1.txt", "中文文件.txt", "plain2.txt", "测试文档.doc" }));
    // The first d/plain1.txt holds "first", 5 bytes; the duplicate holds "second", 6 bytes, so a
    // size of 5 proves the first of the two was kept.
    EXPECT_EQ(root->childEntries().front()->childEntries().front()->uncompressedSize(), 5u);
}

// error is the expected code after extraction; extracted says whether both files must exist
// afterwards.
struct PasswordCase {
    const char* label;
    std::string password;
    std::int64_t error;
    bool extracted;
};

TEST_F(UZipArchiveTest, WrongPasswordFailsEachFileWithErrorFive)
{
    ASSERT_EQ(writeArchive(dir / "aes.zip", { entry("one.txt", "first secret"), entry("two.txt", noise(100000)) },
                           "right"),
              ZipResult::Ok);
    const std::vector<PasswordCase> cases {
        { "right", "right", 0, true },
        { "wrong", "wrong", 5, false },
        { "none", "", 5, false },
    };
    for (const PasswordCase& test : cases) {
        SCOPED_TRACE(test.label);
        fs::remove_all(dir / "out");
        auto zip = engine("aes.zip", test.password);
        // Encryption is reported whatever the password.
        EXPECT_TRUE(zip->isEncrypted());
        zip->unArchivePath(dir / "out");
        EXPECT_EQ(errorCode(*zip), test.error);
        EXPECT_EQ(fs::exists(out("one.txt")), test.extracted);
        // The 100000-byte entry must not be left partly written after a wrong password.
        EXPECT_EQ(fs::exists(out("two.txt")), test.extracted);
    }
    ASSERT_EQ(writeArchive(dir / "plain.zip", { entry("one.txt", "open") }), ZipResult::Ok);
    // An unencrypted archive reports no encryption even before any listing.
    EXPECT_FALSE(engine("plain.zip")->isEncrypted());
}

TEST_F(UZipArchiveTest, DamagedEntryFailsAloneAndOthersExtract)
{
    ASSERT_EQ(writeArchive(dir / "a.zip", { entry("good1.txt", "first"), entry("bad.txt", noise(20000)),
                                            entry("good2.txt", "second") }),
              ZipResult::Ok);
    std::string bytes = readFile(dir / "a.zip");
    // The second local header, plus 30 bytes of fixed header and the 7-byte name "bad.txt", gives
    // the start of its data, assuming no extra field; 500 bytes further in lies inside the
    // compressed stream.
    std::size_t badData = signatureOffsets(bytes, 0x04034B50)[1] + 30 + 7 + 500;
    // Flipping one bit corrupts only bad.txt, so the entries around it must still extract.
    bytes[badData] = static_cast<char>(bytes[badData] ^ 0x10);
    writeFile(dir / "a.zip", bytes);

    auto zip = engine("a.zip");
    zip->unArchivePath(dir / "out");
    EXPECT_EQ(errorCode(*zip), 5);
    EXPECT_EQ(readFile(out("good1.txt")), "first");
    EXPECT_EQ(readFile(out("good2.txt")), "second");
    EXPECT_FALSE(fs::exists(out("bad.txt")));
}

TEST_F(UZipArchiveTest, ExtractsOneNodeRelativeToItsParent)
{
    ASSERT_EQ(writeArchive(dir / "a.zip", { entry("top/sub/a.txt", "a"), entry("top/sub/deeper/b.txt", "b"),
                                            entry("top/other.txt", "o") }),
              ZipResult::Ok);
    auto zip = engine("a.zip");
    zip->listFiles();
    auto nodes = nodesByPath(*root);
    ASSERT_TRUE(nodes.count("top/sub"));
    ASSERT_TRUE(nodes.count("top/other.txt"));
    // A folder node is extracted relative to its parent, so out holds sub/..., never top/sub/...,
    // and the sibling other.txt is not written.
    zip->unArchivePath(nodes["top/sub"], dir / "out");
    ASSERT_FALSE(zip->archiveError());
    EXPECT_EQ(readFile(out("sub/a.txt")), "a");
    EXPECT_EQ(readFile(out("sub/deeper/b.txt")), "b");
    EXPECT_FALSE(fs::exists(out("other.txt")));
    EXPECT_FALSE(fs::exists(out("top")));

    zip->unArchivePath(nodes["top/other.txt"], dir / "out2");
    ASSERT_FALSE(zip->archiveError());
    EXPECT_EQ(readFile(dir / "out2/other.txt"), "o");
}

TEST_F(UZipArchiveTest, ReportsProgressAndStopsWhenCancelled)
{
    // 6,000,000 bytes, which is well over the progress threshold.
    std::string big(6 * 1000 * 1000, 'z');
    ASSERT_EQ(writeArchive(dir / "a.zip", { entry("big.bin", big), entry("after.txt", "after") }), ZipResult::Ok);
    ProgressCounter progress;
    auto zip = engine("a.zip", "", &progress);
    zip->unArchivePath(dir / "out");
    ASSERT_FALSE(zip->archiveError());
    EXPECT_GT(progress.total, ArchiveBase::ProgressThreshold);
    // The upper bound is the big file plus the 5 bytes of "after", so no byte may be counted
    // twice.
    EXPECT_LE(progress.total, big.size() + 5);

    auto cancelled = engine("a.zip");
    platform::Thread thread([&] { cancelled->unArchivePath(dir / "cancelled"); });
    thread.cancel();
    thread.start();
    thread.join();
    EXPECT_EQ(errorCode(*cancelled), 100);
    // The cancellation must stop extraction before the second entry is written.
    EXPECT_FALSE(fs::exists(dir / "cancelled/after.txt"));
}

} // namespace

TEST_F(UZipArchiveTest, EveryFailureSaysItsCause)
{
    ASSERT_EQ(writeArchive(dir / "good.zip", { entry("one.txt", "first"), entry("two.txt", "second") }),
              ZipResult::Ok);
    const std::string good = readFile(dir / "good.zip");
    writeFile(dir / "text.zip", "just some text, long enough to hold an end record if it were one\n");
    writeFile(dir / "cut.zip", good.substr(0, good.size() / 2));
    std::string overlapping = good;
    const std::vector<std::size_t> central = signatureOffsets(good, 0x02014B50);
    // Offset 42 of a central header is the offset of its local header. Copying the first entry's
    // offset into the second makes two.txt point at one.txt's data, which the listing accepts and
    // extraction rejects.
    put32(overlapping, central[1] + 42, get32(good, central[0] + 42));
    writeFile(dir / "overlap.zip", overlapping);
    ASSERT_EQ(writeArchive(dir / "secret.zip", { entry("secret.txt", "hidden") }, "pass"), ZipResult::Ok);

    struct Case {
        const char* archive;
        const char* listing;
        const char* extraction;
    };
    const Case cases[] = {
        { "missing.zip", "Failed to open archive file: No such file or directory", nullptr },
        { "text.zip", "Failed to open archive file: it is not an archive of this kind", nullptr },
        { "cut.zip", "Failed to open archive file: the archive is damaged (it ends too early)", nullptr },
        { "overlap.zip", "no error", "Failed to create file two.txt: its data overlaps another entry in the archive" },
        { "secret.zip", "no error", "Failed to create file secret.txt: a password is needed" },
    };
    // "no error" stands for an empty error so that each case can compare plain strings.
    const auto text = [](const IArchive& zip) {
        return zip.archiveError() ? zip.archiveError()->localizedDescription() : std::string("no error");
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.archive);
        auto zip = engine(test.archive);
        zip->listFiles();
        EXPECT_EQ(text(*zip), test.listing);
        zip->unArchivePath(dir / "out");
        // A null extraction message means the listing's error must still be the one reported after
        // extraction.
        EXPECT_EQ(text(*zip), test.extraction ? test.extraction : test.listing);
    }
}

TEST_F(UZipArchiveTest, ASplitArchiveSaysItIsSplit)
{
    COFFER_REQUIRE_TOOL("zip");
    writeFile(dir / "big.bin", noise(300000));
    // A 64 KB segment size spreads the 300000 bytes of noise over several parts; the engine opens
    // only split.zip.
    ASSERT_EQ(run("cd " + quote(dir.path()) + " && zip -q -s 64k split.zip big.bin"), 0);
    auto zip = engine("split.zip");
    zip->listFiles();
    ASSERT_TRUE(zip->archiveError());
    EXPECT_EQ(zip->archiveError()->localizedDescription(),
              "Failed to open archive file: split archives are not supported");
}

TEST_F(UZipArchiveTest, NtfsTimesPastTheYear2262AreKept)
{
    COFFER_REQUIRE_TOOL("python3");
    // 2300-01-01 00:00:00.5 UTC, past the last instant of a 64-bit nanosecond
    // clock; and one of the year 20138, past what dates hold, which leaves
    // the DOS date.
    ASSERT_EQ(runPython(dir.path(), R"(
import struct, zipfile
def ntfs(units):
    return struct.pack('<HHIHHQQQ', 0x000a, 32, 0, 1, 24, units, units, units)
with zipfile.ZipFile('late.zip', 'w') as z:
    for name, units in (('2300.txt', (10413792000 + 11644473600) * 10000000 + 5000000),
                        ('20138.txt', 585000000000 * 10000000)):
        info = zipfile.ZipInfo(name, (2107, 12, 31, 0, 0, 0))
        info.extra = ntfs(units)
        z.writestr(info, 'late')
)"),
              0);
    auto zip = engine("late.zip");
    zip->listFiles();
    auto nodes = nodesByPath(*root);
    ASSERT_EQ(nodes.size(), 2u);
    // The expected moment is built from seconds and nanoseconds, which keeps it clear of a 64-bit
    // nanosecond count that ends in 2262.
    const ArchiveBase::Date in2300 = *DateTime::fromUnix(10413792000, 500000000);
    EXPECT_EQ(nodes["2300.txt"]->date(), in2300);
    // A time past what dates hold falls back to the DOS date, read in local time.
    EXPECT_EQ(nodes["20138.txt"]->date(), localDate({2107, 12, 31, 0, 0, 0}));
    zip->unArchivePath(dir / "out");
    EXPECT_EQ(errorCode(*zip), 0);
    const struct stat landed = statOf(out("2300.txt"));
    EXPECT_EQ(landed.st_mtim.tv_sec, in2300.seconds());
    // The half second from the NTFS field must reach the file's nanoseconds.
    EXPECT_EQ(landed.st_mtim.tv_nsec, 500000000);
    EXPECT_EQ(statOf(out("20138.txt")).st_mtim.tv_sec, localDate({2107, 12, 31, 0, 0, 0}).seconds());
}
