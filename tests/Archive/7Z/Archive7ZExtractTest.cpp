/*
 * Checks archive7ZExtract against archives that the 7zz tool builds in a temporary directory. A
 * parameterised suite packs the same sources with many coders and filter chains, checks through
 * methodOf that 7zz really applied them, and expects every file back byte for byte. The Extract7Z
 * fixture's solid archive serves tests of index selection, progress reports, chunked writes, stops
 * from the callback, refused and failing writes, and cancelled threads. Other tests damage archive
 * bytes on purpose, or use methods and encryption the extractor refuses, and check the result
 * code, the error kind and that nothing incomplete is handed over.
 */
#include "Archive/7Z/Archive7Z.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "SevenZipFixture.h"
#include "platform/Thread.h"
#include "support/TempDir.h"
#include "support/RequiredTool.h"

using namespace sevenziptest;

namespace {

// Files with text and with x86 code, so branch filters find something to do.
std::map<std::string, std::string> writeSources(const testsupport::TempDir& dir)
{
    // The returned map, name to contents, is what a full extraction must hand back. a.txt is
    // 300000 bytes; the progress test depends on that number.
    std::map<std::string, std::string> files = {
        {"a.txt", sampleBytes(300000, 1)},
        {"dir/b.bin", sampleBytes(50000, 2)},
        {"dir/deeper/c.txt", "small"},
        {"exe", readFile("/bin/ls")},
    };
    for (const auto& [name, bytes] : files)
        writeFile(dir / ("src/" + name), bytes);
    return files;
}

// One way of packing: the 7zz switches, and text that must occur in the listed method of the exe.
struct MethodCase {
    const char* label;
    std::vector<std::string> switches;
    // What `7zz l -slt` shows for the method of the exe.
    const char* shown;
};

// Lets gtest print the label instead of the raw bytes of the struct.
void PrintTo(const MethodCase& method, std::ostream* out)
{
    *out << method.label;
}

class Extract7ZMethods : public ::testing::TestWithParam<MethodCase> {};

// The archive is written from inside src to "../t.7z", so entry names are relative to src and
// match the keys of `sources`.
TEST_P(Extract7ZMethods, ExtractsEveryFileAsStored)
{
    COFFER_REQUIRE_TOOL("7zz");
    const MethodCase& method = GetParam();
    testsupport::TempDir dir;
    const std::map<std::string, std::string> sources = writeSources(dir);
    std::vector<std::string> arguments = {"a", "../t.7z", "exe", "a.txt", "dir"};
    arguments.insert(arguments.end(), method.switches.begin(), method.switches.end());
    ASSERT_TRUE(run7zz(dir / "src", arguments));
    const std::string archive = dir / "t.7z";
    // Without this check, a switch that 7zz ignored would silently test its default method. On
    // failure the message shows the full method text.
    ASSERT_NE(methodOf(archive, "exe").find(method.shown), std::string::npos) << methodOf(archive, "exe");

    CollectingSink sink;
    SevenZipError error;
    // A null index list asks for every entry; a result of 0 means the whole pass succeeded.
    EXPECT_EQ(archive7ZExtract(archive, nullptr, sink, nullptr, nullptr, &error), 0) << error.message;
    EXPECT_EQ(sink.files(), sources);
}

// The name generator makes each label part of the test name. In "LZMA:" the colon keeps an LZMA2
// method from matching, since "LZMA2" holds "LZMA" but not "LZMA:".
INSTANTIATE_TEST_SUITE_P(
    Methods, Extract7ZMethods,
    ::testing::Values(
        MethodCase{"Lzma", {"-m0=LZMA"}, "LZMA:"}, MethodCase{"Lzma2", {"-m0=LZMA2"}, "LZMA2"},
        MethodCase{"Copy", {"-m0=Copy"}, "Copy"},
        MethodCase{"Bcj2", {"-m0=BCJ2", "-m1=LZMA", "-m2=LZMA", "-m3=LZMA", "-mb0s0:1", "-mb0s1:2", "-mb0s2:3"},
                   "BCJ2 LZMA"},
        MethodCase{"Bcj2Default", {"-m0=BCJ2", "-m1=LZMA"}, "BCJ2"},
        MethodCase{"Bcj", {"-m0=BCJ", "-m1=LZMA2"}, "BCJ LZMA2"},
        MethodCase{"Arm", {"-m0=ARM", "-m1=LZMA2"}, "ARM LZMA2"},
        MethodCase{"Armt", {"-m0=ARMT", "-m1=LZMA2"}, "ARMT LZMA2"},
        MethodCase{"Arm64", {"-m0=ARM64", "-m1=LZMA2"}, "ARM64 LZMA2"},
        MethodCase{"Ppc", {"-m0=PPC", "-m1=LZMA2"}, "PPC LZMA2"},
        MethodCase{"Sparc", {"-m0=SPARC", "-m1=LZMA2"}, "SPARC LZMA2"},
        MethodCase{"Ia64", {"-m0=IA64", "-m1=LZMA2"}, "IA64 LZMA2"},
        MethodCase{"Delta", {"-m0=Delta:4", "-m1=LZMA2"}, "Delta:4 LZMA2"},
        // Filters on stored data, and three filters on one LZMA coder.
        MethodCase{"DeltaAlone", {"-m0=Delta:4"}, "Delta:4"},
        MethodCase{"DeltaOnCopy", {"-m0=Delta:4", "-m1=Copy"}, "Delta:4 Copy"},
        MethodCase{"ThreeFilters", {"-m0=ARM", "-m1=Delta:2", "-m2=BCJ", "-m3=LZMA"}, "ARM Delta:2 BCJ LZMA"},
        MethodCase{"Solid", {"-ms=on"}, "LZMA2"}, MethodCase{"NonSolid", {"-ms=off"}, "LZMA2"},
        MethodCase{"PlainHeaders", {"-mhc=off", "-ms=on"}, "LZMA2"},
        MethodCase{"PlainHeadersNonSolid", {"-mhc=off", "-ms=off", "-m0=LZMA"}, "LZMA"}),
    [](const ::testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.label); });

