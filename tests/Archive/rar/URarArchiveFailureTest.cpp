// The rar engine against what goes wrong: damaged data and headers, missing
// volumes, cancels, writers that cannot write, threads that cannot start.

#include "Archive/rar/URarArchive.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "Archive/rar/RarReader.h"
#include "Archive/core/ZipEntry.h"
#include "Archive/LimitedChild.h"
#include "RarFixture.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;
using namespace rartest;

// Both archives damage only first.txt, each format in its own way. Each must report the same
// damaged-entry message naming that entry, leave no partial first.txt, and still extract
// second.txt after it.
TEST(URarArchive, DamagedDataNamesTheEntryAndTheRestStillCome)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    dir.write("src/first.txt", "the first entry's bytes");
    dir.write("src/second.txt", "the second entry's bytes");
    const std::string rar5 = dir / "d5.rar";
    rarAdd(dir / "src", "-m0 '" + rar5 + "' first.txt second.txt");
    std::string bytes = readText(rar5);
    // With -m0 rar stores the bytes as they are, so this text is found verbatim in the archive;
    // changing its 'f' to 'F' breaks only that entry's checksum, not any header.
    const size_t at = bytes.find("first entry");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'F';
    dir.write("d5.rar", bytes);
    // The first rar 4 entry states a checksum that is not its data's, the counterpart of the
    // flipped byte in the rar 5 copy.
    dir.write("d4.rar", rar4Of({{"first.txt", "the first entry's bytes", 3, 0100644, false, 0x12345678},
                                {"second.txt", "the second entry's bytes"}}));

    for (const char* name : {"d5.rar", "d4.rar"}) {
        const auto opened = listArchive(dir / name);
        testsupport::TempDir out;
        // A null entry asks for the whole archive; the outcome is read from the engine afterwards.
        opened.engine->unArchivePath(nullptr, out.path());
        ASSERT_TRUE(opened.engine->archiveError()) << name;
        EXPECT_EQ(opened.engine->archiveError()->localizedDescription(),
                  archiveDamagedEntryError("first.txt").localizedDescription());
        EXPECT_FALSE(fs::exists(out / "first.txt")) << name;
        EXPECT_EQ(readText(out / "second.txt"), "the second entry's bytes") << name;
    }
}

