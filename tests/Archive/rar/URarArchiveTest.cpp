#include "Archive/rar/URarArchive.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include "Archive/ArchiveFactory.h"
#include "Archive/rar/RarReader.h"
#include "Archive/core/ZipEntry.h"
#include "base/text/StringEncoding.h"
#include "platform/Thread.h"
#include "Archive/LimitedChild.h"
#include "support/RequiredTool.h"
#include "support/ScopedTimeZone.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

const ZipEntry::Date kDate = sys_days{2019y / July / 14} + 8h + 30min;

#define REQUIRE_RAR() COFFER_REQUIRE_TOOL("rar")

// Runs "rar a" inside `folder` with the arguments.
void rarAdd(const std::string& folder, const std::string& arguments)
{
    const std::string command = "cd '" + folder + "' && rar a -idq -y " + arguments + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void setDate(const std::string& path)
{
    const timespec when {static_cast<time_t>(duration_cast<seconds>(kDate.time_since_epoch()).count()), 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The tree every fixture archives: folders, an empty folder, a non-ASCII
// name, an executable and a symbolic link, all dated kDate.
std::string makeSourceTree(const testsupport::TempDir& dir)
{
    const std::string src = dir / "src";
    dir.write("src/dir/a.txt", "alpha");
    dir.write("src/dir/sub/b.txt", "bravo");
    dir.write("src/grüße.txt", "umlaut");
    dir.write("src/run.sh", "#!/bin/sh\n");
    ::chmod((src + "/run.sh").c_str(), 0750);
    fs::create_directory(src + "/empty");
    fs::create_symlink("dir/a.txt", src + "/link");
    for (const char* item : {"dir/a.txt", "dir/sub/b.txt", "grüße.txt", "run.sh", "link", "dir/sub", "dir", "empty"})
        setDate(src + "/" + item);
    return src;
}

// Makes dir/NAME from the source tree with the extra rar switches.
std::string makeArchive(const testsupport::TempDir& dir, const std::string& name, const std::string& switches)
{
    const std::string src = fs::exists(dir / "src") ? dir / "src" : makeSourceTree(dir);
    const std::string archive = dir / name;
    rarAdd(src, "-r -ol " + switches + " '" + archive + "' .");
    return archive;
}

void walk(const ZipEntry& node, const std::function<void(const ZipEntry&)>& visit)
{
    for (const auto& child : node.childEntries()) {
        visit(*child);
        walk(*child, visit);
    }
}

std::string trimmed(std::string path)
{
    while (!path.empty() && path.front() == '/')
        path.erase(path.begin());
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

const ZipEntry* find(const ZipEntry& root, const std::string& path)
{
    const ZipEntry* found = nullptr;
    walk(root, [&](const ZipEntry& entry) {
        if (!found && trimmed(entry.path()) == path)
            found = &entry;
    });
    return found;
}

// "path" for files, "path/" for folders, in tree order.
std::vector<std::string> listing(const ZipEntry& root)
{
    std::vector<std::string> paths;
    walk(root, [&](const ZipEntry& entry) { paths.push_back(trimmed(entry.path()) + (entry.isLeaf() ? "" : "/")); });
    std::sort(paths.begin(), paths.end());
    return paths;
}

struct Opened {
    std::shared_ptr<ZipEntry> root = ZipEntry::rootEntry();
    std::unique_ptr<URarArchive> engine;
};

Opened listArchive(const std::string& path, const std::string& password = "",
                   uint64_t encoding = ArchiveBase::NoEncoding)
{
    Opened opened;
    opened.engine = std::make_unique<URarArchive>(path, opened.root, nullptr, password, encoding);
    opened.engine->listFiles();
    return opened;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int64_t errorCode(const IArchive& engine)
{
    const auto error = engine.archiveError();
    return error ? error->code() : 0;
}

const std::vector<std::string> kTree = {"dir/",  "dir/a.txt", "dir/sub/", "dir/sub/b.txt", "empty/",
                                        "grüße.txt", "link",  "run.sh"};

// One entry of a rar 4 archive written byte by byte: rar itself no longer
// writes that format. Data is stored as it is.
struct Rar4Entry {
    std::string name;
    std::string data = "";
    // 2 Windows (DOS attributes), 3 Unix (a mode).
    uint8_t host = 3;
    uint32_t attributes = 0100644;
    bool isFolder = false;
    // The checksum the header states, when it is not the data's.
    std::optional<uint32_t> crc = std::nullopt;
};

std::string rar4Of(const std::vector<Rar4Entry>& entries)
{
    const auto little = [](std::string& out, uint64_t value, int count) {
        for (int i = 0; i < count; ++i)
            out += static_cast<char>(value >> (8 * i));
    };
    // A block: its header's checksum (the low half of a CRC-32) first.
    const auto block = [&little](uint8_t type, uint16_t flags, const std::string& rest) {
        std::string header(1, static_cast<char>(type));
        little(header, flags, 2);
        little(header, 2 + 5 + rest.size(), 2);
        header += rest;
        const uLong crc = ::crc32(0, reinterpret_cast<const Bytef*>(header.data()), static_cast<uInt>(header.size()));
        std::string out;
        little(out, crc & 0xFFFF, 2);
        return out + header;
    };
    std::string out("Rar!\x1a\x07\x00", 7);
    out += block(0x73, 0, std::string(6, '\0'));
    for (const Rar4Entry& entry : entries) {
        std::string rest;
        little(rest, entry.data.size(), 4);
        little(rest, entry.data.size(), 4);
        rest += static_cast<char>(entry.host);
        little(rest, entry.crc.value_or(::crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()),
                                                static_cast<uInt>(entry.data.size()))), 4);
        little(rest, (40u << 25) | (1u << 21) | (1u << 16), 4); // 2020-01-01 00:00
        rest += static_cast<char>(29);                          // version to extract
        rest += static_cast<char>(0x30);                        // stored
        little(rest, entry.name.size(), 2);
        little(rest, entry.attributes, 4);
        rest += entry.name;
        out += block(0x74, entry.isFolder ? 0x80E0 : 0x8000, rest) + entry.data;
    }
    return out + block(0x7B, 0x4000, "");
}

// Runs the body on a thread that is cancelled before it starts.
void onCancelledThread(const std::function<void()>& body)
{
    platform::Thread thread(body);
    thread.cancel();
    thread.start();
    thread.join();
}

} // namespace

TEST(URarArchive, ListsFoldersOnceWithSizesDatesAndUnicodeNames)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    for (const char* switches : {"", "-s"}) {
        const auto opened = listArchive(makeArchive(dir, std::string("plain") + switches + ".rar", switches));
        EXPECT_FALSE(opened.engine->archiveError()) << switches;
        EXPECT_EQ(listing(*opened.root), kTree) << switches;
        // The folder records meet the folders their entries made.
        EXPECT_EQ(opened.root->childEntries().size(), 5u) << switches;
        EXPECT_EQ(opened.root->totalNumber(), 8) << switches;

        const ZipEntry* b = find(*opened.root, "dir/sub/b.txt");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->uncompressedSize(), 5u);
        EXPECT_EQ(b->date(), kDate);
        EXPECT_EQ(find(*opened.root, "dir")->totalSize(), 10u);
        EXPECT_FALSE(find(*opened.root, "empty")->isLeaf());
        EXPECT_EQ(find(*opened.root, "empty")->date(), kDate);
        EXPECT_FALSE(opened.engine->isEncryptedFileName());
        EXPECT_FALSE(opened.engine->isEncrypted());
    }
}

