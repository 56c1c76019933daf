// Damaged and hostile archives: every one fails with a clear result, never
// with success, and no entry yields more than it declares.

#include "Archive/zip/ZipReader.h"
#include "Archive/zipwriter/ZipWriter.h"

#include "ZipTestTools.h"
#include "support/TempDir.h"
#include "support/RequiredTool.h"

#include <functional>

#include <gtest/gtest.h>

using namespace zipcontainer;
using namespace ziptest;

namespace {

// Where the records of the fixture lie.
struct Layout {
    // Offsets of every central directory record, in file order; index i belongs to the fixture's
    // i-th entry.
    std::vector<std::size_t> central;
    // Offsets of every local header, in file order.
    std::vector<std::size_t> local;
    // Offset of the end-of-central-directory record.
    std::size_t end = 0;

    // Finds the records by scanning the unpatched bytes for the standard zip signatures. An offset
    // stays valid for a patch only until that patch inserts or erases bytes before it.
    static Layout of(const std::string& bytes)
    {
        Layout layout;
        layout.central = signatureOffsets(bytes, 0x02014B50);
        layout.local = signatureOffsets(bytes, 0x04034B50);
        // Takes the last match, the one nearest the file's end, so that the same signature
        // appearing earlier in the bytes is not taken for the end record.
        layout.end = signatureOffsets(bytes, 0x06054B50).back();
        return layout;
    }