// One solid archive, fastest level, shared by the tests that need no particular method.
class Extract7Z : public ::testing::Test {
protected:
    void SetUp() override
    {
        COFFER_REQUIRE_TOOL("7zz");
        sources = writeSources(dir);
        ASSERT_TRUE(run7zz(dir / "src", {"a", "../t.7z", "a.txt", "dir", "exe", "-ms=on", "-mx=1"}));
        archive = dir / "t.7z";
    }

    testsupport::TempDir dir;
    std::map<std::string, std::string> sources;
    std::string archive;
};

// Index of an entry by name, from a listing.
uint32_t indexOf(const std::string& archive, const std::string& name)
{
    // Passed to the listing through parameter.item. The index stays UINT32_MAX when no entry has
    // the name, and the last match wins.
    struct Search {
        std::string name;
        uint32_t index = UINT32_MAX;
    } search{name};
    Archive7ZListParameter parameter;
    parameter.item = &search;
    archive7ZList(archive, [](Archive7ZListParameter* p) {
        auto* s = static_cast<Search*>(p->item);
        if (s->name == p->filename)
            s->index = p->index;
        return 0;
    }, &parameter);
    return search.index;
}

// The indexes are asked for exe first, but the sink must receive them in ascending index order,
// within a single pass.
TEST_F(Extract7Z, ChosenEntriesComeInOnePassInArchiveOrder)
{
    const std::vector<uint32_t> chosen = {indexOf(archive, "exe"), indexOf(archive, "dir/deeper/c.txt")};
    CollectingSink sink;
    EXPECT_EQ(archive7ZExtract(archive, &chosen, sink, nullptr, nullptr), 0);
    ASSERT_EQ(sink.items.size(), 2u);
    EXPECT_EQ(sink.files(), (std::map<std::string, std::string>{{"dir/deeper/c.txt", "small"},
                                                               {"exe", sources["exe"]}}));
    EXPECT_LT(sink.indexes[0], sink.indexes[1]);
}

