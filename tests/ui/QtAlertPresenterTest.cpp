/*
 * Tests the message boxes and question dialogs QtAlertPresenter builds, which window an alert is
 * parented to, which windows stay clickable while a box is up, and what withdrawChoices does to a
 * pending confirmation. The factory tests read the returned widgets directly without showing them.
 * The modal tests queue their clicks and answers with zero-delay QTimer shots before calling
 * showMessage, askText or confirm, so the queued code runs while the box is up and then closes it.
 */
#include "ui/QtAlertPresenter.h"

#include "ui/QtTestEnvironment.h"

#include <algorithm>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using uitest::UiTest;

class QtAlertPresenterTest : public UiTest {};

// Fixed titles. secure chooses masked input and defaultValue the field's starting text.
AlertQuestion question(bool secure, std::string defaultValue = "draft.txt")
{
    return {.title = "New name", .defaultValue = std::move(defaultValue), .okTitle = "Rename",
            .cancelTitle = "Keep", .secure = secure};
}

TEST_F(QtAlertPresenterTest, MessageBoxShowsTitleAndInformationWithOneButton)
{
    // Built with no parent and never shown, so its properties can be read at once.
    auto box = QtAlertPresenter::makeMessageBox(
        {.title = "Could not open", .information = "The file is damaged.", .okTitle = "Got it"}, nullptr);

    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->text(), "Could not open");
    EXPECT_EQ(box->informativeText(), "The file is damaged.");
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().front()->text(), "Got it");
    // The single button must also be the default one.
    EXPECT_EQ(box->defaultButton(), box->buttons().front());
}

TEST_F(QtAlertPresenterTest, AnErrorShowsTheWarningIcon)
{
    // Informational keeps the information icon; only Warning shows the warning icon.
    for (const auto& [style, icon] : {std::pair{AlertStyle::Informational, QMessageBox::Information},
                                      std::pair{AlertStyle::Warning, QMessageBox::Warning}}) {
        auto box = QtAlertPresenter::makeMessageBox({.title = "t", .information = "", .okTitle = "OK", .style = style}, nullptr);
        EXPECT_EQ(box->icon(), icon);
    }
}

// An alert about a document stands on that document's window, not on the
// window that happens to be active or the presenter's own.
TEST_F(QtAlertPresenterTest, AnOwnersAlertsStandOnItsWindow)
{
    QWidget fallback, owned;
    // Two distinct ints used only for their addresses as owners, so both can hold 0.
    const int document = 0, unknown = 0;
    QtAlertPresenter presenter(&fallback);
    // The finder knows only &document. Any other owner, and null, must fall back to the window
    // given to the constructor.
    presenter.setWindowFinder([&](AlertOwner owner) { return owner == &document ? &owned : nullptr; });
    EXPECT_EQ(presenter.parentWidget(&document), &owned);
    EXPECT_EQ(presenter.parentWidget(&unknown), &fallback) << "a document without a window";
    EXPECT_EQ(presenter.parentWidget(nullptr), &fallback);
}

// An alert or a question about a document blocks that document's window
// only: another window takes clicks meanwhile. One that belongs to no
// window blocks them all.
TEST_F(QtAlertPresenterTest, AnOwnersAlertsBlockItsWindowOnly)
{
    struct Window {
        QWidget widget;
        QPushButton* button = new QPushButton("press", &widget);
        int clicks = 0;
        void click()
        {
            const QPoint at = button->mapTo(&widget, button->rect().center());
            // Sent through the window handle, the way the desktop delivers input, so the modality
            // that applies to a real click applies here too.
            QTest::mouseClick(widget.windowHandle(), Qt::LeftButton, {}, at);
        }
        Window()
        {
            QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
            widget.resize(200, 100);
            widget.show();
        }
    };
    Window owned, other;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owned.widget) && QTest::qWaitForWindowExposed(&other.widget));
    const int document = 0;
    QtAlertPresenter presenter;
    presenter.setWindowFinder([&](AlertOwner owner) { return owner == &document ? &owned.widget : nullptr; });
    struct Case {
        const char* name;
        AlertOwner owner;
        bool question;
        bool otherTakesClicks;
    };
    // owned.clicks must stay 0 in every case. The other window gets its click only when the box
    // has an owner.
    const Case cases[] = {
        {"a document's alert", &document, false, true},
        {"a document's password question", &document, true, true},
        {"an alert of no window", nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owned.clicks = other.clicks = 0;
        // Clicks on both windows while the box is up, as the desktop hands
        // them over, then the box goes.
        QTimer::singleShot(0, [&] {
            owned.click();
            other.click();
            // The box up is the active modal widget. Rejecting it ends the presenter's call so the
            // counts can be checked.
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                box->done(QDialog::Rejected);
        });
        // The answer is discarded; only the blocking matters here.
        if (c.question)
            (void)presenter.askText({.title = "Password", .defaultValue = {}, .okTitle = "OK", .cancelTitle = "Cancel",
                                     .secure = true, .owner = c.owner});
        else
            presenter.showMessage({.title = "Failed", .information = "", .okTitle = "OK", .owner = c.owner});
        EXPECT_EQ(owned.clicks, 0) << "the document's own window took a click";
        EXPECT_EQ(other.clicks, c.otherTakesClicks ? 1 : 0);
    }
}

