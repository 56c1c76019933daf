// The gzip and bzip2 engines, over files the gzip, bzip2 and tar tools make
// at test time: tar results by name, single files, streams joined end to
// end, broken streams, cancelling and a disk without room.

#include "Archive/ArchiveFactory.h"
#include "Archive/stream/Bz2Manager.h"
#include "Archive/stream/UGZipArchive.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/StandardPaths.h"
#include "platform/Thread.h"
#include "support/TempDir.h"
#include "support/RequiredTool.h"

namespace fs = std::filesystem;

namespace {

// Per-compressor data that lets each test run once per tool: the shell tool that makes the files,
// the extensions that name a compressed tar, the extension of a single compressed file, and a
// factory that builds the engine behind the common TarCompressedArchive type.
struct Codec {
    const char* tool;
    std::vector<const char*> tarExtensions;
    const char* plainExtension;
    std::function<std::unique_ptr<TarCompressedArchive>(const std::string&, std::shared_ptr<ZipEntry>,
                                                        IActionProgress*)>
        make;
};

// Built once, on the first call, as a function-local static. gzip sits at index 0 and bzip2 at
// index 1, and SingleFileTakesTheHeaderDateElseTheArchiveDate picks codecs by those positions. The
// tar extensions include upper-case spellings so that name matching is tested without regard to
// case.
const std::vector<Codec>& codecs()
{
    static const std::vector<Codec> all = {
        {"gzip",
         {"tar.gz", "tgz", "TGZ"},
         "gz",
         [](const std::string& path, std::shared_ptr<ZipEntry> root, IActionProgress* progress) {
             return std::make_unique<UGZipArchive>(path, std::move(root), progress, "");
         }},
        {"bzip2",
         {"tar.bz2", "tbz", "tbz2", "TAR.BZ2"},
         "bz2",
         [](const std::string& path, std::shared_ptr<ZipEntry> root, IActionProgress* progress) {
             return std::make_unique<Bz2Manager>(path, std::move(root), progress, "");
         }},
    };
    return all;
}

// Reads the whole file as raw bytes in binary mode, so compressed data and text compare byte for
// byte.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// `tool -c` of the bytes.
std::string compressed(const Codec& codec, const testsupport::TempDir& dir, const std::string& bytes)
{
    // Writes the bytes to input.raw and shell-redirects `tool -c` into output.raw. Every call
    // reuses these two names in the folder, so each call overwrites the last one; callers keep the
    // returned copy instead. The paths are single-quoted for the shell, and a failing command is
    // only an EXPECT, so the test goes on with whatever output was read.
    const std::string input = dir.write("input.raw", bytes);
    const std::string output = dir / "output.raw";
    EXPECT_EQ(std::system((std::string(codec.tool) + " -c '" + input + "' > '" + output + "'").c_str()), 0);
    return readFile(output);
}

// Appends numbered lines until there are at least `size` characters, then cuts to exactly `size`,
// so the last line may be partial. For example, sampleText(20000) is 20000 bytes of repetitive,
// compressible text.
std::string sampleText(size_t size)
{
    std::string text;
    for (size_t i = 0; text.size() < size; ++i)
        text += "line " + std::to_string(i) + " of the sample text\n";
    text.resize(size);
    return text;
}

// Sets both the access time and the modification time to `seconds`. The ASSERT leaves only this
// helper on failure, not the calling test.
void setModified(const std::string& path, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Returns the modification time with its nanoseconds as a system_clock time point, so it compares
// directly with ZipEntry::date() and with from_time_t values.
std::chrono::system_clock::time_point modified(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// Maps "no error" to 0, so that an EXPECT_EQ against a code also shows the case where no error was
// set at all.
int64_t code(const std::optional<platform::Error>& error)
{
    return error ? error->code() : 0;
}

// Records every position passed to progressUpdateCurrentSize, in call order, so a test can check
// how many updates came and their values.
class PositionProgress : public IActionProgress {
public:
    void progressUpdateCurrentSize(uint64_t position) override { positions.push_back(position); }
    std::vector<uint64_t> positions;
};

// Each test on this fixture first runs COFFER_REQUIRE_TOOL for gzip and for bzip2, because the
// archives are made with those tools at run time.
class CompressedEngines : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const Codec& codec : codecs())
            COFFER_REQUIRE_TOOL(codec.tool);
    }
};

} // namespace

