// The window's menu bar: its items, their shortcuts, and what they do.

#include "ui/DocumentMenuBar.h"

#include "ui/PreferencesWindow.h"
#include "base/core/BasicBundle.h"
#include "ui/QtTestEnvironment.h"

#include <QCoreApplication>
#include <QMenu>
#include <QTest>

namespace {

QString localized(const char* key) { return QString::fromStdString(basicLocalizedString(key)); }

// A plain widget stands in for the window, and the callback counts Open requests; the bar is
// declared last so it is built after both.
class DocumentMenuBarTest : public uitest::UiTest {
protected:
    QWidget window;
    int opens = 0;
    DocumentMenuBar bar{&window, [this] { ++opens; }};
};

TEST_F(DocumentMenuBarTest, MenusHoldTheirItemsWithTheDesktopsShortcuts)
{
    struct Case {
        QMenu* menu;
        const char* name;
        const char* title;
        QKeySequence::StandardKey shortcut;
        QKeySequence own;
    };
    // The own key holds on any desktop, the desktop's bindings besides.
    const Case cases[] = {
        {bar.fileMenu, "openDocument", "&Open...", QKeySequence::Open, QKeySequence("Ctrl+O")},
        {bar.fileMenu, "closeWindow", "&Close", QKeySequence::Close, QKeySequence("Ctrl+W")},
        {bar.fileMenu, "quitApplication", "&Quit", QKeySequence::Quit, QKeySequence("Ctrl+Q")},
        {bar.editMenu, "showPreferences", "&Preferences...", QKeySequence::Preferences, QKeySequence("Ctrl+,")},
    };
    // The bar is parented to the window it was given.
    EXPECT_EQ(bar.parentWidget(), &window);
    EXPECT_EQ(bar.fileMenu->title(), localized("&File"));
    EXPECT_EQ(bar.editMenu->title(), localized("&Edit"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* action = c.menu->findChild<QAction*>(c.name);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(c.menu->actions().contains(action));
        EXPECT_EQ(action->text(), localized(c.title));
        const QList<QKeySequence> keys = action->shortcuts();
        ASSERT_FALSE(keys.isEmpty());
        // The own key comes first; the desktop's standard bindings for the action must all follow,
        // and the own key appears once even if the desktop also lists it.
        EXPECT_EQ(keys.front(), c.own);
        for (const QKeySequence& key : QKeySequence::keyBindings(c.shortcut))
            EXPECT_TRUE(keys.contains(key)) << key.toString().toStdString();
        EXPECT_EQ(keys.count(c.own), 1);
        // The keys act while any widget of the window has the focus.
        EXPECT_EQ(action->shortcutContext(), Qt::WindowShortcut);
    }
}

TEST_F(DocumentMenuBarTest, OpenAsksTheWindowCloseClosesItAndPreferencesShowsTheOneWindow)
{
    window.show();
    // Open only runs the callback the bar was given, counted in opens.
    bar.fileMenu->findChild<QAction*>("openDocument")->trigger();
    EXPECT_EQ(opens, 1);

    bar.editMenu->findChild<QAction*>("showPreferences")->trigger();
    EXPECT_TRUE(PreferencesWindow::instance().isVisible());
    PreferencesWindow::instance().close();
    // Runs pending deferred deletions now, so an object queued for deletion by closing is gone
    // before the next step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    bar.fileMenu->findChild<QAction*>("closeWindow")->trigger();
    // Close hides the window without asking for another Open.
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(opens, 1);
}

// Alt and a title's underlined letter open its menu, whichever widget of
// the window has the focus.
TEST_F(DocumentMenuBarTest, AltAndATitlesLetterOpenItsMenu)
{
    // Owned by the window through its parent; it takes focus so the keys go to a child widget, not
    // the window itself.
    auto* focused = new QWidget(&window);
    focused->setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.activateWindow();
    // Key clicks reach the window only once it is active, so the test stops here if it never
    // becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    focused->setFocus();
    const struct {
        Qt::Key key;
        QMenu* menu;
    } cases[] = {{Qt::Key_F, bar.fileMenu}, {Qt::Key_E, bar.editMenu}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu->objectName().toStdString());
        QTest::keyClick(focused, c.key, Qt::AltModifier);
        // The menu opens through the event loop, so the test polls for up to 2000 ms rather than
        // checking at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.menu->isVisible(); }, 2000));
        c.menu->close();
        // Closing the menu can leave the window inactive, so it is activated again before the next
        // key.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
}

} // namespace
