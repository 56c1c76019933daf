// Compressed tars read while their stream is decoded: nothing written to the
// temporary folder, chosen members, cancelling, damaged streams, and reads
// behind the decoder, for gzip and bzip2 alike.

#include "Archive/stream/Bz2Manager.h"
#include "Archive/stream/TarStreamSource.h"
#include "Archive/stream/UGZipArchive.h"
#include "Archive/tar/UTarManager.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "Archive/LimitedChild.h"
#include "platform/Thread.h"
#include "support/Fixtures.h"
#include "support/PaxRecord.h"
#include "support/RequiredTool.h"
#include "support/ScopedEnvironment.h"
#include "support/TarBuilder.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using testsupport::Member;
using testsupport::readFile;
using testsupport::tarOf;

namespace {

// The engines with their stream format in reach of the tests.
class GZipEngine : public UGZipArchive {
public:
    using UGZipArchive::UGZipArchive;
    using UGZipArchive::codec;
};

class Bz2Engine : public Bz2Manager {
public:
    using Bz2Manager::Bz2Manager;
    using Bz2Manager::codec;
};

struct Codec {
    const char* tool;
    const char* tarExtension;
    const char* plainExtension;
    std::function<std::unique_ptr<TarCompressedArchive>(const std::string&, std::shared_ptr<ZipEntry>,
                                                        IActionProgress*)>
        make;
    std::function<const StreamCodec&()> format;
};

template <class Engine>
Codec codecOf(const char* tool, const char* tarExtension, const char* plainExtension)
{
    return {tool, tarExtension, plainExtension,
            [](const std::string& path, std::shared_ptr<ZipEntry> root, IActionProgress* progress) {
                return std::make_unique<Engine>(path, std::move(root), progress, "");
            },
            []() -> const StreamCodec& {
                static const Engine engine("", ZipEntry::rootEntry(), nullptr, "");
                return engine.codec();
            }};
}

const std::vector<Codec>& codecs()
{
    static const std::vector<Codec> all = {codecOf<GZipEngine>("gzip", "tar.gz", "gz"),
                                           codecOf<Bz2Engine>("bzip2", "tar.bz2", "bz2")};
    return all;
}

// `tool -c` of the bytes, written to dir/name.
std::string compressedFile(const Codec& codec, const testsupport::TempDir& dir, const std::string& name,
                           const std::string& bytes)
{
    const std::string input = dir.write(name + ".raw", bytes);
    const std::string output = dir / name;
    EXPECT_EQ(std::system((std::string(codec.tool) + " -c '" + input + "' > '" + output + "'").c_str()), 0);
    fs::remove(input);
    return output;
}

int64_t code(const std::optional<platform::Error>& error)
{
    return error ? error->code() : 0;
}

std::vector<std::string> paths(const ZipEntry& root)
{
    std::vector<std::string> names;
    for (const auto& child : root.childEntries())
        names.push_back(child->path());
    return names;
}

// Cancels the thread it reports on, at the first report of either kind.
class CancellingProgress : public IActionProgress {
public:
    void progressFinished(uint64_t) override { platform::Thread::current().cancel(); }
    void progressUpdateCurrentSize(uint64_t) override { platform::Thread::current().cancel(); }
};

class TarStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const Codec& codec : codecs())
            COFFER_REQUIRE_TOOL(codec.tool);
    }
};

} // namespace