// Runs the factory on bare names and tells the engine type from a chain of dynamic_casts, with
// "other" when none matches. The cases cover upper-case names and the short aliases tgz, tbz,
// tbz2, bz and gzip.
TEST(CompressedEnginesFactory, ChoosesTheEngineByExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a.tar", "tar"},   {"a.TAR", "tar"},     {"a.tar.gz", "gzip"}, {"a.tgz", "gzip"}, {"a.gz", "gzip"},
        {"a.gzip", "gzip"}, {"a.tar.bz2", "bzip2"}, {"a.tbz", "bzip2"}, {"a.tbz2", "bzip2"}, {"a.bz", "bzip2"},
        {"a.bz2", "bzip2"},
    };
    for (const auto& [path, kind] : cases) {
        auto engine = ArchiveFactory::makeArchive(path, ZipEntry::rootEntry(), nullptr, "");
        ASSERT_NE(engine, nullptr) << path;
        const std::string made = dynamic_cast<UTarManager*>(engine.get())     ? "tar"
                                 : dynamic_cast<UGZipArchive*>(engine.get()) ? "gzip"
                                 : dynamic_cast<Bz2Manager*>(engine.get())   ? "bzip2"
                                                                              : "other";
        EXPECT_EQ(made, kind) << path;
    }
}

// Compresses one tar once per codec and saves it under each tar extension. The engine must then
// detect the tar inside, list its top entries in archive order, extract everything or a single
// entry, and remove its temporary file when it is destroyed.
TEST_F(CompressedEngines, TarResultsByName)
{
    COFFER_REQUIRE_TOOL("tar");
    testsupport::TempDir dir;
    dir.write("tree/dir/a.txt", "alpha");
    dir.write("tree/b.txt", "beta");
    // The -C option keeps the stored names relative: dir/, dir/a.txt and b.txt. Without it the
    // expected paths "dir/" and "b.txt" would not match.
    ASSERT_EQ(std::system(("tar -C '" + dir.path() + "/tree' -cf '" + dir.path() + "/t.tar' dir b.txt").c_str()), 0);
    const std::string tar = readFile(dir / "t.tar");
    for (const Codec& codec : codecs()) {
        const std::string packed = compressed(codec, dir, tar);
        for (const char* extension : codec.tarExtensions) {
            SCOPED_TRACE(extension);
            const std::string archive = dir.write(std::string("backup.") + extension, packed);
            auto root = ZipEntry::rootEntry();
            auto engine = codec.make(archive, root, nullptr);
            EXPECT_TRUE(engine->isProgressListFiles());
            engine->listFiles();
            EXPECT_FALSE(engine->archiveError());
            ASSERT_NE(engine->tarManager(), nullptr);
            // The root holds only the top level, dir/ and b.txt. a.txt belongs under dir/, which
            // is why there are two children.
            ASSERT_EQ(root->childEntries().size(), 2u);
            EXPECT_EQ(root->childEntries()[0]->path(), "dir/");
            EXPECT_EQ(root->childEntries()[1]->path(), "b.txt");

            const std::string out = dir / (std::string("out-") + extension);
            engine->unArchivePath(out);
            EXPECT_FALSE(engine->archiveError());
            EXPECT_EQ(readFile(out + "/dir/a.txt"), "alpha");
            // Extracts the single entry b.txt into its own folder, to test extraction by entry
            // beside extraction of the whole archive.
            engine->unArchivePath(root->childEntries()[1].get(), out + "-one");
            EXPECT_EQ(readFile(out + "-one/b.txt"), "beta");

            // The temporary file lives as long as the engine.
            const std::string temporary = engine->tempFile();
            EXPECT_TRUE(fs::exists(temporary));
            // Destroying the engine must remove the folder that held the temporary file, not just
            // the file itself.
            engine.reset();
            EXPECT_FALSE(fs::exists(fs::path(temporary).parent_path()));
        }
    }
}

