// Archives made by other tools, read back through the container: raw names,
// sizes, CRCs, DOS dates, attributes and data.

#include "Archive/zip/ZipReader.h"

#include "ZipTestTools.h"
#include "support/TempDir.h"
#include "support/RequiredTool.h"

#include <filesystem>
#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

using namespace zipcontainer;
using namespace ziptest;

namespace {

// Year, month, day, hour, minute, second. The even second survives the two-second resolution of
// DOS times.
const ZipDosDate kFixtureDate { 2021, 3, 4, 5, 6, 8 };

class ZipReaderTest : public ::testing::Test {
protected:
    // Temporary directory holding the src tree and the archives made from it.
    testsupport::TempDir dir;

    // A small tree: text, poorly compressible bytes, an empty file, a
    // folder and a link, all dated kFixtureDate (local time, as DOS keeps it).
    void makeTree()
    {
        dir.write("src/a.txt", "hello zip\n");
        dir.write("src/sub/b.bin", noise(300000));
        dir.write("src/sub/empty.txt", "");
        std::string text;
        // Five thousand near-identical lines, so this text deflates well while sub/b.bin does not.
        for (int i = 0; i < 5000; ++i)
            text += "line " + std::to_string(i) + " of a text that deflates well\n";
        dir.write("src/sub/text.txt", text);
        // A relative link whose target is a.txt in the same folder; that target is what the link
        // entry's data must hold.
        std::filesystem::create_symlink("a.txt", dir / "src/link");
        // touch -h dates the link itself rather than its target. The folder sub is dated too, so
        // every entry, folder included, carries kFixtureDate.
        ASSERT_EQ(run("cd " + quote(dir / "src") + " && touch -h -d '2021-03-04 05:06:08' a.txt sub sub/* link"), 0);
    }

    // Reads a file back from the src tree, the reference for every entry's data.
    std::string source(const std::string& name) const { return readFile(dir / ("src/" + name)); }

    // lstat reports the link's own mode, not its target's. st starts zeroed, so a failed call
    // yields 0.
    mode_t modeOf(const std::string& name) const
    {
        struct stat st {};
        ::lstat((dir / ("src/" + name)).c_str(), &st);
        return st.st_mode;
    }

    // Every file of the tree is there with its data, CRC and size.
    void expectFiles(const std::vector<ReadEntry>& entries, const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            const ReadEntry* entry = find(entries, name);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->result, ZipResult::Ok);
            EXPECT_EQ(entry->data, source(name));
            EXPECT_EQ(entry->info.uncompressedSize, source(name).size());
            // AE-2 leaves the CRC out: the authentication code stands for it.
            bool isAe2 = entry->info.aes && entry->info.aes->vendorVersion == 2;
            // For AE-2 entries the CRC field must be 0; for all others it must equal the CRC of
            // the source.
            EXPECT_EQ(entry->info.crc, isAe2 ? 0 : crcOf(source(name)));
        }
    }
};

TEST_F(ZipReaderTest, ReadsInfoZipArchiveWithFolderLinkAndDates)
{
    COFFER_REQUIRE_TOOL("zip");
    makeTree();
    // -y stores the link as a link rather than the file it points to, and -r adds sub with
    // everything in it.
    ASSERT_EQ(run("cd " + quote(dir / "src") + " && zip -r -y ../info.zip a.txt sub link"), 0);

    std::vector<ReadEntry> entries;
    ASSERT_EQ(readArchive(dir / "info.zip", "", entries), ZipResult::Ok);
    // Four files, the folder sub/ and the link make six entries.
    ASSERT_EQ(entries.size(), 6u);
    expectFiles(entries, { "a.txt", "sub/b.bin", "sub/empty.txt", "sub/text.txt" });

    const ReadEntry* link = find(entries, "link");
    ASSERT_NE(link, nullptr);
    // A link entry's data is its target path.
    EXPECT_EQ(link->data, "a.txt");
    const ReadEntry* folder = find(entries, "sub/");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->info.uncompressedSize, 0u);
    for (const char* name : { "a.txt", "sub/b.bin", "link" })
        EXPECT_EQ(find(entries, name)->info.externalAttributes >> 16, modeOf(name)) << name;
    EXPECT_EQ(folder->info.externalAttributes >> 16, modeOf("sub"));
    for (const ReadEntry& entry : entries)
        EXPECT_EQ(zipDosDate(entry.info.dosDateTime), kFixtureDate) << textOf(entry.info.name);
    // Method 8 is deflate: the well-compressible text is deflated.
    EXPECT_EQ(find(entries, "sub/text.txt")->info.compressionMethod, 8);
}

