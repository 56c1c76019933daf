// Archives as other writers make them: their time fields, MS-DOS
// attributes, name charsets and extra areas; and what the user reads when
// an entry cannot be extracted.

#include "Archive/zip/UZipArchive.h"

#include "confined/ExtractionWriter.h"
#include "Archive/core/ZipEntry.h"

#include "ZipTestTools.h"
#include "support/RequiredTool.h"
#include "support/ScopedTimeZone.h"
#include "support/TempDir.h"

#include <filesystem>
#include <optional>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace zipcontainer;
using namespace ziptest;
namespace fs = std::filesystem;

namespace {

// Helpers the python fixtures share: extra fields by bytes, and writing an
// entry with a chosen system, attributes and extra area.
const char* const PythonHelpers = R"(
import struct, zipfile, zlib
def field(tag, data):
    return struct.pack('<HH', tag, len(data)) + data
def ut(t):
    return field(0x5455, struct.pack('<Bi', 1, t))
def ntfs(units):
    return field(0x000a, struct.pack('<IHHQQQ', 0, 1, 24, units, units, units))
def ux(atime, mtime):
    return field(0x5855, struct.pack('<II', atime, mtime))
def up(stored, name):
    return field(0x7075, struct.pack('<BI', 1, zlib.crc32(stored)) + name.encode())
def add(z, name, data=b'', system=0, attr=0x20, extra=b'', when=(2017, 10, 31, 21, 11, 58)):
    i = zipfile.ZipInfo(name, date_time=when)
    i.create_system = system
    i.external_attr = attr
    i.extra = extra
    z.writestr(i, data)
def deflate(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()
# Record by record, each entry a dict: its name and data, and what its
# headers say where that is not the truth (sizes, crc, flag), or the count
# of entries the end record says.
def raw_zip(path, entries, count=None):
    body, central, offset = [], [], 0
    for e in entries:
        name, data, method, extra = e['name'], e.get('data', b''), e.get('method', 0), e.get('extra', b'')
        stored = e.get('stored', deflate(data) if method == 8 else data)
        fixed = struct.pack('<HHHIIII', 20, e.get('flag', 0), method, 0, e.get('crc', zlib.crc32(data)),
                            e.get('csize', len(stored)), e.get('usize', len(data)))
        central.append(b'PK\1\2' + struct.pack('<H', 20) + fixed + struct.pack('<HHHHHII', len(name), len(extra), 0, 0, 0, 0x20, offset) + name + extra)
        body.append(b'PK\3\4' + fixed + struct.pack('<HH', len(name), 0) + name + stored)
        offset += len(body[-1])
    body, central = b''.join(body), b''.join(central)
    count = len(entries) if count is None else count
    end = b'PK\5\6' + struct.pack('<HHHHIIH', 0, 0, count, count, len(central), len(body), 0)
    open(path, 'wb').write(body + central + end)
def rename(path, names):
    data = open(path, 'rb').read()
    for old, new in names:
        data = data.replace(old, new)
    open(path, 'wb').write(data)
)";

// Traditional encryption with a fixed header, so that a wrong password
// always fails its check byte; stored entries written record by record.
const char* const TraditionalZip = R"(
def step(key, byte):
    return zlib.crc32(bytes([byte]), key ^ 0xffffffff) ^ 0xffffffff
def encrypt(password, check, data):
    k = [0x12345678, 0x23456789, 0x34567890]
    def update(b):
        k[0] = step(k[0], b)
        k[1] = ((k[1] + (k[0] & 0xff)) * 134775813 + 1) & 0xffffffff
        k[2] = step(k[2], k[1] >> 24)
    for b in password:
        update(b)
    out = bytearray()
    for b in bytes(range(11)) + bytes([check]) + data:
        t = (k[2] | 2) & 0xffff
        out.append((((t * (t ^ 1)) >> 8) & 0xff) ^ b)
        update(b)
    return bytes(out)
def stored_zip(path, entries):
    raw_zip(path, [dict(name=name, flag=flag, data=data, stored=stored) for name, flag, data, stored in entries])
)";

