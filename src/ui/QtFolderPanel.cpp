#include "ui/QtFolderPanel.h"

#include "base/core/BasicBundle.h"
#include "platform/MainThread.h"
#include "filetypes/USupportFile.h"

#include <algorithm>

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Paths are the file system's bytes, not necessarily UTF-8 text.
QString qtPath(const std::string& path) { return QFile::decodeName(path.c_str()); }
std::string stdPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A plain file dialog in ExistingFiles mode takes files only: confirming
// with a folder selected opens that folder instead. This one takes whatever
// is selected, as long as it exists; a double click still opens a folder.
class FilesAndFoldersDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        const bool allExist = std::all_of(chosen.begin(), chosen.end(),
                                          [](const QString& path) { return QFileInfo::exists(path); });
        if (chosen.isEmpty() || !allExist) {
            // Lets the dialog say what is wrong with a typed name.
            QFileDialog::accept();
            return;
        }
        QDialog::accept();
    }
};

void applyRequest(QFileDialog& dialog, const FolderPanelRequest& request)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setWindowTitle(qt(request.title));
    if (!request.prompt.empty())
        dialog.setLabelText(QFileDialog::Accept, qt(request.prompt));
    if (request.defaultFolder)
        dialog.setDirectory(qtPath(*request.defaultFolder));
}

// The dialog puts its own "Open" on the button whenever a folder is
// selected, expecting to open it; here the button adds it, so its label is
// put back after the dialog has had its say.
void keepAcceptLabel(QFileDialog& dialog)
{
    const QString label = dialog.labelText(QFileDialog::Accept);
    auto restore = [&dialog, label] { dialog.setLabelText(QFileDialog::Accept, label); };
    if (auto* list = dialog.findChild<QListView*>("listView"); list && list->selectionModel())
        QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, &dialog, restore);
    if (auto* name = dialog.findChild<QLineEdit*>("fileNameEdit"))
        QObject::connect(name, &QLineEdit::textChanged, &dialog, restore);
}

std::vector<std::string> chosenPaths(const QFileDialog& dialog)
{
    std::vector<std::string> paths;
    if (dialog.result() != QDialog::Accepted)
        return paths;
    for (const QString& path : dialog.selectedFiles())
        paths.push_back(stdPath(path));
    return paths;
}

} // namespace

QtFolderPanel::QtFolderPanel(QWidget* window)
    : window_(window)
{
}

void QtFolderPanel::pickDirectory(const FolderPanelRequest& request,
                                  std::function<void(std::optional<std::string>)> done)
{
    openPanel(makeDirectoryDialog(request, window_), [done = std::move(done)](std::vector<std::string> paths) {
        if (paths.empty())
            done(std::nullopt);
        else
            done(std::move(paths.front()));
    });
}

void QtFolderPanel::pickFilesAndFolders(const FolderPanelRequest& request,
                                        std::function<void(std::vector<std::string>)> done)
{
    openPanel(makeFilesAndFoldersDialog(request, window_), std::move(done));
}

void QtFolderPanel::pickArchives(std::function<void(std::vector<std::string>)> done)
{
    openPanel(makeArchivesDialog(window_), std::move(done));
}

void QtFolderPanel::openPanel(std::unique_ptr<QFileDialog> dialog,
                              std::function<void(std::vector<std::string>)> done)
{
    QFileDialog* shown = dialog.release(); // the finished handler deletes it
    QObject::connect(shown, &QDialog::finished, shown, [shown, done = std::move(done)] {
        std::vector<std::string> paths = chosenPaths(*shown);
        // A dialog may not be deleted inside its own signal: the queued
        // call does it, before the continuation runs.
        platform::performOnMainThread(
            [dialog = QPointer<QFileDialog>(shown), done, paths = std::move(paths)]() mutable {
                delete dialog.data();
                done(std::move(paths));
            });
    });
    shown->open();
}

std::unique_ptr<QFileDialog> QtFolderPanel::makeDirectoryDialog(const FolderPanelRequest& request, QWidget* parent)
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    applyRequest(*dialog, request);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setOption(QFileDialog::ReadOnly, false);
    if (request.message) {
        auto* label = new QLabel(qt(*request.message), dialog.get());
        label->setObjectName("panelMessage");
        label->setWordWrap(true);
        label->setFixedWidth(460);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
            grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
        else if (dialog->layout())
            dialog->layout()->addWidget(label);
    }
    return dialog;
}

std::unique_ptr<QFileDialog> QtFolderPanel::makeFilesAndFoldersDialog(const FolderPanelRequest& request,
                                                                      QWidget* parent)
{
    std::unique_ptr<QFileDialog> dialog = std::make_unique<FilesAndFoldersDialog>(parent);
    applyRequest(*dialog, request);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    keepAcceptLabel(*dialog);
    return dialog;
}

std::unique_ptr<QFileDialog> QtFolderPanel::makeArchivesDialog(QWidget* parent)
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(qt(basicLocalizedString("Open")));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters(archiveNameFilters());
    return dialog;
}

QStringList QtFolderPanel::archiveNameFilters()
{
    const USupportFile::ExtensionSet extensions = USupportFile::archiveExtension();
    std::vector<std::string> sorted(extensions.begin(), extensions.end());
    std::sort(sorted.begin(), sorted.end());

    // The file system tells case apart, and archives from elsewhere often
    // carry upper-case names.
    QStringList patterns;
    for (const std::string& extension : sorted) {
        const QString lower = qt(extension).toLower();
        patterns << "*." + lower << "*." + lower.toUpper();
    }
    return {qt(basicLocalizedString("Archives")) + " (" + patterns.join(' ') + ")",
            qt(basicLocalizedString("All files")) + " (*)"};
}
