/*
 * Tests the U7ZArchive engine against archives that 7zz makes at test time, comparing listing,
 * extraction, errors, modes and progress with what 7zz itself gives. The fixture builds a source
 * tree with fixed times and a solid archive of it. open() builds an engine over the shared root
 * entry and lists, which fills the tree that find() searches and that extractions take entries
 * from. Some tests patch archive bytes and then rewrite both CRCs of the start header, so only the
 * changed content is tested. Failures that depend on the system run in a forked child under a
 * resource limit.
 */
#include "Archive/U7ZArchive.h"

#include "Archive/ArchiveFactory.h"
#include "Archive/core/ZipEntry.h"
#include "platform/Thread.h"

#include <lzma.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "LimitedChild.h"
#include "support/RequiredTool.h"

namespace fs = std::filesystem;

namespace {

// Runs a shell command inside a folder; true when it succeeded.
bool runIn(const std::string& folder, const std::string& command)
{
    // Runs the command inside the single-quoted folder and drops all output; success means exit
    // status 0.
    return std::system(("cd '" + folder + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Two picks in three add "word " and the third adds a random byte, giving repeated text with noise
// mixed in; the same seed gives the same text.
std::string noise(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size)
        text += random() % 3 ? "word " : std::string(1, static_cast<char>(random()));
    text.resize(size);
    return text;
}

void setTime(const std::string& path, int64_t seconds)
{
    // Seconds since 1970 reach the file clock through the system clock.
    fs::last_write_time(path, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds))));
}

int64_t timeOf(const std::string& path)
{
    // lstat reports a link itself, not its target; if it fails, the zeroed struct yields 0.
    struct stat facts {};
    ::lstat(path.c_str(), &facts);
    return facts.st_mtime;
}

// Every item below a folder: relative path -> "d <mtime>" or "f <mtime> <bytes>".
std::map<std::string, std::string> treeOf(const std::string& root, bool withFolderTimes = true)
{
    // Keys are paths relative to root. Folders give "d <mtime>", or just "d" when withFolderTimes
    // is false, and files give "f <mtime> <contents>", so two maps compare equal only when names,
    // kinds, times and contents all match.
    std::map<std::string, std::string> tree;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string path = item.path().string();
        const std::string relative = fs::relative(item.path(), root).string();
        if (item.is_directory())
            tree[relative] = withFolderTimes ? "d " + std::to_string(timeOf(path)) : "d";
        else
            tree[relative] = "f " + std::to_string(timeOf(path)) + " " + readFile(path);
    }
    return tree;
}

const ZipEntry* find(const ZipEntry& node, const std::string& path)
{
    // Searches depth first for the first entry whose path matches exactly; folder paths end in a
    // slash, as in "a/b/".
    for (const auto& child : node.childEntries()) {
        if (child->path() == path)
            return child.get();
        if (const ZipEntry* found = find(*child, path))
            return found;
    }
    return nullptr;
}

