#pragma once
// What a web request tells its owner when it ends. Both messages are
// optional: a delegate that overrides neither hears nothing.

#include <string>

class IWebDelegate {
public:
    virtual ~IWebDelegate() = default;

    // The request ended with "Success".
    virtual void onFinishedList(bool isFinished) { (void)isFinished; }
    // The request ended with any other status; message is that status.
    virtual void onFinishedFailed(const std::string& message, bool isFinished)
    {
        (void)message;
        (void)isFinished;
    }
};
