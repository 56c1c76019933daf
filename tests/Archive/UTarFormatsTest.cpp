// The tar engine over archives that GNU tar and Python's tarfile write, in
// each of their formats, made at test time.

#include "Archive/UTarManager.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/RequiredTool.h"

namespace fs = std::filesystem;

namespace {

// Modification time in Unix seconds given to every entry on disk before archiving; both the
// listing and the extraction are checked against it.
constexpr int64_t kMtime = 981173106; // 2001-02-03 04:05:06 GMT

// Reads a whole file as raw bytes. A path that cannot be opened yields an empty string, so a
// missing extracted file fails the comparison instead of crashing the test.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Walks the entry tree depth first and maps each descendant's path to its entry, so tests can look
// entries up by path. The root itself is not added, and a duplicate path keeps only the last
// pointer.
void collect(const ZipEntry& node, std::map<std::string, const ZipEntry*>& out)
{
    for (const auto& child : node.childEntries()) {
        out[child->path()] = child.get();
        collect(*child, out);
    }
}

// Uses lstat so a symbolic link reports its own status, not its target's. A failed call leaves the
// struct zero-filled, so the checks then see mtime and mode zero.
struct stat linkStatus(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

} // namespace

// Builds one source tree and archives it with GNU tar in gnu, ustar and pax formats. For each
// archive it checks that listing and extraction give the same sizes, times, modes, link and empty
// folder.
TEST(UTarFormats, GnuTarFormats)
{
    COFFER_REQUIRE_TOOL("tar");
    testsupport::TempDir dir;
    // Longer than the 100-byte name field, short enough for a ustar prefix.
    const std::string deep = "src/" + std::string(60, 'd') + "/" + std::string(60, 'e') + "/" + std::string(80, 'f') + ".txt";
    dir.write("src/top.txt", "top");
    dir.write(deep, "deep");
    dir.write("src/run.sh", "#!/bin/sh\n");
    // An empty folder appears in the archive only as its own header, so this covers folder entries
    // that have no files below them.
    fs::create_directory(dir / "src/empty");
    // The link target is relative and must come back verbatim, both as the entry's alias target
    // and as the extracted link.
    fs::create_symlink("top.txt", dir / "src/link");
    // Modes are set explicitly so the mode checks below do not depend on how the files were
    // created.
    fs::permissions(dir / "src/top.txt", fs::perms(0640));
    fs::permissions(dir / "src/run.sh", fs::perms(0755));
    fs::permissions(dir / "src/empty", fs::perms(0750));
    // touch -h sets the link's own time without following it, and find includes the folders, so
    // every entry, src itself too, carries kMtime.
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && find src -exec touch -h -d @" + std::to_string(kMtime) +
                           " {} +")
                              .c_str()),
              0);

    const std::map<std::string, std::string> files = {
        {"src/top.txt", "top"}, {deep, "deep"}, {"src/run.sh", "#!/bin/sh\n"}};
    const std::map<std::string, uint32_t> modes = {{"src/top.txt", 0640}, {"src/run.sh", 0755}};
    for (const char* format : {"gnu", "ustar", "pax"}) {
        SCOPED_TRACE(format);
        const std::string archive = dir / (std::string(format) + ".tar");
        ASSERT_EQ(std::system(("tar --format=" + std::string(format) + " -C '" + dir.path() + "' -cf '" + archive +
                               "' src")
                                  .c_str()),
                  0);
        auto root = ZipEntry::rootEntry();
        UTarManager tar(archive, root, nullptr, "");
        tar.listFiles();
        EXPECT_FALSE(tar.archiveError());
        std::map<std::string, const ZipEntry*> listed;
        collect(*root, listed);
        for (const auto& [path, text] : files) {
            ASSERT_TRUE(listed.count(path)) << path;
            EXPECT_EQ(listed[path]->uncompressedSize(), text.size()) << path;
            // Tar stores Unix seconds, so each date is expected to be the 1970 base plus kMtime
            // seconds.
            EXPECT_EQ(listed[path]->date(), ArchiveBase::dateFor1970() + std::chrono::seconds(kMtime)) << path;
        }
        ASSERT_TRUE(listed.count("src/link"));
        EXPECT_EQ(listed["src/link"]->aliasTargetPath(), "top.txt");
        // Folder entries are keyed with a trailing slash, which is why the empty folder is looked
        // up as src/empty/.
        ASSERT_TRUE(listed.count("src/empty/"));
        EXPECT_FALSE(listed["src/empty/"]->isLeaf());

        const std::string out = dir / (std::string(format) + "-out");
        tar.unArchivePath(out);
        EXPECT_FALSE(tar.archiveError());
        for (const auto& [path, text] : files) {
            EXPECT_EQ(readFile(out + "/" + path), text) << path;
            // Checks that extraction restores each file's recorded time instead of leaving the
            // time of writing.
            EXPECT_EQ(linkStatus(out + "/" + path).st_mtime, kMtime) << path;
        }
        // The mode written is the recorded mode filtered by the process creation mask. With mask
        // 022, both 0640 and 0755 come back unchanged; with mask 077 they become 0600 and 0700.
        for (const auto& [path, mode] : modes)
            EXPECT_EQ(linkStatus(out + "/" + path).st_mode & 0777, mode & ~platform::fileCreationMask()) << path;
        EXPECT_EQ(fs::read_symlink(out + "/src/link"), "top.txt");
        // Writing files into src changes its time, so this holds only if the folder's time is set
        // after its contents are written.
        EXPECT_EQ(linkStatus(out + "/src").st_mtime, kMtime);
    }
}

