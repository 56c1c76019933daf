// The rar engine listing and extracting what rar writes: names, passwords,
// modes, dates and links, chosen entries, and many entries on several readers.

#include "Archive/rar/URarArchive.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Archive/ArchiveFactory.h"
#include "Archive/rar/RarReader.h"
#include "Archive/core/ZipEntry.h"
#include "base/text/StringEncoding.h"
#include "support/ScopedTimeZone.h"
#include "RarFixture.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace rartest;

namespace {

// Enough entries of mixed sizes for several readers to share: a large random
// file first, then 240 small files in 8 folders, then "last.txt". Answers
// the arguments for "rar a" in that order.
std::string makeManyFiles(const testsupport::TempDir& dir, const std::string& folder)
{
    // Random bytes do not compress, so big.bin is the entry that takes longest to decode.
    const std::string big = testsupport::randomBytes(3000000, 11);
    dir.write(folder + "/big.bin", big);
    std::string arguments = "big.bin";
    // File i holds i×37 copies of the letter 'a'+i%26 followed by i: f3 is 111 'd's then "3", and
    // f0 is only "0". Folder d(i%8) gets every eighth file, so each of the 8 folders holds 30.
    for (int i = 0; i < 240; ++i) {
        const std::string name = "d" + std::to_string(i % 8) + "/f" + std::to_string(i) + ".txt";
        dir.write(folder + "/" + name, std::string(static_cast<size_t>(i) * 37, 'a' + i % 26) + std::to_string(i));
        arguments += " " + name;
    }
    dir.write(folder + "/last.txt", "last");
    return arguments + " last.txt";
}

} // namespace

TEST(URarArchive, ListsFoldersOnceWithSizesDatesAndUnicodeNames)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    // Each check runs on a plain archive and on a solid (-s) one of the same tree.
    for (const char* switches : {"", "-s"}) {
        const auto opened = listArchive(makeArchive(dir, std::string("plain") + switches + ".rar", switches));
        EXPECT_FALSE(opened.engine->archiveError()) << switches;
        EXPECT_EQ(listing(*opened.root), kTree) << switches;
        // The folder records meet the folders their entries made.
        EXPECT_EQ(opened.root->childEntries().size(), 5u) << switches;
        // 8 is the count of every item in kTree, folders included.
        EXPECT_EQ(opened.root->totalNumber(), 8) << switches;

        const ZipEntry* b = find(*opened.root, "dir/sub/b.txt");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->uncompressedSize(), 5u);
        EXPECT_EQ(b->date(), kDate);
        // dir's total is its two files, "alpha" and "bravo", 5 bytes each.
        EXPECT_EQ(find(*opened.root, "dir")->totalSize(), 10u);
        // An empty folder is still a folder rather than a leaf, and it keeps its own date.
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

    // With the charset named by the caller, the raw bytes decode to the expected name.
    const auto chosen = listArchive(dir / "raw.rar", "", StringEncoding::encodingForName("ISO-8859-1"));
    EXPECT_EQ(listing(*chosen.root), std::vector<std::string>{"café À la carte.txt"});

    // Without a charset the engine picks one itself; whatever it picks, the name must not hold
    // U+FFFE or private-use characters in place of the raw bytes. "\xEE\x83" begins the UTF-8 of
    // U+E0C0 to U+E0FF.
    const auto detected = listArchive(dir / "raw.rar");
    const auto names = listing(*detected.root);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].find("\xEF\xBF\xBE"), std::string::npos) << names[0]; // U+FFFE
    EXPECT_EQ(names[0].find("\xEE\x83"), std::string::npos) << names[0];     // U+E0xx
    // The ASCII prefix must survive any charset the engine picks.
    EXPECT_EQ(names[0].substr(0, 3), "caf");
}