uint64_t littleEndian(const std::string& bytes, size_t at, int count)
{
    uint64_t value = 0;
    // Bytes are taken from the highest down and shifted in, so the bytes 0x34 0x12 with count 2
    // give 0x1234.
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

void putLittleEndian(std::string& bytes, size_t at, uint64_t value, int count)
{
    // Writes the low byte first; bits of value beyond count bytes are dropped.
    for (int i = 0; i < count; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

uint32_t crcOf(const std::string& bytes, size_t from, size_t size)
{
    return lzma_crc32(reinterpret_cast<const uint8_t*>(bytes.data()) + from, size, 0);
}

// Makes an archive written with an uncompressed header look made on
// Windows: the attributes of the given Unix modes lose their Unix half and
// keep their DOS bits. The header's CRCs are made right again.
void dropUnixModes(const std::string& path, const std::vector<mode_t>& modes)
{
    std::string file = readFile(path);
    // The next header's offset is read at byte 12 and its size at byte 20; the offset counts from
    // past the 32-byte start header.
    const size_t header = 32 + littleEndian(file, 12, 8);
    const size_t size = littleEndian(file, 20, 8);
    // Every 4-byte window of the header is tested. A value with bit 0x8000 set and a high half
    // equal to one of the modes keeps only its low 15 bits, so its DOS bits stay and its Unix half
    // is cleared.
    for (size_t at = header; at + 4 <= header + size; ++at) {
        const uint64_t value = littleEndian(file, at, 4);
        for (const mode_t mode : modes)
            if ((value & 0x8000) && (value >> 16) == mode)
                putLittleEndian(file, at, value & 0x7FFF, 4);
    }
    // The header CRC at byte 28 lies inside the 20 bytes from byte 12 that the start CRC covers,
    // so it has to be written first.
    putLittleEndian(file, 28, crcOf(file, header, size), 4);
    putLittleEndian(file, 8, crcOf(file, 12, 20), 4);
    writeFile(path, file);
}

class Progress : public IActionProgress {
public:
    // Each finished chunk's byte count is kept in order, so tests can check how many there were,
    // the largest and the sum.
    void progressFinished(uint64_t bytes) override { reports.push_back(bytes); }
    std::vector<uint64_t> reports;
};

class U7ZArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        COFFER_REQUIRE_TOOL("7zz");
        writeFile(dir / "src/a/b/c.txt", "hello");
        // The tree holds a 2,500,000-byte file, an empty file, non-ASCII names and an empty
        // folder, hollow.
        writeFile(dir / "src/a/big.bin", noise(2500000, 1));
        writeFile(dir / "src/a/empty", "");
        writeFile(dir / "src/Ünï/日本語.txt", "non-ascii");
        fs::create_directories(dir / "src/a/hollow");
        // Times are set only after every file is written, and folder times last, because creating
        // an entry in a folder changes the folder's own modification time.
        setTime(dir / "src/a/b/c.txt", 1700000000);
        setTime(dir / "src/a/big.bin", 1600000000);
        setTime(dir / "src/a/empty", 1500000000);
        setTime(dir / "src/Ünï/日本語.txt", 1400000000);
        for (const char* folder : {"a/b", "a/hollow", "a", "Ünï"})
            setTime(dir / (std::string("src/") + folder), 1300000000);
        // -ms=on makes the archive solid and -mx=1 picks the fastest compression.
        ASSERT_TRUE(runIn(dir / "src", "7zz a ../t.7z a Ünï -ms=on -mx=1"));
        archive = dir / "t.7z";
    }

    std::unique_ptr<U7ZArchive> open(const std::string& path, IActionProgress* progress = nullptr)
    {
        // The engine shares root, so each open adds entries to the same tree; tests that open
        // another archive first replace or clear root.
        auto engine = std::make_unique<U7ZArchive>(path, root, progress, "");
        engine->listFiles();
        return engine;
    }

    testsupport::TempDir dir;
    std::string archive;
    std::shared_ptr<ZipEntry> root = ZipEntry::rootEntry();
};

TEST_F(U7ZArchiveTest, TheFactoryMakesTheEngineFor7zFiles)
{
    auto engine = ArchiveFactory::makeArchive(archive, root, nullptr, "");
    ASSERT_NE(dynamic_cast<U7ZArchive*>(engine.get()), nullptr);
}

TEST_F(U7ZArchiveTest, ListingBuildsTheTreeWithFoldersSizesDatesAndIndexes)
{
    auto engine = open(archive);
    EXPECT_FALSE(engine->archiveError());
    const ZipEntry* folder = find(*root, "a/b/");
    const ZipEntry* file = find(*root, "a/b/c.txt");
    const ZipEntry* unicode = find(*root, "Ünï/日本語.txt");
    ASSERT_TRUE(folder && file && unicode);
    EXPECT_FALSE(folder->isLeaf());
    EXPECT_EQ(file->uncompressedSize(), 5u);
    EXPECT_EQ(file->date(), ArchiveBase::Date(std::chrono::seconds(1700000000)));
    // a/ totals big.bin, b/c.txt and empty: 2,500,000 + 5 + 0 = 2,500,005 bytes.
    EXPECT_EQ(find(*root, "a/")->totalSize(), 2500005u);
    ASSERT_NE(find(*root, "a/hollow/"), nullptr);
    // The index brings the same entry back: entries differ in their sizes.
    EXPECT_NE(file->getFilePos().num_of_file, find(*root, "a/big.bin")->getFilePos().num_of_file);
}

// A file that fills a folder alone takes what 7zz lists as its packed
// size; the files of a solid folder share its streams and have none of
// their own (never 0), and an empty file takes no bytes at all.
TEST_F(U7ZArchiveTest, AFileHasAStoredSizeOnlyWhenItsFolderHoldsItAlone)
{
    // -ms=off puts each file in a folder of its own, unlike the solid t.7z.
    ASSERT_TRUE(runIn(dir / "src", "7zz a ../apart.7z a -ms=off -mx=1"));
    ASSERT_TRUE(runIn(dir.path(), "{ 7zz l -slt apart.7z > apart.txt; }"));
    // "Path = x" then, a few lines below, "Packed Size = n".
    std::map<std::string, uint64_t> listed;
    std::istringstream lines(readFile(dir / "apart.txt"));
    std::string line, path;
    // A Packed Size line belongs to the last Path line above it. The length test skips lines whose
    // size is blank, so files without a packed size get no entry in listed.
    while (std::getline(lines, line)) {
        if (line.starts_with("Path = "))
            path = line.substr(7);
        else if (line.starts_with("Packed Size = ") && line.size() > 14)
            listed[path] = std::stoull(line.substr(14));
    }
    struct Case {
        const char* archive;
        const char* path;
        std::optional<uint64_t> stored; // nothing: 7zz's figure
        bool has;
    };
    const Case cases[] = {
        {"apart.7z", "a/big.bin", std::nullopt, true},
        {"apart.7z", "a/b/c.txt", std::nullopt, true},
        {"apart.7z", "a/empty", 0, true},
        {"t.7z", "a/big.bin", std::nullopt, false},
        {"t.7z", "a/b/c.txt", std::nullopt, false},
        {"t.7z", "a/empty", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " " + c.path);
        // Each case starts from a new root, so entries of the previous archive do not mix in.
        root = ZipEntry::rootEntry();
        auto engine = open(dir / c.archive);
        const ZipEntry* file = find(*root, c.path);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->hasCompressedSize(), c.has);
        // Without a stored size the shown compressed string is "-".
        if (!c.has) {
            EXPECT_EQ(file->compressedString(), "-");
            continue;
        }
        ASSERT_TRUE(c.stored || listed.count(c.path));
        const uint64_t expected = c.stored ? *c.stored : listed.at(c.path);
        EXPECT_EQ(file->compressedSize(), expected);
        // A non-zero stored size must differ from the unpacked size, which catches the unpacked
        // size being reported as the packed one.
        if (expected > 0) {
            EXPECT_NE(file->compressedSize(), file->uncompressedSize()) << "the unpacked size";
        }
    }
}

