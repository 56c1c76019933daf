/*
 * Tests FileUtil's path-string helpers, its well-known folder locations, its clearing routines,
 * folder creation and the picking of free names. The name tests run tables of cases through
 * functions that only work on strings. The folder tests work on the real cache, system and temp
 * folders and on the environment, so they change state outside any TempDir. The FreeNames fixture
 * gives each test an empty TempDir and marks a name as taken by writing an empty file, so each
 * getCreate* call sees only the names the test has put there.
 */
#include "base/files/FileUtil.h"

#include "support/Fixtures.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(FileUtilNames, ExtensionNameAndDirectory)
{
    // One input path and the four results expected from the name functions for it.
    struct Case {
        std::string path, extension, name, nameNoExtension, directory;
    };
    // Worked cases: in "/a/x.d/" the trailing slash is dropped, so the name is "x.d" and the
    // extension "d"; "a." has no extension, yet its name without extension loses the dot and
    // becomes "a"; "/file" keeps "/" as its folder; the empty path gives empty results everywhere.
    const Case cases[] = {
        {"dir\\sub\\file.txt", "txt", "file.txt", "file", "dir/sub"},
        {"a/b/c.tar.gz", "gz", "c.tar.gz", "c.tar", "a/b"},
        {"/a/b/", "", "b", "b", "/a"},
        {"/a/.bashrc", "", ".bashrc", ".bashrc", "/a"},
        {"/a/x.d/", "d", "x.d", "x", "/a"},
        {"README", "", "README", "README", ""},
        {"/file", "", "file", "file", "/"},
        {"a.", "", "a.", "a", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileUtil::getFileName(c.path), c.name) << c.path;
        EXPECT_EQ(FileUtil::getFileNameNoExtension(c.path), c.nameNoExtension) << c.path;
        EXPECT_EQ(FileUtil::getFileDirectory(c.path), c.directory) << c.path;
        // Paths with a backslash skip the extension check: getFileName and getFileDirectory split
        // on "\\" (the first case expects "file.txt" and "dir/sub"), but getFileExtension does
        // not, as the check after the loop shows.
        if (c.path.find('\\') == std::string::npos) {
            EXPECT_EQ(FileUtil::getFileExtension(c.path), c.extension) << c.path;
        }
    }
    // getFileExtension takes backslashes literally
    EXPECT_EQ(FileUtil::getFileExtension("x.d\\file"), "d\\file");
}