TEST_F(ZipReaderTest, ReadsTraditionalEncryption)
{
    COFFER_REQUIRE_TOOL("zip");
    makeTree();
    // A non-ASCII password: both sides must use the same UTF-8 bytes.
    ASSERT_EQ(run("cd " + quote(dir / "src") + " && zip -P 'pässwörd' ../enc.zip a.txt sub/text.txt sub/b.bin"), 0);

    std::vector<ReadEntry> entries;
    // With the same UTF-8 password on read, all three files must match their sources.
    ASSERT_EQ(readArchive(dir / "enc.zip", "pässwörd", entries), ZipResult::Ok);
    ASSERT_EQ(entries.size(), 3u);
    // entries[0] is a.txt, the first name given to zip.
    EXPECT_TRUE(entries[0].info.isEncrypted());
    expectFiles(entries, { "a.txt", "sub/text.txt", "sub/b.bin" });

    // With no password the archive still opens, but every entry reports PasswordRequired.
    ASSERT_EQ(readArchive(dir / "enc.zip", "", entries), ZipResult::Ok);
    for (const ReadEntry& entry : entries)
        EXPECT_EQ(entry.result, ZipResult::PasswordRequired);

    // The check byte stops a wrong password at once, but for one in 256
    // random headers it matches anyway; then the data checks must catch it.
    ASSERT_EQ(readArchive(dir / "enc.zip", "password", entries), ZipResult::Ok);
    for (const ReadEntry& entry : entries) {
        EXPECT_TRUE(entry.result == ZipResult::WrongPassword || entry.result == ZipResult::DataError ||
                    entry.result == ZipResult::CrcMismatch || entry.result == ZipResult::ShorterThanDeclared ||
                    entry.result == ZipResult::LongerThanDeclared)
            << entry.result;
        // A wrong password never yields the full true content: the data is either shorter or
        // different.
        EXPECT_TRUE(entry.data.size() < source(textOf(entry.info.name)).size() ||
                    entry.data != source(textOf(entry.info.name)));
    }
}

// One 7-Zip run: its switches, its password (empty for none), the method expected in the header of
// sub/text.txt, and the expected AES strength, which is 0 when unencrypted.
struct SevenZipCase {
    const char* label;
    const char* switches;
    std::string password;
    std::uint16_t storedMethod;
    std::uint8_t aesStrength;
};

