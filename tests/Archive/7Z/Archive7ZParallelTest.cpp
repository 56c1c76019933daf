// Extraction with many decoding workers gives what one gives: the same
// entries, bytes and failures, in the same order.

#include "Archive/7Z/Archive7Z.h"
#include "Archive/7Z/SevenZipArchive.h"
#include "Archive/7Z/SevenZipDecodePool.h"
#include "Archive/7Z/SevenZipDecodePlanner.h"
#include "Archive/7Z/SevenZipLzma2Segments.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "SevenZipFixture.h"
#include "platform/Thread.h"
#include "support/Fixtures.h"
#include "support/RequiredTool.h"
#include "support/TempDir.h"

using namespace sevenziptest;

namespace {

// What a pass handed over, and how it ended.
struct Pass {
    int result = -1;
    SevenZipError error;
    std::vector<CollectingSink::Item> items;
};

Pass extract(const std::string& archive, const char* threads, const std::vector<uint32_t>* chosen = nullptr)
{
    ::setenv("COFFER_THREADS", threads, 1);
    CollectingSink sink;
    Pass pass;
    pass.result = archive7ZExtract(archive, chosen, sink, nullptr, nullptr, &pass.error);
    pass.items = sink.items;
    ::unsetenv("COFFER_THREADS");
    return pass;
}

void expectSamePass(const Pass& many, const Pass& one)
{
    EXPECT_EQ(many.result, one.result);
    EXPECT_EQ(many.error.kind, one.error.kind);
    EXPECT_EQ(many.error.message, one.error.message);
    ASSERT_EQ(many.items.size(), one.items.size());
    for (size_t i = 0; i < many.items.size(); ++i) {
        EXPECT_EQ(many.items[i].name, one.items[i].name);
        EXPECT_EQ(many.items[i].ok, one.items[i].ok) << many.items[i].name;
        EXPECT_TRUE(many.items[i].bytes == one.items[i].bytes) << many.items[i].name;
    }
}

// The dictionary resets of the archive's first folder's LZMA2 stream.
std::vector<SevenZipLzma2Segment> segmentsOf(const std::string& path)
{
    SevenZipArchive archive;
    if (!archive.open(path))
        return {};
    const SevenZipDatabase& database = archive.database();
    const SevenZipFolder& folder = database.streams.folders.at(0);
    const uint64_t pack = folder.firstPackStream;
    return SevenZipLzma2Segments::find(archive.fd(), database.packStreamOffsets[pack], database.streams.packSizes[pack],
                                       folder.unpackSize(), 0, 0)
        .value_or(std::vector<SevenZipLzma2Segment>());
}

// About 13 MB in files of several sizes, some of it x86 code, packed by 7zz
// on several threads into one folder whose LZMA2 stream restarts its
// dictionary every mebibyte.
class Extract7ZParallel : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        COFFER_REQUIRE_TOOL("7zz");
        const std::string code = readFile("/bin/ls");
        for (int i = 0; i < 24; ++i) {
            std::string bytes = sampleBytes(static_cast<size_t>(1000 + i * 37000), static_cast<uint32_t>(i));
            if (i % 3 == 0)
                bytes += code;
            const std::string name = "f" + std::to_string(100 + i);
            sources[name] = bytes;
            writeFile(dir / ("src/" + name), bytes);
        }
        sources["large"] = sampleBytes(5000000, 99) + code;
        writeFile(dir / "src/large", sources["large"]);
        std::vector<std::string> arguments = {"a", "../t.7z", ".", "-mmt=4", "-mhc=off"};
        const std::string filter = GetParam();
        if (filter.empty()) {
            arguments.push_back("-m0=LZMA2:d=256k");
        } else {
            arguments.push_back("-m0=" + filter);
            arguments.push_back("-m1=LZMA2:d=256k");
        }
        ASSERT_TRUE(run7zz(dir / "src", arguments));
        archive = dir / "t.7z";
        ASSERT_GT(segmentsOf(archive).size(), 8u);
    }

    testsupport::TempDir dir;
    std::map<std::string, std::string> sources;
    std::string archive;
};

TEST_P(Extract7ZParallel, ManyWorkersExtractWhatOneDoes)
{
    const Pass many = extract(archive, "8");
    EXPECT_EQ(many.result, 0) << many.error.message;
    std::map<std::string, std::string> got;
    for (const CollectingSink::Item& item : many.items)
        got[item.name] = item.bytes;
    EXPECT_EQ(got, sources);
    expectSamePass(many, extract(archive, "1"));
}