    // An entry's data starts after the 30-byte fixed local header and its name and extra field,
    // whose two-byte lengths lie at offsets 26 and 28. For a header at 0 with a 10-byte name and
    // no extra field, the data starts at 40.
    std::size_t dataStart(const std::string& bytes, std::size_t entry) const
    {
        std::size_t header = local[entry];
        // Keeps the low 16 bits of a 32-bit read, which are the two-byte little-endian length at
        // that offset.
        auto length = [&](std::size_t at) { return get32(bytes, at) & 0xFFFF; };
        return header + 30 + length(header + 26) + length(header + 28);
    }
};

using Patch = std::function<void(std::string& bytes, const Layout& layout)>;

// One damaged variant of the fixture: a patch applied to a fresh copy of its bytes, and the
// results the reader must give for it.
struct HostileCase {
    const char* label;
    Patch patch;
    // The result of opening the archive.
    ZipResult open;
    // Per entry, the results accepted for reading it.
    std::vector<std::vector<ZipResult>> entries;
};

const ZipResult Ok = ZipResult::Ok;

// Adds a signed delta to a 32-bit field, wrapping modulo 2^32 through the cast. With a delta of
// -10, a size of 460 becomes 450.
void addTo32(std::string& bytes, std::size_t offset, std::int64_t delta)
{
    put32(bytes, offset, static_cast<std::uint32_t>(get32(bytes, offset) + delta));
}

// Toggles the 0x20 bit of one byte, so the byte always changes and a second flip restores it.
void flip(std::string& bytes, std::size_t offset)
{
    bytes[offset] = static_cast<char>(bytes[offset] ^ 0x20);
}

// What a zip64 locator holds: its signature, the disk of the zip64 end
// record, that record's offset (0 here) and the number of disks.
std::string locatorLookAlike(std::uint32_t disks)
{
    // Twenty bytes: the four-byte signature, zeros for the disk field at 4 and the eight-byte
    // offset at 8, and the disk count written at 16.
    std::string bytes = std::string("PK\x06\x07", 4) + std::string(16, '\0');
    put32(bytes, 16, disks);
    return bytes;
}

// Gives the last entry a comment, which lies right before the end record.
void commentBeforeTheEnd(std::string& bytes, const Layout& layout, const std::string& comment)
{
    // Both fields are patched before the insert, because the insert shifts the end record and
    // layout.end then no longer points at it. Offset 32 of a central record is its comment length.
    // Offset 12 of the end record is the directory size, which grows by the comment's length
    // because the comment now belongs to the last record.
    put16(bytes, layout.central.back() + 32, static_cast<std::uint16_t>(comment.size()));
    addTo32(bytes, layout.end + 12, static_cast<std::int64_t>(comment.size()));
    // Inserting at the end record's old offset puts the comment right after the last record's name
    // and extra field, where its comment belongs when it had none before.
    bytes.insert(layout.end, comment);
}

// Built once on first call and shared by both fixture sizes. By the standard layouts, a central
// record holds its method at 10, compressed size at 20, uncompressed size at 24 and local header
// offset at 42. The end record holds its disk number at 4, the two entry counts at 8 and 10, the
// directory size at 12, its offset at 16 and the comment length at 20. A case whose open fails
// lists no entries.
const std::vector<HostileCase>& hostileCases()
{
    static const std::vector<HostileCase> cases {
        { "untouched", [](std::string&, const Layout&) {}, Ok, { { Ok }, { Ok }, { Ok } } },
        { "cut in half", [](std::string& b, const Layout&) { b.resize(b.size() / 2); }, ZipResult::NotAnArchive, {} },
        { "end record cut short", [](std::string& b, const Layout&) { b.resize(b.size() - 5); },
          ZipResult::NotAnArchive, {} },
        { "two entries at one local header",
          [](std::string& b, const Layout& l) { put32(b, l.central[1] + 42, get32(b, l.central[0] + 42)); }, Ok,
          { { ZipResult::OverlappingEntries }, { ZipResult::OverlappingEntries }, { Ok } } },
        { "data running over the next header", [](std::string& b, const Layout& l) { addTo32(b, l.central[1] + 20, 40); },
          Ok, { { Ok }, { ZipResult::OverlappingEntries }, { Ok } } },
        { "data running into the directory",
          [](std::string& b, const Layout& l) { addTo32(b, l.central[2] + 20, 1000); }, Ok,
          { { Ok }, { Ok }, { ZipResult::BadArchive } } },
        { "deflated entry declaring fewer bytes",
          [](std::string& b, const Layout& l) { addTo32(b, l.central[1] + 24, -10); }, Ok,
          { { Ok }, { ZipResult::LongerThanDeclared }, { Ok } } },
        { "deflated entry declaring more bytes",
          [](std::string& b, const Layout& l) { addTo32(b, l.central[1] + 24, 10); }, Ok,
          { { Ok }, { ZipResult::ShorterThanDeclared }, { Ok } } },
        { "stored entry declaring fewer bytes",
          [](std::string& b, const Layout& l) { addTo32(b, l.central[0] + 24, -1); }, Ok,
          { { ZipResult::LongerThanDeclared }, { Ok }, { Ok } } },
        { "stored entry declaring more bytes",
          [](std::string& b, const Layout& l) { addTo32(b, l.central[0] + 24, 1); }, Ok,
          { { ZipResult::ShorterThanDeclared }, { Ok }, { Ok } } },
        { "flipped stored byte", [](std::string& b, const Layout& l) { flip(b, l.dataStart(b, 0) + 7); }, Ok,
          { { ZipResult::CrcMismatch }, { Ok }, { Ok } } },
        { "flipped deflated byte", [](std::string& b, const Layout& l) { flip(b, l.dataStart(b, 1) + 30); }, Ok,
          { { Ok },
            { ZipResult::DataError, ZipResult::CrcMismatch, ZipResult::ShorterThanDeclared,
              ZipResult::LongerThanDeclared },
            { Ok } } },
        { "damaged local header", [](std::string& b, const Layout& l) { flip(b, l.local[1] + 1); }, Ok,
          { { Ok }, { ZipResult::BadArchive }, { Ok } } },
        { "local header outside the file",
          [](std::string& b, const Layout& l) { put32(b, l.central[2] + 42, 0x7FFFFFF0); }, Ok,
          { { Ok }, { Ok }, { ZipResult::BadArchive } } },
        { "unknown method",
          [](std::string& b, const Layout& l) {
              // Both headers get the same method, so the entry is consistently declared with a
              // method the reader lacks.
              put16(b, l.central[2] + 10, 12);
              put16(b, l.local[2] + 8, 12);
          },
          Ok, { { Ok }, { Ok }, { ZipResult::UnsupportedMethod } } },
        // The records are read to the directory's end: the count only checks them.
        { "more entries counted than the directory holds",
          [](std::string& b, const Layout& l) {
              // 0xFFF0 stays below 0xFFFF, the value reserved as the zip64 marker, so both counts
              // are taken as plain 16-bit counts.
              put16(b, l.end + 8, 0xFFF0);
              put16(b, l.end + 10, 0xFFF0);
          },
          Ok, { { Ok }, { Ok }, { Ok } } },
        { "fewer entries counted than the directory holds",
          [](std::string& b, const Layout& l) {
              // Two entries are counted against three records, yet all three are still read and
              // succeed.
              put16(b, l.end + 8, 2);
              put16(b, l.end + 10, 2);
          },
          Ok, { { Ok }, { Ok }, { Ok } } },
        { "padding after the records, inside the directory",
          [](std::string& b, const Layout& l) {
              // The directory size grows by 8 before the 8 bytes go in, so the declared directory
              // still ends at the end record and the zeros sit inside it after the third record.
              addTo32(b, l.end + 12, 8);
              b.insert(l.end, std::string(8, '\0'));
          },
          Ok, { { Ok }, { Ok }, { Ok } } },
        { "padding where the count wants a fourth record",
          [](std::string& b, const Layout& l) {
              // Four entries are counted and 60 zero bytes are declared inside the directory. That
              // is more than the 46-byte fixed part of a central record, so a fourth record would
              // fit, but no signature starts it and the open fails.
              put16(b, l.end + 8, 4);
              put16(b, l.end + 10, 4);
              addTo32(b, l.end + 12, 60);
              b.insert(l.end, std::string(60, '\0'));
          },
          ZipResult::BadArchive, {} },
        { "directory size short of its last record", [](std::string& b, const Layout& l) { addTo32(b, l.end + 12, -10); },
          ZipResult::BadArchive, {} },
        { "directory beyond the file", [](std::string& b, const Layout& l) { put32(b, l.end + 16, 0xFFFFFF00); },
          ZipResult::BadArchive, {} },
        { "zip64 marker without zip64 extra",
          [](std::string& b, const Layout& l) { put32(b, l.central[1] + 24, 0xFFFFFFFF); }, ZipResult::BadArchive, {} },
        { "split archive", [](std::string& b, const Layout& l) { put16(b, l.end + 4, 1); },
          ZipResult::UnsupportedArchive, {} },
        { "bytes after the end record", [](std::string& b, const Layout&) { b += "appended bytes"; }, Ok,
          { { Ok }, { Ok }, { Ok } } },
        { "comment longer than what follows", [](std::string& b, const Layout& l) { put16(b, l.end + 20, 40); }, Ok,
          { { Ok }, { Ok }, { Ok } } },
        { "entry comment that looks like a zip64 locator",
          [](std::string& b, const Layout& l) { commentBeforeTheEnd(b, l, locatorLookAlike(0)); }, Ok,
          { { Ok }, { Ok }, { Ok } } },
        { "entry comment that looks like a locator of five disks",
          [](std::string& b, const Layout& l) { commentBeforeTheEnd(b, l, locatorLookAlike(5)); }, Ok,
          { { Ok }, { Ok }, { Ok } } },
        // 65,536 entries written without zip64 counts.
        { "count of zero over whole records",
          [](std::string& b, const Layout& l) {
              // Both counts are zero while the directory size still covers all three records.
              put16(b, l.end + 8, 0);
              put16(b, l.end + 10, 0);
          },
          Ok, { { Ok }, { Ok }, { Ok } } },
        { "records counted that take no room",
          [](std::string& b, const Layout& l) {
              // Removes every central record, so the end record moves to where the first one was.
              b.erase(l.central.front(), l.end - l.central.front());
              // Offsets now refer to the shifted end record at central.front(). Its directory size
              // becomes zero and its directory offset points at the end record itself, while both
              // counts still say three.
              put32(b, l.central.front() + 12, 0);
              put32(b, l.central.front() + 16, static_cast<std::uint32_t>(l.central.front()));
          },
          ZipResult::BadArchive, {} },
        { "directory lost, nothing declared",
          [](std::string& b, const Layout& l) {
              // The same erase as before moves the end record to the first central record's old
              // offset.
              b.erase(l.central.front(), l.end - l.central.front());
              // Zeros the 12 bytes from offset 8: both counts, the directory size and the
              // directory offset. The end record then declares an empty directory at offset 0,
              // where the first local header lies.
              b.replace(l.central.front() + 8, 12, std::string(12, '\0'));
          },
          ZipResult::BadArchive, {} },
    };
    return cases;
}

// Runs the hostile cases against fixtures of two sizes, and runs byte flips against
// password-protected entries made by the library's own writer.
class ZipReaderHostileTest : public ::testing::Test {
protected:
    // Temporary directory for the fixture, the patched archive and the password-protected one.
    testsupport::TempDir dir;

