/*
 * Checks TextPlainView::prepare, which picks how a file is previewed: as a picture, as text, as an
 * icon, or Unchanged when the file is not the item's. Each case writes a file into a temporary
 * folder, wraps it in a node or an archive entry, and compares kind, name field, text length and
 * picture size. prepare can take the MIME lookup as a function, and the first test passes one
 * answering each case's fixed string. isCanPreview is checked against per-type size limits for
 * archive entries.
 */
#include "preview/TextPlainView.h"

#include "document/FileSystemNode.h"
#include "preview/PreviewFixtures.h"
#include "support/TempDir.h"
#include "ui/QtTestEnvironment.h"

#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using previewtest::entry;
using Kind = PreviewContent::Kind;

class PreviewContentTest : public uitest::UiTest {
protected:
    testsupport::TempDir temp;
};

TEST_F(PreviewContentTest, TheFileDecidesBetweenPictureTextAndIcon)
{
    // Without Qt's tiff writer the test fails with the install hint rather than a confusing case.
    ASSERT_TRUE(previewtest::hasTiffPlugin()) << previewtest::missingTiffPlugin;

    struct Case {
        std::string name;
        std::function<std::string(const testsupport::TempDir&)> write; // answers the path
        std::string mimeType;                                          // what the lookup answers
        Kind kind;
        QString nameField = {};
        qsizetype textLength = 0;
        QSize picture = {0, 0}; // a null picture's
    };
    // bytes writes count 'x' characters; picture writes a real image through Qt.
    const auto bytes = [](std::string name, size_t count) {
        return [name, count](const testsupport::TempDir& t) { return t.write(name, std::string(count, 'x')); };
    };
    const auto picture = [](std::string name, QSize size, const char* format) {
        return [=](const testsupport::TempDir& t) { return previewtest::writePicture(t, name, size, format); };
    };
    // A picture's name field is the file name, two spaces, then its size as {w, h}. A .png that
    // does not decode is still Image, with a 0×0 picture and no name. The text limit is inclusive:
    // 819200 bytes are loaded, 819201 fall back to an icon. An empty file is an icon even when the
    // lookup says text/plain, and MIME types compare without regard to case.
    const std::vector<Case> cases = {
        {"a.png", picture("a.png", {640, 480}, "png"), "", Kind::Image, "a.png  {640, 480}", 0, {640, 480}},
        // In the text table too: still a picture.
        {"scan.tiff", picture("scan.tiff", {32, 16}, "tiff"), "", Kind::Image, "scan.tiff  {32, 16}", 0, {32, 16}},
        {"broken.png", bytes("broken.png", 40), "", Kind::Image},
        {"at-limit.txt", bytes("at-limit.txt", 819200), "", Kind::Text, {}, 819200},
        {"over-limit.txt", bytes("over-limit.txt", 819201), "", Kind::Icon},
        {"empty.qqz", bytes("empty.qqz", 0), "text/plain", Kind::Icon},
        {"README", bytes("README", 12), "TEXT/PLAIN", Kind::Text, {}, 12},
        {"blob", bytes("blob", 12), "application/octet-stream", Kind::Icon},
        // Never opened: reading it would wait for a writer.
        {"pipe.txt",
         [](const testsupport::TempDir& t) { return ::mkfifo((t / "pipe.txt").c_str(), 0644) == 0 ? t / "pipe.txt" : ""; },
         "text/plain", Kind::Icon},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.write(temp);
        ASSERT_FALSE(path.empty());
        const auto item = std::make_shared<FileSystemNode>(path);
        const std::string mimeType = c.mimeType;
        // The lookup ignores the path it is given and answers the case's string.
        const auto prepared = TextPlainView::prepare(item, path, [&](const std::string&) { return mimeType; });

        EXPECT_EQ(prepared.kind, c.kind);
        EXPECT_EQ(prepared.name, c.nameField);
        EXPECT_EQ(prepared.image.size(), c.picture);
        EXPECT_EQ(prepared.text.size(), c.textLength);
    }
}

TEST_F(PreviewContentTest, AFileWhoseNameOrSizeIsNotTheItemsChangesNothing)
{
    const std::string text = "one line of text\n";
    const std::string path = temp.write("notes.txt", text);
    const std::string other = temp.write("other.txt", text);

    struct Case {
        const char* what;
        std::shared_ptr<ZipEntry> item;
        std::string path;
        Kind kind;
    };
    // prepare uses the file only when its name and size match the item's; with no path at all it
    // falls back to an icon.
    const std::vector<Case> cases = {
        {"its own file", entry("docs/notes.txt", text.size()), path, Kind::Text},
        {"no file at all", entry("docs/notes.txt", text.size()), "", Kind::Icon},
        {"another name", entry("docs/notes.txt", text.size()), other, Kind::Unchanged},
        {"one byte more", entry("docs/notes.txt", text.size() + 1), path, Kind::Unchanged},
        // Sizes are compared whole, not in their low 32 bits.
        {"4 GiB more", entry("docs/notes.txt", text.size() + (uint64_t {1} << 32)), path, Kind::Unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto prepared = TextPlainView::prepare(c.item, c.path);
        EXPECT_EQ(prepared.kind, c.kind);
        if (c.kind == Kind::Text) {
            EXPECT_EQ(prepared.text.toStdString(), text);
        }
    }
}

TEST_F(PreviewContentTest, AnArchiveEntryIsOfferedByItsOwnNameAndSize)
{
    struct Case {
        const char* path;
        uint64_t size;
        bool offered;
    };
    // Text entries are offered up to 10485760 bytes (10 MiB) and pictures up to 20971520 (20 MiB),
    // each limit inclusive; bin/tool.qqz is not offered even at one byte.
    const Case cases[] = {
        {"docs/notes.txt", 10485760, true},
        {"docs/notes.txt", 10485761, false},
        {"pics/big.png", 10485761, true},
        {"pics/big.png", 20971520, true},
        {"pics/big.png", 20971521, false},
        {"bin/tool.qqz", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.size));
        EXPECT_EQ(TextPlainView::isCanPreview(*entry(c.path, c.size)), c.offered);
    }
}

} // namespace
