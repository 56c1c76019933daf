// Customising the toolbar: what may be added, editing through the dialog,
// the saved list every new toolbar shows, and what a saved list may not hold.

#include "ui/DocumentToolbar.h"
#include "ui/ToolbarCustomizeDialog.h"

#include "ui/ToolbarItems.h"
#include "base/core/BasicBundle.h"
#include "platform/UserDefaults.h"
#include "ui/DocumentUiTest.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

namespace {

using namespace uitest;

// Reads each row's identifier from identifierRole, not from its text, which shows the item's
// localized name.
std::vector<std::string> rows(const QListWidget& list)
{
    std::vector<std::string> identifiers;
    for (int i = 0; i < list.count(); ++i)
        identifiers.push_back(list.item(i)->data(ToolbarCustomizeDialog::identifierRole).toString().toStdString());
    return identifiers;
}

// Returns -1 when the identifier is absent, which is what the EXPECT_NE checks below test for;
// otherwise the row index, ready for setCurrentRow.
int rowOf(const QListWidget& list, const std::string& identifier)
{
    const auto all = rows(list);
    const auto found = std::find(all.begin(), all.end(), identifier);
    return found == all.end() ? -1 : int(found - all.begin());
}

// The names are compared with identifier lists, so each action, spaces and separators included,
// must carry its item identifier as its objectName.
std::vector<std::string> shownNames(const QToolBar& toolbar)
{
    std::vector<std::string> names;
    for (const QAction* action : toolbar.actions())
        names.push_back(action->objectName().toStdString());
    return names;
}

// Empty when nothing has been saved under the toolbar's configuration key, which is what the
// Cancel test expects.
std::optional<nlohmann::json> saved()
{
    return platform::UserDefaults::standardUserDefaults().objectForKey(ToolbarItems::configurationKey());
}

void save(const nlohmann::json& value)
{
    platform::UserDefaults::standardUserDefaults().setObject(ToolbarItems::configurationKey(), value);
}

// The dialog deletes itself once finished.
void deleteFinished() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class ToolbarCustomizeTest : public DocumentUiTest {};

TEST_F(ToolbarCustomizeTest, TheDialogOffersTheAllowedItemsNotShownAndEveryFiller)
{
    // The nine items come first, then the three fillers; the identifiers are compared exactly as
    // spelled.
    const std::vector<std::string> allowed{
        "ToolBarItemAddToZip", "ToolBarItemSaveZip", "ToolBarItemUnArchive", "ToolBarItemUnArchiveTo",
        "ToolBarItemSaveZipTo", "ToolBarItemSaveZipWithPassoword", "ToolBarItemDeleteZipFiles",
        "ToolBarItemEncoding", "ToolBarItemOpenDocument", "flexibleSpace", "space", "separator"};
    EXPECT_EQ(ToolbarItems::allowedItemIdentifiers(), allowed);

    // On the default list every item is already shown, so only the fillers are offered, since they
    // may appear any number of times.
    ToolbarCustomizeDialog onDefaults(ToolbarItems::defaultItemIdentifiers());
    EXPECT_EQ(rows(*onDefaults.allowedList), (std::vector<std::string>{"flexibleSpace", "space", "separator"}));
    EXPECT_EQ(rows(*onDefaults.currentList), ToolbarItems::defaultItemIdentifiers());

    ToolbarCustomizeDialog onTwo({"ToolBarItemSaveZipWithPassoword", "separator"});
    std::vector<std::string> offered = allowed;
    // Index 5 is ToolBarItemSaveZipWithPassoword, the only item already shown; separator stays
    // offered because it is a filler.
    offered.erase(offered.begin() + 5);
    EXPECT_EQ(rows(*onTwo.allowedList), offered);
    // Rows show the palette's names.
    EXPECT_EQ(onTwo.currentList->item(0)->text(), QString::fromStdString(basicLocalizedString("Zip Encrpt")));
    EXPECT_EQ(onTwo.allowedList->item(rowOf(*onTwo.allowedList, "flexibleSpace"))->text(),
              QString::fromStdString(basicLocalizedString("Flexible Space")));
}

TEST_F(ToolbarCustomizeTest, OkShowsTheEditedListAndSavesItForEveryNewToolbar)
{
    DocumentToolbar toolbar(*doc, {});
    // The dialog is a child of the toolbar and starts from the list the toolbar currently shows.
    ToolbarCustomizeDialog* dialog = toolbar.customizeDialog();
    QListWidget& current = *dialog->currentList;
    QListWidget& allowed = *dialog->allowedList;

    // Each button acts on the current row, so a row is selected before every click; expected below
    // is the default list after these four edits.
    current.setCurrentRow(rowOf(current, "ToolBarItemDeleteZipFiles"));
    dialog->removeButton->click();
    current.setCurrentRow(0);
    allowed.setCurrentRow(rowOf(allowed, "space"));
    dialog->addButton->click();
    current.setCurrentRow(rowOf(current, "ToolBarItemEncoding"));
    dialog->upButton->click();
    current.setCurrentRow(rowOf(current, "ToolBarItemUnArchiveTo"));
    dialog->downButton->click();
    // The removed item may come back.
    EXPECT_NE(rowOf(allowed, "ToolBarItemDeleteZipFiles"), -1);

    const std::vector<std::string> expected{
        "ToolBarItemUnArchive", "space", "separator", "separator", "ToolBarItemUnArchiveTo",
        "ToolBarItemOpenDocument", "separator", "ToolBarItemSaveZip", "separator",
        "ToolBarItemSaveZipWithPassoword", "separator", "ToolBarItemSaveZipTo", "separator",
        "ToolBarItemAddToZip", "separator", "ToolBarItemEncoding", "flexibleSpace"};
    // The dialog keeps its edits to itself until OK.
    EXPECT_EQ(dialog->itemIdentifiers(), expected);
    EXPECT_EQ(shownNames(toolbar), ToolbarItems::defaultItemIdentifiers()) << "changed before OK";

    dialog->buttons->button(QDialogButtonBox::Ok)->click();
    // The toolbar is checked only after the finished dialog's deferred delete has run.
    deleteFinished();
    EXPECT_EQ(toolbar.itemIdentifiers(), expected);
    EXPECT_EQ(shownNames(toolbar), expected);
    // The list is saved as a JSON array of identifiers.
    EXPECT_EQ(saved(), nlohmann::json(expected));

    // A toolbar built afterwards reads the saved list when it is constructed.
    DocumentToolbar another(*doc, {});
    EXPECT_EQ(shownNames(another), expected);
    // A new customisation starts from the list now shown.
    EXPECT_EQ(rows(*toolbar.customizeDialog()->currentList), expected);
}

TEST_F(ToolbarCustomizeTest, CancelLeavesTheToolbarAndTheSettingsAlone)
{
    DocumentToolbar toolbar(*doc, {});
    ToolbarCustomizeDialog* dialog = toolbar.customizeDialog();
    dialog->currentList->setCurrentRow(0);
    dialog->removeButton->click();
    // A removal is made first, so Cancel has an edit to throw away.
    dialog->buttons->button(QDialogButtonBox::Cancel)->click();
    deleteFinished();
    EXPECT_EQ(shownNames(toolbar), ToolbarItems::defaultItemIdentifiers());
    EXPECT_FALSE(saved());
}

TEST_F(ToolbarCustomizeTest, RestoreDefaultsBringsBackTheDefaultList)
{
    // Saved before the toolbar is built, so the toolbar starts from this two-item list.
    save({"ToolBarItemEncoding", "ToolBarItemOpenDocument"});
    DocumentToolbar toolbar(*doc, {});
    ASSERT_EQ(shownNames(toolbar), (std::vector<std::string>{"ToolBarItemEncoding", "ToolBarItemOpenDocument"}));
    ToolbarCustomizeDialog* dialog = toolbar.customizeDialog();
    dialog->defaultsButton->click();
    EXPECT_EQ(rows(*dialog->currentList), ToolbarItems::defaultItemIdentifiers());
    dialog->buttons->button(QDialogButtonBox::Ok)->click();
    deleteFinished();
    EXPECT_EQ(shownNames(toolbar), ToolbarItems::defaultItemIdentifiers());
    // Restoring defaults saves the default list itself; it does not leave the key empty.
    EXPECT_EQ(saved(), nlohmann::json(ToolbarItems::defaultItemIdentifiers()));
}

TEST_F(ToolbarCustomizeTest, ANewToolbarSkipsWhatItCannotShowInTheSavedList)
{
    struct Case {
        const char* what;
        nlohmann::json saved;
        std::vector<std::string> shown;
    };
    // In the first case, Bogus, ToolBarItemPrint (not an allowed item) and 7 are dropped, and so
    // is the second ToolBarItemUnArchive, while repeated fillers stay; an empty array gives an
    // empty toolbar, and a saved value that is not an array gives the defaults.
    const Case cases[] = {
        {"unknown, repeated and non-text entries",
         {"Bogus", "ToolBarItemUnArchive", "separator", "ToolBarItemUnArchive", 7, "separator", "ToolBarItemPrint",
          "flexibleSpace", "space", "space", "ToolBarItemEncoding"},
         {"ToolBarItemUnArchive", "separator", "separator", "flexibleSpace", "space", "space", "ToolBarItemEncoding"}},
        {"an emptied toolbar", nlohmann::json::array(), {}},
        {"not a list", "ToolBarItemUnArchive", ToolbarItems::defaultItemIdentifiers()},
        {"an object", {{"items", {"ToolBarItemUnArchive"}}}, ToolbarItems::defaultItemIdentifiers()},
    };
    // Each case saves its value and then builds a fresh toolbar, which reads it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        save(c.saved);
        DocumentToolbar toolbar(*doc, {});
        EXPECT_EQ(toolbar.itemIdentifiers(), c.shown);
        EXPECT_EQ(shownNames(toolbar), c.shown);
    }
}