struct stat statOf(const std::string& path)
{
    struct stat st {};
    // lstat reports a symbolic link itself rather than its target, and a failed call flags the
    // path in the test output.
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Builds the error an extraction gives for one entry and one cause, so that cases compare its text
// rather than rebuilding it.
platform::Error failed(const std::string& name, ArchiveCause cause)
{
    return archiveFailedToCreateFileError(name, archiveCauseText(cause));
}

// Both helpers count whole nanoseconds since the epoch, so node dates and file times compare
// exactly, down to the 100 ns steps of NTFS times.
std::chrono::nanoseconds sinceEpoch(const ArchiveBase::Date& date)
{
    return std::chrono::seconds(date.seconds()) + std::chrono::nanoseconds(date.nanoseconds());
}

std::chrono::nanoseconds modified(const struct stat& st)
{
    return std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
}

// Each test writes its archives into its own temporary directory and extracts into an out folder
// inside it.
class UZipArchiveForeignTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::shared_ptr<ZipEntry> root = ZipEntry::rootEntry();

    void makeWithPython(const std::string& program)
    {
        // python3 must be present; the check runs before any fixture is written.
        COFFER_REQUIRE_TOOL("python3");
        // The shared helpers are prepended to each program, so fixtures can call add, raw_zip, up
        // and the rest. Archive names in the program resolve against the temporary directory,
        // where engine looks for them.
        ASSERT_EQ(runPython(dir.path(), PythonHelpers + program), 0);
    }

    std::unique_ptr<UZipArchive> engine(const std::string& archive, const std::string& password = "")
    {
        // A fresh root on each call keeps the tree that nodesByPath reads down to the entries of
        // the archive just opened.
        root = ZipEntry::rootEntry();
        return std::make_unique<UZipArchive>(dir / archive, root, nullptr, password);
    }

    // Extraction targets sit under out/, so removing that folder clears every earlier result.
    std::string out(const std::string& relative) const { return dir / ("out/" + relative); }
};

struct TimeCase {
    const char* name;
    std::chrono::nanoseconds expected;
};

TEST_F(UZipArchiveForeignTest, TimesFromEachWritersFieldInTheirOrder)
{
    // 2017-10-31 21:11:57.2448179 at UTC-7, as 7-Zip and WinRAR keep it in
    // NTFS units; the DOS fields say 21:11:58, the writer's local time.
    makeWithPython(R"(
moment = 1509509517
units = (moment + 11644473600) * 10**7 + 2448179
with zipfile.ZipFile('times.zip', 'w') as z:
    add(z, 'ntfs.txt', b'n', extra=ntfs(units))
    add(z, 'unix.txt', b'u', extra=ux(1, moment))
    add(z, 'timestamp-first.txt', b't', extra=ntfs(units + 10**7) + ux(1, 2) + ut(moment))
    add(z, 'ntfs-before-unix.txt', b'b', extra=ux(1, 2) + ntfs(units))
    add(z, 'dos.txt', b'd')
)");
    const std::chrono::nanoseconds moment = std::chrono::seconds(1509509517);
    // The cases rank the fields: the timestamp record wins over an NTFS time a second later, and
    // the NTFS time wins over a Unix field that comes before it. The order of fields in the extra
    // area decides nothing.
    const std::vector<TimeCase> cases {
        { "ntfs.txt", moment + std::chrono::nanoseconds(244817900) },
        { "unix.txt", moment },
        { "timestamp-first.txt", moment },
        { "ntfs-before-unix.txt", moment + std::chrono::nanoseconds(244817900) },
        // Only DOS fields: the time of the zone it is read in.
        { "dos.txt", moment + std::chrono::seconds(1) },
    };
    // The zone must be set before listing, because the DOS-only entry is read as local time; the
    // writer's 21:11:58 then lands one second after the moment.
    testsupport::ScopedTimeZone pacific("America/Los_Angeles");
    auto zip = engine("times.zip");
    zip->listFiles();
    ASSERT_FALSE(zip->archiveError());
    auto nodes = nodesByPath(*root);
    // Extraction must give each file the same modification time the listing shows, to the
    // nanosecond.
    zip->unArchivePath(dir / "out");
    ASSERT_FALSE(zip->archiveError()) << zip->archiveError()->localizedDescription();
    for (const TimeCase& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(nodes.count(test.name));
        EXPECT_EQ(sinceEpoch(*nodes[test.name]->date()), test.expected);
        EXPECT_EQ(modified(statOf(out(test.name))), test.expected);
    }
}