TEST_F(U7ZArchiveTest, ExtractingEverythingGivesWhat7zzGives)
{
    // 7zz extracts the same archive into reference; treeOf compares names, contents and the times
    // of both files and folders.
    ASSERT_TRUE(runIn(dir.path(), "7zz x t.7z -oreference"));
    Progress progress;
    auto engine = open(archive, &progress);
    engine->unArchivePath(dir / "ours");
    EXPECT_FALSE(engine->archiveError());
    EXPECT_EQ(treeOf(dir / "ours"), treeOf(dir / "reference"));
}

TEST_F(U7ZArchiveTest, ReportsProgressForEveryChunkWritten)
{
    // 9,000,000 zero bytes pack to very little but still have to be written out in many chunks.
    writeFile(dir / "z/zeros.bin", std::string(9000000, '\0'));
    ASSERT_TRUE(runIn(dir / "z", "7zz a ../z.7z zeros.bin"));
    Progress progress;
    auto engine = open(dir / "z.7z", &progress);
    engine->unArchivePath(dir / "out");
    EXPECT_FALSE(engine->archiveError());
    EXPECT_EQ(fs::file_size(dir / "out/zeros.bin"), 9000000u);
    // One report a chunk, none larger than a chunk, every byte reported.
    ASSERT_GE(progress.reports.size(), 9000000u / Archive7ZChunkSize);
    uint64_t reported = 0;
    for (const uint64_t report : progress.reports) {
        EXPECT_LE(report, Archive7ZChunkSize);
        reported += report;
    }
    EXPECT_EQ(reported, 9000000u);
}

TEST_F(U7ZArchiveTest, OneFileLandsUnderTheDestinationByItsName)
{
    auto engine = open(archive);
    // Only the file's own name lands under the destination, without its Ünï/ folder, and it keeps
    // its stored time.
    engine->unArchivePath(find(*root, "Ünï/日本語.txt"), dir / "out/ünï dest");
    EXPECT_FALSE(engine->archiveError());
    EXPECT_EQ(readFile(dir / "out/ünï dest/日本語.txt"), "non-ascii");
    EXPECT_EQ(timeOf(dir / "out/ünï dest/日本語.txt"), 1400000000);
}