// The decoded tar is four times what the child may write to any one file,
// and $TMPDIR does not exist: listing and extracting it, whole and one
// member, leave nothing there and need no room beyond the destination's.
TEST_F(TarStream, ACompressedTarNeedsNoTemporarySpace)
{
    constexpr rlim_t FileLimit = 1024 * 1024;
    testsupport::TempDir dir;
    std::vector<Member> members;
    for (int i = 0; i < 6; ++i)
        members.emplace_back("part" + std::to_string(i), '0', testsupport::randomBytes(700 * 1000, i));
    const std::string tar = tarOf(members);
    const std::string lone = testsupport::randomBytes(900 * 1000, 99);
    const std::string missing = dir / "no-such-temporary-folder";
    for (const Codec& codec : codecs()) {
        SCOPED_TRACE(codec.tool);
        const std::string archive = compressedFile(codec, dir, std::string("big.") + codec.tarExtension, tar);
        const std::string single = compressedFile(codec, dir, std::string("lone.bin.") + codec.plainExtension, lone);
        const std::string out = dir / (std::string("out-") + codec.tool);
        const int answer = testsupport::inLimitedChild(testsupport::fileSizeLimit(FileLimit), [&] {
            ::setenv("TMPDIR", missing.c_str(), 1);
            auto root = ZipEntry::rootEntry();
            auto engine = codec.make(archive, root, nullptr);
            engine->listFiles();
            if (engine->archiveError() || root->childEntries().size() != members.size())
                return 1;
            engine->unArchivePath(out + "/whole");
            if (engine->archiveError())
                return 2;
            for (const Member& member : members)
                if (readFile(out + "/whole/" + member.name) != member.data)
                    return 3;
            engine->unArchivePath(root->childEntries()[4].get(), out + "/one");
            if (engine->archiveError() || readFile(out + "/one/part4") != members[4].data)
                return 4;

            auto loneRoot = ZipEntry::rootEntry();
            auto loneEngine = codec.make(single, loneRoot, nullptr);
            loneEngine->listFiles();
            if (loneEngine->archiveError() || loneRoot->childEntries().size() != 1 ||
                loneRoot->childEntries()[0]->uncompressedSize() != lone.size())
                return 5;
            loneEngine->unArchivePath(out + "/lone");
            if (loneEngine->archiveError() || readFile(out + "/lone/lone.bin") != lone)
                return 6;
            return 0;
        });
        EXPECT_EQ(answer, 0);
        EXPECT_FALSE(fs::exists(missing));
    }
}

// Chosen members come out of one pass over the stream whatever the order
// they were chosen in; a hard link chosen without its target is a copy of
// the target's data, and chosen with it, a link to it.
TEST_F(TarStream, ChosenMembers)
{
    testsupport::TempDir dir;
    const std::string big = testsupport::randomBytes(600 * 1000, 1);
    const std::string tar = tarOf({{"docs/", '5'},
                                   {"docs/z-first.txt", '0', "first"},
                                   {"docs/a-later.txt", '0', "later"},
                                   {"big", '0', big},
                                   {"twin", '1', "", 0644, testsupport::TarTestMtime, "big"},
                                   {"last.txt", '0', "last"}});
    for (const Codec& codec : codecs()) {
        SCOPED_TRACE(codec.tool);
        const std::string archive = compressedFile(codec, dir, std::string("chosen.") + codec.tarExtension, tar);
        auto root = ZipEntry::rootEntry();
        auto engine = codec.make(archive, root, nullptr);
        engine->listFiles();
        ASSERT_FALSE(engine->archiveError());
        ASSERT_EQ(paths(*root), (std::vector<std::string> {"docs/", "big", "twin", "last.txt"}));

        const std::string out = dir / (std::string("out-") + codec.tool);
        engine->unArchivePath(root->childEntries()[0].get(), out + "/folder");
        EXPECT_FALSE(engine->archiveError());
        EXPECT_EQ(readFile(out + "/folder/docs/z-first.txt"), "first");
        EXPECT_EQ(readFile(out + "/folder/docs/a-later.txt"), "later");

        engine->unArchivePath(root->childEntries()[2].get(), out + "/twin");
        EXPECT_FALSE(engine->archiveError());
        EXPECT_EQ(readFile(out + "/twin/twin"), big);

        engine->unArchivePath(root.get(), out + "/all");
        EXPECT_FALSE(engine->archiveError());
        EXPECT_EQ(readFile(out + "/all/last.txt"), "last");
        EXPECT_TRUE(fs::equivalent(out + "/all/big", out + "/all/twin"));

        // Several chosen in one run, against the archive's order: the link
        // becomes a link to the file chosen with it.
        const ZipEntry* const children[] = {root->childEntries()[3].get(), root->childEntries()[2].get(),
                                            root->childEntries()[0].get(), root->childEntries()[1].get()};
        engine->unArchivePaths({std::begin(children), std::end(children)}, out + "/several");
        EXPECT_FALSE(engine->archiveError());
        EXPECT_EQ(readFile(out + "/several/last.txt"), "last");
        EXPECT_EQ(readFile(out + "/several/docs/a-later.txt"), "later");
        EXPECT_EQ(readFile(out + "/several/big"), big);
        EXPECT_TRUE(fs::equivalent(out + "/several/big", out + "/several/twin"));
    }
}