TEST_F(Extract7Z, AnIndexThatIsNoEntryFailsWhileTheOthersAreExtracted)
{
    // 999 lies beyond the archive's few entries. The pass reports 1 with NotFound, yet a.txt is
    // still extracted.
    const std::vector<uint32_t> chosen = {indexOf(archive, "a.txt"), 999};
    CollectingSink sink;
    SevenZipError error;
    EXPECT_EQ(archive7ZExtract(archive, &chosen, sink, nullptr, nullptr, &error), 1);
    EXPECT_EQ(error.kind, SevenZipErrorKind::NotFound);
    EXPECT_EQ(sink.files().size(), 1u);
}

// The callback reports two kinds of call: a nonzero size once per written chunk, and a zero size
// with the destination path and time once per file.
TEST_F(Extract7Z, ProgressComesOncePerWrittenChunkOfAtMostTheChunkSize)
{
    struct Progress {
        std::vector<uint32_t> chunks;
        std::vector<std::string> files;
    } progress;
    Archive7ZProgressParameter parameter;
    parameter.item = &progress;
    CollectingSink sink;
    const std::vector<uint32_t> chosen = {indexOf(archive, "a.txt")};
    ASSERT_EQ(archive7ZExtract(archive, &chosen, sink, [](Archive7ZProgressParameter* p) {
        auto* record = static_cast<Progress*>(p->item);
        if (p->size != 0)
            record->chunks.push_back(p->size);
        else
            record->files.push_back(std::string(p->despath) + " " + p->time);
        return 0;
    }, &parameter), 0);
    uint64_t total = 0;
    for (const uint32_t chunk : progress.chunks) {
        EXPECT_LE(chunk, Archive7ZChunkSize);
        total += chunk;
    }
    // The chunks add up to the whole of a.txt, and each chunk matches one write to the sink.
    EXPECT_EQ(total, 300000u);
    EXPECT_EQ(progress.chunks.size(), sink.writeSizes.size());
    ASSERT_EQ(progress.files.size(), 1u);
    EXPECT_EQ(progress.files[0].substr(0, 6), "a.txt ");
}

// 2500000 = 2 × 1024000 + 452000, so this pins Archive7ZChunkSize at 1024000 and expects a short
// last chunk.
TEST_F(Extract7Z, LargeEntriesAreWrittenInChunksOfTheChunkSize)
{
    writeFile(dir / "big/big.bin", sampleBytes(2500000, 3));
    ASSERT_TRUE(run7zz(dir / "big", {"a", "../big.7z", "big.bin"}));
    CollectingSink sink;
    ASSERT_EQ(archive7ZExtract(dir / "big.7z", nullptr, sink, nullptr, nullptr), 0);
    EXPECT_EQ(sink.writeSizes, (std::vector<size_t>{Archive7ZChunkSize, Archive7ZChunkSize, 452000}));
}

// The callback stops at its first call, yet the result is still 0: a stop is not an error.
TEST_F(Extract7Z, AStopFromTheCallbackEndsThePassAndDropsThePartialEntry)
{
    Archive7ZProgressParameter parameter;
    CollectingSink sink;
    EXPECT_EQ(archive7ZExtract(archive, nullptr, sink, [](Archive7ZProgressParameter*) { return 1; }, &parameter), 0);
    // Folders come first and take no progress call; the first file stops it all.
    ASSERT_FALSE(sink.items.empty());
    EXPECT_FALSE(sink.items.back().isDir);
    EXPECT_TRUE(sink.items.back().ended);
    EXPECT_FALSE(sink.items.back().ok);
    for (size_t i = 0; i + 1 < sink.items.size(); ++i)
        EXPECT_TRUE(sink.items[i].isDir);
}

