// Extracting a zip with many workers gives what one worker gives: the same
// tree, bytes, dates, modes and error, entry for entry.

#include "Archive/zip/UZipArchive.h"
#include "Archive/zip/ZipExtraction.h"

#include "Archive/core/ZipEntry.h"
#include "platform/Thread.h"

#include "Archive/LimitedChild.h"
#include "ZipTestTools.h"
#include "support/RequiredTool.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace zipcontainer;
using namespace ziptest;
namespace fs = std::filesystem;

namespace {

// One DOS date for every entry built here, so times differ only where modificationTime is set.
constexpr ZipDosDate kDate {2020, 2, 3, 4, 5, 6};

// COFFER_THREADS for as long as it lives.
class ScopedWorkerCount {
public:
    // The old value is kept for the destructor. The final 1 makes setenv overwrite what is there.
    explicit ScopedWorkerCount(unsigned count)
    {
        if (const char* old = std::getenv("COFFER_THREADS"))
            old_ = old;
        ::setenv("COFFER_THREADS", std::to_string(count).c_str(), 1);
    }
    ~ScopedWorkerCount()
    {
        // Restores the earlier value, or removes the variable when there was none, so one
        // extraction's count does not carry into the next.
        if (old_)
            ::setenv("COFFER_THREADS", old_->c_str(), 1);
        else
            ::unsetenv("COFFER_THREADS");
    }
    // Copying is deleted because two owners would both restore the variable.
    ScopedWorkerCount(const ScopedWorkerCount&) = delete;
    ScopedWorkerCount& operator=(const ScopedWorkerCount&) = delete;

private:
    std::optional<std::string> old_;
};

// What an extraction left: every item below the destination with its kind,
// bytes (or link target), permission bits and modification time, and the
// error on the engine.
struct Item {
    // kind is 'f' for a file, 'd' for a folder, 'l' for a link and '?' otherwise. mode keeps only
    // the low 12 bits of st_mode: permissions plus setuid, setgid and sticky.
    char kind;
    std::string content;
    mode_t mode;
    std::int64_t seconds;
    long nanoseconds;
    bool operator==(const Item&) const = default;
};

// error and message stay 0 and empty when the engine reports no error.
struct Outcome {
    std::map<std::string, Item> tree;
    std::int64_t error = 0;
    std::string message;
};

// Keys are paths relative to root with no trailing slash. lstat describes a link itself, and the
// iterator does not descend into linked folders by default. A missing root gives an empty map.
std::map<std::string, Item> snapshot(const std::string& root)
{
    std::map<std::string, Item> tree;
    if (!fs::exists(root))
        return tree;
    for (const auto& found : fs::recursive_directory_iterator(root)) {
        const std::string path = found.path().string();
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        Item item {'?', {}, static_cast<mode_t>(st.st_mode & 07777), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
        if (S_ISREG(st.st_mode)) {
            item.kind = 'f';
            item.content = readFile(path);
        } else if (S_ISDIR(st.st_mode)) {
            item.kind = 'd';
        } else if (S_ISLNK(st.st_mode)) {
            item.kind = 'l';
            item.content = fs::read_symlink(found.path()).string();
        }
        tree[fs::relative(found.path(), root).string()] = item;
    }
    return tree;
}

// Extracts the whole archive, or the node of that path, with `workers`.
Outcome extract(const std::string& archive, const std::string& password, unsigned workers, const std::string& out,
                const std::string& node = "")
{
    // The count stays set while the engine is made and runs.
    ScopedWorkerCount count(workers);
    auto root = ZipEntry::rootEntry();
    UZipArchive engine(archive, root, nullptr, password);
    const ZipEntry* chosen = nullptr;
    // An empty node leaves chosen nullptr, which extracts the whole archive. The tree is searched
    // only after listFiles, with each path trimmed of leading and trailing slashes, so "/d4/"
    // matches "d4". The walk goes on after a match, so the last match is chosen.
    if (!node.empty()) {
        engine.listFiles();
        std::function<void(const ZipEntry&)> find = [&](const ZipEntry& entry) {
            for (const auto& child : entry.childEntries()) {
                std::string path = child->path();
                path.erase(0, path.find_first_not_of('/'));
                path.erase(path.find_last_not_of('/') + 1);
                if (path == node)
                    chosen = child.get();
                find(*child);
            }
        };
        find(*root);
        // When nothing matches, chosen stays nullptr and the whole archive is extracted after this
        // failure is recorded.
        EXPECT_NE(chosen, nullptr) << node;
    }
    engine.unArchivePath(chosen, out);
    Outcome outcome;
    outcome.tree = snapshot(out);
    if (const auto& error = engine.archiveError()) {
        outcome.error = error->code();
        outcome.message = error->localizedDescription();
    }
    return outcome;
}

// Paths only in many are caught by the size check, and paths only in one by the lookup below.
void expectSameOutcome(const Outcome& one, const Outcome& many)
{
    EXPECT_EQ(many.error, one.error);
    EXPECT_EQ(many.message, one.message);
    EXPECT_EQ(many.tree.size(), one.tree.size());
    for (const auto& [path, item] : one.tree) {
        const auto other = many.tree.find(path);
        if (other == many.tree.end()) {
            ADD_FAILURE() << path << " is missing with many workers";
            continue;
        }
        EXPECT_EQ(other->second.kind, item.kind) << path;
        // Sizes are compared first, and contents through EXPECT_TRUE, so a mismatch does not print
        // both contents, which can run to megabytes.
        EXPECT_EQ(other->second.content.size(), item.content.size()) << path;
        EXPECT_TRUE(other->second.content == item.content) << path;
        EXPECT_EQ(other->second.mode, item.mode) << path;
        EXPECT_EQ(other->second.seconds, item.seconds) << path;
        EXPECT_EQ(other->second.nanoseconds, item.nanoseconds) << path;
    }
}

// The mode goes into the upper 16 bits of the external attributes. With 0120777 the entry is a
// link, and its data, such as "elsewhere", becomes the target.
NewEntry entry(std::string name, std::string data, std::uint32_t mode = 0100644)
{
    NewEntry made {std::move(name), std::move(data)};
    made.attributes = mode << 16;
    made.date = kDate;
    return made;
}

// Text that deflates well but takes a while to inflate.
std::string text(std::size_t length, std::uint32_t seed)
{
    // Each noise byte becomes one of the eight letters a to h. A 61-letter slice starting at
    // (i*97)%4000 ends by 4060, inside the 4096 letters. Each pass adds 62 characters, and resize
    // trims the overshoot: length 100 takes two passes of 124 and keeps 100.
    std::string words = noise(4096, seed);
    for (char& c : words)
        c = static_cast<char>('a' + static_cast<unsigned char>(c) % 8);
    std::string made;
    made.reserve(length);
    for (std::size_t i = 0; made.size() < length; ++i)
        made.append(words, (i * 97) % 4000, 61).push_back(' ');
    made.resize(length);
    return made;
}

// Many small files in folders of their own, with varied modes and times.
std::vector<NewEntry> smallFiles(std::size_t count)
{
    // The ten folder entries come first, so file i is entry 10 + i: entry 59 is d9/f049.txt and
    // entry 24 is d4/f014.txt, which the cases break. Odd folders get 0700 and even ones 0755.
    // Every third file from i = 0 gets 0750. Sizes grow by 37 bytes from 100 and times by one
    // second from 1500000000.
    std::vector<NewEntry> entries;
    for (std::size_t folder = 0; folder < 10; ++folder)
        entries.push_back(entry("d" + std::to_string(folder) + "/", "", folder % 2 ? 040700 : 040755));
    for (std::size_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "d%zu/f%03zu.txt", i % 10, i);
        NewEntry file = entry(name, text(100 + i * 37, static_cast<std::uint32_t>(i)), i % 3 ? 0100644 : 0100750);
        file.modificationTime = 1500000000 + static_cast<std::int64_t>(i);
        entries.push_back(std::move(file));
    }
    return entries;
}

// Gives the entry at `index` another CRC in the central directory, so its
// data inflates well and fails the check at the end.
void breakCrc(const std::string& archive, std::size_t index)
{
    // The reader steps index entries from the first to find the central record. It is closed
    // before the archive's bytes are rewritten.
    ZipReader reader;
    ASSERT_EQ(reader.open(archive), ZipResult::Ok);
    ASSERT_EQ(reader.goToFirstFile(), ZipResult::Ok);
    for (std::size_t i = 0; i < index; ++i)
        ASSERT_EQ(reader.goToNextFile(), ZipResult::Ok);
    const std::uint64_t record = reader.filePos()->centralOffset;
    reader.close();
    std::string bytes = readFile(archive);
    // Offset 16 of a central directory header holds the CRC-32, and XOR with 1 always changes it.
    put32(bytes, static_cast<std::size_t>(record) + 16, get32(bytes, static_cast<std::size_t>(record) + 16) ^ 1);
    writeFile(archive, bytes);
}

struct Case {
    const char* label;
    std::vector<NewEntry> entries;
    // Entries whose CRC is broken.
    std::vector<std::size_t> broken;
    // The engine's expected error code, 0 when the extraction must succeed.
    std::int64_t error;
    // The name the error ends with.
    const char* failedName;
    // Relative paths and what they hold ("/" for a folder, "->x" for a link
    // to x), or nullptr when they must be missing.
    std::vector<std::pair<const char*, const char*>> expected;
    // A node to extract alone instead of the whole archive.
    const char* node = "";
};

// The entries between a first and a last one.
std::vector<NewEntry> between(NewEntry first, const std::vector<NewEntry>& middle, NewEntry last)
{
    // With smallFiles(40) the middle is 50 entries, so first is entry 0 and last is entry 51,
    // which the damaged duplicate case breaks.
    std::vector<NewEntry> entries {std::move(first)};
    entries.insert(entries.end(), middle.begin(), middle.end());
    entries.push_back(std::move(last));
    return entries;
}

} // namespace