TEST_P(Extract7ZParallel, ChosenEntriesInTheMiddleOfTheFolderComeWhole)
{
    // Entries are listed by name: f110 and f111 lie inside the stream, far
    // from its ends; the pass decodes no further than the last one.
    std::vector<uint32_t> chosen;
    Archive7ZListParameter parameter;
    struct Names {
        std::vector<uint32_t>* chosen;
    } names{&chosen};
    parameter.item = &names;
    archive7ZList(archive, [](Archive7ZListParameter* p) {
        const std::string name = p->filename;
        if (name == "f110" || name == "f111")
            static_cast<Names*>(p->item)->chosen->push_back(p->index);
        return 0;
    }, &parameter);
    ASSERT_EQ(chosen.size(), 2u);
    const Pass many = extract(archive, "8", &chosen);
    EXPECT_EQ(many.result, 0) << many.error.message;
    ASSERT_EQ(many.items.size(), 2u);
    EXPECT_EQ(many.items[0].bytes, sources[many.items[0].name]);
    EXPECT_EQ(many.items[1].bytes, sources[many.items[1].name]);
    expectSamePass(many, extract(archive, "1", &chosen));
}

TEST_P(Extract7ZParallel, DamageInOneSegmentFailsTheSameEntriesAsWithOneWorker)
{
    const std::vector<SevenZipLzma2Segment> segments = segmentsOf(archive);
    ASSERT_GT(segments.size(), 8u);
    std::string bytes = readFile(archive);
    // Inside the compressed data of a segment in the middle, past its header.
    const SevenZipLzma2Segment& damaged = segments[segments.size() / 2];
    for (uint64_t at = damaged.packOffset + 200; at < damaged.packOffset + 400; at += 3)
        bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    writeFile(archive, bytes);

    const Pass many = extract(archive, "8");
    EXPECT_EQ(many.result, 1);
    EXPECT_TRUE(many.error.kind == SevenZipErrorKind::DataError || many.error.kind == SevenZipErrorKind::CrcError)
        << many.error.message;
    // Entries before the damage came whole, the rest failed.
    ASSERT_FALSE(many.items.empty());
    EXPECT_TRUE(many.items.front().ok);
    EXPECT_FALSE(many.items.back().ok);
    expectSamePass(many, extract(archive, "1"));
}

// The room kept for decoded pieces must not be what idles the cores: a
// stream of a mebibyte's runs, as 7zz writes at its fastest level, has
// more runs than workers, and each worker gets one.
TEST_P(Extract7ZParallel, AStreamOfManyRunsIsDecodedOnEveryWorker)
{
    SevenZipArchive opened;
    ASSERT_TRUE(opened.open(archive));
    const uint64_t size = opened.database().streams.folders.at(0).unpackSize();
    ::setenv("COFFER_THREADS", "8", 1);
    const SevenZipDecodePool pool(opened.fd(), opened.database(), {{0, size}});
    ::unsetenv("COFFER_THREADS");
    EXPECT_EQ(pool.workers(), 8u);
}

TEST_P(Extract7ZParallel, CancellingThePassStopsEveryWorker)
{
    // The sink cancels its thread at the first piece and refuses it: the
    // pass ends there, its workers joined, without a failure of its own.
    class CancellingSink : public CollectingSink {
    public:
        bool write(const uint8_t* data, size_t size) override
        {
            CollectingSink::write(data, size);
            platform::Thread::current().cancel();
            return false;
        }
    };
    ::setenv("COFFER_THREADS", "8", 1);
    CancellingSink sink;
    int result = -1;
    platform::Thread thread([&] { result = archive7ZExtract(archive, nullptr, sink, nullptr, nullptr); });
    thread.start();
    thread.join();
    ::unsetenv("COFFER_THREADS");
    EXPECT_EQ(result, 0);
    ASSERT_EQ(sink.items.size(), 1u);
    EXPECT_FALSE(sink.items[0].ok);
}

INSTANTIATE_TEST_SUITE_P(Filters, Extract7ZParallel, ::testing::Values("", "BCJ", "Delta:4"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param[0] ? info.param : "None";
                             std::erase(name, ':');
                             return name;
                         });

