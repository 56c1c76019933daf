// The archive window's toolbar: its items and their texts, the default
// order, the action each item runs, and the encoding pop-up.

#include "ui/DocumentToolbar.h"

#include "ui/ToolbarItems.h"
#include "base/core/BasicBundle.h"
#include "base/text/EncodingItem.h"
#include "base/text/EncodingUtil.h"
#include "support/Fixtures.h"
#include "support/RequiredTool.h"
#include "ui/DocumentUiTest.h"

#include <algorithm>
#include <filesystem>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidgetAction>

namespace {

using namespace uitest;

QString localized(const char* key) { return QString::fromStdString(basicLocalizedString(key)); }

// What the toolbar shows, in order: items by identifier, fillers by kind.
std::vector<std::string> shownNames(const QToolBar& toolbar)
{
    std::vector<std::string> names;
    for (const QAction* action : toolbar.actions())
        names.push_back(action->objectName().toStdString());
    return names;
}

// A text shorter than end is rejected first, so the compare offset cannot go below zero.
bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Names in folder that end in ".zip", in the order listFolder gives them.
std::vector<std::string> zipsIn(const std::string& folder)
{
    std::vector<std::string> zips;
    for (const auto& name : testsupport::listFolder(folder))
        if (endsWith(name, ".zip"))
            zips.push_back(name);
    return zips;
}

class DocumentToolbarTest : public DocumentUiTest {};

TEST_F(DocumentToolbarTest, EveryItemCarriesItsIdentifierTextsAndToolTip)
{
    struct Case {
        const char* identifier;
        const char* label;
        const char* paletteLabel;
        const char* toolTip;
    };
    // The palette label can differ from the button label, as it does for the encrypted zip.
    const Case cases[] = {
        {"ToolBarItemUnArchive", "Extract", "Extract", "Decompress files to the current folder"},
        {"ToolBarItemUnArchiveTo", "Extract As...", "Extract As...", "Decompress files to the chosen directory"},
        {"ToolBarItemOpenDocument", "Open", "Open", "Open the archive file"},
        {"ToolBarItemSaveZip", "Zip", "Zip", "Compress files"},
        {"ToolBarItemSaveZipWithPassoword", "Encrypt zip", "Zip Encrpt", "Compress files with password"},
        {"ToolBarItemSaveZipTo", "Zip As...", "Zip As...", "Compress files to the chosen directory"},
        {"ToolBarItemAddToZip", "Add", "Add", "Add files to compress"},
        {"ToolBarItemDeleteZipFiles", "Delete", "Delete", "Delete"},
        {"ToolBarItemEncoding", "Encoding", "Encoding", "Change archive encoding"},
    };
    DocumentToolbar toolbar(*doc, {});
    EXPECT_EQ(toolbar.objectName(), "Archive Document Toolbar Identifier");
    EXPECT_EQ(toolbar.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    // One row per item in items(), so adding an item without a case here fails this line.
    ASSERT_EQ(ToolbarItems::items().size(), std::size(cases)) << "an item without a row here";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        const QAction* action = toolbar.itemAction(c.identifier);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->objectName(), c.identifier);
        EXPECT_EQ(action->text(), localized(c.label));
        // The button's label keeps the "..." that Qt strips by default.
        EXPECT_EQ(action->iconText(), localized(c.label));
        EXPECT_EQ(action->toolTip(), localized(c.toolTip));
        EXPECT_EQ(ToolbarItems::paletteLabel(c.identifier), basicLocalizedString(c.paletteLabel));
    }
    // Fillers and unknown identifiers get no item action.
    EXPECT_EQ(toolbar.itemAction("separator"), nullptr);
    EXPECT_EQ(toolbar.itemAction("ToolBarItemPrint"), nullptr);
}

TEST_F(DocumentToolbarTest, ANewToolbarShowsTheDefaultItemsInOrder)
{
    // Seventeen entries: a separator after every item up to Delete, then a flexible space at index
    // 15 and Encoding last.
    const std::vector<std::string> expected{
        "ToolBarItemUnArchive", "separator", "ToolBarItemUnArchiveTo", "separator", "ToolBarItemOpenDocument",
        "separator", "ToolBarItemSaveZip", "separator", "ToolBarItemSaveZipWithPassoword", "separator",
        "ToolBarItemSaveZipTo", "separator", "ToolBarItemAddToZip", "separator", "ToolBarItemDeleteZipFiles",
        "flexibleSpace", "ToolBarItemEncoding"};
    DocumentToolbar toolbar(*doc, {});
    // The stored identifiers and the shown actions match, and only the "separator" entries are Qt
    // separators.
    EXPECT_EQ(toolbar.itemIdentifiers(), expected);
    EXPECT_EQ(shownNames(toolbar), expected);
    for (const QAction* action : toolbar.actions())
        EXPECT_EQ(action->isSeparator(), action->objectName() == "separator") << action->objectName().toStdString();

    // The flexible space pushes the pop-up to the far end.
    const auto* space = qobject_cast<QWidgetAction*>(toolbar.actions().at(15));
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->defaultWidget()->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QWidget* popup = toolbar.encodingPopup();
    // The Encoding item's action shows the pop-up as its widget.
    EXPECT_EQ(toolbar.widgetForAction(toolbar.itemAction("ToolBarItemEncoding")), popup);
}

