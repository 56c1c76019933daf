#pragma once
// Modal alerts and text questions. The windowing layer installs a presenter
// at start-up; this side decides the texts, so every alert reads alike.

#include <optional>
#include <string>

// What an alert is about, as a key the windowing layer knows its window
// by (a document); none stands for the active window.
using AlertOwner = const void*;

enum class AlertStyle { Informational, Warning };

struct AlertMessage {
    std::string title;
    std::string information;
    std::string okTitle;
    AlertStyle style = AlertStyle::Informational;
    AlertOwner owner = nullptr;

    friend bool operator==(const AlertMessage&, const AlertMessage&) = default;
};

struct AlertQuestion {
    std::string title;
    std::string defaultValue;
    std::string okTitle;
    std::string cancelTitle;
    bool secure = false;
    // A new password must not be empty: OK waits for some text.
    bool requiresText = false;
    AlertOwner owner = nullptr;

    friend bool operator==(const AlertQuestion&, const AlertQuestion&) = default;
};

// A question with two buttons: the one that does what it says, and Cancel,
// which is the default, so that a stray Return keeps things as they are.
struct AlertChoice {
    std::string title;
    std::string confirmTitle;
    std::string cancelTitle;
    AlertOwner owner = nullptr;

    friend bool operator==(const AlertChoice&, const AlertChoice&) = default;
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual void showMessage(const AlertMessage& message) = 0;
    // The text on OK (maybe empty), nothing on Cancel.
    virtual std::optional<std::string> askText(const AlertQuestion& question) = 0;
    // True for the confirming button, false for Cancel.
    virtual bool confirm(const AlertChoice& choice) = 0;
    // The owner's choices that are up go without an answer: their confirm()
    // answers false. What they asked about is over. A presenter whose
    // choices are answered before confirm() returns has none up.
    virtual void withdrawChoices(AlertOwner /*owner*/) {}
};

namespace AlertUtils {

// Not owned; nullptr removes it.
void setPresenter(AlertPresenter* presenter);
AlertPresenter* presenter();

// The message is shown as given: callers pass text they have localized.
// Without a presenter it goes to the standard error stream.
void alertMsg(const std::string& message, const std::string& information);
void alertMsg(const std::string& message);
// Something failed: the warning's icon, on the owner's window.
void alertError(const std::string& message, const std::string& information, AlertOwner owner);

// The message is an English key, localized here. Nothing on Cancel and
// when no presenter is installed; OK may answer the empty text.
[[nodiscard]] std::optional<std::string> input(const std::string& message, const std::string& defaultValue);
[[nodiscard]] std::optional<std::string> passwordInput(const std::string& message, AlertOwner owner = nullptr);
// A password the user chooses for something new: OK only with some text.
[[nodiscard]] std::optional<std::string> newPasswordInput(const std::string& message, AlertOwner owner = nullptr);
// The message and the confirming button's title are English keys,
// localized here. False on Cancel and when no presenter is installed.
[[nodiscard]] bool confirm(const std::string& message, const std::string& confirmTitle, AlertOwner owner);
// Takes down the owner's choices that are up, unanswered.
void withdrawChoices(AlertOwner owner);

} // namespace AlertUtils