TEST_F(UZipArchiveForeignTest, MsDosFolderAndReadOnlyAttributes)
{
    // As Windows tools write them: no Unix mode, folders without a slash.
    makeWithPython(R"(
with zipfile.ZipFile('dos.zip', 'w') as z:
    add(z, 'abc', attr=0x20)
    add(z, 'def', attr=0x10)
    add(z, 'def/foo', b'foo', attr=0x20)
    add(z, 'ghi/', attr=0x10)
    add(z, 'readonly.txt', b'r', attr=0x21)
    add(z, 'locked', attr=0x11)
    add(z, 'locked/inside.txt', b'i', attr=0x20)
)");
    auto zip = engine("dos.zip");
    zip->listFiles();
    ASSERT_FALSE(zip->archiveError());
    auto nodes = nodesByPath(*root);
    // 'def' and 'locked' carry no trailing slash, yet they must list as folders, and 'def/foo'
    // must sit under 'def'.
    for (const char* folder : { "def", "ghi", "locked" }) {
        ASSERT_TRUE(nodes.count(folder)) << folder;
        EXPECT_FALSE(nodes[folder]->isLeaf()) << folder;
    }
    ASSERT_TRUE(nodes.count("def/foo"));

    zip->unArchivePath(dir / "out");
    ASSERT_FALSE(zip->archiveError()) << zip->archiveError()->localizedDescription();
    EXPECT_TRUE(S_ISREG(statOf(out("abc")).st_mode));
    EXPECT_EQ(readFile(out("def/foo")), "foo");
    // The file inside 'locked' is still written even though that folder ends up read-only.
    EXPECT_EQ(readFile(out("locked/inside.txt")), "i");
    // Each expected mode goes through safeMode, as extraction does: the read-only bit drops the
    // write bits of a file or a folder.
    EXPECT_EQ(statOf(out("abc")).st_mode & 07777, ExtractionWriter::safeMode(0644, false));
    EXPECT_EQ(statOf(out("readonly.txt")).st_mode & 07777, ExtractionWriter::safeMode(0444, false));
    EXPECT_EQ(statOf(out("def")).st_mode & 07777, ExtractionWriter::safeMode(0755, true));
    EXPECT_EQ(statOf(out("locked")).st_mode & 07777, ExtractionWriter::safeMode(0555, true));

    // The folder node alone, as the window extracts a selection.
    fs::remove_all(dir / "out");
    // Extracting one folder node keeps its own name in the path, so the file lands at out/def/foo.
    zip->unArchivePath(nodes["def"], dir / "out");
    ASSERT_FALSE(zip->archiveError());
    EXPECT_EQ(readFile(out("def/foo")), "foo");
}

struct NameCase {
    const char* archive;
    std::vector<std::string> names;
};

TEST_F(UZipArchiveForeignTest, UnicodePathFieldsAndOemNames)
{
    // Placeholders of the same length are put back as raw bytes after writing.
    makeWithPython(R"(
with zipfile.ZipFile('up.zip', 'w') as z:
    add(z, 'File 1.txt', b'1')
    add(z, 'File 2 - ?.txt', b'2', extra=up(b'File 2 - \x94.txt', 'File 2 - ö.txt'))
    add(z, 'File 4 - xx.txt', b'4', extra=up(b'File 4 - yy.txt', 'File 4 - ÿÿ.txt'))
rename('up.zip', [(b'File 2 - ?.txt', b'File 2 - \x94.txt')])
with zipfile.ZipFile('cp437.zip', 'w') as z:
    add(z, 'filename_with_?o?.txt', b'oem')
rename('cp437.zip', [(b'filename_with_?o?.txt', b'filename_with_\x91o\x86.txt')])
# A field that holds no name, or that of a name changed since, leaves the
# next one its turn: the first entry has no name but in its second field.
raw_zip('up-several.zip', [
    dict(name=b'', data=b'5', extra=up(b'', '') + up(b'', 'File 5 - é.txt')),
    dict(name=b'File 6.txt', data=b'6', extra=up(b'File 6 - old.txt', 'File 6 - x.txt') + up(b'File 6.txt', 'File 6 - ü.txt')),
])
)");
    // In up.zip, File 4's field carries the CRC of a different stored name, so the raw name "xx"
    // is kept. cp437.zip has no such field, and its bytes are read as code page 437.
    const std::vector<NameCase> cases {
        { "up.zip", { "File 1.txt", "File 2 - ö.txt", "File 4 - xx.txt" } },
        { "cp437.zip", { "filename_with_æoå.txt" } },
        { "up-several.zip", { "File 5 - é.txt", "File 6 - ü.txt" } },
    };
    for (const NameCase& test : cases) {
        SCOPED_TRACE(test.archive);
        fs::remove_all(dir / "out");
        auto zip = engine(test.archive);
        zip->listFiles();
        ASSERT_FALSE(zip->archiveError());
        auto nodes = nodesByPath(*root);
        // The counts must match exactly, so a name read two ways never yields two nodes.
        EXPECT_EQ(nodes.size(), test.names.size());
        zip->unArchivePath(dir / "out");
        ASSERT_FALSE(zip->archiveError());
        for (const std::string& name : test.names) {
            EXPECT_TRUE(nodes.count(name)) << name;
            EXPECT_TRUE(fs::exists(out(name))) << name;
        }
    }
}