TEST(URarArchive, AnArchiveEndingBeforeItsFirstHeaderIsDamagedNotEmpty)
{
    // The seven-byte rar 4 signature is kept, so the file is still taken for a rar archive; only
    // the 13 bytes after it are removed.
    testsupport::TempDir dir;
    std::string bytes = rar4Of({{"a.txt", "hello"}});
    // Without the main header, the file header is where the library reads
    // none: it answers the end of the archive at once.
    bytes.erase(7, 13);
    const auto opened = listArchive(dir.write("cut.rar", bytes));
    // An archive that ends at once must report code 4 rather than pass as an empty archive, and
    // the extraction must keep that code instead of clearing it.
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
    // Both cases fail while opening, so both carry code 1; only the description tells a file of
    // another kind from a path that does not exist, whose text is the system's message for ENOENT.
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
    // 300000 random bytes do not fit in two 120 KB volumes, whether a KB is 1000 or 1024 bytes, so
    // r.bin must run into a third, which the assertion below checks.
    const std::string bytes = testsupport::randomBytes(300000, 7);
    dir.write("vsrc/r.bin", bytes);
    dir.write("vsrc/s.txt", "small");
    // A non-ASCII folder checks that the paths of later volumes, built from the first one's, keep
    // such names.
    fs::create_directory(dir / "Bände");
    // Stored, so the three volumes split where the sizes say.
    rarAdd(dir / "vsrc", "-m0 -v120k '" + (dir / "Bände/set.rar") + "' r.bin s.txt");
    const std::string first = dir / "Bände/set.part1.rar";
    ASSERT_TRUE(fs::exists(dir / "Bände/set.part3.rar"));

    // Opened at its first volume, the listing spans the whole set, and r.bin's compressed size
    // adds up its parts from all three volumes.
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
    // Here the code is 5 and the description names r.bin; a missing middle volume below gives code
    // 4 instead.
    ASSERT_EQ(errorCode(*noFirst.engine), 5);
    EXPECT_NE(noFirst.engine->archiveError()->localizedDescription().find("r.bin: it begins in an earlier volume"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(without / "r.bin"));
    EXPECT_EQ(readText(without / "s.txt"), "small");
    fs::rename(dir / "Bände/away.rar", first);

    // Without its middle volume the set ends with an error naming it
    // instead of waiting.
    fs::remove(dir / "Bände/set.part2.rar");
    // The expected text names the volume by its file name alone, without its folder.
    const std::string missing = "Archive issues: volume set.part2.rar is missing";
    const auto broken = listArchive(first);
    ASSERT_EQ(errorCode(*broken.engine), 4);
    EXPECT_EQ(broken.engine->archiveError()->localizedDescription(), missing);
    testsupport::TempDir partial;
    broken.engine->unArchivePath(nullptr, partial.path());
    ASSERT_EQ(errorCode(*broken.engine), 4);
    EXPECT_EQ(broken.engine->archiveError()->localizedDescription(), missing);
    EXPECT_FALSE(fs::exists(partial / "r.bin"));
    // Asking for r.bin alone meets the same gap and must fail the same way without leaving a
    // partial file.
    broken.engine->unArchivePath(find(*broken.root, "r.bin"), partial.path());
    EXPECT_EQ(errorCode(*broken.engine), 4);
    EXPECT_FALSE(fs::exists(partial / "r.bin"));
}

TEST(URarArchive, AMissingLastVolumeIsNamedAndTheEntriesBeforeItStillCome)
{
    REQUIRE_RAR();
    const std::string whole = testsupport::randomBytes(100000, 11);
    const std::string spans = testsupport::randomBytes(150000, 12);
    // Several readers, and the one a solid archive gets.
    for (const char* switches : {"-m0", "-m0 -s"}) {
        SCOPED_TRACE(switches);
        testsupport::TempDir dir;
        dir.write("src/first.txt", "first");
        dir.write("src/whole.bin", whole);
        dir.write("src/second.txt", "second");
        dir.write("src/spans.bin", spans);
        dir.write("src/last.txt", "last");
        // 120 KB volumes: spans.bin begins in the first, fills the second
        // and ends in the third, with last.txt.
        rarAdd(dir / "src", std::string(switches) + " -v120k '" + (dir / "set.rar") +
                                "' first.txt whole.bin second.txt spans.bin last.txt");
        ASSERT_TRUE(fs::exists(dir / "set.part3.rar"));
        // Exactly three volumes: the test needs the third to hold both the end of spans.bin and
        // last.txt.
        ASSERT_FALSE(fs::exists(dir / "set.part4.rar"));
        fs::remove(dir / "set.part3.rar");
        const std::string missing = "Archive issues: volume set.part3.rar is missing";

        // What the headers up to the gap say is listed; the listing says
        // what cut it short.
        const auto opened = listArchive(dir / "set.part1.rar");
        ASSERT_EQ(errorCode(*opened.engine), 4);
        EXPECT_EQ(opened.engine->archiveError()->localizedDescription(), missing);
        // last.txt is missing because its header lies in the removed third volume; spans.bin is
        // listed because its header is in the first. The listing is sorted, so second.txt comes
        // before spans.bin.
        EXPECT_EQ(listing(*opened.root),
                  (std::vector<std::string>{"first.txt", "second.txt", "spans.bin", "whole.bin"}));

        // Extracted after the listing, and without one.
        URarArchive unlisted(dir / "set.part1.rar", ZipEntry::rootEntry(), nullptr, "");
        for (IArchive* engine : {static_cast<IArchive*>(opened.engine.get()), static_cast<IArchive*>(&unlisted)}) {
            testsupport::TempDir out;
            engine->unArchivePath(nullptr, out.path());
            ASSERT_EQ(errorCode(*engine), 4);
            EXPECT_EQ(engine->archiveError()->localizedDescription(), missing);
            EXPECT_EQ(readText(out / "first.txt"), "first");
            EXPECT_EQ(readText(out / "whole.bin"), whole);
            EXPECT_EQ(readText(out / "second.txt"), "second");
            EXPECT_FALSE(fs::exists(out / "spans.bin"));
        }

        testsupport::TempDir chosen;
        // whole.bin lies wholly before the gap, so choosing it alone succeeds and leaves no error
        // on the engine, although its earlier runs ended with code 4; choosing spans.bin meets the
        // gap again.
        opened.engine->unArchivePath(find(*opened.root, "whole.bin"), chosen.path());
        EXPECT_FALSE(opened.engine->archiveError());
        EXPECT_EQ(readText(chosen / "whole.bin"), whole);
        opened.engine->unArchivePath(find(*opened.root, "spans.bin"), chosen.path());
        ASSERT_EQ(errorCode(*opened.engine), 4);
        EXPECT_EQ(opened.engine->archiveError()->localizedDescription(), missing);
        EXPECT_FALSE(fs::exists(chosen / "spans.bin"));

        // A volume that is there but cannot be opened says why instead.
        fs::create_symlink("set.part3.rar", dir / "set.part3.rar");
        const std::string unopenable =
            "Archive issues: volume set.part3.rar cannot be opened: " + std::string(std::strerror(ELOOP));
        const auto looped = listArchive(dir / "set.part1.rar");
        ASSERT_EQ(errorCode(*looped.engine), 4);
        EXPECT_EQ(looped.engine->archiveError()->localizedDescription(), unopenable);
        testsupport::TempDir out;
        looped.engine->unArchivePath(nullptr, out.path());
        ASSERT_EQ(errorCode(*looped.engine), 4);
        EXPECT_EQ(looped.engine->archiveError()->localizedDescription(), unopenable);
        // Entries before the volume that cannot be opened still come.
        EXPECT_EQ(readText(out / "whole.bin"), whole);
    }
}

TEST(URarArchive, CancelledThreads)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    const std::string archive = makeArchive(dir, "plain.rar", "");
    const auto opened = listArchive(archive);
    // The whole extraction and a chosen entry must each end with code 100 and leave the output
    // folder empty; the second run reuses that folder, which is still empty.
    onCancelledThread([&] { opened.engine->unArchivePath(nullptr, dir / "out"); });
    EXPECT_EQ(errorCode(*opened.engine), 100);
    EXPECT_TRUE(fs::is_empty(dir / "out"));
    onCancelledThread([&] { opened.engine->unArchivePath(find(*opened.root, "dir/a.txt"), dir / "out"); });
    EXPECT_EQ(errorCode(*opened.engine), 100);
    EXPECT_TRUE(fs::is_empty(dir / "out"));

    // A cancelled listing stops quietly.
    auto root = ZipEntry::rootEntry();
    // A fresh engine and root, so the cancelled listing is judged on a root that nothing filled
    // before.
    URarArchive engine(archive, root, nullptr, "");
    onCancelledThread([&] { engine.listFiles(); });
    EXPECT_FALSE(engine.archiveError());
    EXPECT_TRUE(root->childEntries().empty());
}

