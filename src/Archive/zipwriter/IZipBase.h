#pragma once
// What a zip writer offers its drivers: add one item, and the folder whose
// text is cut from the front of entry names.

#include <string>

class IZipBase {
public:
    virtual ~IZipBase() = default;
    virtual void zip(const std::string& path) = 0;
    virtual void setRelative_const(std::string folder) = 0;
};