TEST_F(UZipArchiveForeignTest, PaddedExtraAreasOpen)
{
    // Zero-type records, a timestamp with an access time, and three bytes
    // that are no record, in both headers.
    makeWithPython(R"(
padded = field(0, b'') + field(0x5455, struct.pack('<BII', 3, 1545951442, 1545951451)) + field(0, b'\0' * 4) + b'\0' * 3
with zipfile.ZipFile('padded.zip', 'w') as z:
    add(z, 'a', b'a\n', system=3, attr=0o100664 << 16, extra=padded)
)");
    auto zip = engine("padded.zip");
    zip->listFiles();
    ASSERT_FALSE(zip->archiveError()) << zip->archiveError()->localizedDescription();
    auto nodes = nodesByPath(*root);
    ASSERT_TRUE(nodes.count("a"));
    // With flags 3 the timestamp record holds the modification time first and the access time
    // after it, and only the first becomes the date.
    EXPECT_EQ(nodes["a"]->date()->seconds(), 1545951442);
    zip->unArchivePath(dir / "out");
    ASSERT_FALSE(zip->archiveError());
    EXPECT_EQ(readFile(out("a")), "a\n");
    EXPECT_EQ(statOf(out("a")).st_mtim.tv_sec, 1545951442);
}

struct CountCase {
    const char* archive;
    std::size_t files;
};

TEST_F(UZipArchiveForeignTest, EntryCountOfTheEndRecordIsNoLimit)
{
    // Writers without zip64 counts keep the count modulo 65,536: 65,539
    // entries say 3, and 65,536 say 0. The records are where the directory
    // lies, however many the count says.
    makeWithPython(R"(
raw_zip('wrapped.zip', [dict(name=b'%05d' % i) for i in range(65539)], count=65539 % 65536)
three = [dict(name=n, data=n) for n in (b'a.txt', b'b.txt', b'c.txt')]
raw_zip('two-of-three.zip', three, count=2)
raw_zip('none-of-three.zip', three, count=0)
raw_zip('five-of-three.zip', three, count=5)
)");
    const std::vector<CountCase> cases {
        { "wrapped.zip", 65539 },
        { "two-of-three.zip", 3 },
        { "none-of-three.zip", 3 },
        { "five-of-three.zip", 3 },
    };
    for (const CountCase& test : cases) {
        SCOPED_TRACE(test.archive);
        auto zip = engine(test.archive);
        zip->listFiles();
        ASSERT_FALSE(zip->archiveError()) << zip->archiveError()->localizedDescription();
        // The direct children and the total agree because every entry of these archives sits at
        // the root.
        EXPECT_EQ(root->childEntries().size(), test.files);
        EXPECT_EQ(root->totalNumber(), test.files);
    }
    // Extraction walks the same records, listed or not.
    for (const char* archive : { "two-of-three.zip", "none-of-three.zip" }) {
        SCOPED_TRACE(archive);
        fs::remove_all(dir / "out");
        auto zip = engine(archive);
        zip->unArchivePath(dir / "out");
        ASSERT_FALSE(zip->archiveError()) << zip->archiveError()->localizedDescription();
        for (const char* name : { "a.txt", "b.txt", "c.txt" })
            EXPECT_EQ(readFile(out(name)), name);
    }
}

struct UnnamedCase {
    const char* archive;
    // Where the error says the entry without a name is, counted from 1.
    std::uint64_t position;
};

