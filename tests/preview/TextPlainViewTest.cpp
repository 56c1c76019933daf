/*
 * Tests TextPlainView, the panel that previews one file entry. It shows a scroll area above four
 * rows of bold labels: name, size, created, and either modified date or stored size. The scroll
 * area holds either a read-only QTextEdit or a QLabel with a picture or icon. A local
 * FileSystemNode shows its text or picture as soon as the view is built. An archive entry starts
 * with an icon and gets its text later, either through prepare and apply or through a notification
 * that may be posted from any thread and runs on the main queue. Children are found by object
 * name, and geometry is checked on a view shown offscreen.
 */
#include "preview/TextPlainView.h"

#include "document/FileSystemNode.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "preview/ElidedLabel.h"
#include "preview/PreviewFixtures.h"
#include "support/TempDir.h"
#include "ui/QtTestEnvironment.h"

#include <memory>
#include <thread>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>

namespace {

using previewtest::entry;

// Converts std::string to QString so the expected texts compare directly with label text.
QString qt(const std::string& text) { return QString::fromStdString(text); }

class TextPlainViewTest : public uitest::UiTest {
protected:
    static QScrollArea* scrollArea(const TextPlainView& view) { return view.findChild<QScrollArea*>("scrollview"); }
    static QTextEdit* textView(const TextPlainView& view) { return view.findChild<QTextEdit*>("textView"); }
    static QLabel* imageView(const TextPlainView& view) { return view.findChild<QLabel*>("imageView"); }
    static QString field(const TextPlainView& view, const char* name)
    {
        const auto* label = view.findChild<QLabel*>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Shown on the offscreen screen, so layouts and the scroll area's viewport have real sizes.
    static void showAt(TextPlainView& view, QSize size)
    {
        view.resize(size);
        view.show();
        // Posted events from show and resize are processed first; otherwise layouts and the
        // viewport would not yet have their final sizes.
        uitest::runPostedCalls();
    }

    testsupport::TempDir temp;
};

TEST_F(TextPlainViewTest, TheLastRowIsTheModifiedDateForAFileAndTheStoredSizeForAnEntry)
{
    const auto local = std::make_shared<FileSystemNode>(temp.write("notes.txt", "some text"));
    const auto packed = entry("docs/report.txt", 1048576, 4000);

    struct Case {
        std::shared_ptr<IFileEntry> item;
        const char* label;
        const char* field;
        QString labelText;
        QString fieldText;
        const char* absentLabel;
    };
    // Each case gives the label and field of the last row, their expected texts, and the last-row
    // label that must not exist for that kind of item.
    const Case cases[] = {
        {local, "modifiedLabel", "modifiedField", "Modified", qt(local->modifiedString()), "storedLabel"},
        {packed, "storedLabel", "storedField", "Stored Size", qt(packed->compressedString()), "modifiedLabel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The view is not shown: every label and its text exist as soon as it is constructed.
        const TextPlainView view(c.item);
        EXPECT_EQ(field(view, "nameLabel"), "Name");
        EXPECT_EQ(field(view, "nameField"), qt(c.item->name()));
        EXPECT_EQ(field(view, "sizeLabel"), "Size");
        EXPECT_EQ(field(view, "sizeField"), qt(c.item->filesizeString()));
        EXPECT_EQ(field(view, "createdLabel"), "Created");
        EXPECT_EQ(field(view, "createdField"), qt(c.item->createdString()));
        EXPECT_EQ(field(view, c.label), c.labelText);
        EXPECT_EQ(field(view, c.field), c.fieldText);
        // Without this check, an empty expected text would compare equal to an empty field and
        // prove nothing.
        EXPECT_FALSE(c.fieldText.isEmpty());
        // The view has only one last row, modified date or stored size, never both.
        EXPECT_EQ(view.findChild<QLabel*>(c.absentLabel), nullptr);
    }
}

TEST_F(TextPlainViewTest, ANameTooLongForTheColumnIsShortenedInTheMiddleNotCut)
{
    // The name is far wider than a 320-pixel column can hold, which forces elision.
    const std::string name = "a rather long file name that will surely not fit in a narrow column at all.txt";
    TextPlainView view(entry("docs/" + name, 10, 10));
    showAt(view, QSize(320, 300));
    const auto* label = view.findChild<ElidedLabel*>("nameField");
    ASSERT_NE(label, nullptr);
    const QString shown = label->shownText();
    // U+2026 is the horizontal ellipsis. Keeping both the start and the ".txt" ending shows the
    // name was cut in the middle.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("a rather")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(".txt")) << shown.toStdString();
    // The elided text must fit in the label's contents rectangle.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    // text() keeps the whole name even while the elided form is shown, and the tooltip shows it
    // too.
    EXPECT_EQ(label->text(), qt(name));
    EXPECT_EQ(label->toolTip(), qt(name));

    // Widening to 1400 pixels must recompute the elision, giving back the whole name.
    showAt(view, QSize(1400, 300));
    EXPECT_EQ(label->shownText(), qt(name));
}

TEST_F(TextPlainViewTest, TheScrollAreaTakesAllButTheHundredPixelsOfTheFourRows)
{
    TextPlainView view(entry("a.txt", 10));
    showAt(view, {320, 480});

    const QScrollArea* scroll = scrollArea(view);
    ASSERT_NE(scroll, nullptr);
    // The four rows take 100 pixels, so a 320 by 480 view leaves the scroll area at the top with
    // 320 by 380 (480 − 100).
    EXPECT_EQ(scroll->geometry(), QRect(0, 0, 320, 380));
    EXPECT_EQ(scroll->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    // Starting at -1 lets the first row's top, which is at least 380, pass the strictly-greater
    // check.
    int rowTop = -1;
    for (const char* name : {"nameLabel", "sizeLabel", "createdLabel", "storedLabel"}) {
        SCOPED_TRACE(name);
        const auto* label = view.findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->size(), QSize(100, 24));
        EXPECT_TRUE(label->font().bold());
        EXPECT_EQ(label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        // mapTo gives the label's top edge in the view's coordinates, independent of the layout
        // nesting in between.
        const int top = label->mapTo(&view, QPoint()).y();
        EXPECT_GE(top, 380) << "the rows lie below the scroll area";
        // Each row must lie below the one before, in the order listed.
        EXPECT_GT(top, rowTop);
        rowTop = top;
    }
    // The last row's 24 pixels must end inside the 480-pixel view.
    EXPECT_LE(rowTop + 24, 480);
}

TEST_F(TextPlainViewTest, ALocalTextFileShowsAtOnceReadOnlyAndWrappedWithAnInset)
{
    const std::string text = "first line\nsecond line\n";
    const auto item = std::make_shared<FileSystemNode>(temp.write("notes.txt", text));
    const TextPlainView view(item);

    const QTextEdit* shown = textView(view);
    ASSERT_NE(shown, nullptr);
    // The text edit is placed directly as the scroll area's widget.
    EXPECT_EQ(scrollArea(view)->widget(), shown);
    EXPECT_EQ(shown->toPlainText().toStdString(), text);
    EXPECT_TRUE(shown->isReadOnly());
    EXPECT_EQ(shown->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(shown->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The inset comes from the document's root frame margins: 5 pixels on each side, none above or
    // below.
    const QTextFrameFormat inset = shown->document()->rootFrame()->frameFormat();
    EXPECT_EQ(inset.leftMargin(), 5);
    EXPECT_EQ(inset.rightMargin(), 5);
    EXPECT_EQ(inset.topMargin(), 0);
    EXPECT_EQ(inset.bottomMargin(), 0);
    // A text view has no image label alongside it.
    EXPECT_EQ(imageView(view), nullptr);
}

// A long text opens at its first line with one scroll bar, the text's
// own: a local file shown as its view is made, and an archive entry whose
// text comes to a view already on screen.
TEST_F(TextPlainViewTest, ALongTextOpensAtItsFirstLineWithOneScrollBar)
{
    std::string text;
    // 400 lines are far more than a 400-pixel-high view can show, so the text must scroll.
    for (int line = 1; line <= 400; ++line)
        text += "line " + std::to_string(line) + "\n";
    const std::string path = temp.write("long.txt", text);
    for (const bool local : {true, false}) {
        SCOPED_TRACE(local ? "local file" : "archive entry");
        std::shared_ptr<IFileEntry> item;
        if (local)
            item = std::make_shared<FileSystemNode>(path);
        else
            item = previewtest::entry("docs/long.txt", text.size());
        TextPlainView view(item);
        showAt(view, {480, 400});
        if (!local) {
            // For the archive entry, the text arrives after the view is already on screen: prepare
            // reads the file, and apply installs the result. Posted calls are then run so the
            // layout settles before checking.
            view.apply(TextPlainView::prepare(item, path));
            uitest::runPostedCalls();
        }

        QTextEdit* shown = textView(view);
        ASSERT_NE(shown, nullptr);
        // Exactly one scroll bar is wanted: the text edit's own is visible and at its top, while
        // the outer scroll area's is hidden and at zero.
        EXPECT_GT(shown->verticalScrollBar()->maximum(), 0) << "the text is longer than the view";
        EXPECT_EQ(shown->verticalScrollBar()->value(), 0);
        EXPECT_TRUE(shown->verticalScrollBar()->isVisible());
        // A point near the top-left of the text edit falls in block 0, which is the first line.
        EXPECT_EQ(shown->cursorForPosition(QPoint(10, 5)).blockNumber(), 0) << "the first line is at the top";
        EXPECT_EQ(scrollArea(view)->verticalScrollBar()->value(), 0);
        EXPECT_FALSE(scrollArea(view)->verticalScrollBar()->isVisible());
    }
}

TEST_F(TextPlainViewTest, APictureIsScaledDownToTheScrollAreaNeverUpAndRefitsWithTheWindow)
{
    const auto large = std::make_shared<FileSystemNode>(previewtest::writePicture(temp, "a.png", {640, 480}, "png"));
    const auto small = std::make_shared<FileSystemNode>(previewtest::writePicture(temp, "dot.png", {16, 8}, "png"));

    TextPlainView view(large);
    showAt(view, {320, 500});
    ASSERT_NE(imageView(view), nullptr);
    // For a picture, the name field adds its pixel size after two spaces.
    EXPECT_EQ(field(view, "nameField"), "a.png  {640, 480}");
    // Only width limits here: 640 × 480 in a 320-wide area scales by 0.5 to 320 × 240, keeping the
    // aspect ratio.
    EXPECT_EQ(imageView(view)->pixmap().size(), QSize(320, 240));

    view.resize(160, 500);
    // windowSizeChange refits to the new width: 160 / 640 = 0.25, giving 160 × 120.
    view.windowSizeChange();
    EXPECT_EQ(imageView(view)->pixmap().size(), QSize(160, 120));

    TextPlainView smallView(small);
    showAt(smallView, {320, 500});
    ASSERT_NE(imageView(smallView), nullptr);
    // A 16 × 8 picture already fits the 320-wide area, so it stays at its own size and is never
    // enlarged.
    EXPECT_EQ(imageView(smallView)->pixmap().size(), QSize(16, 8));
}

TEST_F(TextPlainViewTest, AnArchiveEntryShowsItsIconAtOnce)
{
    // An archive entry has nothing to read yet, so its view starts with the 256-point icon and no
    // text edit.
    const TextPlainView view(entry("pics/a.png", 2000));

    ASSERT_NE(imageView(view), nullptr);
    EXPECT_EQ(scrollArea(view)->widget(), imageView(view));
    EXPECT_EQ(imageView(view)->pixmap().deviceIndependentSize().toSize(), QSize(256, 256));
    EXPECT_EQ(field(view, "nameField"), "a.png");
    EXPECT_EQ(textView(view), nullptr);
}

TEST_F(TextPlainViewTest, ViewingAFileThatIsNotTheItemsKeepsWhatIsShown)
{
    const auto item = std::make_shared<FileSystemNode>(temp.write("notes.txt", "kept"));
    TextPlainView view(item);
    const QWidget* before = scrollArea(view)->widget();
    ASSERT_NE(textView(view), nullptr);

    testsupport::TempDir elsewhere;
    // Neither a file with another name nor a same-named file of a different size in another folder
    // counts as the item's file, so both calls must leave the view as it was.
    view.viewFile(elsewhere.write("other.txt", "else"));
    view.viewFile(elsewhere.write("notes.txt", "not the same size"));

    EXPECT_EQ(scrollArea(view)->widget(), before);
    EXPECT_EQ(textView(view)->toPlainText(), "kept");
}

TEST_F(TextPlainViewTest, TheNotificationShowsItsPathOnTheMainThreadInTheViewsOfThatItemOnly)
{
    const std::string text = "extracted text";
    const std::string path = temp.write("notes.txt", text);
    const TextPlainView named(entry("docs/notes.txt", text.size()));
    const TextPlainView other(entry("docs/other.txt", text.size()));
    auto gone = std::make_unique<TextPlainView>(entry("docs/notes.txt", text.size()));

    std::thread poster([&] {
        // The path's address is passed as the notification object. It stays valid because the
        // poster is joined and the main queue is drained before `path` goes out of scope.
        platform::NotificationCenter::defaultCenter().postNotification(TextPlainView::notificationName, &path);
    });
    poster.join();
    // Posting only queues work for the main thread; no view changes until the queue runs.
    EXPECT_EQ(textView(named), nullptr) << "changed off the main thread";
    // A view closed before the main thread gets to the call is skipped.
    gone.reset();
    // Draining runs the queued calls on this thread, which plays the main thread. The view already
    // destroyed must be skipped.
    platform::mainQueue().drain();

    ASSERT_NE(textView(named), nullptr);
    EXPECT_EQ(textView(named)->toPlainText().toStdString(), text);
    // Only views whose item matches the notified file get the text; the other view keeps its icon.
    EXPECT_EQ(textView(other), nullptr);
    EXPECT_NE(imageView(other), nullptr);
}

} // namespace
