// Renders the window in each of its states offscreen into PNG files, at the
// default size and at a small one, for a look by eye:
//
//   winshots OUT_FOLDER WORK_FOLDER
//
// WORK_FOLDER receives the archive and the files the states show.

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>

#include "appcore/AlertUtils.h"
#include "ui/DocumentContextMenu.h"
#include "ui/DocumentToolbar.h"
#include "ui/DocumentWindow.h"
#include "ui/PanelProgressView.h"
#include "ui/PreferencesWindow.h"
#include "ui/ToolbarCustomizeDialog.h"
#include "appcore/Preferences.h"
#include "ui/QtAlertPresenter.h"
#include "ui/QtMainThreadDispatcher.h"
#include "ui/ZipDocumentBrowser.h"
#include "document/ZipDocument.h"

namespace {

void settle(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The window with whatever dialog is open on it drawn over it, as a user sees it.
void shoot(QWidget& window, const std::string& path, QWidget* over = nullptr)
{
    // The column view slides to a new column and sizes its scroll bar once
    // the slide ends: the picture is what the user sees after it.
    QElapsedTimer sliding;
    sliding.start();
    while (sliding.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QImage image = window.grab().toImage();
    if (over && over->isVisible()) {
        QPainter painter(&image);
        const QPoint at = over->mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0));
        painter.drawPixmap(at, over->grab());
    }
    image.save(QString::fromStdString(path));
}

void write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Answers the password question with a wrong password, and draws the
// question and the alert that follows over the window as they come.
class ShootingAlerts : public AlertPresenter {
public:
    ShootingAlerts(QWidget& window, std::string prefix, std::string messageShot = "-9-wrong-password-alert.png")
        : window_(window), prefix_(std::move(prefix)), messageShot_(std::move(messageShot))
    {
    }
    void showMessage(const AlertMessage& message) override
    {
        auto box = QtAlertPresenter::makeMessageBox(message, &window_);
        box->show();
        settle([] { return true; });
        shoot(window_, prefix_ + messageShot_, box.get());
    }
    std::optional<std::string> askText(const AlertQuestion& question) override
    {
        auto dialog = QtAlertPresenter::makeQuestionDialog(question, &window_);
        dialog->show();
        settle([] { return true; });
        shoot(window_, prefix_ + "-6-password.png", dialog.get());
        return asked_++ == 0 ? std::optional<std::string>("wrong") : std::nullopt;
    }

    bool confirm(const AlertChoice&) override { return false; }

private:
    QWidget& window_;
    std::string prefix_;
    std::string messageShot_;
    int asked_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: winshots OUT_FOLDER WORK_FOLDER\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QtMainThreadDispatcher dispatcher;
    dispatcher.install();
    Preferences::savegetIsCloseWindowExtractByAppValue(false);
    const std::string out = argv[1];
    const std::string work = argv[2];

