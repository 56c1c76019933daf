#pragma once
// A fresh folder for one test, removed with everything in it afterwards.

#include <string>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

    // Writes bytes to path()/relative, making missing folders; returns the full path.
    std::string write(const std::string& relative, const std::string& bytes) const;

private:
    std::string path_;
};

} // namespace testsupport