    // Concatenates text the given number of times; zero or a negative count gives an empty string.
    static std::string repeated(const std::string& text, int times)
    {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += text;
        return out;
    }

    // Stored, deflated, deflated: three entries from python's zipfile,
    // which writes the same bytes every run. The second one has the lines.
    std::string fixture(std::size_t lines)
    {
        // The script is prefixed with a line setting lines, so the deflated entry holds that many
        // numbered lines. The fixed date_time keeps the headers identical between runs, and the
        // script's exit status must be 0.
        EXPECT_EQ(runPython(dir.path(), "lines = " + std::to_string(lines) + R"(
import zipfile
def add(z, name, data, method):
    i = zipfile.ZipInfo(name, date_time=(2020, 1, 2, 3, 4, 6))
    i.compress_type = method
    z.writestr(i, data)
with zipfile.ZipFile('base.zip', 'w') as z:
    add(z, 'stored.txt', b'stored data 0123456789\n' * 20, zipfile.ZIP_STORED)
    add(z, 'deflated.txt', b''.join(b'line %d of deflated text\n' % i for i in range(lines)), zipfile.ZIP_DEFLATED)
    add(z, 'third.txt', b'the third entry, deflated too\n' * 30, zipfile.ZIP_DEFLATED)
)"),
                  0);
        return readFile(dir / "base.zip");
    }