TEST_F(ZipReaderTest, ReadsSevenZipArchives)
{
    COFFER_REQUIRE_TOOL("7zz");
    makeTree();
    // AES entries carry method 99 in their header, while the real compression method lives in the
    // AES extra field. Strength 1 means 128-bit keys and 3 means 256-bit keys.
    const std::vector<SevenZipCase> cases {
        { "deflate", "-mm=Deflate", "", 8, 0 },
        { "stored", "-mx0", "", 0, 0 },
        { "aes128", "-mm=Deflate -mem=AES128", "Secret 1", 99, 1 },
        { "aes256", "-mem=AES256", "Secret 2", 99, 3 },
        { "aes256 stored", "-mx0 -mem=AES256", "Secret 3", 99, 3 },
    };
    for (const SevenZipCase& test : cases) {
        SCOPED_TRACE(test.label);
        std::string archive = dir / (std::string(test.label) + ".zip");
        // The password switch is appended only when the case has a password.
        std::string password = test.password.empty() ? "" : " -p" + quote(test.password);
        // Only a.txt and sub are added, leaving the link out, so the archive holds the four files
        // and the folder.
        ASSERT_EQ(run("cd " + quote(dir / "src") + " && 7zz a -tzip " + test.switches + password + " " +
                      quote(archive) + " a.txt sub"),
                  0);
        std::vector<ReadEntry> entries;
        ASSERT_EQ(readArchive(archive, test.password, entries), ZipResult::Ok);
        expectFiles(entries, { "a.txt", "sub/b.bin", "sub/empty.txt", "sub/text.txt" });
        const ReadEntry* text = find(entries, "sub/text.txt");
        EXPECT_EQ(text->info.compressionMethod, test.storedMethod);
        if (test.aesStrength != 0) {
            ASSERT_TRUE(text->info.aes);
            EXPECT_EQ(text->info.aes->strength, test.aesStrength);
            EXPECT_TRUE(text->info.isEncrypted());
            // Reading again with a wrong password must fail every file.
            ASSERT_EQ(readArchive(archive, "not it", entries), ZipResult::Ok);
            for (const ReadEntry& entry : entries) {
                // Folders hold no data, so only file entries are checked.
                if (textOf(entry.info.name).back() == '/')
                    continue;
                // Either the password check rejects the entry or its authentication code does.
                EXPECT_TRUE(entry.result == ZipResult::WrongPassword ||
                            entry.result == ZipResult::AuthenticationFailed)
                    << textOf(entry.info.name) << ": " << entry.result;
            }
        }
    }
}

// Names python cannot write as raw bytes: written under placeholders of the
// same length, then swapped in, with the UTF-8 flag left off.
const std::vector<std::pair<std::string, std::string>> kRawNames {
    { "GBKN.txt", "\xD6\xD0\xCE\xC4.txt" }, // 中文.txt in GBK
    { "SJSN.txt", "\x95\x5C\x8E\xA6.txt" }, // 表示.txt in Shift_JIS: 表 ends in 0x5C
    { "SJ", "\x83\x5C" }, // ソ in Shift_JIS: the name's last byte is a backslash
};

