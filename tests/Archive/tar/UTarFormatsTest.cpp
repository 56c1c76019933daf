// The tar engine over archives that GNU tar and Python's tarfile write, in
// each of their formats, made at test time.

#include "Archive/tar/UTarManager.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/RequiredTool.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kMtime = 981173106; // 2001-02-03 04:05:06 GMT

// Reads the whole file as raw bytes. A file that cannot be opened reads as an empty string, so
// comparing it with the expected text fails the check instead of throwing.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Walks the tree depth first and keys every descendant by its path(), so one lookup reaches any
// depth. Folder paths carry a trailing slash ("src/empty/"). If a path occurs twice, the entry
// visited last is kept.
void collect(const ZipEntry& node, std::map<std::string, const ZipEntry*>& out)
{
    for (const auto& child : node.childEntries()) {
        out[child->path()] = child.get();
        collect(*child, out);
    }
}

// Keeps only the paths of leaf entries. Folders, which the listing adds for every parent, drop
// out, so a test can compare exactly the members it put in.
std::set<std::string> leavesOf(const std::map<std::string, const ZipEntry*>& listed)
{
    std::set<std::string> leaves;
    for (const auto& [path, entry] : listed)
        if (entry->isLeaf())
            leaves.insert(path);
    return leaves;
}

// Uses lstat, so a symbolic link reports on itself and not on its target. If the call fails, the
// zero-initialised struct comes back, so checks on mode or mtime fail rather than read garbage.
struct stat linkStatus(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

} // namespace

// Builds one tree holding a long path, an executable, an empty folder and a relative symlink. The
// system tar archives it once per format, and each archive must list and extract to the same
// names, sizes, times, modes and link target.
TEST(UTarFormats, GnuTarFormats)
{
    COFFER_REQUIRE_TOOL("tar");
    testsupport::TempDir dir;
    // Longer than the 100-byte name field, short enough for a ustar prefix.
    const std::string deep = "src/" + std::string(60, 'd') + "/" + std::string(60, 'e') + "/" + std::string(80, 'f') + ".txt";
    // deep is 4+60+1+60+1+80+4 = 210 bytes. Split at its last slash, the 125-byte folder part fits
    // the 155-byte ustar prefix and the 84-byte file name fits the 100-byte name field.
    dir.write("src/top.txt", "top");
    dir.write(deep, "deep");
    dir.write("src/run.sh", "#!/bin/sh\n");
    fs::create_directory(dir / "src/empty");
    fs::create_symlink("top.txt", dir / "src/link");
    fs::permissions(dir / "src/top.txt", fs::perms(0640));
    fs::permissions(dir / "src/run.sh", fs::perms(0755));
    fs::permissions(dir / "src/empty", fs::perms(0750));
    // Runs after every file and folder is made, because each creation changes the mtime of its
    // parent folder. -h stamps the symlink itself. Because find lists src too, the folder time
    // checked at the end is kMtime as well.
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && find src -exec touch -h -d @" + std::to_string(kMtime) +
                           " {} +")
                              .c_str()),
              0);

    const std::map<std::string, std::string> files = {
        {"src/top.txt", "top"}, {deep, "deep"}, {"src/run.sh", "#!/bin/sh\n"}};
    // Only these two modes are checked, because both are regular files whose permission bits
    // survive extraction through the umask check below.
    const std::map<std::string, uint32_t> modes = {{"src/top.txt", 0640}, {"src/run.sh", 0755}};
    // The same tree goes through three formats. gnu stores the 210-byte name in a long-name
    // member, ustar in the prefix field and pax in an extended record, so each naming path in the
    // reader is exercised.
    for (const char* format : {"gnu", "ustar", "pax"}) {
        SCOPED_TRACE(format);
        const std::string archive = dir / (std::string(format) + ".tar");
        ASSERT_EQ(std::system(("tar --format=" + std::string(format) + " -C '" + dir.path() + "' -cf '" + archive +
                               "' src")
                                  .c_str()),
                  0);
        // A fresh root for each format keeps one archive's entries out of the next one's listing.
        auto root = ZipEntry::rootEntry();
        UTarManager tar(archive, root, nullptr, "");
        tar.listFiles();
        EXPECT_FALSE(tar.archiveError());
        std::map<std::string, const ZipEntry*> listed;
        collect(*root, listed);
        for (const auto& [path, text] : files) {
            ASSERT_TRUE(listed.count(path)) << path;
            EXPECT_EQ(listed[path]->uncompressedSize(), text.size()) << path;
            // Dates are compared as the 1970 base plus kMtime seconds, so a reader that misreads
            // the octal mtime field fails here.
            EXPECT_EQ(listed[path]->date(), ArchiveBase::dateFor1970() + std::chrono::seconds(kMtime)) << path;
        }
        ASSERT_TRUE(listed.count("src/link"));
        // The stored link text comes back as written, relative and unresolved.
        EXPECT_EQ(listed["src/link"]->aliasTargetPath(), "top.txt");
        ASSERT_TRUE(listed.count("src/empty/"));
        EXPECT_FALSE(listed["src/empty/"]->isLeaf());

        const std::string out = dir / (std::string(format) + "-out");
        tar.unArchivePath(out);
        EXPECT_FALSE(tar.archiveError());
        for (const auto& [path, text] : files) {
            EXPECT_EQ(readFile(out + "/" + path), text) << path;
            EXPECT_EQ(linkStatus(out + "/" + path).st_mtime, kMtime) << path;
        }
        for (const auto& [path, mode] : modes)
            EXPECT_EQ(linkStatus(out + "/" + path).st_mode & 0777, mode & ~platform::fileCreationMask()) << path;
        EXPECT_EQ(fs::read_symlink(out + "/src/link"), "top.txt");
        // src receives files during extraction, so its mtime only equals kMtime if folder times
        // are set after their contents are written.
        EXPECT_EQ(linkStatus(out + "/src").st_mtime, kMtime);
    }
}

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
    // The names reach the script as UTF-8 on stdin, not on the command line, so no non-ASCII bytes
    // pass through shell quoting. The script writes both formats with encoding 'gbk', and each
    // member's content is its own name in UTF-8.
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
        const std::set<std::string> leaves = leavesOf(listed);
        // Both archives must list the same UTF-8 names, so the GNU archive's names must be
        // converted from their stored charset rather than passed through as bytes.
        EXPECT_EQ(leaves, names);

        const std::string out = dir / (std::string(archive) + "-out");
        tar.unArchivePath(out);
        EXPECT_FALSE(tar.archiveError());
        for (const std::string& name : names)
            EXPECT_EQ(readFile(out + "/" + name), name);
    }
}

