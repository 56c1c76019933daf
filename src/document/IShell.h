#pragma once
// The desktop around the program: the file manager and default applications.

#include <functional>
#include <string>

class IShell {
public:
    // Whether the desktop took the request; called once, on the main
    // thread, maybe later. May be empty.
    using Done = std::function<void(bool taken)>;

    virtual ~IShell() = default;
    // Shows the item selected in its folder in the file manager.
    virtual void selectFile(const std::string& path, Done done) = 0;
    // Opens the file with its default application (a folder in the file manager).
    virtual void openFile(const std::string& path, Done done) = 0;
};