// A stream a little longer than one job, as a multi-threaded writer leaves
// a solid archive of a few hundred megabytes: two runs between dictionary
// resets. Alone it is cut in two; beside other folders, which keep the
// other workers busy, it is not worth it; nor is it when it holds only
// stored chunks, which decode as copies.
TEST(SevenZipDecodePlanner, AStreamIsCutOnlyWhereDecodersGainWork)
{
    COFFER_REQUIRE_TOOL("7zz");
    using Cutting = SevenZipDecodePlanner::Cutting;
    const struct {
        const char* label;
        std::string bytes;
        Cutting cutting;
        size_t jobs;
    } cases[] = {
        {"one worker", sampleBytes(1500000, 5), Cutting::None, 1},
        {"beside other folders", sampleBytes(1500000, 5), Cutting::LongStreams, 1},
        {"alone", sampleBytes(1500000, 5), Cutting::AnyStream, 2},
        {"alone, stored chunks", testsupport::randomBytes(1500000, 5), Cutting::AnyStream, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::TempDir dir;
        writeFile(dir / "src/a", c.bytes);
        ASSERT_TRUE(run7zz(dir / "src", {"a", "../t.7z", "a", "-mmt=4", "-mhc=off", "-m0=LZMA2:d=256k"}));
        const std::string path = dir / "t.7z";
        ASSERT_EQ(segmentsOf(path).size(), 2u);

        SevenZipArchive archive;
        ASSERT_TRUE(archive.open(path));
        const SevenZipDecodePlanner planner(archive.fd(), archive.database(), c.cutting);
        EXPECT_EQ(planner.plan(0, c.bytes.size(), [] { return false; }).jobs.size(), c.jobs);

        const Pass many = extract(path, "8");
        ASSERT_EQ(many.items.size(), 1u);
        EXPECT_TRUE(many.items[0].bytes == c.bytes);
        expectSamePass(many, extract(path, "1"));
    }
}

// Hundreds of small files, each its own folder (7zz -ms=off): more
// folders than are planned at once, most far smaller than a piece.
class Extract7ZManyFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        COFFER_REQUIRE_TOOL("7zz");
        for (int i = 0; i < 700; ++i) {
            const std::string name = "d" + std::to_string(i % 7) + "/f" + std::to_string(1000 + i);
            sources[name] = sampleBytes(static_cast<size_t>(1 + (i * 7919) % 6000), static_cast<uint32_t>(i));
            writeFile(dir / ("src/" + name), sources[name]);
        }
        ASSERT_TRUE(run7zz(dir / "src", {"a", "../t.7z", ".", "-ms=off", "-mx1", "-mhc=off"}));
        archive = dir / "t.7z";
        SevenZipArchive opened;
        ASSERT_TRUE(opened.open(archive));
        ASSERT_EQ(opened.database().streams.folders.size(), sources.size());
    }

    // The indexes of the files whose position in the listing passes keep.
    std::vector<uint32_t> chosen(bool (*keep)(uint32_t position))
    {
        std::vector<uint32_t> indexes;
        Archive7ZListParameter parameter;
        parameter.item = &indexes;
        archive7ZList(archive, [](Archive7ZListParameter* p) {
            if (!p->isdir)
                static_cast<std::vector<uint32_t>*>(p->item)->push_back(p->index);
            return 0;
        }, &parameter);
        std::vector<uint32_t> kept;
        for (uint32_t position = 0; position < indexes.size(); ++position) {
            if (keep(position))
                kept.push_back(indexes[position]);
        }
        return kept;
    }

    testsupport::TempDir dir;
    std::map<std::string, std::string> sources;
    std::string archive;
};

TEST_F(Extract7ZManyFolders, ManyWorkersExtractWhatOneDoes)
{
    const Pass many = extract(archive, "8");
    EXPECT_EQ(many.result, 0) << many.error.message;
    std::map<std::string, std::string> got;
    for (const CollectingSink::Item& item : many.items) {
        if (!item.isDir)
            got[item.name] = item.bytes;
    }
    EXPECT_EQ(got, sources);
    expectSamePass(many, extract(archive, "1"));
}

TEST_F(Extract7ZManyFolders, ChosenFilesComeAsWithOneWorker)
{
    // Folders between the chosen ones are never read; the last ones, after
    // a long gap, come all the same.
    using Keep = bool (*)(uint32_t);
    for (const Keep keep : {Keep([](uint32_t p) { return p % 7 == 3; }), Keep([](uint32_t p) { return p < 2; }),
                            Keep([](uint32_t p) { return p == 0 || p >= 690; })}) {
        const std::vector<uint32_t> indexes = chosen(keep);
        ASSERT_FALSE(indexes.empty());
        const Pass many = extract(archive, "8", &indexes);
        EXPECT_EQ(many.result, 0) << many.error.message;
        ASSERT_EQ(many.items.size(), indexes.size());
        for (const CollectingSink::Item& item : many.items)
            EXPECT_EQ(item.bytes, sources[item.name]) << item.name;
        expectSamePass(many, extract(archive, "1", &indexes));
    }
}

TEST_F(Extract7ZManyFolders, ADamagedFolderFailsOnlyItsFileAsWithOneWorker)
{
    SevenZipArchive opened;
    ASSERT_TRUE(opened.open(archive));
    const SevenZipDatabase& database = opened.database();
    // The largest folder in the middle, so the damage lies in its data.
    uint32_t damaged = 300;
    for (uint32_t folder = 300; folder < 400; ++folder) {
        if (database.streams.packSizes[database.streams.folders[folder].firstPackStream] >
            database.streams.packSizes[database.streams.folders[damaged].firstPackStream])
            damaged = folder;
    }
    const uint64_t pack = database.streams.folders[damaged].firstPackStream;
    std::string bytes = readFile(archive);
    for (uint64_t at = database.packStreamOffsets[pack] + 20; at < database.packStreamOffsets[pack] + 60; ++at)
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    writeFile(archive, bytes);

    const Pass many = extract(archive, "8");
    EXPECT_EQ(many.result, 1);
    size_t failed = 0;
    for (const CollectingSink::Item& item : many.items) {
        if (!item.ok) {
            ++failed;
        } else if (!item.isDir) {
            EXPECT_EQ(item.bytes, sources[item.name]) << item.name;
        }
    }
    EXPECT_EQ(failed, 1u);
    expectSamePass(many, extract(archive, "1"));
}

} // namespace
