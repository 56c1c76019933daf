#include "ui/QtAlertPresenter.h"

#include "ui/QtTestEnvironment.h"

#include <algorithm>

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

using uitest::UiTest;

class QtAlertPresenterTest : public UiTest {};

AlertQuestion question(bool secure, std::string defaultValue = "draft.txt")
{
    return {.title = "New name", .defaultValue = std::move(defaultValue), .okTitle = "Rename",
            .cancelTitle = "Keep", .secure = secure};
}

TEST_F(QtAlertPresenterTest, MessageBoxShowsTitleAndInformationWithOneButton)
{
    auto box = QtAlertPresenter::makeMessageBox(
        {.title = "Could not open", .information = "The file is damaged.", .okTitle = "Got it"}, nullptr);

    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->text(), "Could not open");
    EXPECT_EQ(box->informativeText(), "The file is damaged.");
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().front()->text(), "Got it");
    EXPECT_EQ(box->defaultButton(), box->buttons().front());
}

TEST_F(QtAlertPresenterTest, AnErrorShowsTheWarningIcon)
{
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
    const int document = 0, unknown = 0;
    QtAlertPresenter presenter(&fallback);
    presenter.setWindowFinder([&](AlertOwner owner) { return owner == &document ? &owned : nullptr; });
    EXPECT_EQ(presenter.parentWidget(&document), &owned);
    EXPECT_EQ(presenter.parentWidget(&unknown), &fallback) << "a document without a window";
    EXPECT_EQ(presenter.parentWidget(nullptr), &fallback);
}

// A new password: OK only while the field holds some text.
TEST_F(QtAlertPresenterTest, AQuestionThatRequiresTextEnablesOkOnlyWithSome)
{
    for (const bool required : {false, true}) {
        SCOPED_TRACE(required ? "requires text" : "may be empty");
        AlertQuestion asked = question(true, "");
        asked.requiresText = required;
        auto dialog = QtAlertPresenter::makeQuestionDialog(asked, nullptr);
        EXPECT_EQ(dialog->okButton()->isEnabled(), !required);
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
        EXPECT_EQ(field->minimumSize(), QSize(200, 24));
        EXPECT_EQ(field->maximumSize(), QSize(200, 24));
        EXPECT_EQ(field->echoMode(), secure ? QLineEdit::Password : QLineEdit::Normal);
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

} // namespace