    // Computes the layout once from the untouched bytes. Then, for every case, it patches a fresh
    // copy, writes it over hostile.zip and reads the whole archive without a password.
    void checkHostileCases(const std::string& base)
    {
        Layout layout = Layout::of(base);
        // Every patch indexes records 0 to 2, so the fixture must hold exactly three of each.
        ASSERT_EQ(layout.central.size(), 3u);
        ASSERT_EQ(layout.local.size(), 3u);
        for (const HostileCase& test : hostileCases()) {
            SCOPED_TRACE(test.label);
            // A copy, so each case starts from the untouched bytes and no patch carries over.
            std::string bytes = base;
            test.patch(bytes, layout);
            std::string path = dir / "hostile.zip";
            writeFile(path, bytes);

            std::vector<ReadEntry> entries;
            ASSERT_EQ(readArchive(path, "", entries), test.open);
            // When the open is meant to fail, the case lists no entries, so the reader must report
            // none.
            ASSERT_EQ(entries.size(), test.entries.size());
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const std::vector<ZipResult>& allowed = test.entries[i];
                // An entry passes when its result is any one of the results its case allows; the
                // flipped deflated byte accepts four.
                EXPECT_NE(std::find(allowed.begin(), allowed.end(), entries[i].result), allowed.end())
                    << textOf(entries[i].info.name) << ": " << entries[i].result;
                // However an entry fails, the data handed out never exceeds the uncompressed size
                // it declares.
                EXPECT_LE(entries[i].data.size(), entries[i].info.uncompressedSize);
            }
        }
    }