TEST(URarArchive, RawNamesAreDecodedFromTheirBytesNotShownAsPrivateUseCharacters)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    // A Latin-1 name, which the library cannot turn into a Unicode name.
    dir.write("raw/caf\xe9 \xc0 la carte.txt", "menu");
    rarAdd(dir / "raw", "'" + (dir / "raw.rar") + "' .");

    const auto chosen = listArchive(dir / "raw.rar", "", StringEncoding::encodingForName("ISO-8859-1"));
    EXPECT_EQ(listing(*chosen.root), std::vector<std::string>{"café À la carte.txt"});

    const auto detected = listArchive(dir / "raw.rar");
    const auto names = listing(*detected.root);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].find("\xEF\xBF\xBE"), std::string::npos) << names[0]; // U+FFFE
    EXPECT_EQ(names[0].find("\xEE\x83"), std::string::npos) << names[0];     // U+E0xx
    EXPECT_EQ(names[0].substr(0, 3), "caf");
}

TEST(URarArchive, PasswordFlows)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    const std::string names = makeArchive(dir, "names.rar", "-hpsecret");
    const std::string data = makeArchive(dir, "data.rar", "-psecret");
    struct Case {
        std::string archive;
        std::string password;
        bool listsAll;
        bool encryptedNames;
        int64_t error;
    };
    const Case cases[] = {
        {names, "", false, true, 0},       // the caller is to ask for a password
        {names, "secret", true, true, 0},  // the right one lists everything
        {names, "wrong", false, true, 1},  // a wrong one fails, and may be asked again
        {data, "", true, false, 0},        // names readable without a password
        {data, "wrong", true, false, 0},   // listing never decrypts data
    };
    for (const Case& c : cases) {
        const auto opened = listArchive(c.archive, c.password);
        const std::string label = fs::path(c.archive).filename().string() + " / '" + c.password + "'";
        EXPECT_EQ(listing(*opened.root), c.listsAll ? kTree : std::vector<std::string>{}) << label;
        EXPECT_EQ(opened.engine->isEncryptedFileName(), c.encryptedNames) << label;
        EXPECT_EQ(errorCode(*opened.engine), c.error) << label;
        EXPECT_TRUE(opened.engine->isEncrypted()) << label;
    }

    // A wrong password for the names is named as the cause, listing or extracting.
    const auto wrong = listArchive(names, "wrong");
    testsupport::TempDir refused;
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(wrong.engine->archiveError());
        EXPECT_EQ(wrong.engine->archiveError()->localizedDescription(),
                  "Failed to open archive file: the password is wrong");
        wrong.engine->unArchivePath(nullptr, refused.path());
    }

    // The question and the answer on one engine, as the document does it.
    auto opened = listArchive(names);
    ASSERT_TRUE(opened.root->childEntries().empty());
    opened.engine->setPassword("secret");
    opened.root->clear();
    opened.engine->listFiles();
    EXPECT_EQ(listing(*opened.root), kTree);
    // Every reader of the extraction opens the archive with the password.
    testsupport::TempDir out;
    opened.engine->unArchivePath(nullptr, out.path());
    EXPECT_FALSE(opened.engine->archiveError());
    EXPECT_EQ(readText(out / "dir/sub/b.txt"), "bravo");
    EXPECT_EQ(readText(out / "grüße.txt"), "umlaut");
}

