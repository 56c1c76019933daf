/*
 * Routes alerts, text questions and two-button choices to whichever presenter is installed, after
 * localizing button titles and, for questions and choices, the message keys. Each call loads the
 * presenter pointer once and uses that copy. With no presenter, messages go to standard error,
 * questions answer nothing and choices answer false.
 */
#include "appcore/AlertUtils.h"

#include "base/core/BasicBundle.h"

#include <atomic>
#include <iostream>

namespace AlertUtils {

namespace {

// Set and read on the main thread today; atomic so a worker that reports
// an error never reads a half-written pointer.
std::atomic<AlertPresenter*> currentPresenter{nullptr};

std::optional<std::string> ask(AlertQuestion question)
{
    // Loaded once into a local, so a setPresenter call in between cannot swap the presenter
    // partway through one question.
    AlertPresenter* shown = currentPresenter.load();
    if (!shown)
        return std::nullopt;
    question.title = basicLocalizedString(question.title);
    question.okTitle = basicLocalizedString("OK");
    question.cancelTitle = basicLocalizedString("Cancel");
    return shown->askText(question);
}

void show(AlertMessage message)
{
    AlertPresenter* shown = currentPresenter.load();
    if (!shown) {
        // A run without windows (start-up failures, tools) still tells the
        // user what went wrong.
        std::cerr << message.title;
        // The information follows a colon only when there is some: title "Cannot open" with
        // information "No such file" prints "Cannot open: No such file".
        if (!message.information.empty())
            std::cerr << ": " << message.information;
        std::cerr << '\n';
        return;
    }
    message.okTitle = basicLocalizedString("OK");
    shown->showMessage(message);
}

} // namespace

void setPresenter(AlertPresenter* presenter) { currentPresenter.store(presenter); }

AlertPresenter* presenter() { return currentPresenter.load(); }

void alertMsg(const std::string& message, const std::string& information)
{
    // okTitle stays empty here because show() fills it with the localized OK before the presenter
    // sees it.
    show(AlertMessage{.title = message, .information = information, .okTitle = {}});
}

void alertMsg(const std::string& message) { alertMsg(message, std::string()); }

void alertError(const std::string& message, const std::string& information, AlertOwner owner)
{
    show(AlertMessage{
        .title = message, .information = information, .okTitle = {}, .style = AlertStyle::Warning, .owner = owner});
}

std::optional<std::string> input(const std::string& message, const std::string& defaultValue)
{
    // The empty titles are filled in by ask(), which localizes the message key and sets the OK and
    // Cancel titles.
    return ask(AlertQuestion{.title = message, .defaultValue = defaultValue, .okTitle = {}, .cancelTitle = {}});
}

std::optional<std::string> passwordInput(const std::string& message, AlertOwner owner)
{
    return ask(AlertQuestion{
        .title = message, .defaultValue = {}, .okTitle = {}, .cancelTitle = {}, .secure = true, .owner = owner});
}

std::optional<std::string> newPasswordInput(const std::string& message, AlertOwner owner)
{
    // requiresText is the only difference from passwordInput; both hide the typed text through
    // secure.
    return ask(AlertQuestion{.title = message,
                             .defaultValue = {},
                             .okTitle = {},
                             .cancelTitle = {},
                             .secure = true,
                             .requiresText = true,
                             .owner = owner});
}

bool confirm(const std::string& message, const std::string& confirmTitle, AlertOwner owner)
{
    AlertPresenter* shown = currentPresenter.load();
    if (!shown)
        return false;
    return shown->confirm(AlertChoice{.title = basicLocalizedString(message),
                                      .confirmTitle = basicLocalizedString(confirmTitle),
                                      .cancelTitle = basicLocalizedString("Cancel"),
                                      .owner = owner});
}

void withdrawChoices(AlertOwner owner)
{
    // With no presenter there is nothing up to withdraw, so the call does nothing.
    if (AlertPresenter* shown = currentPresenter.load())
        shown->withdrawChoices(owner);
}

} // namespace AlertUtils