TEST(URarArchive, AWholeExtractionWithoutAListingMakesWhatOneAfterAListingMakes)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    // Raw names whose charset only all of them together tell: Windows-1251
    // names beside ASCII ones, in a folder, which the library cannot turn
    // into Unicode names.
    for (const char* name : {"\xcf\xe8\xf1\xfc\xec\xee.txt", "\xce\xf2\xf7\xb8\xf2 \xe7\xe0 \xe3\xee\xe4.txt",
                             "\xcf\xf0\xe8\xe2\xe5\xf2 \xec\xe8\xf0.txt", "readme.txt"})
        dir.write(std::string("raw/docs/") + name, name);
    // -r takes the docs folder and its contents.
    rarAdd(dir / "raw", "-r '" + (dir / "raw.rar") + "' .");
    // A plain tree, a solid tree and the raw-named tree. For each one, extracting without a
    // listing must make the same paths, kinds, modes, dates, bytes and link targets as extracting
    // after a listing.
    const std::vector<std::string> archives = {makeArchive(dir, "tree.rar", ""), makeArchive(dir, "solid.rar", "-s"),
                                               dir / "raw.rar"};
    for (const std::string& archive : archives) {
        SCOPED_TRACE(archive);
        const auto listed = listArchive(archive);
        testsupport::TempDir afterListing;
        listed.engine->unArchivePath(nullptr, afterListing.path());
        ASSERT_FALSE(listed.engine->archiveError());

        // A fresh root that no listing filled, so the engine must work out the names, charset
        // included, while extracting.
        URarArchive unlisted(archive, ZipEntry::rootEntry(), nullptr, "");
        testsupport::TempDir alone;
        unlisted.unArchivePath(nullptr, alone.path());
        EXPECT_FALSE(unlisted.archiveError());
        EXPECT_EQ(treeOf(alone.path()), treeOf(afterListing.path()));
    }
}

TEST(URarArchive, PasswordFlows)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    // -hp encrypts the headers as well as the data, so names cannot be listed without the
    // password; -p encrypts only the data.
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
        // Both archives count as encrypted, whatever password is given.
        EXPECT_TRUE(opened.engine->isEncrypted()) << label;
    }

    // A wrong password for the names is named as the cause, listing or extracting.
    const auto wrong = listArchive(names, "wrong");
    testsupport::TempDir refused;
    // The wrong-password error must read the same before and after an extraction attempt on that
    // engine, so the extraction neither clears it nor replaces it.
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
    // The root is cleared before listing again, so the second listing is judged on its own.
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
    // A path that does not exist is not encrypted, and the check leaves code 1 on the engine.
    EXPECT_FALSE(missing.isEncrypted());
    EXPECT_EQ(errorCode(missing), 1);
}