// A cancel met while the stream is read stops listing and extraction
// alike, before the end, and says so.
TEST_F(TarStream, CancelStopsTheReading)
{
    testsupport::TempDir dir;
    std::vector<Member> members;
    for (int i = 0; i < 14; ++i)
        members.emplace_back("f" + std::to_string(i), '0', testsupport::randomBytes(400 * 1000, i));
    const std::string tar = tarOf(members);
    for (const Codec& codec : codecs()) {
        SCOPED_TRACE(codec.tool);
        const std::string archive = compressedFile(codec, dir, std::string("many.") + codec.tarExtension, tar);
        CancellingProgress progress;
        auto root = ZipEntry::rootEntry();
        auto engine = codec.make(archive, root, &progress);
        platform::Thread lister([&] { engine->listFiles(); });
        lister.start();
        lister.join();
        EXPECT_EQ(code(engine->archiveError()), 100);
        EXPECT_LT(root->childEntries().size(), members.size());

        const std::string out = dir / (std::string("out-") + codec.tool);
        platform::Thread extractor([&] { engine->unArchivePath(out); });
        extractor.start();
        extractor.join();
        EXPECT_EQ(code(engine->archiveError()), 100);
        EXPECT_FALSE(fs::exists(out + "/" + members.back().name));
    }
}

// A damaged stream is reported for what it is, not as a damaged tar, when
// listing and when extracting; what came before it is listed.
TEST_F(TarStream, DamagedStreamsSayWhy)
{
    testsupport::TempDir dir;
    std::vector<Member> members;
    for (int i = 0; i < 8; ++i)
        members.emplace_back("f" + std::to_string(i), '0', testsupport::randomBytes(300 * 1000, i));
    const std::string tar = tarOf(members);
    const std::string damaged = "Archive issues: the archive is damaged ";
    for (const Codec& codec : codecs()) {
        const std::string good = readFile(compressedFile(codec, dir, "good", tar));
        std::string flipped = good;
        flipped[flipped.size() * 3 / 4] ^= 0x55;
        const std::pair<std::string, std::string> cases[] = {
            {flipped, damaged + "(its compressed data does not decode)"},
            {good.substr(0, good.size() * 3 / 4), damaged + "(it ends too early)"},
        };
        for (const auto& [bytes, description] : cases) {
            SCOPED_TRACE(std::string(codec.tool) + ": " + description);
            const std::string archive = dir.write(std::string("broken.") + codec.tarExtension, bytes);
            auto root = ZipEntry::rootEntry();
            auto engine = codec.make(archive, root, nullptr);
            engine->listFiles();
            ASSERT_EQ(code(engine->archiveError()), 4);
            EXPECT_EQ(engine->archiveError()->localizedDescription(), description);
            EXPECT_FALSE(root->childEntries().empty());

            engine->unArchivePath(dir / "out");
            ASSERT_EQ(code(engine->archiveError()), 4);
            EXPECT_EQ(engine->archiveError()->localizedDescription(), description);
            EXPECT_EQ(readFile(dir / "out/f0"), members[0].data);
        }
    }
}

// Reads go forward as the walk does; one behind the chunk in hand decodes
// again from the start, and the end of the data gives its size.
TEST_F(TarStream, ReadsAnywhereInTheDecodedBytes)
{
    testsupport::TempDir dir;
    const std::string bytes = testsupport::randomBytes(3 * 1000 * 1000, 7);
    for (const Codec& codec : codecs()) {
        SCOPED_TRACE(codec.tool);
        const std::string archive = compressedFile(codec, dir, "bytes", bytes);
        TarStreamSource source(archive, codec.format());
        ASSERT_TRUE(source.start());
        const std::pair<uint64_t, size_t> reads[] = {
            {10, 5000}, {2500000, 300000}, {100, 1000}, {2999990, 100},
        };
        for (const auto& [offset, length] : reads) {
            std::string got(length, '\0');
            const auto count = source.readAt(offset, reinterpret_cast<uint8_t*>(got.data()), length);
            ASSERT_TRUE(count) << offset;
            const size_t expected = std::min<size_t>(length, bytes.size() - offset);
            ASSERT_EQ(*count, expected) << offset;
            EXPECT_EQ(got.substr(0, expected), bytes.substr(offset, expected)) << offset;
        }
        EXPECT_EQ(source.size(), bytes.size());
        EXPECT_EQ(source.outcome(), TarStreamSource::Outcome::Ended);

        TarStreamSource absent(dir / "absent", codec.format());
        EXPECT_FALSE(absent.start());
    }
}