// A compressed plain file holds no tar, so tarManager() stays null. The one entry is the archive
// name without its compression extension, with the archive's size on disk as its compressed size
// and the text length as its uncompressed size.
TEST_F(CompressedEngines, SingleFileIsTheOnlyEntry)
{
    testsupport::TempDir dir;
    const std::string text = sampleText(20000);
    for (const Codec& codec : codecs()) {
        SCOPED_TRACE(codec.tool);
        const std::string archive = dir.write(std::string("notes.txt.") + codec.plainExtension,
                                              compressed(codec, dir, text));
        auto root = ZipEntry::rootEntry();
        auto engine = codec.make(archive, root, nullptr);
        engine->listFiles();
        EXPECT_FALSE(engine->archiveError());
        EXPECT_EQ(engine->tarManager(), nullptr);
        ASSERT_EQ(root->childEntries().size(), 1u);
        const ZipEntry& entry = *root->childEntries()[0];
        EXPECT_EQ(entry.path(), "notes.txt");
        EXPECT_EQ(entry.compressedSize(), fs::file_size(archive));
        EXPECT_EQ(entry.uncompressedSize(), text.size());

        // A second extraction into the same folder takes a free name.
        const std::string out = dir / (std::string("out-") + codec.tool);
        // The whole-archive extraction and the single-entry extraction go into the same folder.
        // The first writes notes.txt, so the second must choose "notes 2.txt".
        engine->unArchivePath(out);
        engine->unArchivePath(&entry, out);
        EXPECT_FALSE(engine->archiveError());
        EXPECT_EQ(readFile(out + "/notes.txt"), text);
        EXPECT_EQ(readFile(out + "/notes 2.txt"), text);
    }
}

TEST_F(CompressedEngines, SingleFileTakesTheHeaderDateElseTheArchiveDate)
{
    // Their bytes read the other way round are a different date.
    constexpr time_t FileTime = 1000000123;
    constexpr time_t ArchiveTime = 1200000456;
    using std::chrono::system_clock;
    struct Case {
        size_t codec;
        const char* flags;
        time_t expected;
    };
    // Each case picks a codec by its index in codecs() (0 is gzip, 1 is bzip2), the extra tool
    // flags, and the date the entry and the extracted file should carry.
    const Case cases[] = {
        {0, "", FileTime},      // gzip keeps the file's date in its header
        {0, "-n", ArchiveTime}, // ...unless told not to, which leaves 0 there
        {1, "", ArchiveTime},   // bzip2 keeps none
    };
    testsupport::TempDir dir;
    const std::string input = dir.write("notes.txt", sampleText(5000));
    setModified(input, FileTime);
    for (const Case& c : cases) {
        const Codec& codec = codecs()[c.codec];
        SCOPED_TRACE(std::string(codec.tool) + " " + c.flags);
        const std::string archive = dir / (std::string("notes.txt.") + codec.plainExtension);
        ASSERT_EQ(std::system((std::string(codec.tool) + " " + c.flags + " -c '" + input + "' > '" + archive + "'")
                                  .c_str()),
                  0);
        // Setting the archive's own date after compressing makes it differ from FileTime. That
        // separates the header date from the archive date that the engine falls back to.
        setModified(archive, ArchiveTime);
        const system_clock::time_point expected = system_clock::from_time_t(c.expected);

        auto root = ZipEntry::rootEntry();
        auto engine = codec.make(archive, root, nullptr);
        engine->listFiles();
        ASSERT_EQ(root->childEntries().size(), 1u);
        EXPECT_EQ(root->childEntries()[0]->date(), expected);

        // The flags are part of the folder name so the gzip cases with and without -n extract into
        // separate folders.
        const std::string kept = dir / (std::string("kept-") + codec.tool + c.flags);
        engine->unArchivePath(kept);
        EXPECT_FALSE(engine->archiveError());
        EXPECT_EQ(modified(kept + "/notes.txt"), expected);

        // Without archive dates the file is as new as its extraction.
        const std::string fresh = dir / (std::string("fresh-") + codec.tool + c.flags);
        // Once archive dates are off, a new extraction must carry the time of extraction. That
        // time is later than ArchiveTime (1200000456) whenever the test clock is past that moment.
        engine->setIsArchiveFileTime(false);
        engine->unArchivePath(fresh);
        EXPECT_FALSE(engine->archiveError());
        EXPECT_GT(modified(fresh + "/notes.txt"), system_clock::from_time_t(ArchiveTime));
    }
}