// A new password: OK only while the field holds some text.
TEST_F(QtAlertPresenterTest, AQuestionThatRequiresTextEnablesOkOnlyWithSome)
{
    for (const bool required : {false, true}) {
        SCOPED_TRACE(required ? "requires text" : "may be empty");
        // Secure with an empty default, so the field starts empty and OK starts disabled only when
        // text is required.
        AlertQuestion asked = question(true, "");
        asked.requiresText = required;
        auto dialog = QtAlertPresenter::makeQuestionDialog(asked, nullptr);
        EXPECT_EQ(dialog->okButton()->isEnabled(), !required);
        // One character enables OK in both cases, and clearing the field brings back the starting
        // state.
        dialog->field()->setText("s");
        EXPECT_TRUE(dialog->okButton()->isEnabled());
        dialog->field()->clear();
        EXPECT_EQ(dialog->okButton()->isEnabled(), !required);
    }
}

TEST_F(QtAlertPresenterTest, QuestionDialogHasAFocusedFixedFieldMaskedOnlyWhenSecure)
{
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "secure" : "plain");
        auto dialog = QtAlertPresenter::makeQuestionDialog(question(secure), nullptr);

        // The program's name: the question would be cut in a title bar.
        EXPECT_EQ(dialog->windowTitle(), QGuiApplication::applicationDisplayName());
        const auto labels = dialog->findChildren<QLabel*>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "New name"; }));

        QLineEdit* field = dialog->field();
        EXPECT_EQ(field->text(), "draft.txt");
        // Equal minimum and maximum fix the field at 200×24.
        EXPECT_EQ(field->minimumSize(), QSize(200, 24));
        EXPECT_EQ(field->maximumSize(), QSize(200, 24));
        EXPECT_EQ(field->echoMode(), secure ? QLineEdit::Password : QLineEdit::Normal);
        // Focus is on the field as soon as the dialog is built, so typing goes straight into it.
        EXPECT_EQ(dialog->focusWidget(), field);

        EXPECT_EQ(dialog->okButton()->text(), "Rename");
        EXPECT_TRUE(dialog->okButton()->isDefault());
        EXPECT_EQ(dialog->cancelButton()->text(), "Keep");
        EXPECT_FALSE(dialog->cancelButton()->isDefault());
    }
}

TEST_F(QtAlertPresenterTest, QuestionAnswersTheTextOnOkAndNothingOnCancel)
{
    struct Case {
        const char* name;
        std::string typed;
        bool ok;
        std::optional<std::string> answer;
    };
    // The accented name checks the round trip through QString. An emptied field still answers an
    // empty string on OK, while Cancel answers nullopt.
    const Case cases[] = {
        {"typed then OK", "report-é.pdf", true, "report-é.pdf"},
        {"emptied then OK", "", true, ""},
        {"typed then Cancel", "report.pdf", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = QtAlertPresenter::makeQuestionDialog(question(false), nullptr);
        dialog->field()->setText(QString::fromStdString(c.typed));
        if (c.ok)
            dialog->okButton()->click();
        else
            dialog->cancelButton()->click();
        EXPECT_EQ(dialog->answer(), c.answer);
    }
}

// A job ends while a question whether to stop it is up: the question goes
// unanswered, and only that document's. Here the first document asks, the
// second asks above it, the first's job ends and the second is answered.
TEST_F(QtAlertPresenterTest, AWithdrawnChoiceGoesUnansweredAndOnlyItsOwnersGoes)
{
    QWidget firstWindow, secondWindow;
    firstWindow.show();
    secondWindow.show();
    // Two distinct ints, again used only for their addresses as owners.
    const int first = 0, second = 0;
    QtAlertPresenter presenter;
    presenter.setWindowFinder([&](AlertOwner owner) -> QWidget* {
        return owner == &first ? &firstWindow : owner == &second ? &secondWindow : nullptr;
    });
    const auto choice = [](const char* title, AlertOwner owner) {
        return AlertChoice{.title = title, .confirmTitle = "Stop", .cancelTitle = "Cancel", .owner = owner};
    };
    // The box up front, answered as the user would: its confirming button.
    const auto confirmShown = [] {
        // Clicks the AcceptRole button of the modal message box and returns its text, or an empty
        // string when no such box or button is up.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return QString();
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::AcceptRole) {
                const QString title = box->text();
                button->click();
                return title;
            }
        return QString();
    };
    std::optional<bool> secondAnswer;
    QString answered;
    // The outer shot runs while the first confirmation is up and opens the second. The inner shot
    // runs while the second is up, withdraws the first and confirms whatever box is in front.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            presenter.withdrawChoices(&first);
            answered = confirmShown();
            // Were the first still up, it would be answered too, and say so.
            QTimer::singleShot(0, [&] { (void)confirmShown(); });
        });
        secondAnswer = presenter.confirm(choice("Second?", &second));
    });
    // The first confirmation is withdrawn, so it answers false. The second was confirmed, so it
    // answers true.
    EXPECT_FALSE(presenter.confirm(choice("First?", &first)));
    EXPECT_EQ(answered, "Second?") << "the withdrawn box stayed in front";
    EXPECT_EQ(secondAnswer, std::optional<bool>(true));
    presenter.withdrawChoices(&first); // none up: nothing happens
}

} // namespace