TEST(FileUtilNames, UrlExtension)
{
    struct Case {
        std::string url, extension;
    };
    // Only the path part is looked at: "?x=1" does not hide "gz", a dot inside the query gives no
    // extension, and the letter case is kept ("ZIP").
    const Case cases[] = {
        {"a/b/file.tar.gz?x=1", "gz"},
        {"http://host/p/file.ZIP", "ZIP"},
        {"http://host.com/", ""},
        {"a/b/", ""},
        {"a/b/file", ""},
        {"file.txt", "txt"},
        {"http://host/x?name=a.zip", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileUtil::getUrlExtension(c.url), c.extension) << c.url;
}

TEST(FileUtilNames, RelativePath)
{
    struct Case {
        std::string path, base, expected;
    };
    // A path is under its base only by whole components and with the same letter case ("/ab/c" is
    // not under "/a"; "/A/b" is not under "/a"). A path equal to its base, or outside it, gives
    // "". "/a/b/" under "a" gives "/b", so a base without a leading slash and a path with a
    // trailing slash both still match.
    const Case cases[] = {
        {"/Users/a/x/y.txt", "/Users/a", "/x/y.txt"},
        {"/a/b/", "a", "/b"},
        {"/a/b", "/a/b", ""},
        {"/A/b", "/a", ""},
        {"/a/b", "/", "/a/b"},
        {"/ab/c", "/a", ""},
        {"/a", "/a/b", ""},
        {"", "/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileUtil::getRelativePath(c.path, c.base), c.expected) << c.path << " under " << c.base;
}

TEST(FileUtilNames, RelativeToWellKnownFolders)
{
    // value() throws std::bad_optional_access when the folder cannot be found, which fails the
    // test instead of comparing against an empty base.
    const std::string docs = FileUtil::documentDirectory().value();
    EXPECT_EQ(FileUtil::getDocumentRelativePath(docs + "/x/y"), "/x/y");
    const std::string support = FileUtil::appliationSupportDirectory().value();
    EXPECT_EQ(FileUtil::getApplicationSupportRelativePath(support + "/Editor"), "/Editor");
    // A path outside the application support folder gives "", as getRelativePath does.
    EXPECT_EQ(FileUtil::getApplicationSupportRelativePath("/elsewhere/Editor"), "");
}

TEST(FileUtilNames, HasPrefixIsAnchoredAndComponentWise)
{
    struct Case {
        std::string path, folder;
        bool expected;
    };
    // "/a//" is inside "/a" despite the doubled slash; "/x/a/b" shows that the match starts at the
    // beginning of the path; "/a/bc" shows that part of a component does not count.
    const Case cases[] = {
        {"/a/b", "/a", true},
        {"/a/b", "/a/", true},
        {"/a//", "/a", true},
        {"/a/bc", "/a/b", false},
        {"/x/a/b", "/a", false},
        {"/a/b", "/", true},
        {"/a", "/a/b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileUtil::hasPrefix(c.path, c.folder), c.expected) << c.path << " in " << c.folder;
}

TEST(FileUtilFolders, WellKnownFolders)
{
    const std::string temp = FileUtil::tempDirectory();
    ASSERT_FALSE(temp.empty());
    // The bundle temp folder is the temp directory with one fixed component added.
    EXPECT_EQ(FileUtil::tempBundleIdDirectory(), temp + "/org.coffer.Coffer");
    EXPECT_EQ(FileUtil::systemPath(), FileUtil::appliationSupportDirectory().value() + "/System");
    // The UI temp folder must exist once the call returns, as the is_directory check shows.
    const auto ui = FileUtil::getUITempDirectory();
    ASSERT_TRUE(ui);
    EXPECT_EQ(*ui, *FileUtil::systemPath() + "/Tmp");
    EXPECT_TRUE(fs::is_directory(*ui));
    EXPECT_TRUE(FileUtil::cachePath().has_value());
    EXPECT_TRUE(FileUtil::trashDirectory().has_value());
}

TEST(FileUtilFolders, ApplicationSupportResolvesSymbolicLinks)
{
    testsupport::TempDir dir;
    // The old value is saved for restoring; if the variable was unset, it is left set to an empty
    // string afterwards, since setenv is used in both cases.
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string previous = saved ? saved : "";
    fs::create_directories(dir / "real/coffer");
    fs::create_directory_symlink(dir / "real", dir / "link");
    // The application support folder is expected at $XDG_DATA_HOME/coffer with links resolved:
    // reached through "link", it must come back as the canonical path of "real/coffer".
    setenv("XDG_DATA_HOME", (dir / "link").c_str(), 1);
    const auto resolved = FileUtil::appliationSupportDirectory();
    // Restored before the check, so a failing comparison still leaves the variable as it was.
    setenv("XDG_DATA_HOME", previous.c_str(), 1);
    EXPECT_EQ(resolved, fs::canonical(dir / "real/coffer").string());
}

TEST(FileUtilFolders, MaintenanceDeletesOnlyInsideOwnFolders)
{
    // This is the real cache folder, not a TempDir; the files are put there only for this test.
    const std::string cache = FileUtil::cachePath().value();
    testsupport::TempDir outside;
    outside.write("keep.txt", "x");
    fs::create_directories(cache + "/sub");
    std::ofstream(cache + "/sub/f") << "x";
    std::ofstream(cache + "/top") << "x";
    // a link inside the cache to a folder elsewhere: the link goes, the target stays
    fs::create_directory_symlink(outside.path(), cache + "/link");

    // removeCacheFiles empties the cache but keeps the folder itself, and it removes the link
    // without following it, so keep.txt in the other folder survives.
    FileUtil::removeCacheFiles();
    EXPECT_TRUE(fs::is_directory(cache));
    EXPECT_TRUE(fs::is_empty(cache));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));

    const std::string system = FileUtil::systemPath().value();
    fs::create_directories(system + "/Thumbs");
    // removeUITempDirectory removes only Tmp under the system path and leaves Thumbs.
    // removeSystemThumbnailDirectory then removes the whole system folder, as the check after it
    // shows.
    FileUtil::removeUITempDirectory();
    EXPECT_FALSE(fs::exists(system + "/Tmp"));
    EXPECT_TRUE(fs::exists(system + "/Thumbs"));
    FileUtil::removeSystemThumbnailDirectory();
    EXPECT_FALSE(fs::exists(system));

    const std::string temp = FileUtil::tempDirectory();
    std::ofstream(temp + "/t") << "x";
    // As with the cache, the temp folder is emptied but kept.
    FileUtil::removeSystemTempDirectory();
    EXPECT_TRUE(fs::is_directory(temp));
    EXPECT_TRUE(fs::is_empty(temp));
}

// The cache folder put aside and a link to another folder put in its
// place: the clearing empties no folder through the link.
TEST(FileUtilFolders, MaintenanceEmptiesNoFolderThroughALinkInItsPlace)
{
    const std::string cache = FileUtil::cachePath().value();
    testsupport::TempDir outside;
    outside.write("keep.txt", "x");
    fs::create_directories(cache);
    // The real cache is moved aside and put back at the end, so the test leaves it as it found it.
    fs::rename(cache, cache + "-aside");
    fs::create_directory_symlink(outside.path(), cache);

    FileUtil::removeCacheFiles();
    // The result is taken before the cleanup and checked only after it, so the cache is put back
    // whatever the outcome.
    const bool kept = fs::exists(outside / "keep.txt");
    // fs::remove on the link deletes the link, not the folder it points to.
    fs::remove(cache);
    fs::rename(cache + "-aside", cache);
    EXPECT_TRUE(kept);
}

TEST(FileUtilFolders, CreateFolderReportsWhetherAFolderIsThere)
{
    testsupport::TempDir dir;
    // Missing intermediate folders are made; a folder that is already there also gives true.
    EXPECT_TRUE(FileUtil::createFolder(dir / "a/b/c"));
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    EXPECT_TRUE(FileUtil::createFolder(dir / "a/b/c"));

    const std::string file = dir.write("file", "data");
    // A regular file at the path gives false and keeps its 4 bytes. A path below a file fails too.
    EXPECT_FALSE(FileUtil::createFolder(file));
    EXPECT_EQ(fs::file_size(file), 4u);
    EXPECT_FALSE(FileUtil::createFolder(file + "/below"));
    fs::create_symlink(dir / "missing", dir / "dangling");
    // Given a dangling link, createFolder does not follow it to make the missing target.
    EXPECT_FALSE(FileUtil::createFolder(dir / "dangling"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_FALSE(FileUtil::createFolder(""));
}

TEST(FileUtilFolders, CreateFolderSetsModificationDate)
{
    testsupport::TempDir dir;
    // A time point in whole seconds, so comparing it with st_mtim.tv_sec is exact.
    const auto date = std::chrono::system_clock::time_point(std::chrono::seconds(1'000'000'000));
    // If stat fails, st stays zeroed and the lambda answers 0.
    auto modified = [](const std::string& path) {
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_mtim.tv_sec;
    };
    EXPECT_TRUE(FileUtil::createFolder(dir / "new", date));
    EXPECT_EQ(modified(dir / "new"), 1'000'000'000);

    // an existing folder gets the date too (extraction dates folders after filling them)
    fs::create_directory(dir / "old");
    // The folder must get the first date, not the later one passed as the third argument.
    EXPECT_TRUE(FileUtil::createFolder(dir / "old", date, date + std::chrono::hours(1)));
    EXPECT_EQ(modified(dir / "old"), 1'000'000'000);

    const std::string file = dir.write("file", "x");
    const auto before = modified(file);
    // A regular file is refused, and its modification time is left as it was.
    EXPECT_FALSE(FileUtil::createFolder(file, date));
    EXPECT_EQ(modified(file), before);
}

class FreeNames : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // Writing an empty file is enough to make the name count as taken.
    void take(const std::string& name) { dir.write(name, ""); }
};

TEST_F(FreeNames, FileNames)
{
    // On a clash, " 2" goes between the name and the extension, and the next clash gives " 3".
    EXPECT_EQ(FileUtil::getCreateFileName(dir.path(), "report", "zip"), dir / "report.zip");
    take("report.zip");
    EXPECT_EQ(FileUtil::getCreateFileName(dir.path(), "report", "zip"), dir / "report 2.zip");
    take("report 2.zip");
    EXPECT_EQ(FileUtil::getCreateFileName(dir.path(), "report", "zip"), dir / "report 3.zip");

    take("a.tar.gz");
    // The extension given is only "gz", so the number goes after "a.tar".
    EXPECT_EQ(FileUtil::getCreateFileName(dir.path(), "a.tar", "gz"), dir / "a 2.tar.gz");

    take("notes.txt");
    // With an empty extension the number goes at the very end, even after a dot in the name.
    EXPECT_EQ(FileUtil::getCreateFileName(dir.path(), "notes.txt", ""), dir / "notes.txt 2");
}

TEST_F(FreeNames, NumberedNamesAreCutToWhatAFolderTakes)
{
    // Names as long as a folder takes, or near it. "é" is two bytes: the
    // numbered name of the second would be cut inside one at 253.
    const std::string ascii = std::string(251, 'L') + ".txt";
    // The loop stops at exactly 254 bytes: "LL" plus 126 two-byte characters. The numbered name
    // keeps 252 bytes (a character boundary) plus " 2", which makes 254.
    std::string accented = "LL";
    while (accented.size() < 254)
        accented += "\xC3\xA9";
    struct Case {
        const char* what;
        std::string taken;
        // The call under test, put off until the taken name has been written.
        std::function<std::string()> next;
        std::string expected;
    };
    const Case cases[] = {
        {"a file", ascii,
         [&] { return FileUtil::getCreateFileName(dir.path(), std::string(251, 'L'), "txt"); },
         std::string(249, 'L') + " 2.txt"},
        {"a folder of two-byte characters", accented,
         [&] { return FileUtil::getCreateFolderName(dir.path(), accented); },
         accented.substr(0, 252) + " 2"},
    };
    for (const Case& c : cases) {
        take(c.taken);
        const std::string free = c.next();
        EXPECT_EQ(free, dir / c.expected) << c.what;
        // touch through a shell proves the name fits the folder; a name over its limit would give
        // a nonzero status.
        EXPECT_TRUE(testsupport::run("touch " + testsupport::quote(free)) == 0) << c.what;
    }
}

TEST_F(FreeNames, FoldersAndDanglingLinksCountAsTaken)
{
    fs::create_directory(dir / "x.zip");
    // A folder with the name counts as taken for a file name, and so does a link that points
    // nowhere.
    EXPECT_EQ(FileUtil::getCreateFileName(dir.path(), "x", "zip"), dir / "x 2.zip");
    fs::create_symlink(dir / "nowhere", dir / "x 2.zip");
    EXPECT_EQ(FileUtil::getCreateFileName(dir.path(), "x", "zip"), dir / "x 3.zip");
}

TEST_F(FreeNames, FolderNames)
{
    EXPECT_EQ(FileUtil::getCreateFolderName(dir.path(), "photos"), dir / "photos");
    fs::create_directory(dir / "photos");
    fs::create_directory(dir / "photos.2019");
    EXPECT_EQ(FileUtil::getCreateFolderName(dir.path(), "photos"), dir / "photos 2");
    // A folder name with one dot is numbered before that dot: "photos.2019" gives "photos 2.2019".
    EXPECT_EQ(FileUtil::getCreateFolderName(dir.path(), "photos.2019"), dir / "photos 2.2019");
}

TEST_F(FreeNames, CreateNameFollowsWhatIsThere)
{
    // getCreateName gives a free name back as it is. For a taken one the number goes before the
    // first dot that is not a leading dot: "a.tar.gz" gives "a 2.tar.gz", and ".bashrc" gives
    // ".bashrc 2".
    EXPECT_EQ(FileUtil::getCreateName(dir.path(), "new.txt"), dir / "new.txt");
    take("doc.txt");
    EXPECT_EQ(FileUtil::getCreateName(dir.path(), "doc.txt"), dir / "doc 2.txt");
    take("a.tar.gz");
    EXPECT_EQ(FileUtil::getCreateName(dir.path(), "a.tar.gz"), dir / "a 2.tar.gz");
    fs::create_directory(dir / "v1.5");
    // The same rule holds when the taken name is a folder: "v1.5" gives "v1 2.5".
    EXPECT_EQ(FileUtil::getCreateName(dir.path(), "v1.5"), dir / "v1 2.5");
    take(".bashrc");
    EXPECT_EQ(FileUtil::getCreateName(dir.path(), ".bashrc"), dir / ".bashrc 2");
}

TEST(FileUtilNewName, NotInNamesWhateverTheirOrder)
{
    // The list is not in order. n_2 and n_3 are taken, so "n" gives n_4; with the infix "f", n_f2
    // is taken, so the result is n_f3. Names not in the list ("m", and "N", since the match is
    // case-sensitive) come back unchanged.
    const std::vector<std::string> names{"n_3", "n", "n_2", "n_f2"};
    EXPECT_EQ(FileUtil::getNewNameNotInNames(names, "n"), "n_4");
    EXPECT_EQ(FileUtil::getNewNameNotInNames(names, "n", "f"), "n_f3");
    EXPECT_EQ(FileUtil::getNewNameNotInNames(names, "m"), "m");
    EXPECT_EQ(FileUtil::getNewNameNotInNames(names, "N"), "N");
}

TEST(FileUtilIgnore, IgnoreList)
{
    // The whole set must match exactly, with no more and no fewer names.
    EXPECT_EQ(FileUtil::ignoreFileNames(), (std::set<std::string>{".DS_Store", "__MACOSX", "Thumbs.db"}));
}
