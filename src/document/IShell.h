#pragma once
// The desktop around the program: the file manager and default applications.

#include <string>

class IShell {
public:
    virtual ~IShell() = default;
    // Shows the item selected in its folder in the file manager.
    virtual void selectFile(const std::string& path) = 0;
    // Opens the file with its default application (a folder in the file manager).
    virtual void openFile(const std::string& path) = 0;
};