// Two complete streams written end to end must decode into one output, the first text followed by
// the second. The check reads the engine's temporary file, which holds the decoded bytes.
TEST_F(CompressedEngines, JoinedStreamsDecodeWhole)
{
    testsupport::TempDir dir;
    const std::string first = sampleText(3000);
    const std::string second = "second stream\n";
    for (const Codec& codec : codecs()) {
        SCOPED_TRACE(codec.tool);
        const std::string joined = compressed(codec, dir, first) + compressed(codec, dir, second);
        // Zeros after the last stream (tape padding) start no stream and are ignored.
        for (const std::string& bytes : {joined, joined + std::string(1000, '\0')}) {
            const std::string archive = dir.write(std::string("joined.txt.") + codec.plainExtension, bytes);
            auto engine = codec.make(archive, ZipEntry::rootEntry(), nullptr);
            engine->listFiles();
            EXPECT_FALSE(engine->archiveError());
            EXPECT_EQ(readFile(engine->tempFile()), first + second);
        }
    }
}

// Each broken input must give error code 4 with its exact message, no entries and no temporary
// file. A later extraction must fail the same way and write nothing.
TEST_F(CompressedEngines, BrokenStreamsAreErrors)
{
    testsupport::TempDir dir;
    const std::string text = sampleText(200000);
    for (const Codec& codec : codecs()) {
        const std::string good = compressed(codec, dir, text);
        std::string flipped = good;
        // XOR with 0x55 changes the byte at the middle of about 200000 bytes of text once
        // compressed, which lands inside the compressed data rather than in a header.
        flipped[flipped.size() / 2] ^= 0x55;
        const std::string damaged = "Archive issues: the archive is damaged ";
        const std::string notThisKind = "Archive issues: it is not an archive of this kind";
        struct Case {
            const char* what;
            std::string bytes;
            std::string description;
        };
        const Case cases[] = {
            {"a flipped byte", flipped, damaged + "(its compressed data does not decode)"},
            {"cut short", good.substr(0, good.size() - 10), damaged + "(it ends too early)"},
            {"cut in the middle", good.substr(0, good.size() / 2), damaged + "(it ends too early)"},
            {"not compressed", text, notThisKind},
            {"empty", "", notThisKind},
        };
        for (const auto& [what, bytes, description] : cases) {
            SCOPED_TRACE(std::string(codec.tool) + ": " + what);
            const std::string archive = dir.write(std::string("broken.txt.") + codec.plainExtension, bytes);
            auto root = ZipEntry::rootEntry();
            auto engine = codec.make(archive, root, nullptr);
            engine->listFiles();
            EXPECT_EQ(code(engine->archiveError()), 4);
            // The guard keeps the message check from dereferencing an empty optional when the code
            // expectation has already failed.
            if (engine->archiveError()) {
                EXPECT_EQ(engine->archiveError()->localizedDescription(), description);
            }
            EXPECT_TRUE(root->childEntries().empty());
            EXPECT_EQ(engine->tempFile(), "");
            engine->unArchivePath(dir / "out");
            EXPECT_EQ(code(engine->archiveError()), 4);
            EXPECT_FALSE(fs::exists(dir / "out/broken.txt"));
        }
    }
}