TEST(URarArchive, EncryptionTestWithoutListingFirst)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    // Without listing first, and with no password anywhere.
    EXPECT_TRUE(URarArchive(makeArchive(dir, "data.rar", "-psecret"), ZipEntry::rootEntry(), nullptr, "").isEncrypted());
    EXPECT_TRUE(URarArchive(makeArchive(dir, "names.rar", "-hpsecret"), ZipEntry::rootEntry(), nullptr, "").isEncrypted());
    URarArchive plain(makeArchive(dir, "plain.rar", ""), ZipEntry::rootEntry(), nullptr, "");
    EXPECT_FALSE(plain.isEncrypted());
    EXPECT_TRUE(plain.isCheckContainsPassword());
    URarArchive missing(dir / "missing.rar", ZipEntry::rootEntry(), nullptr, "");
    EXPECT_FALSE(missing.isEncrypted());
    EXPECT_EQ(errorCode(missing), 1);
}

TEST(URarArchive, WholeExtractionConfinedWithArchiveModesDatesAndLinks)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    const mode_t saved = ::umask(027);
    for (const char* switches : {"", "-s"}) {
        const auto opened = listArchive(makeArchive(dir, std::string("x") + switches + ".rar", switches));
        const std::string out = dir / (std::string("out") + switches);
        opened.engine->unArchivePath(nullptr, out);
        EXPECT_FALSE(opened.engine->archiveError()) << switches;

        EXPECT_EQ(readText(out + "/dir/a.txt"), "alpha");
        EXPECT_EQ(readText(out + "/dir/sub/b.txt"), "bravo");
        EXPECT_EQ(readText(out + "/grüße.txt"), "umlaut");
        EXPECT_TRUE(fs::is_directory(out + "/empty"));
        EXPECT_TRUE(fs::is_symlink(out + "/link"));
        EXPECT_EQ(fs::read_symlink(out + "/link"), "dir/a.txt");

        struct stat st {};
        ASSERT_EQ(::stat((out + "/run.sh").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0750u);
        ASSERT_EQ(::stat((out + "/dir/a.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u); // 0644 from the archive, less the umask
        EXPECT_EQ(st.st_mtim.tv_sec, system_clock::to_time_t(kDate));
        ASSERT_EQ(::stat((out + "/dir/sub").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, system_clock::to_time_t(kDate));
    }
    ::umask(saved);
}

TEST(URarArchive, ChosenEntriesLandRelativeToTheirFolder)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    for (const char* switches : {"", "-s"}) {
        const auto opened = listArchive(makeArchive(dir, std::string("c") + switches + ".rar", switches));
        struct Case {
            const char* entry;
            std::vector<std::string> files; // relative path and content
        };
        const Case cases[] = {
            {"dir/sub/b.txt", {"b.txt", "bravo"}},
            {"dir/sub", {"sub/b.txt", "bravo"}},
            {"dir", {"dir/a.txt", "alpha", "dir/sub/b.txt", "bravo"}},
            {"grüße.txt", {"grüße.txt", "umlaut"}},
        };
        for (const Case& c : cases) {
            testsupport::TempDir out;
            opened.engine->unArchivePath(find(*opened.root, c.entry), out.path());
            EXPECT_FALSE(opened.engine->archiveError()) << c.entry;
            size_t files = 0;
            for (const auto& item : fs::recursive_directory_iterator(out.path()))
                files += item.is_regular_file();
            EXPECT_EQ(files, c.files.size() / 2) << c.entry;
            for (size_t i = 0; i < c.files.size(); i += 2)
                EXPECT_EQ(readText(out / c.files[i]), c.files[i + 1]) << c.entry << " " << c.files[i];
        }
    }
}

TEST(URarArchive, DataPasswordFailuresLeaveNothingHalfWritten)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    const auto opened = listArchive(makeArchive(dir, "data.rar", "-psecret"));
    const ZipEntry* a = find(*opened.root, "dir/a.txt");
    ASSERT_NE(a, nullptr);
    for (const char* password : {"", "wrong"}) {
        testsupport::TempDir out;
        opened.engine->setPassword(password);
        opened.engine->unArchivePath(a, out.path());
        EXPECT_EQ(errorCode(*opened.engine), 5) << password;
        EXPECT_FALSE(fs::exists(out / "a.txt")) << password;
    }
    // The message says why.
    struct Case {
        const char* password;
        const char* says;
    };
    for (const Case& c : {Case {"", "a password is needed"}, Case {"wrong", "the password is wrong"}}) {
        testsupport::TempDir out;
        opened.engine->setPassword(c.password);
        opened.engine->unArchivePath(nullptr, out.path());
        ASSERT_TRUE(opened.engine->archiveError()) << c.password;
        const std::string text = opened.engine->archiveError()->localizedDescription();
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
    testsupport::TempDir out;
    opened.engine->setPassword("secret");
    opened.engine->unArchivePath(nullptr, out.path());
    EXPECT_FALSE(opened.engine->archiveError());
    EXPECT_EQ(readText(out / "dir/sub/b.txt"), "bravo");
}

// Enough entries of mixed sizes for several readers to share: a large random
// file first, then 240 small files in 8 folders, then "last.txt". Answers
// the arguments for "rar a" in that order.
std::string makeManyFiles(const testsupport::TempDir& dir, const std::string& folder)
{
    std::string big(3000000, '\0');
    std::mt19937 random(11);
    for (char& c : big)
        c = static_cast<char>(random());
    dir.write(folder + "/big.bin", big);
    std::string arguments = "big.bin";
    for (int i = 0; i < 240; ++i) {
        const std::string name = "d" + std::to_string(i % 8) + "/f" + std::to_string(i) + ".txt";
        dir.write(folder + "/" + name, std::string(static_cast<size_t>(i) * 37, 'a' + i % 26) + std::to_string(i));
        arguments += " " + name;
    }
    dir.write(folder + "/last.txt", "last");
    return arguments + " last.txt";
}

TEST(URarArchive, ManyEntriesComeOutAsOneReaderInArchiveOrderWouldMakeThem)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    const std::string arguments = makeManyFiles(dir, "many");
    rarAdd(dir / "many", "'" + (dir / "m.rar") + "' " + arguments);
    // A later entry of the same name as the large first one: it must win,
    // although the earlier one takes longer to decode.
    ASSERT_EQ(std::system(("rar rn -idq '" + (dir / "m.rar") + "' last.txt big.bin >/dev/null").c_str()), 0);

    const auto opened = listArchive(dir / "m.rar");
    testsupport::TempDir out;
    opened.engine->unArchivePath(nullptr, out.path());
    EXPECT_FALSE(opened.engine->archiveError());
    EXPECT_EQ(readText(out / "big.bin"), "last");
    size_t files = 0;
    for (const auto& item : fs::recursive_directory_iterator(out.path()))
        if (item.is_regular_file() && item.path().filename() != "big.bin") {
            ++files;
            const std::string relative = fs::relative(item.path(), out.path());
            EXPECT_EQ(readText(item.path()), readText(dir / ("many/" + relative))) << relative;
        }
    EXPECT_EQ(files, 240u);

    // A chosen folder among many: its files only.
    testsupport::TempDir chosen;
    opened.engine->unArchivePath(find(*opened.root, "d3"), chosen.path());
    EXPECT_FALSE(opened.engine->archiveError());
    files = 0;
    for (const auto& item : fs::recursive_directory_iterator(chosen.path()))
        files += item.is_regular_file();
    EXPECT_EQ(files, 30u);
    EXPECT_EQ(readText(chosen / "d3/f235.txt"), readText(dir / "many/d3/f235.txt"));
}

TEST(URarArchive, WrongPasswordOnManyEntriesReportsTheLastOneAndWritesNothing)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    const std::string arguments = makeManyFiles(dir, "many");
    rarAdd(dir / "many", "-psecret '" + (dir / "p.rar") + "' " + arguments);
    const auto opened = listArchive(dir / "p.rar", "wrong");
    testsupport::TempDir out;
    opened.engine->unArchivePath(nullptr, out.path());
    ASSERT_EQ(errorCode(*opened.engine), 5);
    EXPECT_NE(opened.engine->archiveError()->localizedDescription().find("last.txt"), std::string::npos);
    for (const auto& item : fs::recursive_directory_iterator(out.path()))
        EXPECT_FALSE(item.is_regular_file()) << item.path();
}

TEST(URarArchive, DamagedDataNamesTheEntryAndTheRestStillCome)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    dir.write("src/first.txt", "the first entry's bytes");
    dir.write("src/second.txt", "the second entry's bytes");
    const std::string rar5 = dir / "d5.rar";
    rarAdd(dir / "src", "-m0 '" + rar5 + "' first.txt second.txt");
    std::string bytes = readText(rar5);
    const size_t at = bytes.find("first entry");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'F';
    dir.write("d5.rar", bytes);
    dir.write("d4.rar", rar4Of({{"first.txt", "the first entry's bytes", 3, 0100644, false, 0x12345678},
                                {"second.txt", "the second entry's bytes"}}));

    for (const char* name : {"d5.rar", "d4.rar"}) {
        const auto opened = listArchive(dir / name);
        testsupport::TempDir out;
        opened.engine->unArchivePath(nullptr, out.path());
        ASSERT_TRUE(opened.engine->archiveError()) << name;
        EXPECT_EQ(opened.engine->archiveError()->localizedDescription(),
                  archiveDamagedEntryError("first.txt").localizedDescription());
        EXPECT_FALSE(fs::exists(out / "first.txt")) << name;
        EXPECT_EQ(readText(out / "second.txt"), "the second entry's bytes") << name;
    }
}

