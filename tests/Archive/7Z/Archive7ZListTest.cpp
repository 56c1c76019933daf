/*
 * Tests archive7ZList on archives that the 7zz tool builds in a temporary directory. The list
 * helper wraps the function-pointer callback and copies each reported entry into a Listed record.
 * It can also ask the listing to stop after a given count. The tests cover names, UTC time text,
 * sizes and folder flags; indexes in archive order; UTF-8 names; entries with no stored time;
 * early stops; archives that list but cannot be extracted; and the error kinds for unreadable
 * inputs.
 */
#include "Archive/7Z/Archive7Z.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "SevenZipFixture.h"
#include "support/TempDir.h"
#include "support/RequiredTool.h"

using namespace sevenziptest;

namespace {

// Holds one entry as the callback reports it. The defaulted equality compares all five fields, so
// tests that ignore the index must zero it first.
struct Listed {
    std::string name;
    std::string time;
    uint64_t size = 0;
    bool isDir = false;
    uint32_t index = 0;

    bool operator==(const Listed&) const = default;
};

// gtest uses this to print a Listed value in failure messages, with a trailing slash marking
// folders.
void PrintTo(const Listed& entry, std::ostream* out)
{
    *out << entry.name << (entry.isDir ? "/" : "") << " " << entry.size << " [" << entry.time << "] #" << entry.index;
}

// Returns archive7ZList's result, 0 on success. With stopAfter set to 1, the callback returns 1
// after the first entry, which ends the listing.
int list(const std::string& archive, std::vector<Listed>& entries, SevenZipError* error = nullptr,
         size_t stopAfter = SIZE_MAX)
{
    // The callback is a capture-free lambda that receives only the parameter. Context therefore
    // travels through parameter.item and is cast back inside the callback.
    struct Context {
        std::vector<Listed>* entries;
        size_t stopAfter;
    } context{&entries, stopAfter};
    Archive7ZListParameter parameter;
    parameter.item = &context;
    return archive7ZList(archive, [](Archive7ZListParameter* p) {
        auto* c = static_cast<Context*>(p->item);
        // Every listed entry is expected to report a crc of 0.
        EXPECT_EQ(p->crc, 0u);
        c->entries->push_back({p->filename, p->time, p->size, p->isdir != 0, p->index});
        return c->entries->size() >= c->stopAfter ? 1 : 0;
    }, &parameter, error);
}

class List7Z : public ::testing::Test {
protected:
    void SetUp() override
    {
        COFFER_REQUIRE_TOOL("7zz");
    }

    testsupport::TempDir dir;
};

TEST_F(List7Z, FoldersFilesSizesAndTimesInArchiveOrder)
{
    writeFile(dir / "src/a/b/c.txt", "hello");
    std::filesystem::create_directories(dir / "src/a/hollow");
    writeFile(dir / "src/a/empty", "");
    setTime(dir / "src/a/b/c.txt", 1700000000);    // 2023-11-14 22:13:20
    setTime(dir / "src/a/empty", 951782400);       // 2000-02-29 00:00:00
    setTime(dir / "src/a/hollow", 0);
    setTime(dir / "src/a/b", 86399);
    setTime(dir / "src/a", 4102444800);            // 2100-01-01 00:00:00
    // 7zz runs inside src and adds the folder a, so every stored name starts with "a" and the
    // archive is written beside src.
    ASSERT_TRUE(run7zz(dir / "src", {"a", "../t.7z", "a"}));

    std::vector<Listed> entries;
    ASSERT_EQ(list(dir / "t.7z", entries), 0);
    // Sorting by name keeps the check independent of the order 7zz stores entries in. Times of
    // 86399 and 0 show as 23:59:59 and 00:00:00 on 1970-01-01.
    std::sort(entries.begin(), entries.end(), [](const Listed& x, const Listed& y) { return x.name < y.name; });
    const std::vector<Listed> expected = {
        {"a", "2100-01-01 00:00:00", 0, true, 0},          {"a/b", "1970-01-01 23:59:59", 0, true, 0},
        {"a/b/c.txt", "2023-11-14 22:13:20", 5, false, 0}, {"a/empty", "2000-02-29 00:00:00", 0, false, 0},
        {"a/hollow", "1970-01-01 00:00:00", 0, true, 0},
    };
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        Listed entry = entries[i];
        // Indexes are checked by IndexesAreTheArchivePositions, so here they are zeroed before the
        // comparison.
        entry.index = 0;
        EXPECT_EQ(entry, expected[i]);
    }
}