// a.txt shares a solid folder with the others; refusing it must not keep its neighbours from being
// decoded and handed over.
TEST_F(Extract7Z, AnEntryTheSinkRefusesFailsAndTheRestOfItsFolderStillComes)
{
    CollectingSink sink;
    sink.refuse = {"a.txt"};
    SevenZipError error;
    EXPECT_EQ(archive7ZExtract(archive, nullptr, sink, nullptr, nullptr, &error), 1);
    EXPECT_EQ(error.kind, SevenZipErrorKind::OutputFailed);
    std::map<std::string, std::string> expected = sources;
    expected.erase("a.txt");
    EXPECT_EQ(sink.files(), expected);
}

// Every write fails, so each file ends failed while folders, which take no writes, end ok. The
// pass reports OutputFailed.
TEST_F(Extract7Z, AFailedWriteEndsTheEntryAsFailed)
{
    CollectingSink sink;
    sink.failWrites = true;
    SevenZipError error;
    EXPECT_EQ(archive7ZExtract(archive, nullptr, sink, nullptr, nullptr, &error), 1);
    EXPECT_EQ(error.kind, SevenZipErrorKind::OutputFailed);
    ASSERT_FALSE(sink.items.empty());
    for (const CollectingSink::Item& item : sink.items)
        EXPECT_EQ(item.ok, item.isDir) << item.name;
}

// The thread is cancelled before it starts, so extraction sees the cancellation from its first
// step. Nothing is handed over and the result is 0.
TEST_F(Extract7Z, ACancelledThreadStopsWhileSkippingToAChosenEntry)
{
    const std::vector<uint32_t> chosen = {indexOf(archive, "exe")};
    CollectingSink sink;
    int result = -1;
    platform::Thread thread([&] { result = archive7ZExtract(archive, &chosen, sink, nullptr, nullptr); });
    thread.cancel();
    thread.start();
    thread.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(sink.items.empty());
}

// On a cancelled thread a refused write ends the pass with 0 rather than the OutputFailed result
// of the uncancelled case.
TEST_F(Extract7Z, AWriteRefusedOnACancelledThreadEndsThePass)
{
    CollectingSink sink;
    sink.failWrites = true;
    int result = -1;
    platform::Thread thread([&] { result = archive7ZExtract(archive, nullptr, sink, nullptr, nullptr); });
    thread.cancel();
    thread.start();
    thread.join();
    EXPECT_EQ(result, 0);
    // The first file with data is the last one handed over.
    ASSERT_FALSE(sink.items.empty());
    EXPECT_FALSE(sink.items.back().ok);
    for (size_t i = 0; i + 1 < sink.items.size(); ++i)
        EXPECT_TRUE(sink.items[i].isDir || sink.items[i].bytes.empty()) << sink.items[i].name;
}

// Copy with plain headers puts "second file" verbatim in the archive. Changing its first byte
// breaks only that entry's CRC, and one.txt must still arrive.
TEST(Extract7ZData, ACrcMismatchFailsTheEntryOnly)
{
    COFFER_REQUIRE_TOOL("7zz");
    testsupport::TempDir dir;
    writeFile(dir / "src/one.txt", "first file");
    writeFile(dir / "src/two.txt", "second file");
    ASSERT_TRUE(run7zz(dir / "src", {"a", "../t.7z", "one.txt", "two.txt", "-m0=Copy", "-mhc=off"}));
    std::string bytes = readFile(dir / "t.7z");
    const size_t at = bytes.find("second file");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'S';
    writeFile(dir / "t.7z", bytes);

    CollectingSink sink;
    SevenZipError error;
    EXPECT_EQ(archive7ZExtract(dir / "t.7z", nullptr, sink, nullptr, nullptr, &error), 1);
    EXPECT_EQ(error.kind, SevenZipErrorKind::CrcError);
    EXPECT_EQ(sink.files(), (std::map<std::string, std::string>{{"one.txt", "first file"}}));
}

