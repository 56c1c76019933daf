// Which toolbar items are enabled and which context-menu items are shown,
// for each kind of document and each kind of selection.

#include "ui/DocumentContextMenu.h"
#include "ui/DocumentToolbar.h"

#include "ui/ToolbarItems.h"
#include "support/RequiredTool.h"
#include "ui/DocumentUiTest.h"

#include <cctype>
#include <ostream>

#include <QComboBox>

namespace {

using namespace uitest;

// One expected row: the document kind and selection, the toolbar identifiers that should be
// enabled, whether the encoding pop-up is enabled, and the context-menu item names in menu order.
struct Row {
    DocumentKind kind;
    Selected selected;
    // In the order of ToolbarItems::items().
    std::vector<std::string> enabledItems;
    bool popupEnabled;
    std::vector<std::string> menuItems;
};

// Lets gtest print a row by its kind and selection names when a case fails.
std::ostream& operator<<(std::ostream& os, const Row& row)
{
    return os << name(row.kind) << ", " << name(row.selected);
}

// Opened archives enable extracting, Open and Encoding; composing enables the zip items, Add and
// Encoding, and the Delete list puts Delete just before Encoding, as items() orders it.
const std::vector<std::string> openedItems{"ToolBarItemUnArchive", "ToolBarItemUnArchiveTo",
                                           "ToolBarItemOpenDocument", "ToolBarItemEncoding"};
const std::vector<std::string> composingItems{"ToolBarItemOpenDocument", "ToolBarItemSaveZip",
                                              "ToolBarItemSaveZipWithPassoword", "ToolBarItemSaveZipTo",
                                              "ToolBarItemAddToZip", "ToolBarItemEncoding"};
const std::vector<std::string> composingWithDelete{"ToolBarItemOpenDocument", "ToolBarItemSaveZip",
                                                   "ToolBarItemSaveZipWithPassoword", "ToolBarItemSaveZipTo",
                                                   "ToolBarItemAddToZip", "ToolBarItemDeleteZipFiles",
                                                   "ToolBarItemEncoding"};

// Only opened archives enable the pop-up; an empty document enables Open, Add and Encoding and
// shows no menu items.
const Row rows[] = {
    {DocumentKind::Empty, Selected::Nothing,
     {"ToolBarItemOpenDocument", "ToolBarItemAddToZip", "ToolBarItemEncoding"}, false, {}},
    {DocumentKind::Composing, Selected::Nothing, composingItems, false, {"revealInFinder"}},
    // The folder stays selected in column 0 while its file is: Delete on
    // the toolbar removes the folder, the menu of column 1 offers no Delete.
    {DocumentKind::Composing, Selected::OneLeaf, composingWithDelete, false, {"revealInFinder"}},
    {DocumentKind::Composing, Selected::ColumnZeroRows, composingWithDelete, false,
     {"deleteSelected", "revealInFinder"}},
    {DocumentKind::Opened, Selected::Nothing, openedItems, true, {}},
    {DocumentKind::Opened, Selected::OneLeaf, openedItems, true,
     {"extractSelected", "extractSelectedTo", "viewSelected", "revealInFinder"}},
    {DocumentKind::Opened, Selected::ColumnZeroRows, openedItems, true,
     {"extractSelected", "extractSelectedTo", "revealInFinder"}},
};

class DocumentControlsEnableTest : public DocumentUiTest, public ::testing::WithParamInterface<Row> {};

TEST_P(DocumentControlsEnableTest, ToolbarAndContextMenuFollowTheDocumentAndSelection)
{
    const Row& row = GetParam();
    if (row.kind == DocumentKind::Opened)
        COFFER_REQUIRE_TOOL("python3");
    // Made while the document is still empty: what it shows later comes
    // from revalidating, not from how it started.
    DocumentToolbar toolbar(*doc, {});
    // Like the toolbar, the menu is built before make, so its later items come from showing, not
    // from construction.
    DocumentContextMenu menu(*doc, [this] { return window.column; });
    ASSERT_NO_FATAL_FAILURE(make(row.kind));
    ASSERT_NO_FATAL_FAILURE(select(row.selected));

    // The toolbar gets isCanUnZip from the document; in the loop each action's enabled state must
    // agree with validateToolbarItem for the same identifier.
    toolbar.revalidate(doc->isCanUnZip());
    std::vector<std::string> enabled;
    for (const ToolbarItems::Item& item : ToolbarItems::items()) {
        const bool on = toolbar.itemAction(item.identifier)->isEnabled();
        EXPECT_EQ(toolbar.validateToolbarItem(item.identifier), on) << item.identifier;
        if (on)
            enabled.push_back(item.identifier);
    }
    // Identifiers are collected in items() order, so the comparison checks order as well as
    // membership.
    EXPECT_EQ(enabled, row.enabledItems);
    EXPECT_EQ(toolbar.encodingPopup()->isEnabled(), row.popupEnabled);

    // Shown after make and select, so the items reflect the final document and selection.
    emit menu.aboutToShow();
    std::vector<std::string> shown;
    for (const QAction* action : menu.actions())
        shown.push_back(action->objectName().toStdString());
    EXPECT_EQ(shown, row.menuItems);
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentControlsEnableTest, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             // gtest names allow only letters, digits and underscores, so "opened
                             // archive_one leaf selected" becomes
                             // "opened_archive_one_leaf_selected".
                             std::string label = std::string(name(info.param.kind)) + "_" + name(info.param.selected);
                             for (char& c : label)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return label;
                         });

} // namespace