TEST(UTarFormats, AFifoWithALongNameIsMadeUnderIt)
{
    COFFER_REQUIRE_TOOL("tar");
    testsupport::TempDir dir;
    // 120 bytes with no slash exceed the 100-byte name field and cannot be split into a ustar
    // prefix, which is why only the gnu and pax formats are used.
    const std::string fifo = std::string(120, 'p');
    // tar stores a FIFO as a header with no data. Extraction has to create a FIFO node at the long
    // name, which the is_fifo check confirms.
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
        const std::set<std::string> leaves = leavesOf(listed);
        EXPECT_EQ(leaves, (std::set<std::string> {fifo, "d/readme.txt"}));

        const std::string out = dir / (std::string(format) + "-out");
        tar.unArchivePath(out);
        EXPECT_FALSE(tar.archiveError());
        EXPECT_EQ(readFile(out + "/d/readme.txt"), "read me");
        EXPECT_TRUE(fs::is_fifo(out + "/" + fifo));
    }
}

// tarfile writes only a header for the folder, but its size field says 255. A reader that skipped
// 255 bytes of data after it would swallow the header of sub/file, so sub/file listing with size 5
// proves folder sizes are ignored.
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

namespace {

// Whether two files hold the same bytes, read a piece at a time.
bool sameBytes(const std::string& a, const std::string& b)
{
    std::ifstream left(a, std::ios::binary);
    std::ifstream right(b, std::ios::binary);
    // Reads in 1 MiB pieces, so the 64 MiB sparse file is never held in memory at once.
    std::vector<char> x(1 << 20);
    std::vector<char> y(1 << 20);
    while (left && right) {
        left.read(x.data(), static_cast<std::streamsize>(x.size()));
        right.read(y.data(), static_cast<std::streamsize>(y.size()));
        // Unequal read counts show that the files differ in length, and only the bytes actually
        // read in this piece are compared.
        if (left.gcount() != right.gcount() || !std::equal(x.begin(), x.begin() + left.gcount(), y.begin()))
            return false;
    }
    // Both streams must end together. A file that failed to open is never at eof, so a missing
    // file gives false.
    return left.eof() && right.eof();
}

} // namespace

