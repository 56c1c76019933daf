/*
 * Tests FileTextReplaceWriter as the place where a FindTextReplaceInStrings run sends its results.
 * replaceIn writes each file, takes its stat straight after, puts its text, id and path into the
 * run's options, and hands the held file together with that stat to the writer before it executes
 * the run. The tests check that a run that gave up rewrites nothing, and that a rewrite reports
 * its rewritten files, its hits and the files it left alone.
 */
#include "base/find/FileTextReplaceWriter.h"

#include "HeldFile.h"
#include "base/find/FindTextOptions.h"
#include "base/find/FindTextReplaceInStrings.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Writes the files into the folder, then replaces the regex in them as a
// run over their whole texts.
std::unique_ptr<FileTextReplaceWriter> replaceIn(const testsupport::TempDir& dir,
                                                 const std::vector<std::pair<std::string, std::string>>& files,
                                                 const std::u16string& find)
{
    auto options = FindTextOptions::instanceWithString(find);
    options->isRegex = true;
    // A short time limit, so the pattern that backtracks in the first test gives up on the
    // 5000-character file.
    options->regexTimeLimit = 1;
    options->replaceString.assign(1, u'X');
    std::vector<FileTextReplaceWriter::File> written;
    for (const auto& [name, text] : files) {
        const std::string path = dir.write(name, text);
        struct stat read {};
        EXPECT_EQ(::stat(path.c_str(), &read), 0) << path;
        options->sourceObjects.emplace_back(text.begin(), text.end());
        // Each id is the file's index in written, which matches its place in the writer's list.
        options->sourceObjectsId.emplace_back(static_cast<int64_t>(written.size()));
        options->sourceURLs.push_back(path);
        written.push_back({testsupport::heldFile(path), read});
    }
    auto writer = std::make_unique<FileTextReplaceWriter>(std::move(written));
    FindTextReplaceInStrings run(options, writer.get());
    run.execute();
    return writer;
}

} // namespace

TEST(FileTextReplaceWriter, ARunThatGaveUpInOneFileRewritesNoneOfItsFiles)
{
    testsupport::TempDir dir;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.txt", "ab ab\n"}, {"slow.txt", std::string(5000, 'a')}, {"c.txt", "b\n"}};
    // (a+)+b on 5000 a's with no b backtracks until the limit. Giving up in that one file means no
    // file is rewritten, not even a.txt, which has matches.
    const auto writer = replaceIn(dir, files, u"(a+)+b");

    EXPECT_TRUE(writer->rewritten().empty());
    EXPECT_EQ(writer->hits(), 0u);
    for (const auto& [name, text] : files)
        EXPECT_EQ(testsupport::readFile(dir / name), text) << name;
}

TEST(FileTextReplaceWriter, NamesEveryFileRewrittenAndEveryFileLeftAlone)
{
    testsupport::TempDir dir;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.txt", "ab ab\n"}, {"linked.txt", "ab\n"}, {"none.txt", "nothing\n"}, {"c.txt", "b\n"}};
    // The second name is there before the run reads the file.
    dir.write("linked.txt", "ab\n");
    // A file with a second hard link is not rewritten, and it is named in failures().
    ASSERT_EQ(::link((dir / "linked.txt").c_str(), (dir / "second name").c_str()), 0);
    const auto writer = replaceIn(dir, files, u"a*b");

    std::vector<std::string> rewritten;
    for (const auto& path : writer->rewritten())
        rewritten.push_back(path.filename().string());
    std::sort(rewritten.begin(), rewritten.end());
    EXPECT_EQ(rewritten, (std::vector<std::string>{"a.txt", "c.txt"}));
    // Three hits: two in a.txt and one in c.txt. The hit in linked.txt is not counted, and
    // none.txt, which has no hit, appears neither as rewritten nor as a failure.
    EXPECT_EQ(writer->hits(), 3u);
    EXPECT_EQ(testsupport::readFile(dir / "a.txt"), "X X\n");
    EXPECT_EQ(testsupport::readFile(dir / "c.txt"), "X\n");
    EXPECT_EQ(testsupport::readFile(dir / "linked.txt"), "ab\n");
    ASSERT_EQ(writer->failures().size(), 1u);
    EXPECT_NE(writer->failures()[0].localizedDescription().find(dir / "linked.txt"), std::string::npos)
        << writer->failures()[0].localizedDescription();
}
