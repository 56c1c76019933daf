/*
 * Exercises QtFolderPanel's dialogs. It checks the settings of the directory dialog built from a
 * FolderPanelRequest, including the message label that appears only when a message is given.
 * pickDirectory and pickFilesAndFolders must call their callback only after runPostedCalls, and
 * only once the dialog is no longer a child of the window. A QtMainThreadDispatcher is installed
 * in SetUp for every test. The archives dialog must filter on each archive extension in both lower
 * and upper case, and must also offer an all-files filter.
 */
#include "ui/QtFolderPanel.h"

#include "ui/QtMainThreadDispatcher.h"
#include "filetypes/USupportFile.h"
#include "support/TempDir.h"
#include "ui/QtTestEnvironment.h"

#include <algorithm>
#include <filesystem>

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QPushButton>

namespace {

using uitest::runPostedCalls;

// Converts std::string text, including paths built as temp / name, into QString for Qt
// comparisons.
QString qt(const std::string& text) { return QString::fromStdString(text); }

// What the dialog's buttons do; QFileDialog hides its accept() from callers.
void finish(QDialog& dialog, bool confirm)
{
    if (confirm)
        dialog.accept();
    else
        dialog.reject();
}

// The panel is parented to window, so each dialog a pick opens becomes a child of window, which
// openPanel then finds with findChild.
class QtFolderPanelTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        dispatcher.install();
        // The out and pics folders and the file a.txt give the tests a folder to pick and a mix of
        // a folder and a file to add.
        std::filesystem::create_directory(temp / "out");
        std::filesystem::create_directory(temp / "pics");
        temp.write("a.txt", "a");
    }

    FolderPanelRequest request(std::optional<std::string> message = std::nullopt) const
    {
        // The designated initializers must follow FolderPanelRequest's declaration order; the
        // message is left empty unless one is passed.
        return {.title = "Choose", .prompt = "Confirm", .defaultFolder = temp.path(), .message = std::move(message)};
    }

    // The panel the last pick opened over the window.
    QFileDialog* openPanel() const { return window.findChild<QFileDialog*>(); }

    QtMainThreadDispatcher dispatcher;
    testsupport::TempDir temp;
    QWidget window;
    QtFolderPanel panel{&window};
};

TEST_F(QtFolderPanelTest, DirectoryDialogFollowsTheRequest)
{
    // Both forms are checked, because the label is added only when the request carries a message.
    for (const bool withMessage : {false, true}) {
        SCOPED_TRACE(withMessage ? "with a message" : "without a message");
        // Built with no parent and never shown, so the dialog's settings can be inspected on their
        // own.
        const auto dialog = QtFolderPanel::makeDirectoryDialog(
            request(withMessage ? std::optional<std::string>("Extract the archive here") : std::nullopt), nullptr);

        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
        // Leaving ReadOnly off lets the dialog create new folders.
        EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly)) << "folders cannot be created";
        // The non-native dialog is Qt's own widget dialog, whose child widgets and layout the
        // lookups below depend on.
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog->windowTitle(), "Choose");
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Confirm");
        EXPECT_EQ(dialog->directory().absolutePath(), qt(temp.path()));

        // The label is looked up by its object name, panelMessage.
        auto* label = dialog->findChild<QLabel*>("panelMessage");
        if (!withMessage) {
            EXPECT_EQ(label, nullptr);
            continue;
        }
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), "Extract the archive here");
        EXPECT_TRUE(label->wordWrap());
        // With word wrap on, the fixed 460-pixel width makes a long message wrap onto more lines
        // instead of widening the dialog.
        EXPECT_EQ(label->minimumWidth(), 460);
        EXPECT_EQ(label->maximumWidth(), 460);
        // indexOf returns -1 for a widget that is a child of the dialog but not part of its
        // layout.
        EXPECT_GE(dialog->layout()->indexOf(label), 0) << "the label is not laid out in the dialog";
    }
}

