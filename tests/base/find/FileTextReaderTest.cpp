/*
 * Tests FileTextReader, which hands out a held file's text in pieces through next() until it
 * returns false; error() then tells whether it stopped at the end or on a problem. The extra
 * constructor arguments are a piece size in bytes and a line limit in UTF-16 units. The tests
 * check that pieces end after a newline and rebuild the file exactly, and that too-long lines,
 * huge files and missing files end in errors that name the path.
 */
#include "base/find/FileTextReader.h"

#include "HeldFile.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// next() also returns false on an error, so callers check error() after draining.
std::vector<std::string> piecesOf(FileTextReader& reader)
{
    std::vector<std::string> pieces;
    for (std::string piece; reader.next(piece);)
        pieces.push_back(piece);
    return pieces;
}

} // namespace

TEST(FileTextReader, PiecesEndAfterANewlineAndMakeUpTheFile)
{
    testsupport::TempDir dir;
    const std::string line40 = std::string(39, 'x') + "\n";
    const std::string text = "ab\ncd\n" + line40 + "é\n\n" + std::string(30, 'y') + "\nlast without newline";
    // Pieces of 16 bytes: the 40-byte line cannot fit in one, so it must come out whole as a
    // single piece, as the last check shows.
    FileTextReader reader(testsupport::heldFile(dir.write("f.txt", text)), 16, 1000);
    const std::vector<std::string> pieces = piecesOf(reader);
    EXPECT_FALSE(reader.error().has_value());
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
        joined += pieces[i];
        if (i + 1 < pieces.size()) {
            // Every piece but the last ends with a newline; the file's last line has none.
            EXPECT_EQ(pieces[i].back(), '\n') << i;
        }
        // A piece is longer than asked for only when one line fills it.
        if (pieces[i].size() > 16) {
            // find('\n') at or past size-1 means the piece's only newline, if it has one, is its
            // last character.
            EXPECT_GE(pieces[i].find('\n'), pieces[i].size() - 1) << pieces[i];
        }
    }
    EXPECT_EQ(joined, text);
    EXPECT_NE(std::find(pieces.begin(), pieces.end(), line40), pieces.end());
}

TEST(FileTextReader, RefusesALineLongerThanASearchTakes)
{
    struct Case {
        const char* name;
        std::string line;
        bool refused;
    };
    const std::string smile = "\xF0\x9F\x98\x80"; // two UTF-16 units in four bytes
    std::string smiles10, smiles11;
    for (int i = 0; i < 10; ++i)
        smiles10 += smile;
    // Worked sizes: smiles10 is 40 bytes but 20 units, which is within the limit; smiles11 is 22
    // units. 15 "é" are 30 bytes but only 15 units, so they pass.
    smiles11 = smiles10 + smile;
    // The limit is 20 UTF-16 units; lines are measured in units, not bytes.
    const Case cases[] = {
        {"20 ASCII", std::string(20, 'a'), false},
        {"21 ASCII", std::string(21, 'a'), true},
        {"15 two-byte letters", [] { std::string s; for (int i = 0; i < 15; ++i) s += "é"; return s; }(), false},
        {"10 pairs", smiles10, false},
        {"11 pairs", smiles11, true},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        const std::string path = dir.write("f.txt", "ok\n" + c.line + "\nafter\n");
        FileTextReader reader(testsupport::heldFile(path), 8, 20);
        std::string joined;
        for (const std::string& piece : piecesOf(reader))
            joined += piece;
        if (!c.refused) {
            EXPECT_FALSE(reader.error().has_value()) << c.name;
            EXPECT_EQ(joined, "ok\n" + c.line + "\nafter\n") << c.name;
            continue;
        }
        ASSERT_TRUE(reader.error().has_value()) << c.name;
        EXPECT_EQ(reader.error()->code(), FindTextError::TextTooLong) << c.name;
        EXPECT_NE(reader.error()->localizedDescription().find(path), std::string::npos) << c.name;
        // No piece handed out holds the refused line's text.
        EXPECT_EQ(joined.find(c.line), std::string::npos) << c.name;
    }
}

// Just over 2 GiB in one line: more than ICU counts. The file is sparse,
// NULs after the hit, so it costs no disk.
TEST(FileTextReader, RefusesALineOverTwoGibibytesBeforeHoldingIt)
{
    testsupport::TempDir dir;
    const std::string path = dir.write("huge.txt", "foo");
    constexpr off_t size = 2147483712;
    // truncate grows the file without writing data, so it stays sparse.
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
    FileTextReader reader(testsupport::heldFile(path));
    std::string piece;
    EXPECT_FALSE(reader.next(piece));
    ASSERT_TRUE(reader.error().has_value());
    EXPECT_EQ(reader.error()->code(), FindTextError::TextTooLong);
    EXPECT_NE(reader.error()->localizedDescription().find(path), std::string::npos);
    // The piece's capacity stays near the default size, which shows that the line was refused
    // before a buffer was grown to hold it.
    EXPECT_LE(piece.capacity(), FileTextReader::DefaultPieceBytes * 2);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The reader leaves the file's size as it was.
    EXPECT_EQ(info.st_size, size);
}

TEST(FileTextReader, MissingFileIsAnErrorNamingIt)
{
    testsupport::TempDir dir;
    FileTextReader reader(testsupport::heldFile(dir / "absent.txt"));
    std::string piece;
    EXPECT_FALSE(reader.next(piece));
    ASSERT_TRUE(reader.error().has_value());
    // A missing file gives FileUnreadable, a different code from the TextTooLong of an over-long
    // line.
    EXPECT_EQ(reader.error()->code(), FindTextError::FileUnreadable);
    EXPECT_NE(reader.error()->localizedDescription().find("absent.txt"), std::string::npos);
}