TEST(URarArchive, Rar4LinksAndReadOnlyDosAttributes)
{
    testsupport::TempDir dir;
    const std::string archive = dir.write(
        "old.rar", rar4Of({
                       {"ro.txt", "read only", 2, 0x21},
                       {"rw.txt", "writable", 2, 0x20},
                       {"rodir/inside.txt", "in", 2, 0x20},
                       {"rodir", "", 2, 0x11, true},
                       {"link", "rw.txt", 3, 0120777},
                       {"up", "../outside", 3, 0120777},
                       {"link/through", "x", 3, 0100644},
                   }));
    const auto opened = listArchive(archive);
    EXPECT_FALSE(opened.engine->archiveError());
    const std::string out = dir / "out";
    opened.engine->unArchivePath(nullptr, out);
    // The last failure: the member written through a link.
    ASSERT_TRUE(opened.engine->archiveError());
    EXPECT_NE(opened.engine->archiveError()->localizedDescription().find("through"), std::string::npos);
    EXPECT_EQ(fs::read_symlink(out + "/link"), "rw.txt");
    EXPECT_EQ(readText(out + "/link"), "writable");
    EXPECT_FALSE(fs::exists(dir / "out/rw.txt/through"));
    // The library reads no target that climbs out, as unrar makes no such link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(out + "/up")));
    EXPECT_FALSE(fs::exists(dir / "outside"));

    const mode_t mask = ::umask(022);
    ::umask(mask);
    const struct {
        const char* path;
        mode_t mode;
    } expected[] = {{"ro.txt", 0444}, {"rw.txt", 0666}, {"rodir", 0555}, {"rodir/inside.txt", 0666}};
    for (const auto& item : expected) {
        struct stat st {};
        ASSERT_EQ(::lstat((out + "/" + item.path).c_str(), &st), 0) << item.path;
        EXPECT_EQ(st.st_mode & 07777, item.mode & ~mask) << item.path;
    }
    EXPECT_EQ(readText(out + "/rodir/inside.txt"), "in");
    ::chmod((out + "/rodir").c_str(), 0755);
}