// Has Python write the same names into a gnu and a pax archive with GBK as the archive encoding.
// It then checks that both archives list and extract them under their UTF-8 names.
TEST(UTarFormats, PythonNamesInTheArchivesCharset)
{
    COFFER_REQUIRE_TOOL("python3");
    testsupport::TempDir dir;
    // GNU format keeps the names as GBK bytes; pax keeps them as UTF-8.
    const std::set<std::string> names = {
        "\xe4\xb8\xad\xe6\x96\x87\xe7\x9b\xae\xe5\xbd\x95/\xe6\x96\x87\xe4\xbb\xb6\xe4\xb8\x80.txt",
        "\xe4\xb8\xad\xe6\x96\x87\xe7\x9b\xae\xe5\xbd\x95/\xe8\xaf\xb4\xe6\x98\x8e\xe6\x96\x87\xe6\xa1\xa3.txt",
        "\xe8\xb5\x84\xe6\x96\x99\xe6\xb8\x85\xe5\x8d\x95.txt",
    };
    // Each file's content is its own name in UTF-8, which lets the extraction check compare
    // content to name.
    std::string script = "import io, sys, tarfile\n"
                         "names = sys.stdin.buffer.read().decode('utf-8').split('\\n')\n"
                         "for fmt, out in ((tarfile.GNU_FORMAT, 'gnu.tar'), (tarfile.PAX_FORMAT, 'pax.tar')):\n"
                         "    with tarfile.open(out, 'w', format=fmt, encoding='gbk') as t:\n"
                         "        for n in names:\n"
                         "            data = n.encode('utf-8')\n"
                         "            info = tarfile.TarInfo(n)\n"
                         "            info.size = len(data)\n"
                         "            info.mtime = 1500000000\n"
                         "            t.addfile(info, io.BytesIO(data))\n";
    dir.write("make.py", script);
    std::string joined;
    // Names are joined with newlines but no trailing one, so the script's split yields no empty
    // name.
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : "\n") + name;
    dir.write("names.txt", joined);
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && python3 make.py < names.txt").c_str()), 0);

    for (const char* archive : {"gnu.tar", "pax.tar"}) {
        SCOPED_TRACE(archive);
        auto root = ZipEntry::rootEntry();
        UTarManager tar(dir / archive, root, nullptr, "");
        tar.listFiles();
        EXPECT_FALSE(tar.archiveError());
        std::map<std::string, const ZipEntry*> listed;
        collect(*root, listed);
        std::set<std::string> leaves;
        for (const auto& [path, entry] : listed)
            if (entry->isLeaf())
                leaves.insert(path);
        // Only leaves are compared, so any folder entries listed for the shared parent do not
        // affect the result.
        EXPECT_EQ(leaves, names);

        const std::string out = dir / (std::string(archive) + "-out");
        tar.unArchivePath(out);
        EXPECT_FALSE(tar.archiveError());
        for (const std::string& name : names)
            EXPECT_EQ(readFile(out + "/" + name), name);
    }
}