// With one worker allowed the reader decodes the stream itself, starting no
// thread; with more, a thread decodes ahead of it.
TEST_F(TarStream, OneWorkerDecodesOnTheReadersThread)
{
    const auto threadCount = [] {
        return std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator());
    };
    testsupport::TempDir dir;
    // More chunks than the decoder may hold ahead, so a thread of its own is
    // still there, waiting, when the reader takes the first.
    const std::string bytes = testsupport::randomBytes(3 * 1000 * 1000, 11);
    const struct {
        const char* workers;
        bool threadStarted;
    } cases[] = {{"1", false}, {"2", true}};
    for (const Codec& codec : codecs()) {
        const std::string archive = compressedFile(codec, dir, std::string("bytes.") + codec.plainExtension, bytes);
        for (const auto& [workers, threadStarted] : cases) {
            SCOPED_TRACE(std::string(codec.tool) + " with " + workers);
            const testsupport::ScopedEnvironment environment({{"COFFER_THREADS", workers}});
            const auto before = threadCount();
            std::vector<long> seen;
            TarStreamSource source(archive, codec.format(),
                                   [&](uint64_t, uint64_t) { seen.push_back(threadCount() - before); });
            ASSERT_TRUE(source.start());
            std::string got(bytes.size(), '\0');
            EXPECT_EQ(source.readAt(0, reinterpret_cast<uint8_t*>(got.data()), got.size()), bytes.size());
            EXPECT_TRUE(got == bytes);
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(seen.front(), threadStarted ? 1 : 0);
        }
    }
}

// Where no thread can be started, the reader decodes the stream itself.
TEST_F(TarStream, WithoutAThreadTheReaderDecodes)
{
    if (testsupport::UnderSanitizer)
        GTEST_SKIP() << "the address space cannot be limited under a sanitizer";
    testsupport::TempDir dir;
    const std::vector<Member> members = {{"a.bin", '0', testsupport::randomBytes(700 * 1000, 1)},
                                         {"b.txt", '0', "bravo"}};
    // gzip only: bzip2's decoder alone takes more memory than the limit
    // that keeps threads from starting leaves.
    const Codec& codec = codecs()[0];
    const std::string archive = compressedFile(codec, dir, std::string("t.") + codec.tarExtension, tarOf(members));
    auto root = ZipEntry::rootEntry();
    auto engine = codec.make(archive, root, nullptr);
    const int answer = testsupport::inLimitedChild(testsupport::noNewThreads, [&] {
        engine->listFiles();
        if (engine->archiveError() || root->childEntries().size() != members.size())
            return 1;
        engine->unArchivePath(dir / "out");
        return engine->archiveError() ? 2 : 0;
    });
    EXPECT_EQ(answer, 0);
    for (const Member& member : members)
        EXPECT_EQ(readFile(dir / ("out/" + member.name)), member.data);
}

// The stream's size is known only at its end: a tar that ends inside a
// member's data is cut short, one whose last member merely lacks its
// padding and end blocks is whole.
TEST_F(TarStream, TheEndOfTheStreamIsTheEndOfTheTar)
{
    testsupport::TempDir dir;
    const std::string whole = tarOf({{"a.txt", '0', "alpha"}, {"b.bin", '0', std::string(3000, 'b')}}, false);
    const size_t unpadded = whole.size() - (512 - 3000 % 512);
    struct Case {
        const char* what;
        size_t kept;
        int64_t error;
    };
    const Case cases[] = {
        {"cut in the last member's data", unpadded - 100, 4},
        {"no padding after the last member", unpadded, 0},
    };
    for (const Codec& codec : codecs()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(codec.tool) + ": " + c.what);
            const std::string archive =
                compressedFile(codec, dir, std::string("end.") + codec.tarExtension, whole.substr(0, c.kept));
            auto root = ZipEntry::rootEntry();
            auto engine = codec.make(archive, root, nullptr);
            engine->listFiles();
            EXPECT_EQ(code(engine->archiveError()), c.error);
            const std::string out = dir / (std::string("out-") + codec.tool + std::to_string(c.kept));
            engine->unArchivePath(out);
            EXPECT_EQ(code(engine->archiveError()), c.error);
            EXPECT_EQ(readFile(out + "/a.txt"), "alpha");
            if (c.error == 0) {
                EXPECT_EQ(readFile(out + "/b.bin"), std::string(3000, 'b'));
            } else {
                EXPECT_EQ(engine->archiveError()->localizedDescription(),
                          "Archive issues: the archive is damaged (it ends too early)");
            }
        }
    }
}

