/*
 * Tests how the preview controller picks and keeps a TextPlainView for the selected item.
 * Selecting the same node again, a new node for the same path, or null keeps the current view. A
 * different item replaces the view, and the old one is deleted. Loading is split in two:
 * prepareView runs on a worker and returns a step, which runs later on the test thread. A step for
 * an item no longer selected, or one that outlives its controller, must change nothing. Once a
 * QColumnView owns and deletes the container, the controller reports no widget, and further calls
 * must still return normally.
 */
#include "preview/PreviewViewController.h"

#include "document/FileSystemNode.h"
#include "preview/TextPlainView.h"
#include "preview/PreviewFixtures.h"
#include "support/TempDir.h"
#include "ui/QtTestEnvironment.h"

#include <functional>
#include <memory>
#include <thread>

#include <QColumnView>
#include <QLabel>
#include <QPointer>
#include <QTextEdit>

namespace {

using previewtest::entry;

class PreviewViewControllerTest : public uitest::UiTest {
protected:
    // As the document does: read on a worker, the step run later here.
    static std::function<void()> prepareOnWorker(PreviewViewController& controller,
                                                 const std::shared_ptr<IFileEntry>& item, const std::string& path)
    {
        // The worker captures `step` by reference, so the join must come before the return; only
        // then is the value fully written.
        std::function<void()> step;
        std::thread worker([&] { step = controller.prepareView(item, path); });
        worker.join();
        return step;
    }
    // The controller's view names its children, so a null lookup means that kind of content is not
    // shown, for example no text while the icon is up.
    static QTextEdit* textView(const TextPlainView* view) { return view->findChild<QTextEdit*>("textView"); }
    static QLabel* imageView(const TextPlainView* view) { return view->findChild<QLabel*>("imageView"); }

    testsupport::TempDir temp;
    PreviewViewController controller;
};

TEST_F(PreviewViewControllerTest, SelectingTheSameItemAgainKeepsItsView)
{
    const std::string path = temp.write("notes.txt", "text");
    const auto node = std::make_shared<FileSystemNode>(path);
    controller.setRepresentedObject(node);
    // A QPointer turns null once its widget is deleted, which lets the test tell a deleted view
    // from one that is only hidden.
    const QPointer<TextPlainView> first = controller.currentView();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->item(), node);

    // The same node, a new node for the same path, and null each leave the first view in place.
    controller.setRepresentedObject(node);
    controller.setRepresentedObject(std::make_shared<FileSystemNode>(path));
    controller.setRepresentedObject(nullptr);
    EXPECT_EQ(controller.currentView(), first);

    const auto other = entry("docs/notes.txt", 4);
    controller.setRepresentedObject(other);
    ASSERT_NE(controller.currentView(), nullptr);
    EXPECT_EQ(controller.currentView()->item(), other);
    // The replaced view must be destroyed, not just detached or hidden.
    EXPECT_TRUE(first.isNull()) << "the previous view was left behind";
    // Exactly one TextPlainView may remain under the container, and it must be the current one.
    const auto views = controller.widget()->findChildren<TextPlainView*>();
    ASSERT_EQ(views.size(), 1);
    EXPECT_EQ(views.front(), controller.currentView());
}

TEST_F(PreviewViewControllerTest, AStepPreparedForAnItemNoLongerSelectedChangesNothing)
{
    const std::string text = "extracted";
    const std::string path = temp.write("a.txt", text);
    const auto a = entry("docs/a.txt", text.size());
    const auto b = entry("docs/b.txt", text.size());

    controller.setRepresentedObject(a);
    // This step is prepared while a is selected and run only after b has replaced it.
    const auto stale = prepareOnWorker(controller, a, path);
    controller.setRepresentedObject(b);
    stale();
    EXPECT_EQ(textView(controller.currentView()), nullptr);
    // The stale step left b's view untouched, so its icon is still there and no text was added.
    EXPECT_NE(imageView(controller.currentView()), nullptr) << "b's icon is still shown";

    controller.setRepresentedObject(a);
    const auto current = prepareOnWorker(controller, a, path);
    // prepareView on the worker only reads; nothing changes on screen until the returned step runs
    // here.
    EXPECT_EQ(textView(controller.currentView()), nullptr) << "the worker changed the view";
    current();
    ASSERT_NE(textView(controller.currentView()), nullptr);
    EXPECT_EQ(textView(controller.currentView())->toPlainText().toStdString(), text);
}

// Nothing is left to look at once the controller is gone: this one is for the
// sanitizer build, where a step touching the freed controller is reported.
TEST_F(PreviewViewControllerTest, AStepOutlivingItsControllerDoesNothing)
{
    const std::string path = temp.write("a.txt", "text");
    const auto a = entry("docs/a.txt", 4);
    // The controller is heap-owned so that it can be destroyed while its prepared step is still
    // held.
    auto gone = std::make_unique<PreviewViewController>();
    gone->setRepresentedObject(a);
    const auto step = prepareOnWorker(*gone, a, path);
    gone.reset();

    // Nothing is asserted: the test passes if the step returns without touching the freed
    // controller.
    step();
}

TEST_F(PreviewViewControllerTest, ShowIconLeavesTheIconAloneAndTheNameAsItWas)
{
    const auto node = std::make_shared<FileSystemNode>(temp.write("notes.txt", "text"));
    controller.setRepresentedObject(node);
    ASSERT_NE(textView(controller.currentView()), nullptr);

    controller.showIcon();

    const TextPlainView* view = controller.currentView();
    EXPECT_EQ(textView(view), nullptr);
    ASSERT_NE(imageView(view), nullptr);
    // The icon is compared in device-independent pixels, so a device pixel ratio does not change
    // the expected 256 by 256.
    EXPECT_EQ(imageView(view)->pixmap().deviceIndependentSize().toSize(), QSize(256, 256));
    // Switching to the icon keeps the name row as it was.
    EXPECT_EQ(view->findChild<QLabel*>("nameField")->text(), "notes.txt");
}

TEST_F(PreviewViewControllerTest, TheColumnViewOwnsTheContainerOnceGivenIt)
{
    auto column = std::make_unique<QColumnView>();
    // QColumnView takes ownership of the preview widget, so destroying the column destroys the
    // controller's container and the view inside it.
    column->setPreviewWidget(controller.widget());
    controller.setRepresentedObject(entry("docs/a.txt", 4));
    ASSERT_NE(controller.currentView(), nullptr);

    column.reset();

    // The controller must report no widget and no view once the container is gone; the three calls
    // after this have no assertions and pass by returning normally.
    EXPECT_EQ(controller.widget(), nullptr);
    EXPECT_EQ(controller.currentView(), nullptr);
    controller.setRepresentedObject(entry("docs/b.txt", 4));
    controller.showIcon();
    controller.windowSizeChange();
}

} // namespace
