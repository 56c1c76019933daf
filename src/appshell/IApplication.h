#pragma once
// What the application delegate asks of the running application.

#include <string>

class IApplication {
public:
    virtual ~IApplication() = default;
    // Replaces the clipboard's contents with the plain text.
    virtual void setClipboardText(const std::string& text) = 0;
};