TEST_F(ZipReaderTest, ReadsPythonArchiveWithRawNamesLinksAndBackslashes)
{
    COFFER_REQUIRE_TOOL("python3");
    ASSERT_EQ(runPython(dir.path(), R"(
import zipfile
def info(name, system=0, attr=0):
    i = zipfile.ZipInfo(name, date_time=(2021, 3, 4, 5, 6, 8))
    i.compress_type = zipfile.ZIP_DEFLATED
    i.create_system = system
    i.external_attr = attr
    return i
with zipfile.ZipFile('py.zip', 'w') as z:
    z.writestr(info('dir\\sub\\file.txt'), b'backslash')
    z.writestr(info('GBKN.txt'), b'gbk')
    z.writestr(info('SJSN.txt'), b'sjis')
    z.writestr(info('SJ'), b'sjis 2')
    z.writestr(info('link', 3, 0xA1FF << 16), b'../lib/x')
    z.writestr(info('__MACOSX/._a.txt'), b'\0\5\26\7')
    z.writestr(info('.DS_Store'), b'\0\0\0\1Bud1')
)"),
              0);
    // Swaps in the raw names. Each has the same length as its placeholder, so no offset or size in
    // the archive changes.
    std::string bytes = readFile(dir / "py.zip");
    for (const auto& [placeholder, raw] : kRawNames) {
        // Replaces every occurrence, because each name appears in both its local and its central
        // header. kRawNames is processed in order, so SJSN.txt is already raw bytes by the time
        // its prefix SJ is searched.
        for (std::size_t at = bytes.find(placeholder); at != std::string::npos; at = bytes.find(placeholder, at + 1))
            bytes.replace(at, placeholder.size(), raw);
    }
    writeFile(dir / "py.zip", bytes);

    std::vector<ReadEntry> entries;
    ASSERT_EQ(readArchive(dir / "py.zip", "", entries), ZipResult::Ok);
    // Seven entries, in the order written.
    ASSERT_EQ(entries.size(), 7u);
    // Backslashes stay as written and are not turned into separators.
    EXPECT_EQ(textOf(entries[0].info.name), "dir\\sub\\file.txt");
    EXPECT_EQ(entries[0].data, "backslash");
    // Entries 1 to 3 are the raw names in kRawNames order. Each keeps its bytes, lacks the UTF-8
    // flag and reads fine.
    for (std::size_t i = 0; i < kRawNames.size(); ++i) {
        EXPECT_EQ(textOf(entries[1 + i].info.name), kRawNames[i].second);
        EXPECT_FALSE(entries[1 + i].info.isUtf8());
        EXPECT_EQ(entries[1 + i].result, ZipResult::Ok);
    }
    const ReadEntry* link = find(entries, "link");
    // External attributes pass through unchanged, and create_system 3 shows up as the high byte of
    // versionMadeBy.
    EXPECT_EQ(link->info.externalAttributes, 0xA1FFu << 16);
    EXPECT_EQ(link->info.versionMadeBy >> 8, 3);
    EXPECT_EQ(link->data, "../lib/x");
    // The explicit length makes the NUL bytes part of the expected data.
    EXPECT_EQ(find(entries, "__MACOSX/._a.txt")->data, std::string("\0\5\26\7", 4));
    EXPECT_EQ(zipDosDate(find(entries, ".DS_Store")->info.dosDateTime), kFixtureDate);
}

// One entry's expected modification time; central is the value read from the central directory,
// before opening.
struct TimestampCase {
    const char* name;
    std::optional<std::int64_t> central;
    // After opening: the local header's value wins when it has one.
    std::optional<std::int64_t> opened;
};

TEST_F(ZipReaderTest, ReadsExtendedTimestampsPreferringTheLocalHeader)
{
    COFFER_REQUIRE_TOOL("python3");
    // Each entry's extra goes to both headers; "moved" then gets another
    // time in its local header only, and "local only" loses its central one.
    ASSERT_EQ(runPython(dir.path(), R"(
import struct, zipfile
def add(z, name, extra):
    i = zipfile.ZipInfo(name, date_time=(2021, 3, 4, 5, 6, 8))
    i.extra = extra
    z.writestr(i, name.encode())
def ut(flags, *times):
    body = struct.pack('<B', flags) + b''.join(struct.pack('<i', t) for t in times)
    return struct.pack('<HH', 0x5455, len(body)) + body
with zipfile.ZipFile('ut.zip', 'w') as z:
    add(z, 'odd second', ut(1, 1614834369))
    add(z, 'with access time', struct.pack('<HH', 0xCAFE, 2) + b'xy' + ut(3, 1614834371, 1700000000))
    add(z, 'before 1970', ut(1, -86399))
    add(z, 'access time only', ut(2, 1614834369))
    add(z, 'cut short', ut(1))
    add(z, 'moved', ut(1, 1000000001))
    add(z, 'local only', ut(1, 1000000003))
data = bytearray(open('ut.zip', 'rb').read())
moved = data.index(b'moved' + ut(1, 1000000001))
data[moved + 5:moved + 14] = ut(1, 1000000002)
central = data.index(b'PK\1\2')
local_only = data.index(b'local only' + ut(1, 1000000003), central)
data[local_only + 10:local_only + 12] = b'\xfe\xca'
open('ut.zip', 'wb').write(data)
)"),
              0);
    // Only the low flag bit announces a modification time. "access time only" (flag 2) and "cut
    // short" (flag 1 with no time bytes) give none. Flag 3 lists the modification time first, so
    // 1614834371 is read and the unknown extra before it is skipped. Negative times count seconds
    // before 1970. "moved" reads 1000000001 from the central directory and 1000000002 after
    // opening.
    const std::vector<TimestampCase> cases {
        { "odd second", 1614834369, 1614834369 },
        { "with access time", 1614834371, 1614834371 },
        { "before 1970", -86399, -86399 },
        { "access time only", std::nullopt, std::nullopt },
        { "cut short", std::nullopt, std::nullopt },
        { "moved", 1000000001, 1000000002 },
        { "local only", std::nullopt, 1000000003 },
    };
    // The ZipReader is driven directly, so the info can be inspected both before and after
    // openCurrentFile.
    ZipReader reader;
    ASSERT_EQ(reader.open(dir / "ut.zip"), ZipResult::Ok);
    ZipResult walk = reader.goToFirstFile();
    for (const TimestampCase& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_EQ(walk, ZipResult::Ok);
        EXPECT_EQ(textOf(reader.currentFileInfo()->name), test.name);
        EXPECT_EQ(reader.currentFileInfo()->modificationTime, test.central);
        // Opening reads the local header, whose extra field can change modificationTime.
        ASSERT_EQ(reader.openCurrentFile(), ZipResult::Ok);
        std::string data;
        EXPECT_EQ(readAll(reader, data), ZipResult::Ok);
        EXPECT_EQ(data, test.name);
        EXPECT_EQ(reader.currentFileInfo()->modificationTime, test.opened);
        // No extra field changes the DOS date and time.
        EXPECT_EQ(zipDosDate(reader.currentFileInfo()->dosDateTime), kFixtureDate);
        walk = reader.goToNextFile();
    }
    // The walk ends after the seventh entry.
    EXPECT_EQ(walk, ZipResult::EndOfList);
}

