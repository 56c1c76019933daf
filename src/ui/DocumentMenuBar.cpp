#include "ui/DocumentMenuBar.h"

#include "ui/PreferencesWindow.h"
#include "base/core/BasicBundle.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>

namespace {

QString localized(const char* key) { return QString::fromStdString(basicLocalizedString(key)); }

// The key a user expects on any desktop comes first; the desktop's own
// bindings follow. Without a desktop session the standard Close is Ctrl+F4
// alone and Quit has no key at all.
QAction* addItem(QMenu& menu, const char* name, const char* title, QKeySequence::StandardKey standard,
                 QKeyCombination own)
{
    QAction* action = menu.addAction(localized(title));
    action->setObjectName(name);
    QList<QKeySequence> keys{QKeySequence(own)};
    for (const QKeySequence& key : QKeySequence::keyBindings(standard))
        if (!keys.contains(key))
            keys.append(key);
    action->setShortcuts(keys);
    // Whatever widget of the window has the focus, a column, the encoding
    // pop-up or the toolbar.
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

} // namespace

DocumentMenuBar::DocumentMenuBar(QWidget* window, std::function<void()> chooseArchiveToOpen)
    : QMenuBar(window), fileMenu(addMenu(localized("&File"))), editMenu(addMenu(localized("&Edit")))
{
    fileMenu->setObjectName("fileMenu");
    editMenu->setObjectName("editMenu");

    connect(addItem(*fileMenu, "openDocument", "&Open...", QKeySequence::Open, Qt::CTRL | Qt::Key_O), &QAction::triggered, this,
            [open = std::move(chooseArchiveToOpen)] {
                if (open)
                    open();
            });
    // The window asks its document first: closing waits for a running job.
    connect(addItem(*fileMenu, "closeWindow", "&Close", QKeySequence::Close, Qt::CTRL | Qt::Key_W), &QAction::triggered, window,
            &QWidget::close);
    fileMenu->addSeparator();
    // Quitting waits for every running job before anything goes.
    connect(addItem(*fileMenu, "quitApplication", "&Quit", QKeySequence::Quit, Qt::CTRL | Qt::Key_Q), &QAction::triggered, this,
            [] { QCoreApplication::quit(); });
    connect(addItem(*editMenu, "showPreferences", "&Preferences...", QKeySequence::Preferences,
                    Qt::CTRL | Qt::Key_Comma), &QAction::triggered,
            this, [] { PreferencesWindow::showWindow(); });
}

QAction* DocumentMenuBar::closeAction() const { return fileMenu->findChild<QAction*>("closeWindow"); }

QAction* DocumentMenuBar::quitAction() const { return fileMenu->findChild<QAction*>("quitApplication"); }