TEST_F(UZipArchiveForeignTest, EntryWithoutANameIsNamedInTheError)
{
    // An empty name field, and a name that ends before its first byte.
    makeWithPython(R"(
raw_zip('empty.zip', [dict(name=b'a.txt', data=b'a'), dict(name=b'', data=b'?'), dict(name=b'c.txt', data=b'c')])
raw_zip('nul.zip', [dict(name=b'a.txt', data=b'a'), dict(name=b'\0', data=b'?'), dict(name=b'c.txt', data=b'c'),
                    dict(name=b'\0d.txt', data=b'?')])
)");
    // Several: the last one is named, as the last failure of an extraction is.
    const std::vector<UnnamedCase> cases { { "empty.zip", 2 }, { "nul.zip", 4 } };
    for (const UnnamedCase& test : cases) {
        SCOPED_TRACE(test.archive);
        // Positions count from 1 in the central directory's order, blank entries included.
        const std::string expected = archiveUnnamedEntryError(test.position).localizedDescription();
        // The listing shows the others and says what it left out.
        auto zip = engine(test.archive);
        zip->listFiles();
        ASSERT_TRUE(zip->archiveError());
        EXPECT_EQ(zip->archiveError()->code(), ArchiveErrorArchive);
        EXPECT_EQ(zip->archiveError()->localizedDescription(), expected);
        auto nodes = nodesByPath(*root);
        EXPECT_EQ(nodes.size(), 2u);
        EXPECT_TRUE(nodes.count("a.txt") && nodes.count("c.txt"));

        // The extraction writes the others and fails with the same text.
        fs::remove_all(dir / "out");
        zip = engine(test.archive);
        zip->unArchivePath(dir / "out");
        ASSERT_TRUE(zip->archiveError());
        EXPECT_EQ(zip->archiveError()->localizedDescription(), expected);
        EXPECT_EQ(readFile(out("a.txt")), "a");
        EXPECT_EQ(readFile(out("c.txt")), "c");
        // Exactly two files are written: neither unnamed entry leaves anything behind under any
        // name.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 2);
    }
    // Pins the wording of the message itself, not only that the listing and the extraction agree
    // on it.
    EXPECT_EQ(archiveUnnamedEntryError(3).localizedDescription(), "Archive issues: entry 3 has no name");
}

struct ErrorCase {
    const char* archive;
    std::string password;
    const char* entry;
    std::optional<platform::Error> expected;
};

