/*
 * Checks ArchiveBrowserModel, a one-column Qt item model over a tree of file entries supplied by a
 * callback, using fake entries. The fixture builds a small tree, and the model reads its root
 * through a lambda that returns `shown`. A test therefore swaps the root by assigning `shown` and
 * calling reload. The tests cover roles, flags, a missing root, when lists are re-read, how long
 * shown entries stay alive after their tree is emptied, and a 100000-entry folder that must be
 * listed only once per reset. The failures collected by uitest::ModelCheck are expected to be
 * empty.
 */
#include "ui/ArchiveBrowserModel.h"

#include "ui/BrowserFakes.h"
#include "ui/ModelCheck.h"
#include "ui/QtTestEnvironment.h"

#include <QIcon>
#include <QSignalSpy>

namespace {

using uitest::FakeEntry;
using uitest::file;
using uitest::folder;

class ArchiveBrowserModelTest : public uitest::UiTest {
protected:
    // photos/ (beach.png, empty/), readme.txt
    std::shared_ptr<FakeEntry> beach = file("beach.png");
    std::shared_ptr<FakeEntry> empty = folder("empty");
    std::shared_ptr<FakeEntry> photos = folder("photos", {beach, empty});
    std::shared_ptr<FakeEntry> readme = file("readme.txt");
    std::shared_ptr<FakeEntry> root = folder("/", {photos, readme});
    std::shared_ptr<IFileEntry> shown = root;
    // The lambda reads `shown` each time the model asks, so a later assignment takes effect at the
    // next reload.
    ArchiveBrowserModel model{[this] { return shown; }};
};

TEST_F(ArchiveBrowserModelTest, RowsShowEachItemsNameIconAndEntry)
{
    uitest::ModelCheck check(&model);
    struct Case {
        std::shared_ptr<FakeEntry> item;
        QModelIndex index;
        int rows;
        bool hasChildren;
    };
    // photos is the first child of root, so it sits at row 0 of the top level.
    const QModelIndex photosIndex = model.index(0, 0);
    const Case cases[] = {
        {photos, photosIndex, 2, true},
        {readme, model.index(1, 0), 0, false},
        {beach, model.index(0, 0, photosIndex), 0, false},
        // A folder has a column even with nothing in it.
        {empty, model.index(1, 0, photosIndex), 0, true},
    };
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item->name());
        ASSERT_TRUE(c.index.isValid());
        EXPECT_EQ(c.index.data(Qt::DisplayRole).toString().toStdString(), c.item->name());
        // The tooltip carries the same full name as the display text.
        EXPECT_EQ(c.index.data(Qt::ToolTipRole), c.index.data(Qt::DisplayRole)) << "the whole name of a cut one";
        EXPECT_FALSE(c.index.data(Qt::DecorationRole).value<QIcon>().isNull());
        EXPECT_EQ(c.index.data(ArchiveBrowserModel::EntryRole).value<std::shared_ptr<IFileEntry>>(), c.item);
        EXPECT_EQ(model.entry(c.index), c.item);
        EXPECT_EQ(model.rowCount(c.index), c.rows);
        EXPECT_EQ(model.hasChildren(c.index), c.hasChildren);
    }
    // beach's parent is the photos row, and a top-level row has an invalid parent.
    EXPECT_EQ(model.parent(cases[2].index), photosIndex);
    EXPECT_FALSE(model.parent(photosIndex).isValid());
    EXPECT_TRUE(check.failures().isEmpty()) << check.failures().join('\n').toStdString();
}

// Rows are picked and nothing more: no renaming, and nothing is dragged
// out of the window.
TEST_F(ArchiveBrowserModelTest, EveryRowIsSelectableAndNeverEditedOrDragged)
{
    const Qt::ItemFlags row = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    EXPECT_EQ(model.flags(model.index(0, 0)), row) << "a folder";
    // A file is flagged as never having children, while a folder is not, even the empty one.
    EXPECT_EQ(model.flags(model.index(1, 0)), row | Qt::ItemNeverHasChildren) << "a file";
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
}

TEST_F(ArchiveBrowserModelTest, NoRootShowsNoRowsYetAnEmptyFirstColumn)
{
    // The root is cleared before the check is attached and the model reset, so the check sees the
    // model only in its rootless state.
    shown = nullptr;
    uitest::ModelCheck check(&model);
    model.reload();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.index(0, 0).isValid());
    EXPECT_EQ(model.rootEntry(), nullptr);
    // A column view whose root has no children makes its first column a preview.
    EXPECT_TRUE(model.hasChildren());
    EXPECT_TRUE(check.failures().isEmpty()) << check.failures().join('\n').toStdString();
}

// The root and every list are read when asked for after a reset, not
// kept from before it.
TEST_F(ArchiveBrowserModelTest, ReloadResetsAndReadsTheRootAndItsListsAgain)
{
    uitest::ModelCheck check(&model);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    ASSERT_EQ(model.rowCount(), 2);
    // A child added after the first read stays hidden, because the row count stays 2 until reload
    // re-reads the list and gives 3.
    root->kids.push_back(file("added.txt"));
    EXPECT_EQ(model.rowCount(), 2) << "the list is read once per reset";

    model.reload();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 3);

    shown = folder("other", {file("one")});
    model.reload();
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, 0).data().toString(), "one");
    EXPECT_TRUE(check.failures().isEmpty()) << check.failures().join('\n').toStdString();
}

// The document empties its tree before it resets the browser: what the
// model was showing stays readable until the reset.
TEST_F(ArchiveBrowserModelTest, ShownItemsOutliveTheirTreeUntilTheReset)
{
    const QModelIndex photosIndex = model.index(0, 0);
    const QModelIndex beachIndex = model.index(0, 0, photosIndex);
    ASSERT_TRUE(beachIndex.isValid());
    // After the fixture drops its own references and the tree drops its children, only the model
    // can still be holding beach alive.
    const std::weak_ptr<FakeEntry> gone = beach;
    photos->kids.clear();
    root->kids.clear();
    beach.reset();
    photos.reset();

    EXPECT_FALSE(gone.expired());
    EXPECT_EQ(beachIndex.data().toString(), "beach.png");
    EXPECT_EQ(model.parent(beachIndex), photosIndex);
    // photos still reports its two cached children even though its kids list is now empty.
    EXPECT_EQ(model.rowCount(photosIndex), 2);

    model.reload();
    EXPECT_TRUE(gone.expired()) << "the reset keeps nothing of the old tree";
}

TEST_F(ArchiveBrowserModelTest, AFolderOf100000EntriesIsListedOncePerReset)
{
    constexpr int count = 100'000;
    auto big = folder("big");
    big->kids.reserve(count);
    for (int i = 0; i < count; ++i)
        big->kids.push_back(file("f" + std::to_string(i)));
    shown = big;
    model.reload();

    // Every row asks for rowCount, index, parent and data, yet childrenCalls stays at 1. This
    // shows the folder's list is read once and then reused, and the second reload raises the count
    // to 2.
    for (int row = 0; row < count; ++row) {
        ASSERT_EQ(model.rowCount(), count);
        const QModelIndex index = model.index(row, 0);
        ASSERT_EQ(model.parent(index), QModelIndex());
        ASSERT_TRUE(index.data().isValid());
    }
    EXPECT_EQ(big->childrenCalls, 1);

    model.reload();
    EXPECT_EQ(model.rowCount(), count);
    EXPECT_EQ(big->childrenCalls, 2);
}

} // namespace
