// The browser over a real document: what it shows through the document's
// jobs, and what its keys do to a composition and to an opened archive.

#include "ui/BrowserDocument.h"

#include "Archive/core/ZipEntry.h"
#include "base/text/EncodingItem.h"
#include "ui/BrowserColumns.h"
#include "ui/ModelCheck.h"

#include <filesystem>
#include <functional>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

using Names = std::vector<std::string>;

class BrowserOverDocumentTest : public uitest::BrowserDocumentTest {
protected:
    void SetUp() override
    {
        BrowserDocumentTest::SetUp();
        // Each zip entry is a (name, data) pair, and the "docs/" entry with empty data stands for
        // the docs folder.
        archive = makeZip("photos.zip", {{"docs/", ""},
                                          {"docs/a.txt", "a"},
                                          {"docs/sub/b.txt", "b"},
                                          {"readme.txt", "read me"}});
        notes = dir.write("src/notes.txt", "notes");
        photo = dir.write("src/photos/p1.png", "png");
        list = dir.write("src/list.txt", "list");
    }

    // Two files and a folder are loaded without opening an archive, giving column 0 the rows
    // notes.txt, photos and list.txt in that order.
    void compose() { doc->loadFiles({notes, dir / "src/photos", list}); }

    Names selectedInColumnZero() const
    {
        Names names;
        for (const auto& item : browser.selectedItems(0))
            names.push_back(item->name());
        return names;
    }

    // As clicking one row, then Ctrl-clicking the others, of column 0.
    void selectInColumnZero(const std::vector<int>& rows)
    {
        // The first row clears the selection and later rows add to it, much like Ctrl-click. The
        // Rows flag selects whole rows.
        auto flags = QItemSelectionModel::ClearAndSelect;
        for (const int row : rows) {
            browser.selectionModel()->setCurrentIndex(model.index(row, 0), flags | QItemSelectionModel::Rows);
            flags = QItemSelectionModel::Select;
        }
    }

    static std::string failures(const uitest::ModelCheck& check) { return check.failures().join('\n').toStdString(); }

    std::string archive, notes, photo, list;
    // The test holds a reference to the browser's own model rather than a copy, so resets and row
    // counts are observed on what the browser shows.
    const ArchiveBrowserModel& model = browser.browserModel();
};

// The listing fills the tree on a worker: the browser shows nothing from
// the job's start to its end, then the listed tree.
TEST_F(BrowserOverDocumentTest, OpeningShowsNothingWhileTheJobListsThenTheArchive)
{
    uitest::ModelCheck check(&browser.browserModel());
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    // Starting the job resets the model once at once, and the root stays null until settle lets
    // the job finish and reset again.
    doc->loadFileStart(archive);
    ASSERT_TRUE(doc->isExecuting());
    EXPECT_EQ(resets.count(), 1) << "the job's start reloads the browser";
    EXPECT_EQ(model.rootEntry(), nullptr);
    EXPECT_EQ(model.rowCount(), 0);

    settle();
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(columnZeroNames(), (Names{"docs", "readme.txt"}));
    EXPECT_EQ(selectedInColumnZero(), Names{"docs"}) << "the document selects the first row";
    const QModelIndex docs = model.index(0, 0);
    EXPECT_EQ(model.rowCount(docs), 2);
    EXPECT_EQ(model.index(1, 0, docs).data().toString(), "sub");
    EXPECT_TRUE(check.failures().isEmpty()) << failures(check);
}

TEST_F(BrowserOverDocumentTest, AnEncodingChangeListsAgainBehindAReset)
{
    open(archive);
    uitest::ModelCheck check(&browser.browserModel());
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    // Changing the encoding starts a new listing job, so the model is reset at its start with zero
    // rows and again at its end.
    doc->changeEncoding(EncodingItem::automatic());
    ASSERT_TRUE(doc->isExecuting());
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);

    settle();
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(columnZeroNames(), (Names{"docs", "readme.txt"}));
    EXPECT_TRUE(check.failures().isEmpty()) << failures(check);
}