TEST_F(ZipReaderTest, ReadsZip64RecordsAndExtras)
{
    COFFER_REQUIRE_TOOL("python3");
    // Lowered limits make python write zip64 extras, the zip64 end record
    // and its locator for a small archive.
    ASSERT_EQ(runPython(dir.path(), R"(
import zipfile
zipfile.ZIP64_LIMIT = 16
zipfile.ZIP_FILECOUNT_LIMIT = 1
with zipfile.ZipFile('z64.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('first.txt', b'first entry, long enough for zip64 sizes')
    z.writestr('second.txt', b'second entry behind a zip64 offset' * 10)
)"),
              0);
    // Sizes above 16 bytes get zip64 extras, and two entries over a count limit of 1 bring in the
    // zip64 end record.
    std::string bytes = readFile(dir / "z64.zip");
    ASSERT_FALSE(signatureOffsets(bytes, 0x06064B50).empty());

    std::vector<ReadEntry> entries;
    ASSERT_EQ(readArchive(dir / "z64.zip", "", entries), ZipResult::Ok);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].data, "first entry, long enough for zip64 sizes");
    std::string second;
    for (int i = 0; i < 10; ++i)
        second += "second entry behind a zip64 offset";
    // Ten copies of the phrase, matching the data the script wrote.
    EXPECT_EQ(entries[1].data, second);
    EXPECT_EQ(entries[1].result, ZipResult::Ok);
}