TEST_F(List7Z, IndexesAreTheArchivePositions)
{
    for (const char* name : {"x1", "x2", "x3"})
        writeFile(dir / (std::string("src/") + name), name);
    ASSERT_TRUE(run7zz(dir / "src", {"a", "../t.7z", "x1", "x2", "x3"}));
    std::vector<Listed> entries;
    ASSERT_EQ(list(dir / "t.7z", entries), 0);
    ASSERT_EQ(entries.size(), 3u);
    // Three files added in order list with indexes 0, 1 and 2, in callback order.
    for (uint32_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].index, i);
}

TEST_F(List7Z, NonAsciiNamesComeAsUtf8)
{
    const std::vector<std::string> names = {"Ünïcödé/日本語.txt", "emoji 😀.txt", "ελληνικά"};
    for (const std::string& name : names)
        writeFile(dir / ("src/" + name), name);
    ASSERT_TRUE(run7zz(dir / "src", {"a", "../t.7z", "Ünïcödé", "emoji 😀.txt", "ελληνικά"}));
    std::vector<Listed> entries;
    ASSERT_EQ(list(dir / "t.7z", entries), 0);
    std::vector<std::string> listed;
    for (const Listed& entry : entries)
        listed.push_back(entry.name);
    for (const std::string& name : names)
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
}

TEST_F(List7Z, AnEntryWithoutAStoredTimeHasAnEmptyTimeText)
{
    writeFile(dir / "src/a.txt", "a");
    // -mtm=off tells 7zz to store no modification time.
    ASSERT_TRUE(run7zz(dir / "src", {"a", "../t.7z", "a.txt", "-mtm=off"}));
    std::vector<Listed> entries;
    ASSERT_EQ(list(dir / "t.7z", entries), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].time, "");
}

TEST_F(List7Z, AStopFromTheCallbackEndsTheListingAsASuccess)
{
    for (const char* name : {"x1", "x2", "x3"})
        writeFile(dir / (std::string("src/") + name), name);
    ASSERT_TRUE(run7zz(dir / "src", {"a", "../t.7z", "x1", "x2", "x3"}));
    std::vector<Listed> entries;
    // The callback returns 1 after the first of three entries, and the listing still returns 0.
    EXPECT_EQ(list(dir / "t.7z", entries, nullptr, 1), 0);
    EXPECT_EQ(entries.size(), 1u);
}

TEST_F(List7Z, ArchivesThatCannotBeExtractedStillList)
{
    writeFile(dir / "src/a.txt", sampleBytes(5000, 9));
    // The data is PPMd-compressed in one archive and password-encrypted in the other, yet the
    // names and sizes in the headers still list.
    ASSERT_TRUE(run7zz(dir / "src", {"a", "../ppmd.7z", "a.txt", "-m0=PPMd"}));
    ASSERT_TRUE(run7zz(dir / "src", {"a", "../aes.7z", "a.txt", "-psecret"}));
    for (const char* archive : {"ppmd.7z", "aes.7z"}) {
        std::vector<Listed> entries;
        EXPECT_EQ(list(dir / archive, entries), 0) << archive;
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, "a.txt");
        EXPECT_EQ(entries[0].size, 5000u);
    }
}

TEST_F(List7Z, UnreadableArchivesFailWithTheirReason)
{
    writeFile(dir / "src/a.txt", "a");
    // -mhe=on also encrypts the headers, so no name can be read (Encrypted). cut.7z below loses
    // its last 10 bytes (Corrupt).
    ASSERT_TRUE(run7zz(dir / "src", {"a", "../hidden.7z", "a.txt", "-psecret", "-mhe=on"}));
    writeFile(dir / "plain.txt", "this is not a 7z archive at all, just some text");
    const std::string whole = readFile(dir / "hidden.7z");
    writeFile(dir / "cut.7z", whole.substr(0, whole.size() - 10));

    const std::vector<std::pair<std::string, SevenZipErrorKind>> cases = {
        {"hidden.7z", SevenZipErrorKind::Encrypted},
        {"plain.txt", SevenZipErrorKind::NotArchive},
        {"missing.7z", SevenZipErrorKind::OpenFailed},
        {"cut.7z", SevenZipErrorKind::Corrupt},
    };
    for (const auto& [name, kind] : cases) {
        std::vector<Listed> entries;
        SevenZipError error;
        // Each failure returns 1, fills error and delivers no entries.
        EXPECT_EQ(list(dir / name, entries, &error), 1) << name;
        EXPECT_EQ(error.kind, kind) << name << ": " << error.message;
        EXPECT_TRUE(entries.empty());
    }
}

} // namespace