TEST(ZipExtractionWorkers, ManyWorkersLeaveWhatOneLeaves)
{
    // Larger than a worker's share at once, so another worker takes what
    // follows while it is still being inflated.
    const std::string large = text(3 << 20, 7);
    // A failed entry does not stop the rest: f048 and f050 are still made. Nothing is written
    // through a link, so l/f.txt fails while m.txt is made. A damaged file gives way to the folder
    // of its name. Only d4 is extracted for the chosen folder, so d5 stays absent.
    const std::vector<Case> cases {
        {"many small files", smallFiles(300), {}, 0, "", {{"d3/f013.txt", ""}, {"d9/", "/"}}},
        {"a CRC error in the 50th of 200", smallFiles(200), {59}, 5, "f049.txt",
         {{"d9/f049.txt", nullptr}, {"d8/f048.txt", ""}, {"d0/f050.txt", ""}}},
        {"a later duplicate wins",
         between(entry("dup.bin", large), smallFiles(40), entry("dup.bin", "later")), {}, 0, "",
         {{"dup.bin", "later"}}},
        {"a damaged later duplicate leaves neither",
         between(entry("dup.bin", "earlier"), smallFiles(40), entry("dup.bin", large)),
         {51}, 5, "dup.bin", {{"dup.bin", nullptr}}},
        {"a link then a file under it",
         {entry("l", "elsewhere", 0120777), entry("m.txt", "m"), entry("l/f.txt", "under the link")}, {}, 5, "l/f.txt",
         {{"l", "->elsewhere"}, {"l/f.txt", nullptr}, {"m.txt", "m"}}},
        {"a large damaged file then a folder of its name",
         {entry("x", large), entry("x/", "", 040755), entry("x/inside.txt", "in")}, {0}, 5, "x",
         {{"x", "/"}, {"x/inside.txt", "in"}}},
        {"a small damaged file then a folder of its name",
         {entry("y", "small"), entry("y/", "", 040750), entry("y/inside.txt", "in")}, {0}, 5, "y",
         {{"y", "/"}, {"y/inside.txt", "in"}}},
        {"a chosen folder", smallFiles(120), {24}, 5, "f014.txt",
         {{"d4/f004.txt", ""}, {"d4/f014.txt", nullptr}, {"d5/f005.txt", nullptr}}, "d4"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        testsupport::TempDir dir;
        const std::string archive = dir / "a.zip";
        ASSERT_EQ(writeArchive(archive, test.entries), ZipResult::Ok);
        // CRCs are broken after writing, so both extractions read the same damaged bytes.
        for (std::size_t index : test.broken)
            breakCrc(archive, index);

        // One worker and eight extract the same archive and node into separate folders.
        const Outcome one = extract(archive, "", 1, dir / "one", test.node);
        const Outcome many = extract(archive, "", 8, dir / "many", test.node);
        expectSameOutcome(one, many);

        EXPECT_EQ(many.error, test.error);
        if (test.error) {
            // The file's name, then the cause when the reader knows it.
            const std::string named = archiveFailedToCreateFileError(test.failedName).localizedDescription();
            EXPECT_TRUE(many.message == named || many.message.starts_with(named + ": ")) << many.message;
        }
        for (const auto& [path, content] : test.expected) {
            std::string key = path;
            // snapshot keys carry no trailing slash, so a folder's slash is dropped before the
            // lookup.
            const bool isFolder = key.back() == '/';
            if (isFolder)
                key.pop_back();
            const auto found = many.tree.find(key);
            if (!content) {
                EXPECT_EQ(found, many.tree.end()) << path;
                continue;
            }
            ASSERT_NE(found, many.tree.end()) << path;
            const std::string expected = content;
            // "/" needs a folder, "->x" a link to x, other text those exact bytes, and an empty
            // string only a regular file.
            if (expected == "/")
                EXPECT_EQ(found->second.kind, 'd') << path;
            else if (expected.starts_with("->"))
                EXPECT_EQ(found->second.content, expected.substr(2)) << path;
            else if (!expected.empty())
                EXPECT_EQ(found->second.content, expected) << path;
            else
                EXPECT_EQ(found->second.kind, 'f') << path;
        }
    }
}

// With soft and hard descriptor limits of 64, eight workers must still extract all 300 files
// without error.
TEST(ZipExtractionWorkers, FilesHeldOpenStayWithinTheDescriptorLimit)
{
    testsupport::TempDir dir;
    ASSERT_EQ(writeArchive(dir / "a.zip", smallFiles(300)), ZipResult::Ok);
    const auto fewDescriptors = [] {
        const rlimit bound {64, 64};
        ::setrlimit(RLIMIT_NOFILE, &bound);
    };
    // The child returns the engine's error code, and the parent counts regular files in out.
    // Folder entries are not counted, so the count is 300.
    const int error = testsupport::inLimitedChild(fewDescriptors, [&] {
        return static_cast<int>(extract(dir / "a.zip", "", 8, dir / "out").error);
    });
    EXPECT_EQ(error, 0);
    std::size_t files = 0;
    for (const auto& [path, item] : snapshot(dir / "out"))
        files += item.kind == 'f';
    EXPECT_EQ(files, 300u);
}

namespace {

struct PasswordCase {
    const char* label;
    const char* password;
    std::int64_t error;
    std::size_t files;
};

} // namespace

// 7zz writes an AES-256 zip of 60 files in four folders, from 500 up to 18259 bytes. The archive's
// password must give every source file byte for byte; the wrong one must give error 5 and no
// files, with one worker and with eight.
TEST(ZipExtractionWorkers, AesArchivesWithTheRightAndAWrongPassword)
{
    COFFER_REQUIRE_TOOL("7zz");
    testsupport::TempDir dir;
    for (std::size_t i = 0; i < 60; ++i)
        dir.write("src/d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".txt", text(500 + i * 301, 90 + i));
    const std::string archive = dir / "aes.zip";
    ASSERT_EQ(run("cd " + quote(dir / "src") + " && 7zz a -tzip -mem=AES256 -psecret " + quote(archive) + " ."), 0);

    const std::vector<PasswordCase> cases {
        {"right", "secret", 0, 60},
        {"wrong", "wrong", 5, 0},
    };
    for (const PasswordCase& test : cases) {
        SCOPED_TRACE(test.label);
        const Outcome one = extract(archive, test.password, 1, dir / (std::string("one-") + test.label));
        const Outcome many = extract(archive, test.password, 8, dir / (std::string("many-") + test.label));
        expectSameOutcome(one, many);
        EXPECT_EQ(many.error, test.error);
        std::size_t files = 0;
        for (const auto& [path, item] : many.tree) {
            if (item.kind != 'f')
                continue;
            ++files;
            // Archive paths mirror those under src because 7zz runs from inside it with ".".
            EXPECT_EQ(item.content, readFile(dir / ("src/" + path))) << path;
        }
        EXPECT_EQ(files, test.files);
    }
}

namespace {

// Workers create and remove files while this walks the tree: a file that
// vanished between listing and sizing counts as absent, and nothing here
// throws or resolves paths against the changing disk.
std::map<std::string, std::uintmax_t> fileSizes(const std::string& root)
{
    std::map<std::string, std::uintmax_t> sizes;
    std::error_code error;
    // skip_permission_denied passes over unreadable folders, and a failure to open or advance ends
    // the walk with what was gathered.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code statError;
        const fs::file_status status = it->symlink_status(statError);
        if (statError || !fs::is_regular_file(status))
            continue;
        const std::uintmax_t size = fs::file_size(it->path(), statError);
        if (!statError)
            sizes[it->path().lexically_relative(root).string()] = size;
    }
    return sizes;
}

// Linux keeps one directory per thread under /proc/self/task, so this counts the process's live
// threads.
std::size_t threadsOfThisProcess()
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/task"), {}));
}

// Cancels the extraction's thread at the first report, and notes what the
// destination held then.
class CancelAtFirstReport : public IActionProgress {
public:
    CancelAtFirstReport(platform::Thread& thread, std::string destination)
        : thread_(thread), destination_(std::move(destination))
    {
    }
    // Only the first report acts: once the thread is cancelled, later reports return at once, so
    // sizesAtCancel is the destination just after the cancel.
    void progressFinished(uint64_t) override
    {
        if (thread_.isCancelled())
            return;
        thread_.cancel();
        sizesAtCancel = fileSizes(destination_);
    }

    // Filled during the extraction and read by the test only after join.
    std::map<std::string, std::uintmax_t> sizesAtCancel;

private:
    platform::Thread& thread_;
    std::string destination_;
};

} // namespace