TEST_F(UZipArchiveForeignTest, FailedEntriesSayWhy)
{
    const std::string secret = noise(5000);
    ASSERT_EQ(writeArchive(dir / "aes.zip", { NewEntry { "secret.txt", secret } }, "right"), ZipResult::Ok);
    std::string bytes = readFile(dir / "aes.zip");
    // XOR with 0x40 flips one bit of the stored data; with the right password this must surface as
    // a damaged entry rather than a wrong password.
    bytes[2500] = static_cast<char>(bytes[2500] ^ 0x40);
    writeFile(dir / "aes-altered.zip", bytes);
    // The python program reads the same random bytes back, so both archives carry identical
    // contents.
    writeFile(dir / "secret", secret);
    makeWithPython(std::string(TraditionalZip) + R"(
secret = open('secret', 'rb').read()
stored_zip('traditional.zip', [(b'secret.txt', 1, secret, encrypt(b'right', zlib.crc32(secret) >> 24, secret))])
stored_zip('damaged.zip', [(b'good.txt', 0, b'good', b'good'), (b'bad.txt', 0, b'data', b'dada')])
# Each entry one cause: its data decodes to fewer or to more bytes than its
# header says, its stored sizes disagree, its deflated data does not decode,
# it uses PKWARE strong encryption.
lines = b''.join(b'line %d\n' % i for i in range(300))
raw_zip('causes.zip', [
    dict(name=b'short.txt', data=lines, method=8, usize=len(lines) + 10),
    dict(name=b'long.txt', data=lines, method=8, usize=len(lines) - 10),
    dict(name=b'stored-short.txt', data=lines, usize=len(lines) + 1),
    dict(name=b'stored-long.txt', data=lines, usize=len(lines) - 1),
    dict(name=b'undecodable.txt', data=lines, method=8, stored=b'\xff' * 40),
    dict(name=b'strong.txt', data=lines, flag=0x41),
    dict(name=b'good.txt', data=b'good'),
])
with zipfile.ZipFile('methods.zip', 'w') as z:
    z.writestr('b.txt', secret, zipfile.ZIP_BZIP2)
    z.writestr('l.txt', secret, zipfile.ZIP_LZMA)
    z.writestr('d64-placeholder', secret)
    z.writestr('good.txt', b'good')
# A method this reader does not inflate, in both headers.
data = bytearray(open('methods.zip', 'rb').read())
for signature, offset in ((b'PK\3\4', 8), (b'PK\1\2', 10)):
    at = data.find(signature)
    while at >= 0:
        name_at = at + (30 if offset == 8 else 46)
        if data[name_at:name_at + 15] == b'd64-placeholder':
            data[at + offset:at + offset + 2] = struct.pack('<H', 9)
        at = data.find(signature, at + 4)
open('methods.zip', 'wb').write(data)
)");
    // Every failure is reported under the create-file code; the cause text tells the cases apart.
    // A right password or an intact entry must give no error at all.
    const std::vector<ErrorCase> cases {
        { "aes.zip", "wrong", "secret.txt", archiveWrongPasswordError("secret.txt") },
        { "aes.zip", "right", "secret.txt", std::nullopt },
        { "aes-altered.zip", "right", "secret.txt", archiveDamagedEntryError("secret.txt") },
        { "traditional.zip", "wrong", "secret.txt", archiveWrongPasswordError("secret.txt") },
        { "traditional.zip", "right", "secret.txt", std::nullopt },
        { "damaged.zip", "", "bad.txt", archiveDamagedEntryError("bad.txt") },
        { "damaged.zip", "", "good.txt", std::nullopt },
        { "methods.zip", "", "b.txt", archiveUnsupportedMethodError("b.txt", "BZip2 (12)") },
        { "methods.zip", "", "l.txt", archiveUnsupportedMethodError("l.txt", "LZMA (14)") },
        { "methods.zip", "", "d64-placeholder", archiveUnsupportedMethodError("d64-placeholder", "Deflate64 (9)") },
        { "causes.zip", "", "short.txt", failed("short.txt", ArchiveCause::ShorterThanHeader) },
        { "causes.zip", "", "long.txt", failed("long.txt", ArchiveCause::LongerThanHeader) },
        { "causes.zip", "", "stored-short.txt", failed("stored-short.txt", ArchiveCause::ShorterThanHeader) },
        { "causes.zip", "", "stored-long.txt", failed("stored-long.txt", ArchiveCause::LongerThanHeader) },
        { "causes.zip", "", "undecodable.txt", failed("undecodable.txt", ArchiveCause::BadData) },
        { "causes.zip", "", "strong.txt", failed("strong.txt", ArchiveCause::StrongEncryption) },
        // The password changes nothing.
        { "causes.zip", "pw", "strong.txt", failed("strong.txt", ArchiveCause::StrongEncryption) },
    };
    for (const ErrorCase& test : cases) {
        SCOPED_TRACE(std::string(test.archive) + " " + test.password + " " + test.entry);
        fs::remove_all(dir / "out");
        auto zip = engine(test.archive, test.password);
        zip->listFiles();
        // Listing must succeed even when an entry's data is bad; the fault shows up only on
        // extraction.
        ASSERT_FALSE(zip->archiveError());
        auto nodes = nodesByPath(*root);
        ASSERT_TRUE(nodes.count(test.entry));
        zip->unArchivePath(nodes[test.entry], dir / "out");
        const std::optional<platform::Error> error = zip->archiveError();
        ASSERT_EQ(error.has_value(), test.expected.has_value());
        if (error) {
            EXPECT_EQ(error->code(), ArchiveErrorFailedToCreateFile);
            EXPECT_EQ(error->localizedDescription(), test.expected->localizedDescription());
        }
        // A failed entry must leave no file behind, not even a partial one; a good entry must
        // exist.
        EXPECT_EQ(fs::exists(out(test.entry)), !test.expected);
        if (!test.expected && std::string(test.entry) == "secret.txt") {
            EXPECT_TRUE(readFile(out(test.entry)) == secret);
        }
    }

    // The whole archive: every entry that can be read still is, and the
    // last failure is the one told.
    const std::vector<ErrorCase> whole {
        { "methods.zip", "", "good.txt", archiveUnsupportedMethodError("d64-placeholder", "Deflate64 (9)") },
        { "causes.zip", "", "good.txt", failed("strong.txt", ArchiveCause::StrongEncryption) },
    };
    for (const ErrorCase& test : whole) {
        SCOPED_TRACE(test.archive);
        fs::remove_all(dir / "out");
        auto zip = engine(test.archive);
        zip->unArchivePath(dir / "out");
        ASSERT_TRUE(zip->archiveError());
        EXPECT_EQ(zip->archiveError()->localizedDescription(), test.expected->localizedDescription());
        EXPECT_EQ(readFile(out(test.entry)), "good");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
    }
    // No password reads strong encryption: none is asked for.
    EXPECT_FALSE(engine("causes.zip")->isEncrypted());
    EXPECT_TRUE(engine("traditional.zip")->isEncrypted());
}

} // namespace