TEST_F(U7ZArchiveTest, AFolderComesWithEverythingBelowItRelativeToItsParent)
{
    auto engine = open(archive);
    // Extracting a/ keeps the a/ prefix and yields six items: a, a/b, a/b/c.txt, a/big.bin,
    // a/empty and a/hollow; folder times stay out of the comparison.
    engine->unArchivePath(find(*root, "a/"), dir / "out");
    EXPECT_FALSE(engine->archiveError());
    const std::map<std::string, std::string> tree = treeOf(dir / "out", false);
    EXPECT_EQ(tree.size(), 6u);
    EXPECT_EQ(tree.at("a/b/c.txt"), "f 1700000000 hello");
    EXPECT_EQ(tree.at("a/empty"), "f 1500000000 ");
    EXPECT_EQ(tree.at("a/hollow"), "d");
    EXPECT_EQ(readFile(dir / "out/a/big.bin"), readFile(dir / "src/a/big.bin"));
}

TEST_F(U7ZArchiveTest, AnEntryIsFoundByItsIndexWhateverEncodingShowsItsName)
{
    // Names are decoded with the encoding given as the last argument, so the UTF-8 name shows
    // differently.
    auto engine = std::make_unique<U7ZArchive>(archive, root, nullptr, "", 5 /* ISO Latin-1 */);
    engine->listFiles();
    const ZipEntry* shown = nullptr;
    std::function<void(const ZipEntry&)> look = [&](const ZipEntry& node) {
        for (const auto& child : node.childEntries()) {
            // The only 9-byte file is 日本語.txt holding "non-ascii", so its size finds it whatever
            // its name shows.
            if (child->isLeaf() && child->uncompressedSize() == 9)
                shown = child.get();
            look(*child);
        }
    };
    look(*root);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->name(), "日本語.txt");
    // The entry is reached by its index, and the file is written under the name as shown.
    engine->unArchivePath(shown, dir / "out");
    EXPECT_FALSE(engine->archiveError());
    EXPECT_EQ(readFile(dir / ("out/" + shown->name())), "non-ascii");
}

TEST_F(U7ZArchiveTest, NamesThatClimbOutStayInsideTheDestination)
{
    writeFile(dir / "evil/xxxevil.txt", "evil");
    // -mhc=off leaves the header uncompressed, so the UTF-16 name can be found and changed in
    // place.
    ASSERT_TRUE(runIn(dir / "evil", "7zz a ../evil.7z xxxevil.txt -mhc=off"));
    std::string bytes = readFile(dir / "evil.7z");
    const std::string utf16("x\0x\0x\0e\0", 8);
    const size_t at = bytes.find(utf16);
    ASSERT_NE(at, std::string::npos);
    // Replacing the 6 bytes of "xxx" in UTF-16 with "../" turns the name into ../evil.txt without
    // changing its length.
    bytes.replace(at, 6, std::string(".\0.\0/\0", 6));
    // Both CRCs of the signature header cover what changed.
    uint64_t offset = 0;
    uint64_t size = 0;
    std::memcpy(&offset, bytes.data() + 12, 8);
    std::memcpy(&size, bytes.data() + 20, 8);
    // The header CRC at byte 28 is rewritten before the start CRC over bytes 12 to 31, which
    // include it.
    const uint32_t headerCrc = lzma_crc32(reinterpret_cast<const uint8_t*>(bytes.data()) + 32 + offset, size, 0);
    std::memcpy(bytes.data() + 28, &headerCrc, 4);
    const uint32_t startCrc = lzma_crc32(reinterpret_cast<const uint8_t*>(bytes.data()) + 12, 20, 0);
    std::memcpy(bytes.data() + 8, &startCrc, 4);
    writeFile(dir / "evil.7z", bytes);

    auto engine = open(dir / "evil.7z");
    // The listing keeps the climbing name, but extraction must write evil.txt inside the
    // destination and nothing beside it.
    ASSERT_NE(find(*root, "../evil.txt"), nullptr);
    engine->unArchivePath(dir / "jail/inside");
    EXPECT_FALSE(engine->archiveError());
    EXPECT_EQ(readFile(dir / "jail/inside/evil.txt"), "evil");
    EXPECT_FALSE(fs::exists(dir / "jail/evil.txt"));
}

