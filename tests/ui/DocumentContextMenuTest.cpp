// The browser's context menu: its titles, that it is made again for each
// showing, and the action each item runs.

#include "ui/DocumentContextMenu.h"

#include "base/core/BasicBundle.h"
#include "support/Fixtures.h"
#include "support/RequiredTool.h"
#include "ui/DocumentUiTest.h"

#include <filesystem>

namespace {

using namespace uitest;

// Returns the menu's first action whose object name equals field, or null when none matches; tests
// call it only after aboutToShow, so it sees the items built for the current state.
QAction* item(const QMenu& menu, const char* field)
{
    for (QAction* action : menu.actions())
        if (action->objectName() == field)
            return action;
    return nullptr;
}

// Collects the object names of the menu's actions in menu order, so one comparison checks both
// which items are shown and their order.
std::vector<std::string> fields(const QMenu& menu)
{
    std::vector<std::string> names;
    for (const QAction* action : menu.actions())
        names.push_back(action->objectName().toStdString());
    return names;
}

// Each test gets a menu on the fixture's document; the lambda reads window.column each time it is
// called, so later changes to the column reach the menu.
class DocumentContextMenuTest : public DocumentUiTest {
public:
    void SetUp() override
    {
        DocumentUiTest::SetUp();
        menu = std::make_unique<DocumentContextMenu>(*doc, [this] { return window.column; });
    }
    void TearDown() override
    {
        // The menu goes first, before the base TearDown settles jobs and releases the document the
        // menu was built on.
        menu.reset();
        DocumentUiTest::TearDown();
    }
    std::unique_ptr<DocumentContextMenu> menu;
};

TEST_F(DocumentContextMenuTest, ItemsAreTitledWithoutShortcuts)
{
    // An opened document needs a zip that python3 makes, so the tool is required before anything
    // is built.
    COFFER_REQUIRE_TOOL("python3");
    struct Case {
        const char* field;
        const char* title;
    };
    const Case cases[] = {
        {"extractSelected", "Extract selected files"},
        {"extractSelectedTo", "Extract selected files As..."},
        {"viewSelected", "View"},
        {"revealInFinder", "Reveal in Finder"},
    };
    ASSERT_NO_FATAL_FAILURE(make(DocumentKind::Opened));
    ASSERT_NO_FATAL_FAILURE(select(Selected::OneLeaf));
    // Showing makes the menu fill its items for the current document and selection; the lookups
    // below come after it for that reason.
    emit menu->aboutToShow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const QAction* action = item(*menu, c.field);
        ASSERT_NE(action, nullptr);
        // Each title is the localized string for its key, and no item carries a keyboard shortcut.
        EXPECT_EQ(action->text(), QString::fromStdString(basicLocalizedString(c.title)));
        EXPECT_TRUE(action->shortcuts().isEmpty());
    }
    // The key is kept for translations; English speaks of the file manager.
    EXPECT_EQ(item(*menu, "revealInFinder")->text(), "Show in File Manager");
}

TEST_F(DocumentContextMenuTest, TheMenuIsMadeAgainForEachShowing)
{
    ASSERT_NO_FATAL_FAILURE(make(DocumentKind::Composing));
    emit menu->aboutToShow();
    // A composing document with nothing selected offers Reveal alone.
    EXPECT_EQ(fields(*menu), std::vector<std::string>{"revealInFinder"});

    // Selecting the root rows in column 0 and showing again puts Delete ahead of Reveal, so the
    // items are rebuilt rather than kept from the first showing.
    ASSERT_NO_FATAL_FAILURE(select(Selected::ColumnZeroRows));
    emit menu->aboutToShow();
    EXPECT_EQ(fields(*menu), (std::vector<std::string>{"deleteSelected", "revealInFinder"}));
    EXPECT_EQ(item(*menu, "deleteSelected")->text(), QString::fromStdString(basicLocalizedString("Delete")));

    // Delete empties the document; with the window's selection and column also reset, the next
    // showing offers no item at all.
    item(*menu, "deleteSelected")->trigger();
    window.selection.clear();
    window.column = -1;
    emit menu->aboutToShow();
    EXPECT_TRUE(fields(*menu).empty()) << "the emptied window still offers items";
}