TEST(URarArchive, AnArchiveEndingBeforeItsFirstHeaderIsDamagedNotEmpty)
{
    testsupport::TempDir dir;
    std::string bytes = rar4Of({{"a.txt", "hello"}});
    // Without the main header, the file header is where the library reads
    // none: it answers the end of the archive at once.
    bytes.erase(7, 13);
    const auto opened = listArchive(dir.write("cut.rar", bytes));
    EXPECT_EQ(errorCode(*opened.engine), 4);
    EXPECT_TRUE(opened.root->childEntries().empty());
    testsupport::TempDir out;
    opened.engine->unArchivePath(nullptr, out.path());
    EXPECT_EQ(errorCode(*opened.engine), 4);
}

TEST(URarArchive, AnArchiveThatCannotBeOpenedSaysWhy)
{
    testsupport::TempDir dir;
    struct Case {
        std::string path;
        const char* text;
    };
    const Case cases[] = {
        {dir.write("text.rar", "plain words, not an archive of any kind\n"),
         "Failed to open archive file: it is not an archive of this kind"},
        {dir / "missing.rar", "Failed to open archive file: No such file or directory"},
    };
    for (const Case& c : cases) {
        const auto opened = listArchive(c.path);
        ASSERT_TRUE(opened.engine->archiveError()) << c.path;
        EXPECT_EQ(opened.engine->archiveError()->code(), 1) << c.path;
        EXPECT_EQ(opened.engine->archiveError()->localizedDescription(), c.text);
        EXPECT_TRUE(opened.root->childEntries().empty()) << c.path;
    }
}