TEST_F(ZipReaderTest, AZip64RecordIsBelievedOnlyWhenItIsSound)
{
    COFFER_REQUIRE_TOOL("python3");
    // The end record of this small archive holds the true values beside the
    // zip64 records, as python writes them.
    ASSERT_EQ(runPython(dir.path(), R"(
import zipfile
zipfile.ZIP_FILECOUNT_LIMIT = 1
with zipfile.ZipFile('z64.zip', 'w') as z:
    z.writestr('first.txt', b'first')
    z.writestr('second.txt', b'second')
)"),
              0);
    const std::string base = readFile(dir / "z64.zip");
    // Offsets of the zip64 end record, its locator and the last plain end record.
    const std::size_t record = signatureOffsets(base, 0x06064B50).front();
    const std::size_t locator = signatureOffsets(base, 0x07064B50).front();
    const std::size_t end = signatureOffsets(base, 0x06054B50).back();
    // Each case patches a fresh copy of the base. By the zip64 layouts, the record holds the
    // directory size at 40 and the locator holds the disk count at 16. In the end record, 0xFFFF
    // counts and a 0xFFFFFFFF offset are the zip64 markers that send the reader to the zip64
    // record.
    const struct {
        const char* label;
        std::function<void(std::string&)> patch;
        ZipResult open;
    } cases[] {
        { "sound", [](std::string&) {}, ZipResult::Ok },
        { "record signature broken, end record sound", [&](std::string& b) { b[record + 1] = 'X'; }, ZipResult::Ok },
        { "record's directory past the record", [&](std::string& b) { put32(b, record + 40, 0x7FFFFFF0); },
          ZipResult::Ok },
        { "record broken and the end record pointing to it",
          [&](std::string& b) {
              // Breaks the record's signature and puts markers in the end record, so the end
              // record no longer holds the true values and the broken record is all that remains.
              b[record + 1] = 'X';
              put16(b, end + 8, 0xFFFF);
              put16(b, end + 10, 0xFFFF);
              put32(b, end + 16, 0xFFFFFFFF);
          },
          ZipResult::BadArchive },
        { "sound record, locator of three disks", [&](std::string& b) { put32(b, locator + 16, 3); },
          ZipResult::UnsupportedArchive },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        std::string bytes = base;
        test.patch(bytes);
        writeFile(dir / "patched.zip", bytes);
        std::vector<ReadEntry> entries;
        ASSERT_EQ(readArchive(dir / "patched.zip", "", entries), test.open);
        // Only archives that open are read through; both entries must be there and the second must
        // be intact.
        if (test.open == ZipResult::Ok) {
            ASSERT_EQ(entries.size(), 2u);
            EXPECT_EQ(entries[1].data, "second");
        }
    }
}

TEST_F(ZipReaderTest, EmptyArchiveHasNoFirstEntry)
{
    COFFER_REQUIRE_TOOL("python3");
    ASSERT_EQ(runPython(dir.path(), "import zipfile\nzipfile.ZipFile('empty.zip', 'w').close()\n"), 0);
    // 22 bytes: an end record alone, with no entries and no comment.
    ASSERT_EQ(readFile(dir / "empty.zip").size(), 22u);
    ZipReader reader;
    ASSERT_EQ(reader.open(dir / "empty.zip"), ZipResult::Ok);
    EXPECT_EQ(reader.globalInfo().numberOfEntries, 0u);
    EXPECT_EQ(reader.goToFirstFile(), ZipResult::EndOfList);
    // The walk finds no entry, so there is no current one and opening one is a BadCall.
    EXPECT_FALSE(reader.currentFileInfo());
    EXPECT_EQ(reader.openCurrentFile(), ZipResult::BadCall);
}

