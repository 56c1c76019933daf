#pragma once
// The archive window's menu bar: File (Open..., Close, Quit) and Edit
// (Preferences...), with Ctrl+O, W, Q and "," and the desktop's own
// bindings besides; Alt and a title's underlined letter open its menu.

#include <functional>

#include <QMenuBar>

class DocumentMenuBar : public QMenuBar {
    Q_OBJECT
public:
    // Made for `window`, whose child it becomes and which Close closes;
    // Open... runs `chooseArchiveToOpen`, the window's Open panel.
    DocumentMenuBar(QWidget* window, std::function<void()> chooseArchiveToOpen);

    QMenu* const fileMenu;
    QMenu* const editMenu;
    // Close and Quit, which the window's other windows (its progress sheet)
    // take too, so that their keys work from there.
    QAction* closeAction() const;
    QAction* quitAction() const;
};