TEST(URarArchive, VolumeSetsAndAMissingVolume)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    std::string bytes(300000, '\0');
    std::mt19937 random(7);
    for (char& c : bytes)
        c = static_cast<char>(random());
    dir.write("vsrc/r.bin", bytes);
    dir.write("vsrc/s.txt", "small");
    fs::create_directory(dir / "Bände");
    // Stored, so the three volumes split where the sizes say.
    rarAdd(dir / "vsrc", "-m0 -v120k '" + (dir / "Bände/set.rar") + "' r.bin s.txt");
    const std::string first = dir / "Bände/set.part1.rar";
    ASSERT_TRUE(fs::exists(dir / "Bände/set.part3.rar"));

    const auto opened = listArchive(first);
    EXPECT_FALSE(opened.engine->archiveError());
    EXPECT_EQ(listing(*opened.root), (std::vector<std::string>{"r.bin", "s.txt"}));
    EXPECT_GE(find(*opened.root, "r.bin")->compressedSize(), 300000u); // every volume's part
    testsupport::TempDir out;
    opened.engine->unArchivePath(nullptr, out.path());
    EXPECT_FALSE(opened.engine->archiveError());
    EXPECT_EQ(readText(out / "r.bin"), bytes);
    EXPECT_EQ(readText(out / "s.txt"), "small");

    // Opened at a later volume, the set is read from its first.
    for (const char* later : {"set.part2.rar", "set.part3.rar"}) {
        const auto fromLater = listArchive(dir / (std::string("Bände/") + later));
        EXPECT_FALSE(fromLater.engine->archiveError()) << later;
        EXPECT_EQ(listing(*fromLater.root), (std::vector<std::string>{"r.bin", "s.txt"})) << later;
        testsupport::TempDir again;
        fromLater.engine->unArchivePath(nullptr, again.path());
        EXPECT_FALSE(fromLater.engine->archiveError()) << later;
        EXPECT_EQ(readText(again / "r.bin"), bytes) << later;
    }
    // Without the first volume, the entry begun there says so; the rest come.
    fs::rename(first, dir / "Bände/away.rar");
    const auto noFirst = listArchive(dir / "Bände/set.part2.rar");
    testsupport::TempDir without;
    noFirst.engine->unArchivePath(nullptr, without.path());
    ASSERT_EQ(errorCode(*noFirst.engine), 5);
    EXPECT_NE(noFirst.engine->archiveError()->localizedDescription().find("r.bin: it begins in an earlier volume"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(without / "r.bin"));
    EXPECT_EQ(readText(without / "s.txt"), "small");
    fs::rename(dir / "Bände/away.rar", first);

    // Without its middle volume the set ends with an error instead of waiting.
    fs::remove(dir / "Bände/set.part2.rar");
    const auto broken = listArchive(first);
    EXPECT_EQ(errorCode(*broken.engine), 4);
    testsupport::TempDir partial;
    broken.engine->unArchivePath(nullptr, partial.path());
    EXPECT_EQ(errorCode(*broken.engine), 4);
    EXPECT_FALSE(fs::exists(partial / "r.bin"));
    broken.engine->unArchivePath(find(*broken.root, "r.bin"), partial.path());
    EXPECT_EQ(errorCode(*broken.engine), 4);
    EXPECT_FALSE(fs::exists(partial / "r.bin"));
}