// A free-space margin of 2^62 bytes can never be met, so listFiles must fail with code 5 before it
// decodes anything. The message names the archive file and platform::temporaryParent().
TEST_F(CompressedEngines, StopsBeforeTheDiskIsFull)
{
    testsupport::TempDir dir;
    for (const Codec& codec : codecs()) {
        SCOPED_TRACE(codec.tool);
        const std::string archive = dir.write(std::string("notes.txt.") + codec.plainExtension,
                                              compressed(codec, dir, sampleText(1000)));
        auto root = ZipEntry::rootEntry();
        auto engine = codec.make(archive, root, nullptr);
        // No disk has this much room to spare.
        engine->setFreeSpaceMargin(uint64_t(1) << 62);
        engine->listFiles();
        ASSERT_EQ(code(engine->archiveError()), 5);
        EXPECT_EQ(engine->archiveError()->localizedDescription(),
                  std::string("Not enough free disk space to decompress notes.txt.") + codec.plainExtension + " in " +
                      platform::temporaryParent());
        EXPECT_TRUE(root->childEntries().empty());
        EXPECT_EQ(engine->tempFile(), "");
    }
}

TEST_F(CompressedEngines, CancelledAndMissingArchives)
{
    testsupport::TempDir dir;
    for (const Codec& codec : codecs()) {
        SCOPED_TRACE(codec.tool);
        const std::string archive = dir.write(std::string("notes.txt.") + codec.plainExtension,
                                              compressed(codec, dir, sampleText(1000)));
        auto root = ZipEntry::rootEntry();
        auto engine = codec.make(archive, root, nullptr);
        // The thread is cancelled before start(), so listFiles runs already cancelled and must
        // fail with code 100, leaving no entries and no temporary file. join() comes before the
        // checks because the lambda captures the engine by reference.
        platform::Thread worker([&] { engine->listFiles(); });
        worker.cancel();
        worker.start();
        worker.join();
        EXPECT_EQ(code(engine->archiveError()), 100);
        EXPECT_TRUE(root->childEntries().empty());
        EXPECT_EQ(engine->tempFile(), "");

        // The same name, missing.gz, is passed to both codecs. The file does not exist, and
        // listFiles must report code 1.
        auto missing = codec.make(dir / "missing.gz", ZipEntry::rootEntry(), nullptr);
        missing->listFiles();
        EXPECT_EQ(code(missing->archiveError()), 1);
    }
}

// Nine million zero bytes shrink to a small archive. Exactly two progress reports must come, the
// first above zero, non-decreasing, and neither beyond the archive's size on disk. That only holds
// if progress counts compressed bytes read, since a decoded count of 9000000 would be too large.
TEST_F(CompressedEngines, ReportsProgressByCompressedPosition)
{
    testsupport::TempDir dir;
    for (const Codec& codec : codecs()) {
        SCOPED_TRACE(codec.tool);
        const std::string archive = dir.write(std::string("zeros.") + codec.plainExtension,
                                              compressed(codec, dir, std::string(9 * 1000 * 1000, '\0')));
        PositionProgress progress;
        auto engine = codec.make(archive, ZipEntry::rootEntry(), &progress);
        engine->listFiles();
        EXPECT_FALSE(engine->archiveError());
        ASSERT_EQ(progress.positions.size(), 2u);
        EXPECT_GT(progress.positions[0], 0u);
        EXPECT_LE(progress.positions[0], progress.positions[1]);
        EXPECT_LE(progress.positions[1], fs::file_size(archive));
    }
}