TEST_F(U7ZArchiveTest, UnreadableMethodsListButFailNamingTheEntryAndTheMethod)
{
    // Two blocks: the PPMd one fails, the LZMA2 one still comes out.
    ASSERT_TRUE(runIn(dir / "src", "7zz a ../ppmd.7z a/b -m0=PPMd"));
    ASSERT_TRUE(runIn(dir / "src", "7zz a ../ppmd.7z Ünï -m0=LZMA2"));
    auto engine = open(dir / "ppmd.7z");
    EXPECT_FALSE(engine->archiveError());
    ASSERT_NE(find(*root, "a/b/c.txt"), nullptr);
    engine->unArchivePath(dir / "out");
    // Listing succeeded; extraction reports the unreadable entry by name and method with the
    // FailedToCreateFile code, and the other block's file is still written.
    ASSERT_TRUE(engine->archiveError());
    EXPECT_EQ(engine->archiveError()->code(), ArchiveErrorFailedToCreateFile);
    EXPECT_EQ(engine->archiveError()->localizedDescription(),
              archiveUnsupportedMethodError("c.txt", "PPMd").localizedDescription());
    EXPECT_FALSE(fs::exists(dir / "out/a/b/c.txt"));
    EXPECT_EQ(readFile(dir / "out/Ünï/日本語.txt"), "non-ascii");

    // Asking for that one entry gives the same message.
    engine->unArchivePath(find(*root, "a/b/c.txt"), dir / "one");
    ASSERT_TRUE(engine->archiveError());
    EXPECT_EQ(engine->archiveError()->localizedDescription(),
              archiveUnsupportedMethodError("c.txt", "PPMd").localizedDescription());
}

TEST_F(U7ZArchiveTest, DamagedDataNamesTheEntry)
{
    writeFile(dir / "plain/first.txt", "the first entry's bytes");
    writeFile(dir / "plain/second.txt", "the second entry's bytes");
    // -m0=Copy with -ms=off stores each file raw in a folder of its own, so its bytes can be found
    // and changed in place.
    ASSERT_TRUE(runIn(dir / "plain", "7zz a ../crc.7z first.txt second.txt -m0=Copy -ms=off"));
    std::string bytes = readFile(dir / "crc.7z");
    const size_t at = bytes.find("first entry");
    ASSERT_NE(at, std::string::npos);
    // One changed letter keeps the size but breaks the entry's checksum; the error must name
    // first.txt, and second.txt, in its own folder, must still come out.
    bytes[at] = 'F';
    writeFile(dir / "crc.7z", bytes);

    auto engine = open(dir / "crc.7z");
    engine->unArchivePath(dir / "out");
    ASSERT_TRUE(engine->archiveError());
    EXPECT_EQ(engine->archiveError()->localizedDescription(),
              archiveDamagedEntryError("first.txt").localizedDescription());
    EXPECT_FALSE(fs::exists(dir / "out/first.txt"));
    EXPECT_EQ(readFile(dir / "out/second.txt"), "the second entry's bytes");
}

// Past damage in a solid block nothing decodes, but what came before it
// did: those files are kept, the one at the damage is named and the ones
// after it are counted, however many threads decode the block.
TEST_F(U7ZArchiveTest, ADamagedSolidBlockKeepsTheFilesBeforeTheDamage)
{
    // In the order given to 7zz, c.txt holds bytes 200,000 to 600,000 of the 800,000 unpacked.
    const std::map<std::string, size_t> sizes = {
        {"a.txt", 100000}, {"b.txt", 100000}, {"c.txt", 400000}, {"d.txt", 100000}, {"e.txt", 100000}};
    uint32_t seed = 10;
    for (const auto& [name, size] : sizes)
        writeFile(dir / ("solid/" + name), noise(size, seed++));
    ASSERT_TRUE(runIn(dir / "solid", "7zz a ../solid.7z a.txt b.txt c.txt d.txt e.txt -ms=on -m0=LZMA2 -mmt=1"));
    std::string bytes = readFile(dir / "solid.7z");
    // The middle of the packed stream lies in c.txt's share of it.
    const size_t packed = bytes.size() - 32 - littleEndian(bytes, 20, 8);
    bytes[32 + packed / 2] = static_cast<char>(bytes[32 + packed / 2] ^ 0x55);
    writeFile(dir / "solid.7z", bytes);

    // The same damage is read with one and with eight decoding threads, set through
    // COFFER_THREADS, and both must give the same outcome.
    for (const char* threads : {"1", "8"}) {
        SCOPED_TRACE(threads);
        const testsupport::ScopedEnvironment environment({{"COFFER_THREADS", threads}});
        const std::string out = dir / (std::string("out") + threads);
        auto engine = open(dir / "solid.7z");
        engine->unArchivePath(out);
        ASSERT_TRUE(engine->archiveError());
        EXPECT_EQ(engine->archiveError()->localizedDescription(),
                  archiveDamagedEntryError("c.txt").localizedDescription() +
                      ", and 2 files after it were not extracted");
        std::set<std::string> written;
        for (const auto& item : fs::directory_iterator(out))
            written.insert(item.path().filename().string());
        // Only a.txt and b.txt, which lie before the damage, are written; no partial c.txt is
        // left.
        EXPECT_EQ(written, (std::set<std::string>{"a.txt", "b.txt"}));
        EXPECT_EQ(readFile(out + "/b.txt"), readFile(dir / "solid/b.txt"));
    }
}