TEST(URarArchive, CancelledThreads)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    const std::string archive = makeArchive(dir, "plain.rar", "");
    const auto opened = listArchive(archive);
    onCancelledThread([&] { opened.engine->unArchivePath(nullptr, dir / "out"); });
    EXPECT_EQ(errorCode(*opened.engine), 100);
    EXPECT_TRUE(fs::is_empty(dir / "out"));
    onCancelledThread([&] { opened.engine->unArchivePath(find(*opened.root, "dir/a.txt"), dir / "out"); });
    EXPECT_EQ(errorCode(*opened.engine), 100);
    EXPECT_TRUE(fs::is_empty(dir / "out"));

    // A cancelled listing stops quietly.
    auto root = ZipEntry::rootEntry();
    URarArchive engine(archive, root, nullptr, "");
    onCancelledThread([&] { engine.listFiles(); });
    EXPECT_FALSE(engine.archiveError());
    EXPECT_TRUE(root->childEntries().empty());
}

TEST(URarArchive, ReportsProgressPerFourMegabytes)
{
    REQUIRE_RAR();
    struct Counter : IActionProgress {
        std::vector<uint64_t> reports;
        void progressFinished(uint64_t bytes) override { reports.push_back(bytes); }
    } counter;
    testsupport::TempDir dir;
    dir.write("z/zeros.bin", std::string(9000000, '\0'));
    rarAdd(dir / "z", "'" + (dir / "z.rar") + "' zeros.bin");
    auto root = ZipEntry::rootEntry();
    URarArchive engine(dir / "z.rar", root, &counter, "");
    engine.listFiles();
    engine.unArchivePath(nullptr, dir / "out");
    EXPECT_FALSE(engine.archiveError());
    EXPECT_EQ(fs::file_size(dir / "out/zeros.bin"), 9000000u);
    // Each report gathers more than the threshold; what is left at the end is not reported.
    ASSERT_FALSE(counter.reports.empty());
    uint64_t reported = 0;
    for (uint64_t report : counter.reports) {
        EXPECT_GT(report, ArchiveBase::ProgressThreshold);
        reported += report;
    }
    EXPECT_LE(reported, 9000000u);
}

TEST(URarArchive, FactoryOpensRarAndCbr)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    const std::string archive = makeArchive(dir, "book.rar", "");
    fs::copy_file(archive, dir / "book.cbr");
    for (const std::string& path : {archive, dir / "book.cbr"}) {
        auto root = ZipEntry::rootEntry();
        auto engine = ArchiveFactory::makeArchive(path, root, nullptr, "");
        ASSERT_NE(engine, nullptr) << path;
        engine->listFiles();
        EXPECT_EQ(listing(*root), kTree) << path;
    }
}

TEST(URarArchive, DosDateTimes)
{
    // 2019-07-14 08:30:46
    const uint32_t value = ((2019 - 1980) << 25) | (7 << 21) | (14 << 16) | (8 << 11) | (30 << 5) | 23;
    {
        testsupport::ScopedTimeZone zone("GMT");
        EXPECT_EQ(URarArchive::MSDOSDateTimeToNSDate(value), kDate + 46s);
        EXPECT_EQ(URarArchive::MSDOSDateTimeToNSDate(0x00210000), sys_days{1980y / January / 1});
    }
    testsupport::ScopedTimeZone zone("Europe/Berlin");
    EXPECT_EQ(URarArchive::MSDOSDateTimeToNSDate(value), kDate + 46s - 2h);
}

