// Archives written by the container, checked by other tools and read back.

#include "Archive/zipwriter/ZipWriter.h"

#include "Archive/zip/ZipTestTools.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"
#include "support/RequiredTool.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

using namespace zipcontainer;
using namespace ziptest;

namespace {

// Writes archives with ZipWriter, directly or through writeArchive, and checks them in two ways.
// Other tools test them through expectToolsAccept. readArchive or ZipReader reads them back to
// compare each entry's name, data, CRC, attributes, DOS date, UTF-8 flag and encryption with what
// was written. sampleEntries covers plain files, a folder, a link, empty and stored data, a UTF-8
// name and a name of raw bytes. Further tests cover extended times, 64-bit records under small
// ZipLimits, write failures under a file-size limit, refused calls and parameters, and an
// abandoned entry.
const ZipDosDate kDate { 2022, 11, 30, 17, 45, 20 };

// Written with the UTF-8 flag off; expectReadBack expects the flag only on the "naïve café.txt"
// name.
const std::string kGbkName = "\xD6\xD0\xCE\xC4.txt";

std::vector<NewEntry> sampleEntries()
{
    std::string text;
    // Over 100 KB of text, given method 0 so that it stays stored although it would compress.
    for (int i = 0; i < 4000; ++i)
        text += "row " + std::to_string(i) + " of the stored text\n";
    // Attributes hold a Unix mode in their upper 16 bits: a directory mode for the folder and a
    // link mode for "link", whose data is its target path.
    return {
        { "a.txt", "hello\n" },
        { "folder/", "", 0, 040755u << 16 },
        { "folder/noise.bin", noise(300000) },
        { "folder/text.txt", text, 0 },
        { "empty.txt", "" },
        { "naïve café.txt", "utf-8 name" },
        { kGbkName, "raw name", 8, 0100644u << 16, false },
        { "link", "a.txt", 8, 0120777u << 16 },
    };
}

// The checks of the other tools; python's zipfile cannot decrypt WinZip-AES.
struct ToolCheck {
    const char* tool;
    std::string command;
    bool takesPassword;
};

// Every check runs on each archive, except that only 7zz gets a password, so AES archives are
// tested by 7zz alone.
const std::vector<ToolCheck> kToolChecks {
    { "unzip", "unzip -t", false },
    { "7zz", "7zz t", true },
    { "python3", "python3 -m zipfile -t", false },
};

class ZipWriterTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;

    void expectToolsAccept(const std::string& path, const std::string& password = "")
    {
        for (const ToolCheck& check : kToolChecks) {
            if (!password.empty() && !check.takesPassword)
                continue;
            // A missing tool is skipped unless toolsRequired() demands every tool, in which case
            // it is a failure.
            if (!hasCommand(check.tool)) {
                if (testsupport::toolsRequired())
                    ADD_FAILURE() << check.tool << " is not installed (COFFER_REQUIRE_TOOLS=1)";
                continue;
            }
            std::string passwordSwitch = password.empty() ? "" : " -p" + quote(password);
            EXPECT_EQ(run(check.command + passwordSwitch + " " + quote(path)), 0) << check.command;
        }
    }

    void expectReadBack(const std::string& path, const std::string& password, const std::vector<NewEntry>& written)
    {
        std::vector<ReadEntry> entries;
        ASSERT_EQ(readArchive(path, password, entries), ZipResult::Ok);
        ASSERT_EQ(entries.size(), written.size());
        // Entries are compared by position, so readArchive must return them in the order they were
        // written.
        for (std::size_t i = 0; i < written.size(); ++i) {
            SCOPED_TRACE(written[i].name);
            const ZipFileInfo& info = entries[i].info;
            EXPECT_EQ(textOf(info.name), written[i].name);
            EXPECT_EQ(entries[i].result, ZipResult::Ok);
            EXPECT_EQ(entries[i].data, written[i].data);
            EXPECT_EQ(info.crc, crcOf(written[i].data));
            EXPECT_EQ(info.externalAttributes, written[i].attributes);
            EXPECT_EQ(zipDosDate(info.dosDateTime), kDate);
            // Only the non-ASCII name given as UTF-8 carries the flag.
            EXPECT_EQ(info.isUtf8(), written[i].name == "naïve café.txt");
            EXPECT_EQ(info.isEncrypted(), !password.empty());
            if (!password.empty()) {
                // With a password the outer method is 99, and the real method sits in the AES
                // record.
                EXPECT_EQ(info.compressionMethod, 99);
                ASSERT_TRUE(info.aes);
                EXPECT_EQ(info.aes->vendorVersion, 1);
                EXPECT_EQ(info.aes->strength, 3);
                EXPECT_EQ(info.aes->method, written[i].method);
            } else {
                EXPECT_EQ(info.compressionMethod, written[i].method);
            }
        }
    }
};

TEST_F(ZipWriterTest, PlainArchivePassesOtherToolsAndReadsBack)
{
    std::string path = dir / "plain.zip";
    ZipWriter writer;
    ASSERT_EQ(writeArchive(writer, path, sampleEntries(), ""), ZipResult::Ok);
    expectReadBack(path, "", sampleEntries());
    // Nothing in this plain archive needs the record with this signature, so it must not appear.
    EXPECT_TRUE(signatureOffsets(readFile(path), 0x06064B50).empty());
    expectToolsAccept(path);
}