TEST_F(U7ZArchiveTest, OutputThatCannotBeWrittenSetsError5)
{
    // A regular file stands where the destination folder would be made.
    writeFile(dir / "occupied", "a file where the destination should be");
    auto engine = open(archive);
    engine->unArchivePath(dir / "occupied");
    ASSERT_TRUE(engine->archiveError());
    EXPECT_EQ(engine->archiveError()->code(), ArchiveErrorFailedToCreateFile);
    engine->unArchivePath(find(*root, "a/b/c.txt"), dir / "occupied");
    ASSERT_TRUE(engine->archiveError());
    EXPECT_EQ(engine->archiveError()->code(), ArchiveErrorFailedToCreateFile);
    // The file in the way is left as it was.
    EXPECT_EQ(readFile(dir / "occupied"), "a file where the destination should be");
}

TEST_F(U7ZArchiveTest, WhatTheWriterCannotDoIsError5AndTheOtherEntriesStillCome)
{
    struct Case {
        const char* label;
        std::function<void(const std::string&)> prepare;
        // The whole archive, or the folder "a/".
        bool whole;
        // When set, the extraction runs with files limited to this size.
        rlim_t fileLimit;
        // A file that must still come, and one that must not be left.
        const char* stillComes;
        const char* absent;
    };
    // A file named b blocks folder a/b, a folder named big.bin blocks that file, and a
    // 1,000,000-byte file limit makes the 2,500,000-byte big.bin fail partway; in each case the
    // other entries must still come.
    const Case cases[] = {
        {"folder that cannot be made", [](const std::string& out) { writeFile(out + "/a/b", "x"); }, true, 0,
         "Ünï/日本語.txt", "a/b/c.txt"},
        {"chosen folder that cannot be made", [](const std::string& out) { writeFile(out + "/a/b", "x"); }, false,
         0, "a/big.bin", "a/b/c.txt"},
        {"name in the way", [](const std::string& out) { fs::create_directories(out + "/a/big.bin/x"); }, true, 0,
         "a/b/c.txt", "a/big.bin/big.bin"},
        {"write that fails", [](const std::string&) {}, true, 1000000, "Ünï/日本語.txt", "a/big.bin"},
    };
    // One engine serves every case, and each case writes into its own folder under out.
    auto engine = open(archive);
    const ZipEntry* folder = find(*root, "a/");
    ASSERT_NE(folder, nullptr);
    for (const Case& c : cases) {
        const std::string out = dir / ("out/" + std::string(c.label));
        fs::create_directories(out);
        c.prepare(out);
        const auto extract = [&] {
            if (c.whole)
                engine->unArchivePath(out);
            else
                engine->unArchivePath(folder, out);
            const auto error = engine->archiveError();
            return error ? static_cast<int>(error->code()) : 0;
        };
        // With a file limit, the extraction runs in a forked child with RLIMIT_FSIZE set, and the
        // child's exit status carries the code; the files it wrote stay for the checks below.
        // Every case must end with code 5.
        EXPECT_EQ(c.fileLimit ? testsupport::inLimitedChild(testsupport::fileSizeLimit(c.fileLimit), extract) : extract(), 5) << c.label;
        EXPECT_TRUE(fs::is_regular_file(out + "/" + c.stillComes)) << c.label;
        // For the blocked big.bin, the file must not be placed inside the folder that is in its
        // way.
        EXPECT_FALSE(fs::exists(out + "/" + c.absent)) << c.label;
    }
}