TEST_F(QtFolderPanelTest, PickDirectoryAnswersAfterTheDialogHasGone)
{
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        bool called = false;
        std::optional<std::string> chosen;
        bool dialogGone = false;
        // Besides the answer, the callback records whether the dialog was still a child of window
        // at the moment it was called.
        panel.pickDirectory(request(), [&](std::optional<std::string> folder) {
            called = true;
            chosen = std::move(folder);
            dialogGone = openPanel() == nullptr;
        });

        // pickDirectory has already opened the dialog, as a child of window, by the time it
        // returns.
        QFileDialog* dialog = openPanel();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        dialog->selectFile(qt(temp / "out"));
        finish(*dialog, confirm);
        // Accepting or rejecting only posts the answer, so the callback has not run yet.
        EXPECT_FALSE(called) << "the answer came while the dialog was finishing";

        // Delivering the posted calls runs the callback, and dialogGone shows that the dialog was
        // already removed by then.
        runPostedCalls();
        ASSERT_TRUE(called);
        EXPECT_TRUE(dialogGone);
        // Confirming gives the selected out folder; cancelling gives nullopt.
        EXPECT_EQ(chosen, confirm ? std::optional(temp / "out") : std::nullopt);
    }
}

// Files and folders are confirmed together; a selected folder is added,
// not opened, and the button keeps the request's label.
TEST_F(QtFolderPanelTest, AddPanelAnswersTheSelectedFilesAndFolders)
{
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        // Optional, so a callback that never came is told apart from one that answered an empty
        // list.
        std::optional<std::vector<std::string>> chosen;
        panel.pickFilesAndFolders(request(), [&](std::vector<std::string> paths) { chosen = std::move(paths); });

        QFileDialog* dialog = openPanel();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(dialog->windowTitle(), "Choose");

        // listView is the object name of the list in Qt's widget file dialog; its QFileSystemModel
        // gives row indices by path.
        auto* list = dialog->findChild<QListView*>("listView");
        ASSERT_NE(list, nullptr);
        auto* model = qobject_cast<QFileSystemModel*>(list->model());
        ASSERT_NE(model, nullptr);
        // The Open button is the dialog's accept button, and its text must stay the request's
        // prompt however the selection changes.
        QPushButton* confirmButton = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
        ASSERT_NE(confirmButton, nullptr);
        // The folder alone first: that is when a file dialog would offer
        // to open it instead.
        for (const char* name : {"pics", "a.txt"}) {
            // Each pass adds a row to the selection: first pics alone, then a.txt as well.
            list->selectionModel()->select(model->index(qt(temp / name)),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
            EXPECT_EQ(confirmButton->text(), "Confirm") << "after selecting " << name;
            EXPECT_TRUE(confirmButton->isEnabled());
        }

        finish(*dialog, confirm);
        runPostedCalls();

        ASSERT_TRUE(chosen.has_value());
        // Sorted because the order of the answer is not checked; a.txt sorts before pics, as in
        // expected.
        std::sort(chosen->begin(), chosen->end());
        const std::vector<std::string> expected = confirm ? std::vector{temp / "a.txt", temp / "pics"}
                                                          : std::vector<std::string>{};
        EXPECT_EQ(*chosen, expected);
        EXPECT_EQ(openPanel(), nullptr);
    }
}

TEST_F(QtFolderPanelTest, OpenPanelFiltersOnEveryArchiveExtensionInBothCases)
{
    const auto dialog = QtFolderPanel::makeArchivesDialog(nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);

    const QStringList filters = dialog->nameFilters();
    // Two filters: the archives filter first, then the all-files filter ending in (*).
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters[1].endsWith("(*)"));

    const QString archives = filters[0];
    // For a filter such as "X (*.a *.A)", of size 11, the '(' is at 2, so mid(3, 7) gives "*.a
    // *.A", which is then split on spaces.
    const qsizetype open = archives.indexOf('(');
    ASSERT_GE(open, 0);
    ASSERT_TRUE(archives.endsWith(')'));
    const QStringList patterns = archives.mid(open + 1, archives.size() - open - 2).split(' ');
    const USupportFile::ExtensionSet extensions = USupportFile::archiveExtension();
    ASSERT_FALSE(extensions.empty());
    for (const std::string& extension : extensions) {
        // Both cases are derived from the lowercased form, whatever case the set stores.
        const QString lower = qt(extension).toLower();
        EXPECT_TRUE(patterns.contains("*." + lower)) << extension;
        EXPECT_TRUE(patterns.contains("*." + lower.toUpper())) << extension;
    }
    // Exactly two patterns per extension, so the filter holds no other patterns.
    EXPECT_EQ(patterns.size(), 2 * static_cast<qsizetype>(extensions.size())) << archives.toStdString();
}

} // namespace