// One case: the item's field name, the document and selection to build, a hook run before the menu
// is made, and a check of what only that item's action leaves behind.
struct ActionCase {
    const char* field;
    DocumentKind kind;
    Selected selected;
    void (*prepare)(DocumentUiTest&);
    void (*check)(DocumentUiTest&);
};

void nothing(DocumentUiTest&) {}

// Extract puts a.txt beside photos.zip, Extract As only into the folder the panel answers, View
// hands the shell one extracted a.txt holding "a", and Reveal names the archive or, when
// composing, the folder item.
const ActionCase actionCases[] = {
    {"extractSelected", DocumentKind::Opened, Selected::OneLeaf, nothing,
     [](DocumentUiTest& t) {
         EXPECT_EQ(testsupport::listFolder(t.dir.path()), (std::vector<std::string>{"a.txt", "photos.zip"}));
     }},
    {"extractSelectedTo", DocumentKind::Opened, Selected::OneLeaf,
     [](DocumentUiTest& t) {
         std::filesystem::create_directory(t.dir / "out");
         t.panel.answer = t.dir / "out";
     },
     [](DocumentUiTest& t) {
         EXPECT_EQ(testsupport::listFolder(t.dir / "out"), std::vector<std::string>{"a.txt"});
         EXPECT_EQ(testsupport::listFolder(t.dir.path()), (std::vector<std::string>{"out", "photos.zip"}));
     }},
    {"viewSelected", DocumentKind::Opened, Selected::OneLeaf, nothing,
     [](DocumentUiTest& t) {
         ASSERT_EQ(t.shell.opened.size(), 1u);
         EXPECT_EQ(std::filesystem::path(t.shell.opened[0]).filename(), "a.txt");
         EXPECT_EQ(testsupport::readFile(t.shell.opened[0]), "a");
     }},
    {"deleteSelected", DocumentKind::Composing, Selected::ColumnZeroRows, nothing,
     [](DocumentUiTest& t) {
         EXPECT_TRUE(t.doc->isEmpty());
         // The items folder holds folder and top.txt written by make, so two entries mean Delete
         // removed document rows only.
         EXPECT_EQ(testsupport::listFolder(t.dir / "items").size(), 2u) << "Delete touched the disk";
     }},
    {"revealInFinder", DocumentKind::Opened, Selected::OneLeaf, nothing,
     [](DocumentUiTest& t) { EXPECT_EQ(t.shell.revealed, std::vector<std::string>{t.dir / "photos.zip"}); }},
    {"revealInFinder", DocumentKind::Composing, Selected::Nothing, nothing,
     [](DocumentUiTest& t) { EXPECT_EQ(t.shell.revealed, std::vector<std::string>{t.dir / "items/folder"}); }},
};

class ContextMenuActionTest : public DocumentUiTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(ContextMenuActionTest, TheItemRunsItsOwnAction)
{
    const ActionCase& c = GetParam();
    if (c.kind == DocumentKind::Opened)
        COFFER_REQUIRE_TOOL("python3");
    ASSERT_NO_FATAL_FAILURE(make(c.kind));
    ASSERT_NO_FATAL_FAILURE(select(c.selected));
    // The hook runs before the menu exists, so answers such as the panel's folder are in place
    // when the action asks for them.
    c.prepare(*this);
    DocumentContextMenu menu(*doc, [this] { return window.column; });
    emit menu.aboutToShow();
    QAction* action = item(menu, c.field);
    ASSERT_NE(action, nullptr);
    action->trigger();
    // Waits until the document stops executing, so the check sees the job's finished result.
    settle();
    c.check(*this);
}

// Field plus kind keeps the two revealInFinder cases apart, giving revealInFinder_opened and
// revealInFinder_composing.
INSTANTIATE_TEST_SUITE_P(Items, ContextMenuActionTest, ::testing::ValuesIn(actionCases),
                         [](const ::testing::TestParamInfo<ActionCase>& info) {
                             return std::string(info.param.field) + "_" +
                                    (info.param.kind == DocumentKind::Opened ? "opened" : "composing");
                         });

} // namespace