TEST_F(U7ZArchiveTest, ADecodingThreadThatCannotStartIsError4NotAnException)
{
    // The address-space limit that stops new threads cannot be set under a sanitizer, so the test
    // is skipped there.
    if (testsupport::UnderSanitizer)
        GTEST_SKIP() << "the address space cannot be limited under a sanitizer";
    auto engine = open(archive);
    // In a child that cannot start threads, extraction must end with ArchiveErrorArchive and write
    // no big.bin; an escaped exception would instead make the child exit with 255.
    const int code = testsupport::inLimitedChild(testsupport::noNewThreads, [&] {
        engine->unArchivePath(dir / "out");
        const auto error = engine->archiveError();
        return error ? static_cast<int>(error->code()) : 0;
    });
    EXPECT_EQ(code, ArchiveErrorArchive);
    EXPECT_FALSE(fs::exists(dir / "out/a/big.bin"));
}

TEST_F(U7ZArchiveTest, ListingFailuresSetError1Or4)
{
    // -mhe=on encrypts the header as well, so listing cannot read names without the password.
    ASSERT_TRUE(runIn(dir / "src", "7zz a ../hidden.7z a/b -psecret -mhe=on"));
    // 100 bytes cut the archive short, flipping a byte 20 from the end changes the header without
    // fixing its CRC, and 200 't' bytes lack the 7z signature.
    writeFile(dir / "bad.7z", readFile(archive).substr(0, 100));
    std::string badHeader = readFile(archive);
    badHeader[badHeader.size() - 20] ^= 0x55;
    writeFile(dir / "badHeader.7z", badHeader);
    writeFile(dir / "text.7z", std::string(200, 't'));
    const std::vector<std::tuple<std::string, int64_t, std::string>> cases = {
        {dir / "missing.7z", ArchiveErrorFailedOpenFile, "Failed to open archive file: No such file or directory"},
        {dir / "text.7z", ArchiveErrorFailedOpenFile, "Failed to open archive file: it is not an archive of this kind"},
        {dir / "hidden.7z", ArchiveErrorArchive, "Encrypted"},
        {dir / "bad.7z", ArchiveErrorArchive, "Archive issues: the archive is damaged (it ends too early)"},
        {dir / "badHeader.7z", ArchiveErrorArchive, "Archive issues: the archive is damaged (header checksum mismatch)"},
    };
    for (const auto& [path, code, text] : cases) {
        // Clearing the root for each case lets the empty-tree check see only this archive's
        // listing.
        root->clear();
        auto engine = open(path);
        ASSERT_TRUE(engine->archiveError()) << path;
        EXPECT_EQ(engine->archiveError()->code(), code) << path;
        EXPECT_NE(engine->archiveError()->localizedDescription().find(text), std::string::npos);
        EXPECT_TRUE(root->childEntries().empty());
    }
}

TEST_F(U7ZArchiveTest, AnEntryWithoutAStoredTimeHasNoDateAndKeepsTheExtractionTime)
{
    // -mtm=off stores no modification time for the entry.
    ASSERT_TRUE(runIn(dir / "src", "7zz a ../notime.7z a/b/c.txt -mtm=off"));
    auto engine = open(dir / "notime.7z");
    const ZipEntry* file = find(*root, "a/b/c.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->date());
    // Five seconds of slack allow for whole-second file times against the clock read here.
    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(5);
    engine->unArchivePath(dir / "out");
    EXPECT_GE(timeOf(dir / "out/a/b/c.txt"), std::chrono::system_clock::to_time_t(before));
}

TEST_F(U7ZArchiveTest, DatesPastTheYear2262ListAndLandAsStored)
{
    const std::pair<const char*, int64_t> dated[] = {
        {"late/2256.txt", 9038390400},  // 2256-06-01 00:00:00 UTC
        {"late/2300.txt", 10413792000}, // 2300-01-01 00:00:00 UTC
    };
    for (const auto& [name, seconds] : dated) {
        writeFile(dir / ("src/" + std::string(name)), name);
        // utimensat sets both access and modification times to the whole seconds given.
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / ("src/" + std::string(name))).c_str(), times, 0), 0);
    }
    ASSERT_TRUE(runIn(dir / "src", "7zz a ../late.7z late"));
    auto engine = open(dir / "late.7z");
    ASSERT_FALSE(engine->archiveError());
    engine->unArchivePath(dir / "out");
    ASSERT_FALSE(engine->archiveError());
    for (const auto& [name, seconds] : dated) {
        const ZipEntry* file = find(*root, name);
        ASSERT_NE(file, nullptr) << name;
        // The listed date and the extracted file's time must both equal the stored seconds.
        EXPECT_EQ(file->date(), DateTime::fromUnix(seconds)) << name;
        EXPECT_EQ(timeOf(dir / ("out/" + std::string(name))), seconds) << name;
    }
}

