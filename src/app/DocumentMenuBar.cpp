/*
 * Builds a document window's menu bar: File holds open, close and quit, and Edit holds
 * preferences. Each item gets a localized title, an object name and the platform's standard
 * shortcut. Its triggered signal goes to a callback the window passes in, to the window's own
 * close, to application quit, or to the preferences window.
 */
#include "app/DocumentMenuBar.h"

#include "app/PreferencesWindow.h"
#include "base/BasicBundle.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>

namespace {

QString localized(const char* key) { return QString::fromStdString(basicLocalizedString(key)); }

QAction* addItem(QMenu& menu, const char* name, const char* title, QKeySequence::StandardKey shortcut)
{
    QAction* action = menu.addAction(localized(title));
    action->setObjectName(name);
    action->setShortcuts(shortcut);
    return action;
}

} // namespace

DocumentMenuBar::DocumentMenuBar(QWidget* window, std::function<void()> chooseArchiveToOpen)
    : QMenuBar(window), fileMenu(addMenu(localized("File"))), editMenu(addMenu(localized("Edit")))
{
    fileMenu->setObjectName("fileMenu");
    editMenu->setObjectName("editMenu");

    // The callback is moved into the lambda, so the menu bar keeps its own copy for as long as the
    // connection lives.
    connect(addItem(*fileMenu, "openDocument", "Open...", QKeySequence::Open), &QAction::triggered, this,
            [open = std::move(chooseArchiveToOpen)] {
                // An empty callback is skipped, because calling an empty std::function would throw
                // std::bad_function_call.
                if (open)
                    open();
            });
    // The window asks its document first: closing waits for a running job.
    connect(addItem(*fileMenu, "closeWindow", "Close", QKeySequence::Close), &QAction::triggered, window,
            &QWidget::close);
    fileMenu->addSeparator();
    // Quitting waits for every running job before anything goes.
    connect(addItem(*fileMenu, "quitApplication", "Quit", QKeySequence::Quit), &QAction::triggered, this,
            [] { QCoreApplication::quit(); });
    connect(addItem(*editMenu, "showPreferences", "Preferences...", QKeySequence::Preferences), &QAction::triggered,
            this, [] { PreferencesWindow::showWindow(); });
}
