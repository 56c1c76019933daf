#include "ui/PanelProgressView.h"

#include "base/core/BasicBundle.h"
#include "ui/QtTestEnvironment.h"

#include <cstdint>
#include <limits>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>
#include <QTest>

namespace {

class PanelProgressViewTest : public uitest::UiTest {
protected:
    QWidget window;
    int cancels = 0;
    PanelProgressView sheet{&window, [this] { ++cancels; }};

    // Begins a job and waits for its sheet, which comes a moment later.
    bool beginShown(bool indeterminate)
    {
        sheet.begin(indeterminate);
        return QTest::qWaitFor([&] { return sheet.isVisible(); }, PanelProgressView::ShowAfterMs + 2000);
    }
};

TEST_F(PanelProgressViewTest, BeginShowsTheSheetWithABusyOrAnEmptyBar)
{
    EXPECT_EQ(sheet.parentWidget(), &window);
    EXPECT_EQ(sheet.cancelBtn->text(), QString::fromStdString(basicLocalizedString("Cancel")));
    for (const bool indeterminate : {true, false}) {
        SCOPED_TRACE(indeterminate ? "indeterminate" : "determinate");
        EXPECT_TRUE(beginShown(indeterminate));
        EXPECT_EQ(sheet.indicator->minimum(), 0);
        EXPECT_EQ(sheet.indicator->maximum(), indeterminate ? 0 : PanelProgressView::barSteps);
        EXPECT_EQ(sheet.indicator->value(), 0);
        sheet.end(0);
        EXPECT_FALSE(sheet.isVisible());
    }
    EXPECT_EQ(cancels, 0);
}

TEST_F(PanelProgressViewTest, BarShowsTheFractionOfBytesDone)
{
    constexpr uint64_t huge = std::numeric_limits<uint64_t>::max();
    struct Case {
        uint64_t value;
        uint64_t total;
        int bar;
    };
    const Case cases[] = {
        {0, 1000, 0},
        {1, 4, 2500},
        {999, 1000, 9990},
        {1000, 1000, 10000},
        {5, 0, 0},                                      // nothing to do yet
        {6'000'000'000, 12'000'000'000, 5000},          // past an int
        {huge / 2 + 1, huge, 5000},                     // value * steps past 64 bits
        {huge - 1, huge, 9999},
        {2000, 1000, 10000},                            // a late report past the total
    };
    sheet.begin(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " of " + std::to_string(c.total));
        sheet.setProgress(c.value, c.total);
        EXPECT_EQ(sheet.indicator->value(), c.bar);
    }
}

TEST_F(PanelProgressViewTest, TextsGoToTheirFields)
{
    sheet.setTopText("Extracting photos.zip");
    sheet.setBottomText("42%");
    EXPECT_EQ(sheet.topField->text(), "Extracting photos.zip");
    EXPECT_EQ(sheet.bottomField->text(), "42%");
}

// Every way of dismissing the sheet cancels the job, and the sheet stays
// until the job's end hides it.
TEST_F(PanelProgressViewTest, CancelEscapeAndCloseCancelTheJobAndKeepTheSheet)
{
    struct Case {
        const char* name;
        std::function<void(PanelProgressView&)> dismiss;
    };
    const Case cases[] = {
        {"Cancel button", [](PanelProgressView& s) { s.cancelBtn->click(); }},
        {"Escape",
         [](PanelProgressView& s) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&s, &escape);
         }},
        {"close button", [](PanelProgressView& s) { s.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cancels = 0;
        ASSERT_TRUE(beginShown(true));
        c.dismiss(sheet);
        EXPECT_EQ(cancels, 1);
        EXPECT_TRUE(sheet.isVisible());
        sheet.end(0);
        EXPECT_FALSE(sheet.isVisible());
    }
}

// While the sheet is up its window takes no click and no key, as under a
// modal dialog, yet the window is never blocked: a blocked window never
// hears the desktop's request to close it. Once the sheet is gone the
// window takes its input again.
TEST_F(PanelProgressViewTest, TheWindowTakesNoInputUnderTheSheetButIsNeverBlocked)
{
    struct Blocks : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::WindowBlocked;
            return false;
        }
    } blocks;
    auto* button = new QPushButton("press", &window);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.installEventFilter(&blocks);
    // As the desktop hands them over: through the window.
    const auto press = [&] {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->mapTo(&window, button->rect().center()));
        QTest::keyClick(button, Qt::Key_Space);
    };

    ASSERT_TRUE(beginShown(false));
    press();
    EXPECT_EQ(clicks, 0) << "the window took input under the sheet";
    EXPECT_EQ(blocks.count, 0) << "the window is blocked and would not hear its close button";
    sheet.end(0);
    press();
    EXPECT_EQ(clicks, 2);
    window.removeEventFilter(&blocks);
}

TEST_F(PanelProgressViewTest, ReturnDoesNotCancel)
{
    ASSERT_TRUE(beginShown(false));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&sheet, &enter);
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(sheet.isVisible());
}

// A job that ends within moments shows no sheet at all; a longer one does.
TEST_F(PanelProgressViewTest, OnlyAJobThatRunsAWhileShowsTheSheet)
{
    window.show();
    sheet.begin(true);
    EXPECT_FALSE(sheet.isVisible());
    sheet.end(0);
    QTest::qWait(PanelProgressView::ShowAfterMs + 100);
    EXPECT_FALSE(sheet.isVisible());

    sheet.begin(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isVisible(); }, PanelProgressView::ShowAfterMs + 2000));
    sheet.end(0);
}

} // namespace