// The system tar, run with --sparse, archives files full of holes in the old GNU format and in
// each pax sparse version. Extraction must reproduce every byte and leave the large hole
// unallocated.
TEST(UTarFormats, GnuTarSparseFiles)
{
    COFFER_REQUIRE_TOOL("tar");
    COFFER_REQUIRE_TOOL("python3");
    testsupport::TempDir dir;
    // Files of 1, 4, 5 and 200 regions of data (the old GNU header holds 4,
    // an extension block 21), one ending in data and the others in a hole;
    // a 64 MiB file of two regions; then plain files.
    dir.write("make.py", "import os\n"
                         "def sparse(name, regions, size, stride=65536):\n"
                         "    with open(name, 'wb') as f:\n"
                         "        for i in range(regions):\n"
                         "            f.seek(i * stride + 4096)\n"
                         "            f.write(bytes([65 + i % 26]) * 4096 + name.encode())\n"
                         "        f.truncate(size)\n"
                         "os.makedirs('src/plain')\n"
                         "sparse('src/one.bin', 1, 4096 + 4096 + len('src/one.bin'))\n"
                         "sparse('src/four.bin', 4, 1000000)\n"
                         "sparse('src/five.bin', 5, 1000000)\n"
                         "sparse('src/two-hundred.bin', 200, 200 * 65536 + 12345)\n"
                         "sparse('src/big.bin', 2, 64 * 1024 * 1024, 40 * 1024 * 1024)\n"
                         "os.link('src/five.bin', 'src/five-again.bin')\n"
                         "for i in range(3):\n"
                         "    with open('src/plain/p%d.txt' % i, 'w') as f:\n"
                         "        f.write('plain %d\\n' % i * (i + 1))\n");
    // Each region is 4096 + len(name) bytes written at i*stride + 4096, so a hole comes before
    // every region. one.bin is truncated to 4096 + 4096 + 11 = 8203 bytes, exactly where its only
    // region ends. The other files end in a hole.
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && python3 make.py").c_str()), 0);
    const std::vector<std::string> names = {"src/one.bin",      "src/four.bin", "src/five.bin",
                                            "src/two-hundred.bin", "src/big.bin",  "src/five-again.bin",
                                            "src/plain/p0.txt", "src/plain/p1.txt", "src/plain/p2.txt"};
    std::string joined;
    // Names are appended unquoted with a leading space, which works only because none contains a
    // space or shell character.
    for (const std::string& name : names)
        joined += " " + name;

    // The old GNU sparse header and the three pax sparse encodings each store the region map in a
    // different place, so each needs its own archive.
    const std::pair<const char*, const char*> formats[] = {
        {"gnu", "--format=gnu"},
        {"pax-0.0", "--format=pax --sparse-version=0.0"},
        {"pax-0.1", "--format=pax --sparse-version=0.1"},
        {"pax-1.0", "--format=pax --sparse-version=1.0"},
    };
    for (const auto& [label, options] : formats) {
        SCOPED_TRACE(label);
        const std::string archive = dir / (std::string(label) + ".tar");
        ASSERT_EQ(std::system(("cd '" + dir.path() + "' && tar --sparse " + options + " -cf '" + archive + "'" +
                               joined)
                                  .c_str()),
                  0);
        auto root = ZipEntry::rootEntry();
        UTarManager tar(archive, root, nullptr, "");
        tar.listFiles();
        EXPECT_FALSE(tar.archiveError());
        std::map<std::string, const ZipEntry*> listed;
        collect(*root, listed);
        const std::set<std::string> leaves = leavesOf(listed);
        // five-again.bin, a hard link, must list as a leaf beside the file it links to.
        EXPECT_EQ(leaves, std::set<std::string>(names.begin(), names.end()));
        for (const std::string& name : names) {
            // Guarded, because operator[] on a missing name would insert a null entry and the
            // dereference would crash. The set comparison above already reports the absence.
            if (listed.count(name)) {
                // The listed size is the apparent size, holes included, not the number of bytes
                // stored in the archive.
                EXPECT_EQ(listed[name]->uncompressedSize(), fs::file_size(dir / name)) << name;
            }
        }

        const std::string out = dir / (std::string(label) + "-out");
        tar.unArchivePath(out);
        EXPECT_FALSE(tar.archiveError());
        for (const std::string& name : names)
            EXPECT_TRUE(sameBytes(dir / name, out + "/" + name)) << name;
        // The holes stay holes.
        const struct stat big = linkStatus(out + "/src/big.bin");
        EXPECT_EQ(big.st_size, 64 * 1024 * 1024);
        // st_blocks counts 512-byte units. Allocated bytes below the 64 MiB size show that the
        // holes were not filled with zeros on disk.
        EXPECT_LT(big.st_blocks * 512, big.st_size);

        // Chosen alone, a sparse file and a hard link to one come out whole too.
        for (const char* name : {"src/two-hundred.bin", "src/five-again.bin"}) {
            if (!listed.count(name))
                continue;
            // Extracting one entry writes it under its own name() directly in the destination, not
            // under its full path, as the check on the next line expects.
            tar.unArchivePath(listed[name], out + "-alone");
            EXPECT_FALSE(tar.archiveError()) << name;
            EXPECT_TRUE(sameBytes(dir / name, out + "-alone/" + listed[name]->name())) << name;
        }
        // Each pass writes its own output folders, so removing them keeps the temporary folder
        // from growing by one full extraction per format.
        fs::remove_all(out);
        fs::remove_all(out + "-alone");
    }
}