TEST(Extract7ZData, DamagedCompressedDataIsADataErrorNotACrash)
{
    COFFER_REQUIRE_TOOL("7zz");
    testsupport::TempDir dir;
    writeFile(dir / "src/a.txt", sampleBytes(200000, 5));
    ASSERT_TRUE(run7zz(dir / "src", {"a", "../t.7z", "a.txt", "-mhc=off"}));
    std::string bytes = readFile(dir / "t.7z");
    // Every seventh byte from 100 to 1999 is flipped. Either a decoder error or a CRC error is
    // accepted, but no file may come out.
    for (size_t i = 100; i < 2000; i += 7)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    writeFile(dir / "t.7z", bytes);

    CollectingSink sink;
    SevenZipError error;
    EXPECT_EQ(archive7ZExtract(dir / "t.7z", nullptr, sink, nullptr, nullptr, &error), 1);
    EXPECT_TRUE(error.kind == SevenZipErrorKind::DataError || error.kind == SevenZipErrorKind::CrcError)
        << error.message;
    EXPECT_TRUE(sink.files().empty());
}

// An empty file and an empty folder each arrive as one ended, ok item, with no write calls at all.
TEST(Extract7ZData, EmptyFilesAndFoldersAreHandedOverWithoutData)
{
    COFFER_REQUIRE_TOOL("7zz");
    testsupport::TempDir dir;
    writeFile(dir / "src/empty.txt", "");
    std::filesystem::create_directories(dir / "src/hollow");
    ASSERT_TRUE(run7zz(dir / "src", {"a", "../t.7z", "empty.txt", "hollow"}));
    CollectingSink sink;
    EXPECT_EQ(archive7ZExtract(dir / "t.7z", nullptr, sink, nullptr, nullptr), 0);
    ASSERT_EQ(sink.items.size(), 2u);
    for (const CollectingSink::Item& item : sink.items) {
        EXPECT_TRUE(item.ended && item.ok);
        EXPECT_EQ(item.isDir, item.name == "hollow");
    }
    EXPECT_TRUE(sink.writeSizes.empty());
}

struct RefusedCase {
    const char* label;
    std::vector<std::string> switches;
    SevenZipErrorKind kind;
};

void PrintTo(const RefusedCase& refused, std::ostream* out)
{
    *out << refused.label;
}

class Extract7ZRefused : public ::testing::TestWithParam<RefusedCase> {};

// Each archive holds one 10000-byte file. The pass must return 1 with the expected kind, a
// non-empty message and no files.
TEST_P(Extract7ZRefused, FailsWithAClearErrorAndExtractsNothing)
{
    COFFER_REQUIRE_TOOL("7zz");
    testsupport::TempDir dir;
    writeFile(dir / "src/a.txt", sampleBytes(10000, 4));
    std::vector<std::string> arguments = {"a", "../t.7z", "a.txt"};
    arguments.insert(arguments.end(), GetParam().switches.begin(), GetParam().switches.end());
    ASSERT_TRUE(run7zz(dir / "src", arguments));
    CollectingSink sink;
    SevenZipError error;
    EXPECT_EQ(archive7ZExtract(dir / "t.7z", nullptr, sink, nullptr, nullptr, &error), 1);
    EXPECT_EQ(error.kind, GetParam().kind);
    EXPECT_FALSE(error.message.empty());
    EXPECT_TRUE(sink.files().empty());
}

// PPMd is a method the extractor refuses. A password encrypts the data, and -mhe=on also encrypts
// the headers; both must report Encrypted.
INSTANTIATE_TEST_SUITE_P(
    Refused, Extract7ZRefused,
    ::testing::Values(RefusedCase{"Ppmd", {"-m0=PPMd"}, SevenZipErrorKind::UnsupportedMethod},
                      RefusedCase{"EncryptedData", {"-psecret"}, SevenZipErrorKind::Encrypted},
                      RefusedCase{"EncryptedHeaders", {"-psecret", "-mhe=on"}, SevenZipErrorKind::Encrypted}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.label); });

} // namespace