TEST_F(DocumentToolbarTest, EncodingPopupListsEveryEncodingAutomaticFirstAtAFixedSize)
{
    DocumentToolbar toolbar(*doc, {});
    const QComboBox* popup = toolbar.encodingPopup();
    EXPECT_EQ(popup->objectName(), "encodingPopup");
    // Minimum and maximum are equal, so the pop-up stays at 150 by 30.
    EXPECT_EQ(popup->minimumSize(), QSize(150, 30));
    EXPECT_EQ(popup->maximumSize(), QSize(150, 30));

    const auto encodings = ZipDocument::allEncodingList();
    ASSERT_GT(encodings.size(), 1u);
    // There is one entry per encoding in allEncodingList, and entry 0 is shown as "Automatic".
    ASSERT_EQ(size_t(popup->count()), encodings.size());
    EXPECT_EQ(popup->itemText(0), localized("Automatic"));
    for (size_t i = 0; i < encodings.size(); ++i)
        EXPECT_EQ(popup->itemText(int(i)), QString::fromStdString(encodings[i].localizedName())) << i;
}

// The document selects the remembered encoding after every listing: that
// selection must not list the archive again, only the user's choice does.
TEST_F(DocumentToolbarTest, OnlyTheUsersChoiceInThePopupChangesTheEncoding)
{
    COFFER_REQUIRE_TOOL("python3");
    ASSERT_NO_FATAL_FAILURE(make(DocumentKind::Opened));
    const std::string archive = dir / "photos.zip";
    DocumentToolbar toolbar(*doc, {});
    QComboBox* popup = toolbar.encodingPopup();
    ASSERT_TRUE(popup->isEnabled());
    // The reload count before any change, so a later listing shows up as an increase.
    const int reloads = window.reloads;

    // A selection made by code changes the index but starts no job, causes no reload and stores no
    // encoding for the archive.
    toolbar.setEncodingSelected(2);
    EXPECT_EQ(popup->currentIndex(), 2);
    EXPECT_FALSE(doc->isExecuting());
    settle();
    EXPECT_EQ(window.reloads, reloads);
    EXPECT_EQ(EncodingUtil::getFileEncoding(archive), "");

    // Keys and the wheel on the closed pop-up step through nothing: a key
    // only opens the list.
    for (const int key : {Qt::Key_Down, Qt::Key_End, Qt::Key_A}) {
        QTest::keyClick(popup, Qt::Key(key));
        EXPECT_EQ(popup->currentIndex(), 2) << key;
    }
    // A delta of -120 is one notch of the wheel toward the user.
    QWheelEvent wheel(QPointF(5, 5), popup->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(popup, &wheel);
    EXPECT_EQ(popup->currentIndex(), 2);
    settle();
    EXPECT_EQ(window.reloads, reloads);
    EXPECT_EQ(EncodingUtil::getFileEncoding(archive), "");
    // The earlier Down left the list open, so the keys below go to the list view.
    ASSERT_TRUE(popup->view()->isVisible()) << "Down opened the list";

    // A pick in the open list is the user's choice.
    QTest::keyClick(popup->view(), Qt::Key_Down);
    QTest::keyClick(popup->view(), Qt::Key_Return);
    ASSERT_EQ(popup->currentIndex(), 3);
    settle();
    const auto encodings = ZipDocument::allEncodingList();
    // The pick stores the name of encoding 3 for the archive and lists the archive again.
    EXPECT_EQ(EncodingUtil::getFileEncoding(archive), encodings[3].name());
    EXPECT_GT(window.reloads, reloads);
    // The listing done, the document selects what it now remembers.
    EXPECT_EQ(window.encodingIndex, std::optional<size_t>(3));
}

// Each case: the document it needs, what the fakes answer, and what the
// item's own action leaves behind that no other item's would.
struct ActionCase {
    const char* identifier;
    DocumentKind kind;
    void (*prepare)(DocumentUiTest&);
    // opens is the number of times the toolbar's open callback ran.
    void (*check)(DocumentUiTest&, int opens);
};

void nothing(DocumentUiTest&) {}

// Extract makes a "photos" folder beside the archive without asking the panel, while Extract As
// writes only into the folder the panel answers.
const ActionCase actionCases[] = {
    {"ToolBarItemUnArchive", DocumentKind::Opened, nothing,
     [](DocumentUiTest& t, int) {
         EXPECT_EQ(testsupport::listFolder(t.dir.path()), (std::vector<std::string>{"photos", "photos.zip"}));
         EXPECT_TRUE(t.panel.requests.empty());
     }},
    {"ToolBarItemUnArchiveTo", DocumentKind::Opened,
     [](DocumentUiTest& t) {
         std::filesystem::create_directory(t.dir / "out");
         t.panel.answer = t.dir / "out";
     },
     [](DocumentUiTest& t, int) {
         EXPECT_EQ(testsupport::listFolder(t.dir / "out"), std::vector<std::string>{"photos"});
     }},
    {"ToolBarItemOpenDocument", DocumentKind::Empty, nothing,
     [](DocumentUiTest&, int opens) { EXPECT_EQ(opens, 1); }},
    {"ToolBarItemSaveZip", DocumentKind::Composing, nothing,
     [](DocumentUiTest& t, int) {
         EXPECT_EQ(zipsIn(t.dir / "items").size(), 1u);
         // A plain zip leaves both the alert and panel fakes untouched.
         EXPECT_TRUE(t.alerts.questions.empty()) << "a plain zip asked for a password";
         EXPECT_TRUE(t.panel.requests.empty());
     }},
    {"ToolBarItemSaveZipWithPassoword", DocumentKind::Composing,
     [](DocumentUiTest& t) { t.alerts.answers = {"secret"}; },
     [](DocumentUiTest& t, int) {
         // Exactly one secure question, answered "secret" by the hook.
         ASSERT_EQ(t.alerts.questions.size(), 1u);
         EXPECT_TRUE(t.alerts.questions[0].secure);
         EXPECT_EQ(zipsIn(t.dir / "items").size(), 1u);
     }},
    {"ToolBarItemSaveZipTo", DocumentKind::Composing,
     [](DocumentUiTest& t) {
         std::filesystem::create_directory(t.dir / "out");
         t.panel.answer = t.dir / "out";
     },
     [](DocumentUiTest& t, int) {
         EXPECT_EQ(zipsIn(t.dir / "out").size(), 1u);
         // Zip As writes only into the chosen folder and leaves none among the items.
         EXPECT_TRUE(zipsIn(t.dir / "items").empty());
     }},
    {"ToolBarItemAddToZip", DocumentKind::Composing,
     [](DocumentUiTest& t) { t.panel.items = {t.dir.write("extra.txt", "extra")}; },
     [](DocumentUiTest& t, int) {
         // The added file comes after the rows that were already there.
         EXPECT_EQ(t.topNames(), (std::vector<std::string>{"folder", "top.txt", "extra.txt"}));
     }},
    {"ToolBarItemDeleteZipFiles", DocumentKind::Composing,
     [](DocumentUiTest& t) {
         // Only top.txt is selected, in column 0, so Delete removes it and keeps folder.
         t.window.column = 0;
         t.window.selection[0] = {t.row("top.txt")};
     },
     [](DocumentUiTest& t, int) { EXPECT_EQ(t.topNames(), std::vector<std::string>{"folder"}); }},
};

class ToolbarActionTest : public DocumentUiTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(ToolbarActionTest, TheItemRunsItsOwnAction)
{
    const ActionCase& c = GetParam();
    if (c.kind == DocumentKind::Opened)
        COFFER_REQUIRE_TOOL("python3");
    ASSERT_NO_FATAL_FAILURE(make(c.kind));
    int opens = 0;
    // The lambda counts Open requests and hands the total to the check.
    DocumentToolbar toolbar(*doc, [&] { ++opens; });
    c.prepare(*this);
    // Enabled states come from revalidate; the assertion below fails a case whose item would be
    // disabled instead of triggering it.
    toolbar.revalidate(doc->isCanUnZip());
    QAction* action = toolbar.itemAction(c.identifier);
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    settle();
    c.check(*this, opens);
}

INSTANTIATE_TEST_SUITE_P(Items, ToolbarActionTest, ::testing::ValuesIn(actionCases),
                         [](const ::testing::TestParamInfo<ActionCase>& info) {
                             // Identifiers are unique in actionCases and already valid test names.
                             return std::string(info.param.identifier);
                         });

} // namespace
