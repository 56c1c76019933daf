// The Preferences window: one for the program, its boxes showing the
// stored choices and saving a click at once.

#include "ui/PreferencesWindow.h"

#include "appcore/Preferences.h"
#include "base/core/BasicBundle.h"
#include "ui/QtTestEnvironment.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPointer>
#include <QTabWidget>

namespace {

// Looks up the key through basicLocalizedString, so expected texts follow the same localization as
// the window.
QString localized(const char* key) { return QString::fromStdString(basicLocalizedString(key)); }

// Runs pending deferred deletions now, so an object scheduled with deleteLater is gone before the
// next check.
void deleteClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class PreferencesWindowTest : public uitest::UiTest {
protected:
    // instance() is shared by the whole program, so each test closes it and flushes deletion to
    // leave nothing behind for the next test.
    void TearDown() override
    {
        PreferencesWindow::instance().close();
        deleteClosed();
    }
};

TEST_F(PreferencesWindowTest, OneWindowServesTheWholeProgram)
{
    PreferencesWindow* first = &PreferencesWindow::instance();
    PreferencesWindow::showWindow();
    PreferencesWindow::showWindow();
    EXPECT_EQ(&PreferencesWindow::instance(), first);
    EXPECT_TRUE(first->isVisible());

    // QPointer turns null once the window is deleted, which shows whether closing freed it.
    // showWindow must then bring a window up again.
    QPointer<PreferencesWindow> closed = first;
    first->close();
    deleteClosed();
    EXPECT_TRUE(closed.isNull()) << "a closed window stays in memory";
    PreferencesWindow::showWindow();
    EXPECT_TRUE(PreferencesWindow::instance().isVisible());
}

TEST_F(PreferencesWindowTest, TheGeneralBoxesShowTheStoredChoicesAndAClickSavesIt)
{
    struct Case {
        const char* name;
        const char* title;
        bool (*stored)();
        void (*store)(bool);
    };
    // Each case pairs a box's object name with its title's localization key and the Preferences
    // getter and setter behind it.
    const Case cases[] = {
        {"autoExtract", "Automatic extract the file archive", &Preferences::getISAutoExtractFileArchiveValue,
         &Preferences::saveISAutoExtractFileArchive},
        {"closeWindowExtract", "Close the window after extracting files",
         &Preferences::getIsCloseWindowExtractByAppValue, &Preferences::savegetIsCloseWindowExtractByAppValue},
        {"exitAfterCloaseLastWindows", "After closing the last window, exit the application",
         &Preferences::getISExitAfterCloseLastWindowValue, &Preferences::saveISExitAfterCloseLastWindowValue},
        {"ignoreHiddenFilesCheck", "The archive to ignore hidden files",
         &Preferences::getISIgnoreHiddenFileWhileArchive, &Preferences::saveISIgnoreHiddenFileWhileArchive},
    };
    PreferencesWindow& window = PreferencesWindow::instance();
    ASSERT_GE(window.tabs->count(), 1);
    EXPECT_EQ(window.tabs->tabText(0), localized("General"));

    for (const Case& c : cases) {
        for (const bool value : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (value ? " stored on" : " stored off"));
            // Stored while the window is away, as another window's click would.
            window.hide();
            c.store(value);
            PreferencesWindow::showWindow();
            // Looked up by object name in the first tab only.
            auto* box = window.tabs->widget(0)->findChild<QCheckBox*>(c.name);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), localized(c.title));
            EXPECT_EQ(box->isChecked(), value);

            // The click must store the flipped value at once, while every other box keeps showing
            // what is stored for it.
            box->click();
            EXPECT_EQ(c.stored(), !value);
            for (const Case& other : cases) {
                if (&other != &c) {
                    EXPECT_EQ(window.findChild<QCheckBox*>(other.name)->isChecked(), other.stored()) << other.name;
                }
            }
        }
    }
}

} // namespace