// Showing the list again must not lose the pop-up: its action is moved,
// never remade.
TEST_F(ToolbarCustomizeTest, ItemsMovedAboutKeepTheirActionsAndThePopup)
{
    DocumentToolbar toolbar(*doc, {});
    // Held as a pointer, so the checks below can tell whether the same action came back.
    QAction* encoding = toolbar.itemAction("ToolBarItemEncoding");
    toolbar.setItemIdentifiers({"ToolBarItemOpenDocument"});
    // An item taken off the toolbar has no widget on it.
    EXPECT_EQ(toolbar.widgetForAction(encoding), nullptr);
    toolbar.setItemIdentifiers({"ToolBarItemEncoding", "separator", "ToolBarItemOpenDocument"});
    EXPECT_EQ(toolbar.actions().at(0), encoding);
    // Showing the item again brings back the same action together with the same encoding pop-up
    // widget.
    EXPECT_EQ(toolbar.widgetForAction(encoding), static_cast<QWidget*>(toolbar.encodingPopup()));
    // The separator counts as one of the three actions.
    EXPECT_EQ(toolbar.actions().size(), 3);
}

TEST_F(ToolbarCustomizeTest, TheToolbarsContextMenuOpensOneCustomisation)
{
    DocumentToolbar toolbar(*doc, {});
    // With CustomContextMenu, the toolbar builds its own menu instead of Qt's default one.
    EXPECT_EQ(toolbar.contextMenuPolicy(), Qt::CustomContextMenu);
    // The menu belongs to the caller, so a unique_ptr holds it.
    std::unique_ptr<QMenu> menu(toolbar.makeContextMenu());
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* customize = menu->actions().at(0);
    EXPECT_EQ(customize->text(), QString::fromStdString(basicLocalizedString("Customize Toolbar...")));

    customize->trigger();
    // Triggering a second time must reuse the open dialog rather than add another.
    customize->trigger();
    const auto dialogs = toolbar.findChildren<ToolbarCustomizeDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs.at(0)->isVisible());
    EXPECT_EQ(dialogs.at(0), toolbar.customizeDialog());
    // Rejected and then deleted, so the dialog is gone before the toolbar is destroyed.
    dialogs.at(0)->reject();
    deleteFinished();
}

} // namespace
