/*
 * Installs a RecordingPresenter as the process-wide presenter before each test and removes it
 * afterwards, so every AlertUtils helper can be checked by the exact AlertMessage or AlertQuestion
 * it hands over. The presenter stores each request and returns a canned answer. That lets the
 * tests also check that the input helpers return the presenter's answer unchanged. With no
 * presenter, questions must answer nullopt and messages must go to stderr. The PrintTo overloads
 * make a failed comparison of these structs readable.
 */
#include "appcore/AlertUtils.h"

#include "base/core/BasicBundle.h"

#include <functional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

// Used by gtest to print a mismatched message; the style is reduced to a warning flag and the
// owner is printed as an address.
void PrintTo(const AlertMessage& m, std::ostream* os)
{
    *os << "{title=\"" << m.title << "\" information=\"" << m.information << "\" ok=\"" << m.okTitle
        << "\" warning=" << (m.style == AlertStyle::Warning) << " owner=" << m.owner << "}";
}

// Prints every field that the cases below set, so a failing case shows which flag or title
// differs.
void PrintTo(const AlertQuestion& q, std::ostream* os)
{
    *os << "{title=\"" << q.title << "\" default=\"" << q.defaultValue << "\" ok=\"" << q.okTitle
        << "\" cancel=\"" << q.cancelTitle << "\" secure=" << q.secure << " requiresText=" << q.requiresText
        << " owner=" << q.owner << "}";
}

namespace {

// Records each request in arrival order and answers from the answer and confirmed fields, which a
// test sets before calling a helper.
class RecordingPresenter : public AlertPresenter {
public:
    void showMessage(const AlertMessage& message) override { messages.push_back(message); }
    std::optional<std::string> askText(const AlertQuestion& question) override
    {
        questions.push_back(question);
        return answer;
    }

    bool confirm(const AlertChoice& choice) override
    {
        choices.push_back(choice);
        return confirmed;
    }

    std::vector<AlertMessage> messages;
    std::vector<AlertQuestion> questions;
    std::vector<AlertChoice> choices;
    std::optional<std::string> answer; // what the user typed before OK; nothing for Cancel
    bool confirmed = false;
};

class AlertUtilsTest : public ::testing::Test {
protected:
    // The presenter is global state, so each test installs its own fixture member.
    void SetUp() override { AlertUtils::setPresenter(&presenter); }
    // Cleared because the presenter member is destroyed with the fixture; a later test must not
    // reach it.
    void TearDown() override { AlertUtils::setPresenter(nullptr); }

    RecordingPresenter presenter;
};

TEST_F(AlertUtilsTest, HandsThePresenterTheTextsToShow)
{
    // The expected button titles come from basicLocalizedString rather than literal words.
    const std::string ok = basicLocalizedString("OK");
    const std::string cancel = basicLocalizedString("Cancel");
    // Any object stands for a document: only its address travels.
    static const int document = 0;
    struct Case {
        const char* name;
        std::function<void()> call;
        std::vector<AlertMessage> messages;
        std::vector<AlertQuestion> questions;
    };
    // Fields left out of an expected struct keep their defaults; for example, the plain text input
    // expects no owner and the message alone expects empty information.
    const Case cases[] = {
        {"message with information",
         [] { AlertUtils::alertMsg("Failed to open archive file", "/home/u/a.zip is damaged"); },
         {{"Failed to open archive file", "/home/u/a.zip is damaged", ok}},
         {}},
        {"message alone", [] { AlertUtils::alertMsg("Extraction finished"); }, {{"Extraction finished", "", ok}}, {}},
        {"text input",
         [] { (void)AlertUtils::input("Please enter a new name", "Untitled folder"); },
         {},
         {{"Please enter a new name", "Untitled folder", ok, cancel, false}}},
        {"password input",
         [] { (void)AlertUtils::passwordInput("Please enter the password"); },
         {},
         {{"Please enter the password", "", ok, cancel, true}}},
        {"error on its document's window",
         [] { AlertUtils::alertError("Failed to open archive file", "/home/u/a.zip", &document); },
         {{"Failed to open archive file", "/home/u/a.zip", ok, AlertStyle::Warning, &document}},
         {}},
        {"password for its document's window",
         [] { (void)AlertUtils::passwordInput("Please enter the password", &document); },
         {},
         {{"Please enter the password", "", ok, cancel, true, false, &document}}},
        {"new password, never empty",
         [] { (void)AlertUtils::newPasswordInput("Password", &document); },
         {},
         {{"Password", "", ok, cancel, true, true, &document}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so each case is compared only with what its own call produced.
        presenter.messages.clear();
        presenter.questions.clear();
        c.call();
        EXPECT_EQ(presenter.messages, c.messages);
        EXPECT_EQ(presenter.questions, c.questions);
    }
}

TEST_F(AlertUtilsTest, AnswersWhatThePresenterAnswers)
{
    // Cancel, an empty answer and a typed answer; the empty string must stay distinct from
    // nullopt.
    for (const std::optional<std::string>& answer :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("s3cret pass")}) {
        // value_or gives the cancel case a readable label in the trace.
        SCOPED_TRACE(answer.value_or("<cancel>"));
        presenter.answer = answer;
        EXPECT_EQ(AlertUtils::input("Please enter a new name", "Untitled folder"), answer);
        EXPECT_EQ(AlertUtils::passwordInput("Please enter the password"), answer);
    }
}

TEST_F(AlertUtilsTest, WithoutAPresenterQuestionsAnswerNothingAndMessagesGoToStderr)
{
    // Confirms SetUp's installation before removing it.
    EXPECT_EQ(AlertUtils::presenter(), &presenter);
    AlertUtils::setPresenter(nullptr);
    EXPECT_EQ(AlertUtils::presenter(), nullptr);
    // An answer is set, so a nullopt below can only mean the presenter was not consulted.
    presenter.answer = "never asked";

    EXPECT_EQ(AlertUtils::input("Please enter a new name", "Untitled folder"), std::nullopt);
    EXPECT_EQ(AlertUtils::passwordInput("Please enter the password"), std::nullopt);
    ::testing::internal::CaptureStderr();
    AlertUtils::alertMsg("Failed to open archive file", "/home/u/a.zip is damaged");
    const std::string written = ::testing::internal::GetCapturedStderr();

    EXPECT_NE(written.find("Failed to open archive file"), std::string::npos) << written;
    EXPECT_NE(written.find("/home/u/a.zip is damaged"), std::string::npos) << written;
    // The detached presenter received nothing, for messages or questions.
    EXPECT_TRUE(presenter.messages.empty());
    EXPECT_TRUE(presenter.questions.empty());
}

} // namespace