TEST_F(ZipWriterTest, PasswordMakesAesEntriesThatOtherToolsCheck)
{
    std::string path = dir / "aes.zip";
    ZipWriter writer;
    ASSERT_EQ(writeArchive(writer, path, sampleEntries(), "Sésame 123"), ZipResult::Ok);
    expectReadBack(path, "Sésame 123", sampleEntries());

    std::vector<ReadEntry> entries;
    // Only the case of the first letter differs; each entry must then fail the password check or
    // authentication, never read as Ok.
    ASSERT_EQ(readArchive(path, "sésame 123", entries), ZipResult::Ok);
    for (const ReadEntry& entry : entries)
        EXPECT_TRUE(entry.result == ZipResult::WrongPassword || entry.result == ZipResult::AuthenticationFailed)
            << entry.result;
    expectToolsAccept(path, "Sésame 123");
    COFFER_REQUIRE_TOOL("7zz");
    EXPECT_NE(run("7zz t -p" + quote("wrong") + " " + quote(path)), 0);
}

TEST_F(ZipWriterTest, ModificationTimeGoesToBothHeadersWhenItFits)
{
    // The first two fit in 32 signed bits, 2^31 is one past the largest, -(2^31)-1 is one below
    // the smallest, and one entry has no time at all.
    const std::vector<std::optional<std::int64_t>> times { 1614834369, -86399, std::nullopt,
                                                          std::int64_t { 1 } << 31, -(std::int64_t { 1 } << 31) - 1 };
    std::vector<NewEntry> written;
    for (std::size_t i = 0; i < times.size(); ++i) {
        written.push_back({ "entry " + std::to_string(i), "data" });
        written.back().modificationTime = times[i];
    }
    for (const std::string password : { "", "pw" }) {
        SCOPED_TRACE(password);
        std::string path = dir / "ut.zip";
        ASSERT_EQ(writeArchive(path, written, password), ZipResult::Ok);
        expectToolsAccept(path, password);
        ZipReader reader;
        ASSERT_EQ(reader.open(path), ZipResult::Ok);
        ZipResult walk = reader.goToFirstFile();
        for (std::size_t i = 0; i < times.size(); ++i, walk = reader.goToNextFile()) {
            SCOPED_TRACE(i);
            ASSERT_EQ(walk, ZipResult::Ok);
            // Beyond the field's 32 bits only the DOS fields remain.
            bool fits = times[i] && *times[i] == static_cast<std::int32_t>(*times[i]);
            std::optional<std::int64_t> expected = fits ? times[i] : std::nullopt;
            EXPECT_EQ(reader.currentFileInfo()->modificationTime, expected);
            EXPECT_EQ(zipDosDate(reader.currentFileInfo()->dosDateTime), kDate);
            // A local header without the field would leave the central one.
            std::string local = readFile(path).substr(reader.currentFileInfo()->localHeaderOffset, 64);
            EXPECT_EQ(local.find("UT\x05") != std::string::npos, fits);
            ASSERT_EQ(reader.openCurrentFile(password), ZipResult::Ok);
            std::string data;
            EXPECT_EQ(readAll(reader, data), ZipResult::Ok);
            EXPECT_EQ(data, "data");
            EXPECT_EQ(reader.currentFileInfo()->modificationTime, expected);
        }
    }
}

TEST_F(ZipWriterTest, Zip64RecordsOnlyWhereValuesOverflow)
{
    // Small limits stand in for 4 GiB: sizes, offsets and the count all
    // overflow, and the tools must still accept the result.
    ZipLimits limits { 1000, 3 };
    std::string path = dir / "z64.zip";
    ZipWriter writer(limits);
    ASSERT_EQ(writeArchive(writer, path, sampleEntries(), ""), ZipResult::Ok);
    expectReadBack(path, "", sampleEntries());
    EXPECT_EQ(signatureOffsets(readFile(path), 0x06064B50).size(), 1u);

    std::vector<ReadEntry> entries;
    ASSERT_EQ(readArchive(path, "", entries), ZipResult::Ok);
    // The first entry is small and at offset 0: nothing of it overflows.
    EXPECT_EQ(entries[0].info.versionNeeded, 20);
    EXPECT_EQ(entries[2].info.versionNeeded, 45);
    expectToolsAccept(path);

    // A second writer with the same limits shows that AES entries also take the 64-bit records.
    ZipWriter aesWriter(limits);
    ASSERT_EQ(writeArchive(aesWriter, dir / "z64aes.zip", sampleEntries(), "pw"), ZipResult::Ok);
    expectReadBack(dir / "z64aes.zip", "pw", sampleEntries());
    expectToolsAccept(dir / "z64aes.zip", "pw");
}