TEST(URarArchive, ARefusedPieceStopsDecodingThatEntryAtOnce)
{
    REQUIRE_RAR();
    testsupport::TempDir dir;
    const std::string noise = testsupport::randomBytes(6000000, 5);
    dir.write("s/noise.bin", noise);
    rarAdd(dir / "s", "'" + (dir / "s.rar") + "' noise.bin");

    // This client never asks to stop and offers an empty password, so only the callback's answer
    // can end the decoding.
    struct Quiet : RarReader::Client {
        bool shouldStop() override { return false; }
        std::string passwordRequested() override { return ""; }
    } client;
    RarReader reader(client);
    ASSERT_TRUE(reader.open(dir / "s.rar", RarReader::OpenMode::Extract));
    ASSERT_EQ(reader.readHeader(), RarReader::Success);
    size_t offered = 0;
    size_t pieces = 0;
    // The callback accepts the first piece and refuses the second: ++pieces gives 1 < 2, true,
    // then 2 < 2, false. Exactly two calls, with fewer bytes offered than the 6000000 stored, show
    // that decoding stopped at the refusal instead of running to the end.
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
    // 6000000 zero bytes are written beside the source tree's files before the archive is made;
    // only the size-limited case below is expected to fail on them.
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
    // First case: a plain file named dir blocks the folder dir, so dir/a.txt cannot be made while
    // grüße.txt still comes. Second: a folder named grüße.txt blocks that file, and nothing may be
    // written inside it. Third: a 1000000-byte file size limit stops zeros.bin part way, and no
    // truncated file may remain.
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
        // A zero limit runs the extraction in this process; any other runs it in a child under
        // that file size limit, whose result is the error code. Every case expects code 5.
        EXPECT_EQ(c.fileLimit ? testsupport::inLimitedChild(testsupport::fileSizeLimit(c.fileLimit), extract) : extract(), 5) << c.label;
        // The third case names no file that must still come, so this check is skipped for it.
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
    // noNewThreads keeps the child from starting reader threads; the extraction must still finish
    // on the calling thread, with code 0 and the files written.
    const int code = testsupport::inLimitedChild(testsupport::noNewThreads, [&] {
        opened.engine->unArchivePath(nullptr, out.path());
        return static_cast<int>(errorCode(*opened.engine));
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readText(out / "dir/sub/b.txt"), "bravo");
}
