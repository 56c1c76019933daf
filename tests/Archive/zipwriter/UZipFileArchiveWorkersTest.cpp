// The zip writer on a pool of workers: the archive is the same whatever
// their number, the blocks of a large file join into a stream other tools
// inflate, what deflate does not shrink is stored, and a cancel leaves no
// worker behind.

#include "Archive/zipwriter/UZipFileArchive.h"

#include "Archive/zip/ZipTestTools.h"
#include "platform/Thread.h"
#include "support/RequiredTool.h"
#include "support/TempDir.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <zlib.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace zipcontainer;
using namespace ziptest;
using testsupport::TempDir;

namespace {

// Zips small trees through UZipFileArchive::zipFilesWithParentRelative with a chosen number of
// workers and checks the results three ways: against each other, against the files on disk, and
// against unzip, python3 and 7zz. Builders make the data: repeated noise that needs priming, text
// and random bytes. zipTree writes an archive of dir/tree, and expectEntriesMatchTree reads it
// back entry by entry. A plain zlib stream gives the size one thread would make, and the thread
// count under /proc shows what a cancel leaves running. Each test works in its own TempDir.
constexpr std::size_t MiB = 1 << 20;

// A 20 KiB stretch of noise over and over: nearly every match reaches back
// 20 KiB, so the blocks after the first only compress well, and only
// inflate at all, when primed with the data before them.
std::string repeatedNoise(std::size_t length)
{
    const std::string stretch = noise(20 * 1024, 7);
    std::string bytes;
    bytes.reserve(length);
    // Whole copies of the stretch are appended until the last, which is cut to what is left: 20
    // MiB + 12345 bytes is 1024 full 20480-byte copies, then the first 12345 bytes of one more.
    while (bytes.size() < length)
        bytes.append(stretch, 0, std::min(stretch.size(), length - bytes.size()));
    return bytes;
}

std::string text(std::size_t lines, std::size_t seed)
{
    std::string out;
    for (std::size_t i = 0; i < lines; ++i)
        out += "line " + std::to_string(i * seed) + " of a file in the tree\n";
    return out;
}

// One raw deflate stream of the whole input, as a single thread makes it.
std::size_t singleStreamSize(const std::string& input)
{
    z_stream stream {};
    // A negative window size asks zlib for raw deflate with no header or trailer, the form a zip
    // entry holds, so the result compares with an entry's compressedSize.
    EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound leaves room for one Z_FINISH call to end the stream, so a single deflate call
    // is enough; the size is what avail_out lost.
    std::vector<std::uint8_t> out(deflateBound(&stream, input.size()));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    deflateEnd(&stream);
    return out.size() - stream.avail_out;
}

bool zipTree(const TempDir& dir, const std::string& zip, unsigned workers, const std::string& password = {})
{
    std::shared_ptr<FilePropertyOptions> options;
    // Without a password the options stay null, which is what a plain archive is written with.
    if (!password.empty()) {
        options = FilePropertyOptions::instance();
        options->setPassword(password);
    }
    std::string message;
    const bool written =
        UZipFileArchive::zipFilesWithParentRelative({ dir / "tree" }, nullptr, zip, options, &message, workers);
    EXPECT_TRUE(written) << message;
    return written;
}

// Every entry holds what its file or link holds on disk.
void expectEntriesMatchTree(const TempDir& dir, const std::string& zip, const std::string& password = {})
{
    std::vector<ReadEntry> entries;
    ASSERT_EQ(readArchive(zip, password, entries), ZipResult::Ok);
    ASSERT_FALSE(entries.empty());
    for (const ReadEntry& entry : entries) {
        const std::string name = textOf(entry.info.name);
        SCOPED_TRACE(name);
        EXPECT_EQ(entry.result, ZipResult::Ok);
        // Folder entries end in '/' and have no data to compare.
        if (name.back() == '/')
            continue;
        const fs::path path = dir / name;
        // A link's entry holds its target path as text, so a dangling link is checked the same way
        // as a live one.
        EXPECT_EQ(entry.data, fs::is_symlink(path) ? fs::read_symlink(path).string() : readFile(path));
    }
}

std::size_t threadsOfThisProcess()
{
    // Linux lists one directory under /proc/self/task for each thread of the process.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

struct TreeCase {
    const char* label;
    std::function<void(const TempDir&)> build;
};

// Each builder writes under dir/tree, the one folder zipTree archives.
const std::vector<TreeCase> kTrees {
    { "many small files",
      [](const TempDir& dir) {
          // 300 files spread over d0 to d6; with i % 40 lines, every 40th file is empty.
          for (std::size_t i = 0; i < 300; ++i)
              dir.write("tree/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt", text(i % 40, i));
      } },
    { "a compressible file of many blocks", [](const TempDir& dir) { dir.write("tree/big.bin", repeatedNoise(20 * MiB)); } },
    { "random data",
      [](const TempDir& dir) {
          // The odd length leaves a short last block, while the 5000-byte file fits in one piece.
          dir.write("tree/random-blocks.bin", noise(3 * MiB + 7, 3));
          dir.write("tree/random-small.bin", noise(5000, 4));
      } },
    { "an empty file", [](const TempDir& dir) { dir.write("tree/empty", ""); } },
    { "links and a folder",
      [](const TempDir& dir) {
          dir.write("tree/sub/a.txt", text(100, 3));
          fs::create_directories(dir / "tree/folder");
          fs::create_symlink("sub/a.txt", dir / "tree/link");
          // The target does not exist, yet the entry must still hold the link text.
          fs::create_symlink("nowhere", dir / "tree/dangling");
      } },
};

TEST(UZipFileArchiveWorkers, OneAndEightWorkersWriteTheSameBytes)
{
    for (const TreeCase& tree : kTrees) {
        SCOPED_TRACE(tree.label);
        TempDir dir;
        tree.build(dir);
        // Both archives are of the same tree and only the worker count differs, so equal bytes
        // show the workers change neither order nor content.
        ASSERT_TRUE(zipTree(dir, dir / "one.zip", 1));
        ASSERT_TRUE(zipTree(dir, dir / "eight.zip", 8));
        EXPECT_EQ(readFile(dir / "one.zip"), readFile(dir / "eight.zip"));
        // Equal bytes would also pass if both archives were wrong, so one is checked against the
        // disk too.
        expectEntriesMatchTree(dir, dir / "eight.zip");
    }
}

TEST(UZipFileArchiveWorkers, BlocksJoinIntoOneStreamThatOtherToolsInflate)
{
    COFFER_REQUIRE_TOOL("unzip");
    COFFER_REQUIRE_TOOL("python3");
    TempDir dir;
    // The extra 12345 bytes leave the last block partial.
    const std::string big = repeatedNoise(20 * MiB + 12345);
    dir.write("tree/big.bin", big);
    ASSERT_TRUE(zipTree(dir, dir / "big.zip", 8));
    // unzip -t exits 0 only if every entry inflates and matches its CRC.
    EXPECT_EQ(run("unzip -t " + quote(dir / "big.zip")), 0);
    // Reading checks each entry's CRC and size, which the test switch
    // of python's zipfile only prints.
    EXPECT_EQ(runPython(dir.path(), "import zipfile\n"
                                    "with zipfile.ZipFile('big.zip') as z:\n"
                                    "    assert z.read('tree/big.bin') == open('tree/big.bin', 'rb').read()\n"),
              0);
    std::vector<ReadEntry> entries;
    ASSERT_EQ(readArchive(dir / "big.zip", "", entries), ZipResult::Ok);
    const ReadEntry* entry = find(entries, "tree/big.bin");
    ASSERT_NE(entry, nullptr);
    // Method 8 shows the blocks were deflated and joined rather than stored.
    EXPECT_EQ(entry->info.compressionMethod, 8);
    EXPECT_EQ(entry->info.crc, crcOf(big));
    // Primed blocks cost some bytes each over one stream (a flush marker,
    // their own code tables); unprimed ones would each start with 20 KiB of
    // literals.
    EXPECT_LE(entry->info.compressedSize, singleStreamSize(big) + 21 * 64);
}

TEST(UZipFileArchiveWorkers, WhatDeflateDoesNotShrinkIsStored)
{
    struct Case {
        const char* name;
        std::string data;
        std::uint16_t method;
    };
    // Method 0 is stored and 8 is deflate; an empty file is expected stored too.
    const std::vector<Case> cases {
        { "random, one piece", noise(5000, 5), 0 },
        { "random, many blocks", noise(2 * MiB + 3, 6), 0 },
        { "empty", "", 0 },
        { "text, one piece", text(3000, 1), 8 },
        { "text, many blocks", repeatedNoise(3 * MiB), 8 },
    };
    TempDir dir;
    for (const Case& entry : cases)
        dir.write(std::string("tree/") + entry.name, entry.data);
    // Its target is shorter than any deflate stream of it.
    fs::create_symlink("text, one piece", dir / "tree/link");
    // The same tree is zipped plain and then with a password, both times to m.zip.
    for (const std::string password : { "", "pw" }) {
        SCOPED_TRACE(password);
        ASSERT_TRUE(zipTree(dir, dir / "m.zip", 8, password));
        std::vector<ReadEntry> entries;
        ASSERT_EQ(readArchive(dir / "m.zip", password, entries), ZipResult::Ok);
        auto methodOf = [&](const std::string& name) -> int {
            const ReadEntry* entry = find(entries, "tree/" + name);
            // A missing entry yields -1, which no expected method equals, so it fails the
            // comparison instead of dereferencing null.
            if (!entry)
                return -1;
            EXPECT_EQ(entry->result, ZipResult::Ok) << name;
            // Under AES the outer method is not the real one, so the method in the AES record is
            // read instead.
            return entry->info.aes ? entry->info.aes->method : entry->info.compressionMethod;
        };
        for (const Case& entry : cases)
            EXPECT_EQ(methodOf(entry.name), entry.method) << entry.name;
        EXPECT_EQ(methodOf("link"), 0);
        expectEntriesMatchTree(dir, dir / "m.zip", password);
    }
}

TEST(UZipFileArchiveWorkers, APasswordArchivePassesAnotherToolAndExtractsTheSameBytes)
{
    COFFER_REQUIRE_TOOL("7zz");
    // The salts are random, so two archives differ: each is checked by
    // what it extracts to.
    TempDir dir;
    dir.write("tree/big.bin", repeatedNoise(5 * MiB + 1));
    dir.write("tree/random.bin", noise(2 * MiB + 1, 8));
    for (int i = 0; i < 20; ++i)
        dir.write("tree/small/" + std::to_string(i) + ".txt", text(static_cast<std::size_t>(i) * 10, 2));
    // The same password with 1 and with 8 workers; 7zz must both test and extract each archive.
    for (unsigned workers : { 1u, 8u }) {
        SCOPED_TRACE(workers);
        const std::string zip = dir / ("p" + std::to_string(workers) + ".zip");
        ASSERT_TRUE(zipTree(dir, zip, workers, "Sésame"));
        EXPECT_EQ(run("7zz t -p" + quote("Sésame") + " " + quote(zip)), 0);
        const std::string out = dir / ("out" + std::to_string(workers));
        ASSERT_EQ(run("7zz x -p" + quote("Sésame") + " -o" + quote(out) + " " + quote(zip)), 0);
        // Only regular files are compared here; folders and links are left to
        // expectEntriesMatchTree.
        for (const auto& item : fs::recursive_directory_iterator(dir / "tree")) {
            if (!item.is_regular_file())
                continue;
            const std::string name = fs::relative(item.path(), dir.path()).string();
            EXPECT_EQ(readFile(out + "/" + name), readFile(item.path())) << name;
        }
        expectEntriesMatchTree(dir, zip, "Sésame");
    }
}

TEST(UZipFileArchiveWorkers, ACancelInALargeFileStopsEveryWorker)
{
    TempDir dir;
    const std::string big = repeatedNoise(40 * MiB);
    dir.write("tree/1-big.bin", big);
    dir.write("tree/2-after.txt", "never");
    // The first progress report cancels the thread that makes it and records whether that thread
    // is the caller rather than a worker.
    struct CancelOnFirstReport : IActionProgress {
        platform::Thread* caller = nullptr;
        int reports = 0;
        bool onCaller = false;
        void progressFinished(uint64_t) override
        {
            ++reports;
            onCaller = &platform::Thread::current() == caller;
            platform::Thread::current().cancel();
        }
    } receiver;
    // Counted before the caller thread exists, so an equal count after join means the caller and
    // every worker it started have ended.
    const std::size_t threadsBefore = threadsOfThisProcess();
    bool written = false;
    // The zip runs on its own platform::Thread so that Thread::current().cancel() in the receiver
    // cancels that thread, not the test's.
    platform::Thread caller([&] {
        written = UZipFileArchive::zipFilesWithParentRelative({ dir / "tree" }, &receiver, dir / "c.zip", nullptr,
                                                               nullptr, 8);
    });
    receiver.caller = &caller;
    caller.start();
    caller.join();
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
    // A single report shows the work stopped after the first.
    EXPECT_EQ(receiver.reports, 1);
    EXPECT_TRUE(receiver.onCaller);
    // As with one thread: the archive is closed with what was written.
    EXPECT_TRUE(written);
    std::vector<ReadEntry> entries;
    ASSERT_EQ(readArchive(dir / "c.zip", "", entries), ZipResult::Ok);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(textOf(entries[1].info.name), "tree/1-big.bin");
    EXPECT_EQ(entries[1].result, ZipResult::Ok);
    // The cut entry must be a prefix of the file and well short of its 40 MiB, so the cancel took
    // effect early.
    EXPECT_LT(entries[1].data.size(), 8 * MiB);
    EXPECT_EQ(entries[1].data, big.substr(0, entries[1].data.size()));
}

} // namespace