TEST(URarArchive, RarParts)
{
    const std::pair<const char*, bool> cases[] = {
        {"a.part1.rar", true}, {"/x/Set.PART02.RAR", true}, {"a.rar", false},
        {"part1.rar", false},  {"a.partial", false},         {"a.r00.part", false},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(URarArchive::isRarPart(path), expected) << path;

    const std::pair<const char*, std::optional<std::string>> firsts[] = {
        {"a.part2.rar", "a.part1.rar"},         {"/x/Set.PART002.RAR", "/x/Set.PART001.RAR"},
        {"a.part10.rar", "a.part01.rar"},       {"old.r07", "old.rar"},
        {"OLD.R00", "OLD.RAR"},                 {"a.rar", std::nullopt},
        {"part2.rar", std::nullopt},            {"a.part.rar", std::nullopt},
    };
    for (const auto& [path, first] : firsts)
        EXPECT_EQ(RarReader::firstVolumePath(path), first) << path;
}

TEST(URarArchive, ARefusedPieceStopsDecodingThatEntryAtOnce)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    std::string noise(6000000, '\0');
    std::mt19937 random(5);
    for (char& c : noise)
        c = static_cast<char>(random());
    dir.write("s/noise.bin", noise);
    rarAdd(dir / "s", "'" + (dir / "s.rar") + "' noise.bin");

    struct Quiet : RarReader::Client {
        bool shouldStop() override { return false; }
        std::string passwordRequested() override { return ""; }
    } client;
    RarReader reader(client);
    ASSERT_TRUE(reader.open(dir / "s.rar", RarReader::OpenMode::Extract));
    ASSERT_EQ(reader.readHeader(), RarReader::Success);
    size_t offered = 0;
    size_t pieces = 0;
    const int result = reader.test([&](const void*, size_t length) {
        offered += length;
        return ++pieces < 2;
    });
    EXPECT_NE(result, RarReader::Success);
    EXPECT_EQ(pieces, 2u);
    EXPECT_LT(offered, noise.size());
}

TEST(URarArchive, WhatTheWriterCannotDoIsError5AndTheOtherEntriesStillCome)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    makeSourceTree(dir);
    dir.write("src/zeros.bin", std::string(6000000, '\0'));
    const auto opened = listArchive(makeArchive(dir, "w.rar", ""));
    struct Case {
        const char* label;
        std::function<void(const std::string&)> prepare;
        // When set, the extraction runs with files limited to this size.
        rlim_t fileLimit;
        // A file that must still come, and one that must not be left.
        const char* stillComes;
        const char* absent;
    };
    const Case cases[] = {
        {"folder that cannot be made", [](const std::string& out) { std::ofstream(out + "/dir") << "x"; }, 0,
         "grüße.txt", "dir/a.txt"},
        {"name in the way", [](const std::string& out) { fs::create_directories(out + "/grüße.txt"); }, 0,
         "dir/a.txt", "grüße.txt/grüße.txt"},
        {"write that fails", [](const std::string&) {}, 1000000, nullptr, "zeros.bin"},
    };
    for (const Case& c : cases) {
        testsupport::TempDir out;
        c.prepare(out.path());
        const auto extract = [&] {
            opened.engine->unArchivePath(nullptr, out.path());
            return static_cast<int>(errorCode(*opened.engine));
        };
        EXPECT_EQ(c.fileLimit ? testsupport::inLimitedChild(testsupport::fileSizeLimit(c.fileLimit), extract) : extract(), 5) << c.label;
        if (c.stillComes) {
            EXPECT_TRUE(fs::is_regular_file(out / c.stillComes)) << c.label;
        }
        EXPECT_FALSE(fs::exists(out / c.absent)) << c.label;
    }
}

TEST(URarArchive, ReadersThatCannotStartLeaveTheWorkToTheCallingThread)
{
    REQUIRE_RAR();
    if (testsupport::UnderSanitizer)
        GTEST_SKIP() << "the address space cannot be limited under a sanitizer";
    testsupport::TempDir dir;
    const auto opened = listArchive(makeArchive(dir, "t.rar", "-md128k"));
    testsupport::TempDir out;
    const int code = testsupport::inLimitedChild(testsupport::noNewThreads, [&] {
        opened.engine->unArchivePath(nullptr, out.path());
        return static_cast<int>(errorCode(*opened.engine));
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readText(out / "dir/sub/b.txt"), "bravo");
}
