/*
 * Builds the one Preferences window from a table of choices, each giving a check box's object
 * name, its title's localization key and the Preferences getter and setter behind it. instance()
 * keeps the window in a QPointer, so once WA_DeleteOnClose has deleted it the pointer reads null
 * and the next call builds a new one. A click saves its box at once, and refresh() reads every
 * getter back into the box found by that object name.
 */
#include "ui/PreferencesWindow.h"

#include "ui/CloseKeys.h"
#include "appcore/Preferences.h"
#include "base/core/BasicBundle.h"

#include <array>

#include <QCheckBox>
#include <QPointer>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QString localized(const char* key) { return QString::fromStdString(basicLocalizedString(key)); }

// `name` is the key refresh() finds the box by; `title` is looked up with basicLocalizedString.
struct Choice {
    const char* name;
    const char* title;
    bool (*stored)();
    void (*save)(bool);
};

// "exitAfterCloaseLastWindows" is spelt as the window has always named it.
constexpr std::array<Choice, 4> choices{{
    {"autoExtract", "Automatic extract the file archive", &Preferences::getISAutoExtractFileArchiveValue,
     &Preferences::saveISAutoExtractFileArchive},
    {"closeWindowExtract", "Close the window after extracting files", &Preferences::getIsCloseWindowExtractByAppValue,
     &Preferences::savegetIsCloseWindowExtractByAppValue},
    {"exitAfterCloaseLastWindows", "After closing the last window, exit the application",
     &Preferences::getISExitAfterCloseLastWindowValue, &Preferences::saveISExitAfterCloseLastWindowValue},
    {"ignoreHiddenFilesCheck", "The archive to ignore hidden files", &Preferences::getISIgnoreHiddenFileWhileArchive,
     &Preferences::saveISIgnoreHiddenFileWhileArchive},
}};

// The static is made on the first call, and the QPointer clears itself when the window is deleted;
// that is how instance() tells a closed window from a live one.
QPointer<PreferencesWindow>& current()
{
    static QPointer<PreferencesWindow> window;
    return window;
}

} // namespace

PreferencesWindow& PreferencesWindow::instance()
{
    if (!current())
        current() = new PreferencesWindow;
    return *current();
}

void PreferencesWindow::showWindow()
{
    PreferencesWindow& window = instance();
    // A window that is already visible gets no show event from show(), so this call is what brings
    // its boxes up to date.
    window.refresh();
    window.show();
    window.raise();
    window.activateWindow();
}

PreferencesWindow::PreferencesWindow() : tabs(new QTabWidget(this))
{
    // After the close the window is deleted and current() reads null.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(localized("Preferences"));

    auto* general = new QWidget;
    auto* boxes = new QVBoxLayout(general);
    for (const Choice& choice : choices) {
        auto* box = new QCheckBox(localized(choice.title), general);
        box->setObjectName(choice.name);
        // Clicks only: refreshing the boxes must not save what it shows.
        connect(box, &QCheckBox::clicked, this, [save = choice.save](bool checked) { save(checked); });
        boxes->addWidget(box);
    }
    boxes->addStretch();
    tabs->addTab(general, localized("General"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    CloseKeys::install(*this);
    // A window made by instance() but never shown still holds the stored values.
    refresh();
}

void PreferencesWindow::showEvent(QShowEvent* event)
{
    // The boxes are set before the base class handles the show.
    refresh();
    QWidget::showEvent(event);
}

void PreferencesWindow::refresh()
{
    // A box that findChild cannot find under its name is skipped.
    for (const Choice& choice : choices)
        if (auto* box = findChild<QCheckBox*>(choice.name))
            box->setChecked(choice.stored());
}