// A 120-byte fifo name does not fit the 100-byte field, so gnu and pax both write it in an extra
// record ahead of the fifo header. The test checks that this name is not given to the next entry,
// and that the fifo is neither listed as a leaf nor extracted.
TEST(UTarFormats, AFifoWithALongNameKeepsItToItself)
{
    COFFER_REQUIRE_TOOL("tar");
    testsupport::TempDir dir;
    const std::string fifo = std::string(120, 'p');
    ASSERT_EQ(::mkfifo((dir / fifo).c_str(), 0644), 0);
    dir.write("d/readme.txt", "read me");
    for (const char* format : {"gnu", "pax"}) {
        SCOPED_TRACE(format);
        const std::string archive = dir / (std::string(format) + ".tar");
        ASSERT_EQ(std::system(("tar --format=" + std::string(format) + " -C '" + dir.path() + "' -cf '" + archive +
                               "' " + fifo + " d/readme.txt")
                                  .c_str()),
                  0);
        auto root = ZipEntry::rootEntry();
        UTarManager tar(archive, root, nullptr, "");
        tar.listFiles();
        EXPECT_FALSE(tar.archiveError());
        std::map<std::string, const ZipEntry*> listed;
        collect(*root, listed);
        std::set<std::string> leaves;
        for (const auto& [path, entry] : listed)
            if (entry->isLeaf())
                leaves.insert(path);
        EXPECT_EQ(leaves, std::set<std::string> {"d/readme.txt"});

        const std::string out = dir / (std::string(format) + "-out");
        tar.unArchivePath(out);
        EXPECT_FALSE(tar.archiveError());
        EXPECT_EQ(readFile(out + "/d/readme.txt"), "read me");
        EXPECT_FALSE(fs::exists(out + "/" + fifo));
    }
}

// Python writes a ustar folder header with a nonzero size field but no data after it, and the file
// header follows at once. A reader that skipped the stated size would therefore lose sub/file.
TEST(UTarFormats, PythonFolderHeaderWithASize)
{
    COFFER_REQUIRE_TOOL("python3");
    testsupport::TempDir dir;
    // A folder header stating 255 bytes that it does not hold, then a file.
    dir.write("make.py", "import io, tarfile\n"
                         "with tarfile.open('a.tar', 'w', format=tarfile.USTAR_FORMAT) as t:\n"
                         "    d = tarfile.TarInfo('sub')\n"
                         "    d.type = tarfile.DIRTYPE\n"
                         "    d.size = 255\n"
                         "    t.addfile(d)\n"
                         "    f = tarfile.TarInfo('sub/file')\n"
                         "    f.size = 5\n"
                         "    t.addfile(f, io.BytesIO(b'12345'))\n");
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && python3 make.py").c_str()), 0);

    auto root = ZipEntry::rootEntry();
    UTarManager tar(dir / "a.tar", root, nullptr, "");
    tar.listFiles();
    EXPECT_FALSE(tar.archiveError());
    std::map<std::string, const ZipEntry*> listed;
    collect(*root, listed);
    ASSERT_TRUE(listed.count("sub/file"));
    EXPECT_EQ(listed["sub/file"]->uncompressedSize(), 5u);
    tar.unArchivePath(dir / "out");
    EXPECT_FALSE(tar.archiveError());
    EXPECT_EQ(readFile(dir / "out/sub/file"), "12345");
}
