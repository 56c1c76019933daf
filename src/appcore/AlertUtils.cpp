#include "appcore/AlertUtils.h"

#include "base/core/BasicBundle.h"

#include <atomic>
#include <iostream>

namespace AlertUtils {

namespace {

// Set and read on the main thread today; atomic so a worker that reports
// an error never reads a half-written pointer.
std::atomic<AlertPresenter*> currentPresenter{nullptr};

std::optional<std::string> ask(const std::string& message, const std::string& defaultValue, bool secure)
{
    AlertPresenter* shown = currentPresenter.load();
    if (!shown)
        return std::nullopt;
    return shown->askText(AlertQuestion{
        .title = basicLocalizedString(message),
        .defaultValue = defaultValue,
        .okTitle = basicLocalizedString("OK"),
        .cancelTitle = basicLocalizedString("Cancel"),
        .secure = secure,
    });
}

} // namespace

void setPresenter(AlertPresenter* presenter) { currentPresenter.store(presenter); }

AlertPresenter* presenter() { return currentPresenter.load(); }

void alertMsg(const std::string& message, const std::string& information)
{
    AlertPresenter* shown = currentPresenter.load();
    if (!shown) {
        // A run without windows (start-up failures, tools) still tells the
        // user what went wrong.
        std::cerr << message;
        if (!information.empty())
            std::cerr << ": " << information;
        std::cerr << '\n';
        return;
    }
    shown->showMessage(AlertMessage{
        .title = message,
        .information = information,
        .okTitle = basicLocalizedString("OK"),
    });
}

void alertMsg(const std::string& message) { alertMsg(message, std::string()); }

std::optional<std::string> input(const std::string& message, const std::string& defaultValue)
{
    return ask(message, defaultValue, false);
}

std::optional<std::string> passwordInput(const std::string& message) { return ask(message, std::string(), true); }

} // namespace AlertUtils