TEST_F(ZipReaderTest, OpeningShowsEveryRecordToAVisitorOnce)
{
    std::vector<NewEntry> written;
    // Forty entries, entry i holding i x's, from 0 to 39 bytes.
    for (int i = 0; i < 40; ++i)
        written.push_back({ "entry " + std::to_string(i), std::string(static_cast<std::size_t>(i), 'x') });
    ASSERT_EQ(writeArchive(dir / "many.zip", written), ZipResult::Ok);

    std::vector<std::pair<std::string, ZipFilePos>> seen;
    ZipReader reader;
    // The visitor sees each record with its position while the directory is read; returning true
    // keeps the walk going.
    ASSERT_EQ(reader.open(dir / "many.zip",
                          [&](const ZipFileInfo& info, const ZipFilePos& position) {
                              seen.emplace_back(textOf(info.name), position);
                              return true;
                          }),
              ZipResult::Ok);
    ASSERT_EQ(seen.size(), written.size());
    // The positions are those of the walk, and lead back to their entries.
    ZipResult walk = reader.goToFirstFile();
    for (std::size_t i = 0; i < seen.size(); ++i, walk = reader.goToNextFile()) {
        SCOPED_TRACE(seen[i].first);
        ASSERT_EQ(walk, ZipResult::Ok);
        EXPECT_EQ(seen[i].first, written[i].name);
        // Each visited position equals the one filePos gives at the same step of the walk.
        EXPECT_EQ(seen[i].second, *reader.filePos());
    }
    EXPECT_EQ(walk, ZipResult::EndOfList);
    // Jumping straight to a remembered position opens and reads that entry.
    ASSERT_EQ(reader.goToFilePos(seen[17].second), ZipResult::Ok);
    ASSERT_EQ(reader.openCurrentFile(), ZipResult::Ok);
    std::string data;
    EXPECT_EQ(readAll(reader, data), ZipResult::Ok);
    EXPECT_EQ(data, written[17].data);

    // A visitor that stops the walk leaves the archive closed.
    std::size_t visits = 0;
    // The visitor returns false on its third call, since 3 < 3 fails, so the open stops after
    // three visits.
    EXPECT_EQ(reader.open(dir / "many.zip", [&](const ZipFileInfo&, const ZipFilePos&) { return ++visits < 3; }),
              ZipResult::Stopped);
    EXPECT_EQ(visits, 3u);
    EXPECT_FALSE(reader.isOpen());
}

TEST_F(ZipReaderTest, FilePositionsSurviveReopening)
{
    COFFER_REQUIRE_TOOL("zip");
    makeTree();
    // No -y here; a.txt, the folder sub/ and its three files make five entries.
    ASSERT_EQ(run("cd " + quote(dir / "src") + " && zip -r ../pos.zip a.txt sub"), 0);

    std::vector<std::pair<ZipFilePos, std::string>> positions;
    {
        ZipReader reader;
        ASSERT_EQ(reader.open(dir / "pos.zip"), ZipResult::Ok);
        for (ZipResult walk = reader.goToFirstFile(); walk == ZipResult::Ok; walk = reader.goToNextFile())
            positions.emplace_back(*reader.filePos(), textOf(reader.currentFileInfo()->name));
    }
    ASSERT_EQ(positions.size(), 5u);
    ZipReader reader;
    ASSERT_EQ(reader.open(dir / "pos.zip"), ZipResult::Ok);
    // Goes backwards, so each jump moves against the walk.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        SCOPED_TRACE(it->second);
        ASSERT_EQ(reader.goToFilePos(it->first), ZipResult::Ok);
        EXPECT_EQ(textOf(reader.currentFileInfo()->name), it->second);
        // Folders are only located, not read.
        if (it->second.back() == '/')
            continue;
        ASSERT_EQ(reader.openCurrentFile(), ZipResult::Ok);
        std::string data;
        EXPECT_EQ(readAll(reader, data), ZipResult::Ok);
        EXPECT_EQ(data, source(it->second));
        EXPECT_EQ(reader.closeCurrentFile(), ZipResult::Ok);
    }
    // The first entry's central offset, paired with a second member of 99 that no walk produced,
    // is rejected.
    EXPECT_EQ(reader.goToFilePos({ positions[0].first.centralOffset, 99 }), ZipResult::BadParameter);
}

} // namespace