TEST_F(ZipWriterTest, FailuresAreReported)
{
    std::vector<NewEntry> one { { "a.txt", noise(5000) } };
    ZipWriter writer;
    // The folder does not exist, so opening the output fails before any entry is written.
    EXPECT_EQ(writeArchive(writer, dir / "missing/folder/a.zip", one, ""), ZipResult::OpenFailed);

    // A full disk shows when the buffered bytes reach it, at the latest at
    // close; a limit on the file's size makes the writes fail as one would.
    // The archive's name is then left as it was.
    {
        struct rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit small = old;
        small.rlim_cur = 1000;
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
        // process, and both the limit and the handler are put back before any check.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        ZipWriter full;
        const ZipResult result = writeArchive(full, dir / "full.zip", one, "");
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(result, ZipResult::WriteFailed);
        EXPECT_FALSE(std::filesystem::exists(dir / "full.zip"));
        // No partial or temporary file is left in the folder either.
        EXPECT_EQ(testsupport::listFolder(dir.path()), std::vector<std::string>{});
    }

    // Data that outgrows a header given no room for 64-bit sizes.
    ZipWriter small(ZipLimits { 1000, 100 });
    // The 5000 noise bytes do not fit, and the refusal is BadParameter rather than a write
    // failure.
    EXPECT_EQ(writeArchive(small, dir / "grown.zip", one, "", false), ZipResult::BadParameter);
}

TEST_F(ZipWriterTest, RefusesBadCallsAndParameters)
{
    ZipWriter writer;
    std::uint8_t byte = 0;
    // Before open, starting an entry is a bad call; after open, writing or closing with no entry
    // open is one too.
    EXPECT_EQ(writer.openNewFile({}), ZipResult::BadCall);
    ASSERT_EQ(writer.open(dir / "a.zip"), ZipResult::Ok);
    EXPECT_EQ(writer.writeInFile(&byte, 1), ZipResult::BadCall);
    EXPECT_EQ(writer.closeFile(), ZipResult::BadCall);

    struct Case {
        const char* label;
        ZipNewFileInfo info;
    };
    std::vector<Case> cases(5);
    cases[0] = { "empty name", {} };
    cases[1] = { "name too long", {} };
    // 70000 bytes is more than a 16-bit name length can hold.
    cases[1].info.name.assign(70000, 'a');
    cases[2] = { "unknown method", {} };
    cases[2].info.method = 12;
    cases[3] = { "level out of range", {} };
    // Levels run from 0 to 9, so 10 is out of range.
    cases[3].info.level = 10;
    cases[4] = { "password too long", {} };
    // 129 bytes is one past the longest password that is accepted.
    cases[4].info.password.assign(129, 'p');
    // Every case after the first two gets a valid name, so only its own field is at fault.
    for (std::size_t i = 2; i < cases.size(); ++i)
        cases[i].info.name = bytesOf("a.txt");
    for (const Case& test : cases)
        EXPECT_EQ(writer.openNewFile(test.info), ZipResult::BadParameter) << test.label;

    // A refused entry leaves the archive usable.
    ZipNewFileInfo good;
    good.name = bytesOf("a.txt");
    ASSERT_EQ(writer.openNewFile(good), ZipResult::Ok);
    ASSERT_EQ(writer.close(), ZipResult::Ok);
    std::vector<ReadEntry> entries;
    ASSERT_EQ(readArchive(dir / "a.zip", "", entries), ZipResult::Ok);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].result, ZipResult::Ok);
}

TEST_F(ZipWriterTest, AnAbandonedEntryLeavesNoTrace)
{
    auto info = [](const std::string& name, std::uint16_t method, std::size_t size) {
        ZipNewFileInfo made;
        made.name = bytesOf(name);
        made.date = kDate;
        made.method = method;
        made.sizeHint = size;
        return made;
    };
    auto writeEntry = [](ZipWriter& writer, const ZipNewFileInfo& made, const std::string& data) {
        ASSERT_EQ(writer.openNewFile(made), ZipResult::Ok);
        ASSERT_EQ(writer.writeInFile(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), ZipResult::Ok);
    };
    // The attempt still in the writer's buffer, and one already on disk.
    for (std::size_t size : { std::size_t { 1000 }, std::size_t { 600 * 1024 } }) {
        SCOPED_TRACE(size);
        const std::string data = noise(size);
        ZipWriter direct;
        ASSERT_EQ(direct.open(dir / "direct.zip"), ZipResult::Ok);
        writeEntry(direct, info("first.txt", 8, 5), "first");
        writeEntry(direct, info("second.bin", 0, size), data);
        ASSERT_EQ(direct.close(), ZipResult::Ok);

        ZipWriter again;
        ASSERT_EQ(again.open(dir / "again.zip"), ZipResult::Ok);
        writeEntry(again, info("first.txt", 8, 5), "first");
        writeEntry(again, info("second.bin", 8, size), data);
        // Once the deflated attempt is dropped, the same data is written stored, and the archive
        // must equal one that never had the attempt.
        ASSERT_EQ(again.abandonFile(), ZipResult::Ok);
        writeEntry(again, info("second.bin", 0, size), data);
        ASSERT_EQ(again.close(), ZipResult::Ok);
        EXPECT_EQ(readFile(dir / "again.zip"), readFile(dir / "direct.zip"));
    }
}

} // namespace