// A pax size so large that its data's end wraps around 64 bits would lead
// the walk back to the member's own headers, again and again: the header is
// broken, listing and extraction stop at once, for a file member and a
// dump folder alike, in a stream and a plain tar.
TEST_F(TarStream, ASizeThatWrapsAroundIsABrokenHeader)
{
    testsupport::TempDir dir;
    // Data starting at 1536 ends 2^64 bytes in: at 0 again. The member
    // after it makes the stream longer than the chunk the reader first
    // takes, so its size is not known when the walk comes back.
    const std::string wrapping = testsupport::paxRecord("size", "18446744073709550080");
    const char kinds[] = {'0', 'D'};
    for (const char kind : kinds) {
        const std::string tar = tarOf({{"PaxHeaders/x", 'x', wrapping},
                                       {"looping", kind, "data"},
                                       {"after.bin", '0', std::string(1000 * 1000, '\0')}});
        auto plainRoot = ZipEntry::rootEntry();
        const std::string plain = dir.write(std::string("wrap-") + kind + ".tar", tar);
        std::vector<std::pair<std::shared_ptr<ZipEntry>, std::unique_ptr<ArchiveBase>>> runs;
        runs.emplace_back(plainRoot, std::make_unique<UTarManager>(plain, plainRoot, nullptr, ""));
        for (const Codec& codec : codecs()) {
            auto root = ZipEntry::rootEntry();
            const std::string name = std::string("wrap-") + kind + "." + codec.tarExtension;
            runs.emplace_back(root, codec.make(compressedFile(codec, dir, name, tar), root, nullptr));
        }
        for (auto& [root, engine] : runs) {
            SCOPED_TRACE(std::string(1, kind) + " " + engine->filePath());
            engine->listFiles();
            ASSERT_EQ(code(engine->archiveError()), 4);
            EXPECT_EQ(engine->archiveError()->localizedDescription(),
                      "Archive issues: the archive is damaged (a header is broken)");
            EXPECT_TRUE(root->childEntries().empty());
            engine->unArchivePath(dir / "out");
            ASSERT_EQ(code(engine->archiveError()), 4);
            EXPECT_EQ(engine->archiveError()->localizedDescription(),
                      "Archive issues: the archive is damaged (a header is broken)");
        }
    }
}

// A stream that begins with a million empty members decodes for seconds
// without giving a byte: a cancel then stops the decoder and the reader
// waiting for it, instead of holding out until the member that holds data.
TEST_F(TarStream, ACancelIsSeenWhileTheStreamGivesNoBytes)
{
    testsupport::TempDir dir;
    for (const Codec& codec : codecs()) {
        SCOPED_TRACE(codec.tool);
        const std::string empty = readFile(compressedFile(codec, dir, "empty", ""));
        std::string bytes;
        bytes.reserve(empty.size() * 1000000 + 100);
        for (int i = 0; i < 1000000; ++i)
            bytes += empty;
        bytes += readFile(compressedFile(codec, dir, "hello", "hello"));
        const std::string archive = dir.write("late", bytes);

        TarStreamSource source(archive, codec.format());
        std::atomic<bool> reading = false;
        std::optional<size_t> got = 0;
        platform::Thread reader([&] {
            if (!source.start())
                return;
            reading = true;
            uint8_t buffer[5];
            got = source.readAt(0, buffer, sizeof buffer);
        });
        reader.start();
        while (!reading && !reader.isFinished())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        reader.cancel();
        reader.join();
        EXPECT_FALSE(got);
        EXPECT_EQ(source.outcome(), TarStreamSource::Outcome::Cancelled);
    }
}