namespace {

// Entries of every size around the reader's window: many small ones whose
// headers and data straddle its edges, and now and then one larger than it.
std::vector<NewEntry> entriesAroundTheWindow()
{
    std::vector<NewEntry> entries;
    // 700 entries. Names spread over folders d0 to d6 and carry 0 to 149 padding letters before
    // the index, so header lengths vary.
    for (std::uint32_t i = 0; i < 700; ++i) {
        NewEntry entry;
        entry.name = "d" + std::to_string(i % 7) + "/" + std::string(i % 150, 'n') + std::to_string(i);
        // Seven entries (i = 50, 147, and so on up to 632) get 300000 + i bytes. The rest get (i *
        // 7919) % 2000 bytes, for example 1919 bytes for i = 1.
        const std::size_t size = i % 97 == 50 ? 300000 + i : (i * 7919u) % 2000;
        // Every third entry is noise seeded by i; the others repeat a single letter.
        entry.data = i % 3 == 0 ? noise(size, i) : std::string(size, static_cast<char>('a' + i % 26));
        // Even entries are stored and odd ones deflated.
        entry.method = i % 2 == 0 ? 0 : 8;
        entries.push_back(std::move(entry));
    }
    // Entry 101 is odd and would be deflated. Made stored, its text appears verbatim in the
    // archive, where the damaged case finds it.
    entries[101].data = "the marked entry, stored and small";
    entries[101].method = 0;
    return entries;
}

} // namespace

TEST_F(ZipReaderTest, EntriesAroundTheReadWindowReadWholeInAnyOrder)
{
    struct Case {
        const char* label;
        const char* password;
        // A byte of the marked entry's data is changed.
        bool damaged;
    };
    const std::vector<NewEntry> written = entriesAroundTheWindow();
    for (const Case& test : {Case {"plain", "", false}, Case {"encrypted", "secret", false},
                             Case {"a damaged small entry", "", true}}) {
        SCOPED_TRACE(test.label);
        const std::string path = dir / (std::string(test.label) + ".zip");
        ASSERT_EQ(writeArchive(path, written, test.password), ZipResult::Ok);
        if (test.damaged) {
            std::string bytes = readFile(path);
            // The text is found only because entry 101 is stored and the damaged case uses no
            // password.
            const std::size_t at = bytes.find(written[101].data);
            ASSERT_NE(at, std::string::npos);
            // Flips the lowest bit of the fifth byte. The sizes are unchanged, so only the CRC
            // check can catch it.
            bytes[at + 4] ^= 1;
            writeFile(path, bytes);
        }

        std::vector<ReadEntry> entries;
        ASSERT_EQ(readArchive(path, test.password, entries), ZipResult::Ok);
        ASSERT_EQ(entries.size(), written.size());
        for (std::size_t i = 0; i < written.size(); ++i) {
            SCOPED_TRACE(written[i].name);
            // The damaged entry must report CrcMismatch; its data is not compared.
            if (test.damaged && i == 101) {
                EXPECT_EQ(entries[i].result, ZipResult::CrcMismatch);
                continue;
            }
            EXPECT_EQ(entries[i].result, ZipResult::Ok);
            EXPECT_EQ(entries[i].data, written[i].data);
        }

        // Backwards, every entry's window is read anew.
        ZipReader reader;
        ASSERT_EQ(reader.open(path), ZipResult::Ok);
        std::vector<ZipFilePos> positions;
        for (ZipResult walk = reader.goToFirstFile(); walk == ZipResult::Ok; walk = reader.goToNextFile())
            positions.push_back(*reader.filePos());
        // Counts down from the last index to 0; i-- > 0 stops before the unsigned index wraps.
        for (std::size_t i = positions.size(); i-- > 0;) {
            // The damaged entry would fail its read, so it is left out.
            if (test.damaged && i == 101)
                continue;
            SCOPED_TRACE(written[i].name);
            ASSERT_EQ(reader.goToFilePos(positions[i]), ZipResult::Ok);
            // The password is given again for each entry; it is empty for the plain archives.
            ASSERT_EQ(reader.openCurrentFile(test.password), ZipResult::Ok);
            std::string data;
            EXPECT_EQ(readAll(reader, data), ZipResult::Ok);
            EXPECT_EQ(data, written[i].data);
            EXPECT_EQ(reader.closeCurrentFile(), ZipResult::Ok);
        }
    }
}
