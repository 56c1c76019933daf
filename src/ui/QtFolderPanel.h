#pragma once
// The document's folder and file panels as window-modal Qt file dialogs.
// Each is opened (never exec'd) over the document's window; when it
// finishes, the continuation is queued on the main thread so that it runs
// after the dialog has closed and been deleted.

#include <memory>

#include <QPointer>
#include <QStringList>

#include "document/IFolderPanel.h"

class QFileDialog;
class QWidget;

class QtFolderPanel : public IFolderPanel {
public:
    // `window` is the document's window; the panels are its children.
    explicit QtFolderPanel(QWidget* window);

    void pickDirectory(const FolderPanelRequest& request,
                       std::function<void(std::optional<std::string>)> done) override;
    void pickFilesAndFolders(const FolderPanelRequest& request,
                             std::function<void(std::vector<std::string>)> done) override;
    void pickArchives(std::function<void(std::vector<std::string>)> done) override;

    // The dialogs the panels open, built but not shown.
    static std::unique_ptr<QFileDialog> makeDirectoryDialog(const FolderPanelRequest& request, QWidget* parent);
    static std::unique_ptr<QFileDialog> makeFilesAndFoldersDialog(const FolderPanelRequest& request,
                                                                  QWidget* parent);
    static std::unique_ptr<QFileDialog> makeArchivesDialog(QWidget* parent);
    // The Open panel's filters: every archive extension in both cases,
    // then every file.
    static QStringList archiveNameFilters();

private:
    // Shows the dialog window-modally; when it finishes, `done` is queued
    // with the chosen paths, none when cancelled.
    static void openPanel(std::unique_ptr<QFileDialog> dialog,
                          std::function<void(std::vector<std::string>)> done);

    QPointer<QWidget> window_;
};