TEST(URarArchive, WholeExtractionConfinedWithArchiveModesDatesAndLinks)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    // With umask 027, run.sh's 0755 becomes 0750 and a.txt's 0644 becomes 0640; the old mask is
    // restored after the loop.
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
        // The link is made as a link, not followed, and keeps its relative target.
        EXPECT_EQ(fs::read_symlink(out + "/link"), "dir/a.txt");

        struct stat st {};
        ASSERT_EQ(::stat((out + "/run.sh").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0750u);
        ASSERT_EQ(::stat((out + "/dir/a.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u); // 0644 from the archive, less the umask
        // Files and folders both get the archive's date. dir/sub is checked after its file was
        // written into it, so its date must not be the time of that write.
        EXPECT_EQ(st.st_mtim.tv_sec, kDate.seconds());
        ASSERT_EQ(::stat((out + "/dir/sub").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, kDate.seconds());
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
        // Each entry lands relative to its parent folder: b.txt alone lands as b.txt, the folder
        // sub as sub/b.txt, and dir brings its whole subtree. files lists each path followed by
        // its content.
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
            // Counting regular files checks that nothing beyond the chosen entry is written; half
            // the length of the pairs list is the expected count.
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
    // An empty and a wrong password must each give code 5 and leave no a.txt, not even a partial
    // one.
    for (const char* password : {"", "wrong"}) {
        testsupport::TempDir out;
        // The password is changed on the same engine between runs, without listing again; data
        // encryption leaves the names readable.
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
    // The whole extraction's message must say which of the two went wrong.
    for (const Case& c : {Case {"", "a password is needed"}, Case {"wrong", "the password is wrong"}}) {
        testsupport::TempDir out;
        opened.engine->setPassword(c.password);
        opened.engine->unArchivePath(nullptr, out.path());
        ASSERT_TRUE(opened.engine->archiveError()) << c.password;
        const std::string text = opened.engine->archiveError()->localizedDescription();
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
    testsupport::TempDir out;
    // After the failures, the right password on the same engine extracts normally.
    opened.engine->setPassword("secret");
    opened.engine->unArchivePath(nullptr, out.path());
    EXPECT_FALSE(opened.engine->archiveError());
    EXPECT_EQ(readText(out / "dir/sub/b.txt"), "bravo");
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
    // big.bin is skipped, and every other file must match its source byte for byte; last.txt no
    // longer exists under that name, so exactly 240 remain.
    for (const auto& item : fs::recursive_directory_iterator(out.path()))
        if (item.is_regular_file() && item.path().filename() != "big.bin") {
            ++files;
            const std::string relative = fs::relative(item.path(), out.path());
            EXPECT_EQ(readText(item.path()), readText(dir / ("many/" + relative))) << relative;
        }
    EXPECT_EQ(files, 240u);

    // A chosen folder among many: its files only.
    testsupport::TempDir chosen;
    // d3 holds files 3, 11, …, 235, which makes 30 files, and f235.txt is the last of them.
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
    // Every entry fails on the wrong password; the error kept names the last one, last.txt, and no
    // regular file may remain anywhere in the output.
    ASSERT_EQ(errorCode(*opened.engine), 5);
    EXPECT_NE(opened.engine->archiveError()->localizedDescription().find("last.txt"), std::string::npos);
    for (const auto& item : fs::recursive_directory_iterator(out.path()))
        EXPECT_FALSE(item.is_regular_file()) << item.path();
}

TEST(URarArchive, Rar4LinksAndReadOnlyDosAttributes)
{
    testsupport::TempDir dir;
    // Host 2 entries carry DOS attributes: 0x20 is the archive bit, 0x01 read-only and 0x10 a
    // folder, so ro.txt and rodir are read-only. rodir's record comes after inside.txt, and
    // inside.txt must still be written although the folder ends read-only. Host 3 mode 0120777 is
    // a symbolic link, whose data is its target; link/through tries to write through link.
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
    // link/through must not land in rw.txt, which the link points to.
    EXPECT_FALSE(fs::exists(dir / "out/rw.txt/through"));
    // A target that climbs out is made as any format's link: nothing is
    // written through it.
    EXPECT_EQ(fs::read_symlink(out + "/up"), "../outside");
    EXPECT_FALSE(fs::exists(dir / "outside"));

    // The umask can only be read by setting it, so it is set and at once restored. Each expected
    // mode is then reduced by the mask: with 022, rw.txt's 0666 becomes 0644, while ro.txt's 0444
    // stays.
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

// rar 4 keeps a link's target as its data, which the library reads only by
// making the link, and it makes none whose target leaves the link's folder.
// Those are read from the archive, so one rule holds for every link; where
// the target cannot be read, the error says so.
TEST(URarArchive, Rar4LinksOutOfTheirFolderAreMadeAsEveryFormatMakesThem)
{
    testsupport::TempDir dir;
    // deep/random_link points at an absolute path and up2 two levels up; both must be made as
    // links with their targets unchanged. bad_link states a wrong checksum, so its target counts
    // as damaged, and after.txt, which comes after it, must still be written.
    std::string archive = rar4Of({
        {"big.bin", std::string(70000, 'b'), 3, 0100644},
        {"deep/random_link", "/etc/passwd", 3, 0120777},
        {"up2", "../../x", 3, 0120777},
        {"bad_link", "../damaged", 3, 0120777, false, 0x12345678},
        {"after.txt", "after", 3, 0100644},
    });
    dir.write("links.rar", archive);
    const auto opened = listArchive(dir / "links.rar");
    const std::string out = dir / "out";
    opened.engine->unArchivePath(nullptr, out);
    EXPECT_EQ(fs::read_symlink(out + "/deep/random_link"), "/etc/passwd");
    EXPECT_EQ(fs::read_symlink(out + "/up2"), "../../x");
    EXPECT_EQ(readText(out + "/after.txt"), "after");
    // symlink_status, so a dangling link at that path would also count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(out + "/bad_link")));
    ASSERT_TRUE(opened.engine->archiveError());
    EXPECT_EQ(opened.engine->archiveError()->localizedDescription(),
              archiveDamagedEntryError("bad_link").localizedDescription());

    // A link the other way round than by its place: the one asked for alone.
    const std::string one = dir / "one";
    // Chosen alone, the link lands under its own name in the output folder, with no deep folder
    // above it.
    opened.engine->unArchivePath(find(*opened.root, "deep/random_link"), one);
    EXPECT_FALSE(opened.engine->archiveError());
    EXPECT_EQ(fs::read_symlink(one + "/random_link"), "/etc/passwd");
}

// rar 4 stores a Unicode name in UTF-16 units: a character beyond U+FFFF
// comes as two halves, which make one character.
TEST(URarArchive, Rar4NamesBeyondTheBasicPlaneKeepTheirCharacters)
{
    testsupport::TempDir dir;
    const std::string name = "\xF0\x9D\x90\x80 \xF0\x9F\x98\x80.txt"; // U+1D400, U+1F600
    // "? ?.txt" is the plain name stored beside the wide one; the wide name, which holds each
    // character beyond U+FFFF as a surrogate pair, must win. "lone" has a high surrogate, 0xD835,
    // followed by x with no low half.
    dir.write("wide.rar", rar4Of({{"? ?.txt", "wide", 3, 0100644, false, std::nullopt, u"\U0001D400 \U0001F600.txt"},
                                  {"lone", "half", 3, 0100644, false, std::nullopt, u"\xD835x"}}));
    const auto opened = listArchive(dir / "wide.rar");
    // The lone half becomes U+FFFD (EF BF BD in UTF-8) before x, and it sorts first because its
    // lead byte EF is below F0.
    EXPECT_EQ(listing(*opened.root), (std::vector<std::string>{"\xEF\xBF\xBDx", name}));
    opened.engine->unArchivePath(nullptr, dir / "out");
    EXPECT_FALSE(opened.engine->archiveError());
    // The extracted file takes the wide name.
    EXPECT_EQ(readText(dir / ("out/" + name)), "wide");
}

// A rar 5 header may store no time at all: the entry has no date, and its
// file keeps the time it was written.
TEST(URarArchive, Rar5EntriesWithoutATimeHaveNoDate)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    dir.write("src/plain.txt", "no time");
    // -tsm- tells rar to store no modification time.
    rarAdd(dir / "src", "-tsm- '" + (dir / "nt.rar") + "' plain.txt");
    const auto opened = listArchive(dir / "nt.rar");
    const ZipEntry* entry = find(*opened.root, "plain.txt");
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->date());
    // A minute's slack: a file dated at the time of extraction passes, while a file given some
    // stored or zero date would not.
    const auto before = std::chrono::system_clock::now() - std::chrono::minutes(1);
    opened.engine->unArchivePath(nullptr, dir / "out");
    EXPECT_FALSE(opened.engine->archiveError());
    EXPECT_GT(fs::last_write_time(dir / "out/plain.txt"), fs::file_time_type::clock::from_sys(before));
}

// Links to folders as Windows makes them: a symbolic link is made with "/"
// between its target's names; a junction points at a path of that system
// and is named in the error; neither becomes an empty folder.
TEST(URarArchive, Rar5WindowsFolderLinksAreLinksOrNamedInTheError)
{
    testsupport::TempDir dir;
    // Host 0 entries have DOS attributes; 0x410 is the reparse-point bit 0x400 with the folder bit
    // 0x10. dir_link is a Windows link (redirect 2) with a relative target in backslashes, and
    // junction (redirect 3) points at a drive path.
    dir.write("win.rar", rar5Of({
                             {"content/dir1/inside.txt", "inside", false, 0, 0x20},
                             {"links/dir_link", "", true, 0, 0x410, std::nullopt, 2, "..\\content\\dir1", true},
                             {"links/junction", "", true, 0, 0x410, std::nullopt, 3, "\\??\\C:\\content\\dir1", true},
                             {"links/after.txt", "after", false, 0, 0x20},
                         }));
    const auto opened = listArchive(dir / "win.rar");
    EXPECT_FALSE(opened.engine->archiveError());
    ASSERT_NE(find(*opened.root, "links/dir_link"), nullptr);
    // A folder link is listed as a leaf, so no folder appears for it in the listing.
    EXPECT_TRUE(find(*opened.root, "links/dir_link")->isLeaf());

    const std::string out = dir / "out";
    opened.engine->unArchivePath(nullptr, out);
    // The backslashes become "/", and the link resolves to the extracted content/dir1, so
    // inside.txt can be read through it.
    EXPECT_EQ(fs::read_symlink(out + "/links/dir_link"), "../content/dir1");
    EXPECT_EQ(readText(out + "/links/dir_link/inside.txt"), "inside");
    EXPECT_FALSE(fs::exists(fs::symlink_status(out + "/links/junction")));
    EXPECT_EQ(readText(out + "/links/after.txt"), "after");
    // The junction is the only failure, so its message is the one kept.
    ASSERT_TRUE(opened.engine->archiveError());
    EXPECT_EQ(opened.engine->archiveError()->localizedDescription(),
              archiveFailedToCreateFileError("junction", "it is a Windows junction, which is not extracted")
                  .localizedDescription());
}

TEST(URarArchive, ReportsProgressPerFourMegabytes)
{
    REQUIRE_RAR();
    struct Counter : IActionProgress {
        std::vector<uint64_t> reports;
        // Only the amounts passed to progressFinished are recorded.
        void progressFinished(uint64_t bytes) override { reports.push_back(bytes); }
    } counter;
    testsupport::TempDir dir;
    dir.write("z/zeros.bin", std::string(9000000, '\0'));
    rarAdd(dir / "z", "'" + (dir / "z.rar") + "' zeros.bin");
    auto root = ZipEntry::rootEntry();
    // The counter is passed as the engine's progress receiver, and listFiles runs before the
    // extraction.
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
    // The sum is compared with the extracted size, 9000000, so the reports count extracted bytes.
    EXPECT_LE(reported, 9000000u);
}

TEST(URarArchive, FactoryOpensRarAndCbr)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    const std::string archive = makeArchive(dir, "book.rar", "");
    // The same bytes under a .cbr name must be opened by the factory as rar too.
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
        // 0x00210000 has day 1 and month 1 in its date half and zero everywhere else: 1980-01-01
        // 00:00 in GMT.
        EXPECT_EQ(URarArchive::MSDOSDateTimeToNSDate(0x00210000), sys_days{1980y / January / 1});
    }
    testsupport::ScopedTimeZone zone("Europe/Berlin");
    // The value is read as local time: 08:30 in Berlin in July, on summer time at UTC+2, is 06:30
    // UTC.
    EXPECT_EQ(URarArchive::MSDOSDateTimeToNSDate(value), kDate + 46s - 2h);
}

TEST(URarArchive, RarParts)
{
    // part1.rar has no name before .part, and a.partial and a.r00.part do not end in .partN.rar;
    // case is ignored, as /x/Set.PART02.RAR shows.
    const std::pair<const char*, bool> cases[] = {
        {"a.part1.rar", true}, {"/x/Set.PART02.RAR", true}, {"a.rar", false},
        {"part1.rar", false},  {"a.partial", false},         {"a.r00.part", false},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(URarArchive::isRarPart(path), expected) << path;

    // The first volume keeps the number's width, so part10 gives part01 and PART002 gives PART001;
    // the old .rNN naming leads back to .rar in the same case. A name with no number after part,
    // or with no part at all, has no first volume.
    const std::pair<const char*, std::optional<std::string>> firsts[] = {
        {"a.part2.rar", "a.part1.rar"},         {"/x/Set.PART002.RAR", "/x/Set.PART001.RAR"},
        {"a.part10.rar", "a.part01.rar"},       {"old.r07", "old.rar"},
        {"OLD.R00", "OLD.RAR"},                 {"a.rar", std::nullopt},
        {"part2.rar", std::nullopt},            {"a.part.rar", std::nullopt},
    };
    for (const auto& [path, first] : firsts)
        EXPECT_EQ(RarReader::firstVolumePath(path), first) << path;
}