    std::string script = "import zipfile\nz = zipfile.ZipFile('" + work +
                               "/photos.zip', 'w')\nz.writestr('Holiday pictures from the summer of 2019/"
                               "a rather long file name that will not fit.txt', 'Hello\\n' * 40)\n"
                               "z.writestr('Holiday pictures from the summer of 2019/b.txt', 'b')\n"
                               "z.writestr('docs/readme.md', '# Readme\\nSome text.\\n')\n"
                               "z.writestr('notes.txt', 'notes')\nz.close()\n";
    // A picture for the preview, and an archive whose entry needs a password.
    QImage picture(640, 480, QImage::Format_RGB32);
    QPainter paint(&picture);
    QLinearGradient gradient(0, 0, 640, 480);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    paint.fillRect(picture.rect(), gradient);
    paint.end();
    picture.save(QString::fromStdString(work + "/picture.png"));
    script.insert(script.find("z.writestr('docs/readme.md'"), "z.write('" + work + "/picture.png', 'docs/picture.png')\n");
    write(work + "/make.py", script);
    write(work + "/secret.txt", "secret");
    if (std::system(("cd " + work + " && rm -f locked.zip && zip -q -P right locked.zip secret.txt").c_str()) != 0)
        return 1;
    if (std::system(("python3 " + work + "/make.py").c_str()) != 0)
        return 1;
    write(work + "/compose-notes.txt", "composed");
    {
        // The first third of a real zip: its end, and with it its directory, is gone.
        std::ifstream whole(work + "/photos.zip", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
        write(work + "/damaged.zip", bytes.substr(0, bytes.size() / 3));
    }

    for (const auto& [label, width, height] :
         {std::tuple<std::string, int, int>{"default", 900, 560}, {"small", 520, 340}}) {
        const QSize size(width, height);
        auto resize = [size](QWidget& w) { w.resize(size); };

        auto empty = std::make_shared<ZipDocument>();
        auto* emptyWindow = new DocumentWindow(empty, {});
        resize(*emptyWindow);
        emptyWindow->show();
        settle([] { return true; });
        shoot(*emptyWindow, out + "/" + label + "-1-empty.png");

        auto opened = std::make_shared<ZipDocument>();
        auto* openedWindow = new DocumentWindow(opened, {});
        resize(*openedWindow);
        openedWindow->show();
        opened->loadFileStart(work + "/photos.zip");
        settle([&] { return !opened->isExecuting(); });
        shoot(*openedWindow, out + "/" + label + "-2-opened-folder-selected.png");

        // Into the folder: the text entry is previewed.
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(&openedWindow->browser(), &right);
        settle([&] { return !opened->isExecuting(); });
        shoot(*openedWindow, out + "/" + label + "-3-preview.png");

        // The progress sheet as a job shows it.
        auto* sheet = openedWindow->findChild<PanelProgressView*>();
        sheet->begin(false);
        sheet->setTopText("Extracting photos");
        sheet->setProgress(37, 100);
        sheet->setBottomText("37.0%");
        settle([] { return true; });
        shoot(*openedWindow, out + "/" + label + "-4-progress-sheet.png", sheet);
        sheet->end(0);

        auto box = QtAlertPresenter::makeMessageBox(
            {"Failed to create file /home/user/photos", "/home/user/.A1B2C3", "OK", AlertStyle::Warning}, openedWindow);
        box->show();
        settle([] { return true; });
        shoot(*openedWindow, out + "/" + label + "-5-alert.png", box.get());
        box.reset();

        // What closing the window or quitting asks while its extraction runs.
        auto question = QtAlertPresenter::makeChoiceBox(
            {"An extraction is running. Stop it and quit?", "Stop", "Cancel"}, openedWindow);
        question->show();
        settle([] { return true; });
        shoot(*openedWindow, out + "/" + label + "-14-stop-question.png", question.get());
        question.reset();

        // Back to the top and into docs: the picture is previewed.
        openedWindow->browser().selectRowInColumnZero(1);
        opened->browserCellSelected();
        settle([&] { return !opened->isExecuting(); });
        QCoreApplication::sendEvent(&openedWindow->browser(), &right);
        settle([&] { return !opened->isExecuting(); });
        shoot(*openedWindow, out + "/" + label + "-8-image-preview.png");

        // A right-click on a file of the second column: it is chosen, and
        // the menu offers what is done to it.
        {
            QAbstractItemView* docs = nullptr;
            const QModelIndex current = openedWindow->browser().currentIndex();
            for (auto* column : openedWindow->browser().viewport()->findChildren<QAbstractItemView*>(
                     Qt::FindDirectChildrenOnly))
                if (!column->isHidden() && column->rootIndex() == current.parent())
                    docs = column;
            if (docs) {
                const QPoint at = docs->visualRect(current.siblingAtRow(1)).center();
                QContextMenuEvent click(QContextMenuEvent::Mouse, at, docs->viewport()->mapToGlobal(at));
                QCoreApplication::sendEvent(docs->viewport(), &click);
                settle([&] { return !opened->isExecuting(); });
                QMenu* menu = openedWindow->findChild<DocumentContextMenu*>();
                shoot(*openedWindow, out + "/" + label + "-12-right-click-second-column.png", menu);
                if (menu)
                    menu->close();
            }
        }

        // A damaged archive: the alert on its own window, which then goes.
        {
            auto damaged = std::make_shared<ZipDocument>();
            auto* damagedWindow = new DocumentWindow(damaged, {});
            resize(*damagedWindow);
            damagedWindow->show();
            ShootingAlerts alerts(*damagedWindow, out + "/" + label, "-13-damaged-archive-alert.png");
            AlertUtils::setPresenter(&alerts);
            damaged->loadFileStart(work + "/damaged.zip");
            settle([&] { return !damaged->isExecuting() && damaged->isClosed(); });
            AlertUtils::setPresenter(nullptr);
        }

        PreferencesWindow::showWindow();
        settle([] { return true; });
        shoot(PreferencesWindow::instance(), out + "/" + label + "-10-preferences.png");
        PreferencesWindow::instance().close();

        ToolbarCustomizeDialog* customize = openedWindow->toolbar().customizeDialog();
        customize->show();
        settle([] { return true; });
        shoot(*customize, out + "/" + label + "-11-customize-toolbar.png");
        customize->reject();

        // The View action on an entry that needs a password, given a wrong one.
        auto locked = std::make_shared<ZipDocument>();
        auto* lockedWindow = new DocumentWindow(locked, {});
        resize(*lockedWindow);
        lockedWindow->show();
        ShootingAlerts alerts(*lockedWindow, out + "/" + label);
        AlertUtils::setPresenter(&alerts);
        locked->loadFileStart(work + "/locked.zip");
        settle([&] { return !locked->isExecuting(); });
        lockedWindow->browser().selectRowInColumnZero(0);
        locked->viewFile();
        settle([&] { return !locked->isExecuting(); });
        AlertUtils::setPresenter(nullptr);
        locked->close();

        auto composing = std::make_shared<ZipDocument>();
        auto* composingWindow = new DocumentWindow(composing, {});
        resize(*composingWindow);
        composingWindow->show();
        composing->loadFiles({work + "/photos.zip", work + "/compose-notes.txt", work + "/make.py"});
        settle([&] { return !composing->isExecuting(); });
        shoot(*composingWindow, out + "/" + label + "-7-composing.png");

        for (const auto& doc : {empty, opened, composing})
            doc->close();
        settle([&] { return !opened->isExecuting(); });
    }
    return 0;
}