TEST_F(U7ZArchiveTest, CancellingAWholeExtractionIsNoErrorButCancellingAFolderIs)
{
    auto engine = open(archive);
    const ZipEntry* folder = find(*root, "a/");
    std::optional<platform::Error> whole;
    std::optional<platform::Error> chosen;
    platform::Thread thread([&] {
        engine->unArchivePath(dir / "whole");
        whole = engine->archiveError();
        engine->unArchivePath(folder, dir / "chosen");
        chosen = engine->archiveError();
    });
    // cancel is called before start, so the body runs already cancelled: the whole extraction
    // stops with no error and no big.bin, while the chosen folder reports ArchiveErrorCancel.
    thread.cancel();
    thread.start();
    thread.join();
    EXPECT_FALSE(whole);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->code(), ArchiveErrorCancel);
    EXPECT_FALSE(fs::exists(dir / "whole/a/big.bin"));
}

} // namespace

TEST_F(U7ZArchiveTest, ReadOnlyDosAttributesTakeTheWriteBits)
{
    writeFile(dir / "dos/ro/inside.txt", "in");
    writeFile(dir / "dos/ro.txt", "read only");
    writeFile(dir / "dos/rw.txt", "writable");
    ::chmod((dir / "dos/ro.txt").c_str(), 0444);
    ::chmod((dir / "dos/rw.txt").c_str(), 0644);
    ::chmod((dir / "dos/ro/inside.txt").c_str(), 0644);
    ::chmod((dir / "dos/ro").c_str(), 0555);
    // The ro folder is 0555 while 7zz archives it and gets 0755 back afterwards; -mhc=off keeps
    // the header uncompressed so dropUnixModes can find the attribute words.
    ASSERT_TRUE(runIn(dir / "dos", "7zz a -mhc=off ../d.7z ro ro.txt rw.txt"));
    ::chmod((dir / "dos/ro").c_str(), 0755);
    // After this, the three modes listed carry only their DOS bits, as if made on Windows.
    dropUnixModes(dir / "d.7z", {0100444, 0100644, 040555});

    auto engine = open(dir / "d.7z");
    engine->unArchivePath(dir / "out");
    EXPECT_FALSE(engine->archiveError());
    // The umask can be read only by setting it, so it is set and restored at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const struct {
        const char* path;
        mode_t mode;
    } expected[] = {{"ro.txt", 0444}, {"rw.txt", 0666}, {"ro", 0555}, {"ro/inside.txt", 0666}};
    for (const auto& item : expected) {
        struct stat facts {};
        ASSERT_EQ(::lstat((dir / ("out/" + std::string(item.path))).c_str(), &facts), 0) << item.path;
        EXPECT_EQ(facts.st_mode & 07777, item.mode & ~mask) << item.path;
    }
    // Files inside the read-only folder still come out; the folder is then given 0755 so the
    // temporary folder can be removed.
    EXPECT_EQ(readFile(dir / "out/ro/inside.txt"), "in");
    ::chmod((dir / "out/ro").c_str(), 0755);
}

TEST_F(U7ZArchiveTest, UnixModesAndSymbolicLinksComeBack)
{
    writeFile(dir / "unix/script.sh", "#!/bin/sh\n");
    writeFile(dir / "unix/private.txt", "secret");
    ::chmod((dir / "unix/script.sh").c_str(), 0750);
    ::chmod((dir / "unix/private.txt").c_str(), 04640);
    fs::create_symlink("private.txt", dir / "unix/link");
    fs::create_symlink("/etc", dir / "unix/outside");
    // -snl stores the links themselves instead of the files they point to.
    ASSERT_TRUE(runIn(dir / "unix", "7zz a -snl ../u.7z script.sh private.txt link outside"));

    auto engine = open(dir / "u.7z");
    engine->unArchivePath(dir / "out");
    EXPECT_FALSE(engine->archiveError());
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // Modes come back less the umask; private.txt was 04640.
    struct stat facts {};
    ASSERT_EQ(::lstat((dir / "out/script.sh").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0750u & ~mask);
    ASSERT_EQ(::lstat((dir / "out/private.txt").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0640u & ~mask); // no set-user-id
    EXPECT_EQ(fs::read_symlink(dir / "out/link"), "private.txt");
    EXPECT_EQ(fs::read_symlink(dir / "out/outside"), "/etc"); // a link may point anywhere
    // Reading through link reaches private.txt's content, so it was restored as a link to that
    // file.
    EXPECT_EQ(readFile(dir / "out/link"), "secret");
}