TEST_F(BrowserOverDocumentTest, ComposingAndDeletingShowTheComposition)
{
    uitest::ModelCheck check(&browser.browserModel());
    compose();
    EXPECT_EQ(columnZeroNames(), (Names{"notes.txt", "photos", "list.txt"}));
    const QModelIndex photos = model.index(1, 0);
    ASSERT_EQ(model.rowCount(photos), 1);
    EXPECT_EQ(model.index(0, 0, photos).data().toString(), "p1.png");

    // Rows 2 and 0 are list.txt and notes.txt. Deleting them leaves only photos.
    selectInColumnZero({2, 0});
    doc->deleteItems();
    EXPECT_EQ(columnZeroNames(), Names{"photos"});
    EXPECT_TRUE(check.failures().isEmpty()) << failures(check);
}

TEST_F(BrowserOverDocumentTest, BackspaceDeletesTheComposedItemsSelectedInColumnZero)
{
    compose();
    selectInColumnZero({0, 2});
    // The key goes to the column-0 list widget, as a user's key press would.
    QTest::keyClick(uitest::browserColumn(browser), Qt::Key_Backspace);
    EXPECT_EQ(columnZeroNames(), Names{"photos"});
    EXPECT_TRUE(std::filesystem::exists(notes)) << "the file itself stays";
}

TEST_F(BrowserOverDocumentTest, BackspaceOnAnOpenedArchiveRemovesNothing)
{
    open(archive);
    // readme.txt is selected, but the delete request passes the isCanDeleteFiles guard wired in
    // SetUp, and on an opened archive nothing is removed.
    browser.selectRowInColumnZero(1);
    QTest::keyClick(uitest::browserColumn(browser), Qt::Key_Backspace);
    EXPECT_EQ(columnZeroNames(), (Names{"docs", "readme.txt"}));
    EXPECT_EQ(doc->rootEntry()->childEntries().size(), 2u);
}

// One window through its life: empty, composing, then showing an archive.
TEST_F(BrowserOverDocumentTest, EqualsAsksForItemsToAddUnlessAnArchiveIsOpen)
{
    struct Step {
        const char* name;
        std::function<void()> prepare;
        size_t panels;
    };
    // The steps run in order on one document, so each starts from the state the previous one left.
    // panels is the number of folder-panel requests expected after pressing Equal.
    const Step steps[] = {
        {"an empty window", [] {}, 1},
        {"a composition", [&] { compose(); }, 1},
        {"an opened archive", [&] { open(archive); }, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.prepare();
        QTest::keyClick(uitest::browserColumn(browser), Qt::Key_Equal);
        // Settling lets any job the key started finish before the panel requests are counted.
        settle();
        EXPECT_EQ(panel.requests.size(), step.panels);
        // Clearing the list makes each step count only its own requests.
        panel.requests.clear();
    }
}

// The keys are the browser's own: a field elsewhere in the window keeps
// its Backspace, even with items selected in the browser.
TEST_F(BrowserOverDocumentTest, AFieldBesideTheBrowserKeepsItsBackspace)
{
    compose();
    selectInColumnZero({0});
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit("abc", &window);
    layout->addWidget(field);
    const uitest::Lend lent(browser, window);
    layout->addWidget(&browser);
    window.show();
    // The window is activated and the field given focus so that the first Backspace goes to the
    // field and not to the browser.
    QApplication::setActiveWindow(&window);
    field->setFocus();

    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(columnZeroNames(), (Names{"notes.txt", "photos", "list.txt"}));

    // Sent to the browser's column, the same key deletes the selected notes.txt, while the field
    // keeps "ab".
    QTest::keyClick(uitest::browserColumn(browser), Qt::Key_Backspace);
    EXPECT_EQ(columnZeroNames(), (Names{"photos", "list.txt"}));
    EXPECT_EQ(field->text(), "ab");
}

} // namespace