    // Writes a stored and a deflated entry with password pw and finds their offsets with a first
    // read. It then flips one byte at each of three places per entry and checks that only the
    // altered entry fails authentication.
    void checkAlteredAesEntries(const std::string& data)
    {
        std::string path = dir / "aes.zip";
        ZipWriter writer;
        ASSERT_EQ(writer.open(path), ZipResult::Ok);
        for (std::uint16_t method : { 0, 8 }) {
            ZipNewFileInfo info;
            info.name = bytesOf(method == 0 ? "stored.bin" : "deflated.bin");
            info.method = method;
            info.password = "pw";
            ASSERT_EQ(writer.openNewFile(info), ZipResult::Ok);
            ASSERT_EQ(writer.writeInFile(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), ZipResult::Ok);
            ASSERT_EQ(writer.closeFile(), ZipResult::Ok);
        }
        ASSERT_EQ(writer.close(), ZipResult::Ok);
        std::string base = readFile(path);

        // Data bytes early and late in each entry, and a byte of the code itself.
        std::vector<ReadEntry> entries;
        // This first read, without a password, only supplies each entry's local header offset,
        // name and compressed size.
        ASSERT_EQ(readArchive(path, "", entries), ZipResult::Ok);
        for (const ReadEntry& entry : entries) {
            std::size_t header = entry.info.localHeaderOffset;
            // The header offset plus the 30-byte fixed header, the name, 11 bytes of extra field
            // and 18 further bytes. For stored.bin, with its 10-byte name, that is 69 bytes past
            // the header.
            std::size_t dataStart = header + 30 + entry.info.name.size() + 11 + 18;
            // Ten bytes before the end of the entry's compressed data, where the final code lies.
            std::size_t codeStart = header + 30 + entry.info.name.size() + 11 + entry.info.compressedSize - 10;
            // The three places are 100 bytes into the data, 5000 bytes before the code, and 3
            // bytes into the code. The 200000 bytes of noise keep both data offsets inside the
            // entry.
            for (std::size_t at : { dataStart + 100, codeStart - 5000, codeStart + 3 }) {
                SCOPED_TRACE(textOf(entry.info.name) + " at " + std::to_string(at - header));
                std::string bytes = base;
                flip(bytes, at);
                writeFile(path, bytes);
                std::vector<ReadEntry> read;
                // A damaged entry does not fail the archive: the read as a whole still returns Ok.
                ASSERT_EQ(readArchive(path, "pw", read), ZipResult::Ok);
                for (const ReadEntry& other : read) {
                    // The altered entry is told apart by its local header offset, which no flip
                    // touches.
                    bool altered = other.info.localHeaderOffset == entry.info.localHeaderOffset;
                    EXPECT_EQ(other.result, altered ? ZipResult::AuthenticationFailed : ZipResult::Ok);
                }
            }
        }
    }
};

TEST_F(ZipReaderHostileTest, DamagedArchivesFailClearly)
{
    COFFER_REQUIRE_TOOL("python3");
    // A deflated entry small enough to inflate whole, and one that streams.
    for (std::size_t lines : {400, 200000}) {
        SCOPED_TRACE(std::to_string(lines) + " lines");
        // Each size builds its own fixture and runs every case against it.
        checkHostileCases(fixture(lines));
    }
}

// Needs no outside tool, because ZipWriter writes the archive.
TEST_F(ZipReaderHostileTest, AlteredAesEntryFailsAuthentication)
{
    // Entries small enough to inflate whole, and ones that stream.
    for (int tails : {5000, 250000}) {
        SCOPED_TRACE(std::to_string(tails) + " tails");
        // The 18-character tail repeated 5000 or 250000 times makes 90000 or 4500000 bytes, after
        // 200000 bytes of noise.
        checkAlteredAesEntries(noise(200000) + repeated("compressible tail\n", tails));
    }
}

} // namespace