TEST(ZipExtractionWorkers, CancellingStopsEveryWorker)
{
    COFFER_REQUIRE_TOOL("python3");
    testsupport::TempDir dir;
    // Enough entries that making their files alone outlasts the first
    // report, some of them large enough to be cancelled while written.
    constexpr std::size_t Entries = 20000;
    // The script makes 20000 entries in 20 folders of 1000. Each entry with i % 1000 == 999 is 4
    // MiB of zeros written in 1 MiB pieces; the others are a few bytes of text.
    ASSERT_EQ(runPython(dir.path(), R"(
import zipfile
zeros = bytes(1 << 20)
with zipfile.ZipFile('large.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(20000):
        if i % 1000 == 999:
            with z.open('d%02d/large%05d.bin' % (i // 1000, i), 'w') as f:
                for _ in range(4):
                    f.write(zeros)
        else:
            z.writestr('d%02d/f%05d.txt' % (i // 1000, i), 'entry %d' % i)
)"),
              0);
    ScopedWorkerCount count(8);
    // Counted after the worker count is set but before the engine exists, so a thread the
    // extraction leaves behind would raise the later count.
    const std::size_t threadsBefore = threadsOfThisProcess();
    const std::string out = dir / "out";
    UZipArchive engine(dir / "large.zip", ZipEntry::rootEntry(), nullptr, "");
    // The receiver holds this thread to cancel it and is set as the delegate before start, so the
    // first report reaches it.
    platform::Thread thread([&] { engine.unArchivePath(nullptr, out); });
    CancelAtFirstReport receiver(thread, out);
    engine.setActionDelegate(&receiver);
    thread.start();
    thread.join();

    // Equal counts mean every worker has ended once the extraction thread has joined.
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
    ASSERT_TRUE(engine.archiveError());
    EXPECT_EQ(engine.archiveError()->code(), 100);
    // Fewer files on disk at the cancel than entries in the archive means files were still to be
    // made.
    EXPECT_LT(receiver.sizesAtCancel.size(), Entries) << "the cancel came after the extraction";
    // Once cancelled, no worker begins another file, and each writes at
    // most the piece it was writing: files taken but not begun go.
    for (const auto& [path, size] : fileSizes(out)) {
        const auto atCancel = receiver.sizesAtCancel.find(path);
        ASSERT_NE(atCancel, receiver.sizesAtCancel.end()) << path << " was begun after the cancel";
        EXPECT_LE(size, atCancel->second + (1 << 20)) << path;
    }
}

// workersFor takes an entry count, a byte total and the cores available. It never gives more than
// the cores or the entries, and gives 1 for no entries. 30000 files of 300 bytes get 2 of eight
// cores, while files of a mebibyte get all eight.
TEST(ZipExtractionWorkers, SmallEntriesGetFewerWorkers)
{
    struct Case {
        const char* label;
        std::size_t entries;
        std::uint64_t bytes;
        unsigned available;
        unsigned workers;
    };
    const Case cases[] = {
        {"no entries", 0, 0, 8, 1},
        {"one large entry", 1, 1ull << 30, 8, 1},
        {"tiny files", 30000, 30000 * 300ull, 8, 2},
        {"tiny files on one core", 30000, 30000 * 300ull, 1, 1},
        {"files of a mebibyte", 100, 100ull << 20, 8, 8},
        {"files of a mebibyte on three cores", 100, 100ull << 20, 3, 3},
        {"fewer large files than cores", 5, 5ull << 20, 8, 5},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(ZipExtraction::workersFor(test.entries, test.bytes, test.available), test.workers);
    }
}
