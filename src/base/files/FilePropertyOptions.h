#pragma once
// Options of a walk over files: whether hidden names are skipped, and the
// password a zip writer encrypts with (the walks themselves never read it).

#include <memory>
#include <optional>
#include <string>

#include "platform/Wipe.h"

class FilePropertyOptions {
public:
    FilePropertyOptions() = default;
    explicit FilePropertyOptions(bool isIgnoreHiddenFile) : isIgnoreHiddenFile_(isIgnoreHiddenFile) {}
    FilePropertyOptions(const FilePropertyOptions&) = default;
    FilePropertyOptions& operator=(const FilePropertyOptions&) = default;
    // The password held is a secret: wiped when it goes.
    ~FilePropertyOptions() { wipePassword(); }

    static std::shared_ptr<FilePropertyOptions> instance(bool isIgnoreHiddenFile = false)
    {
        return std::make_shared<FilePropertyOptions>(isIgnoreHiddenFile);
    }

    bool isIgnoreHiddenFile() const { return isIgnoreHiddenFile_; }
    void setIsIgnoreHiddenFile(bool value) { isIgnoreHiddenFile_ = value; }

    const std::optional<std::string>& password() const { return password_; }
    void setPassword(std::optional<std::string> password)
    {
        wipePassword();
        password_ = std::move(password);
    }

    // The hidden rule: with isIgnoreHiddenFile, a name that begins with "."
    // is skipped, and nothing else is.
    static bool skips(const FilePropertyOptions* options, const std::string& name)
    {
        return options && options->isIgnoreHiddenFile() && !name.empty() && name[0] == '.';
    }

private:
    void wipePassword()
    {
        if (password_)
            platform::wipe(*password_);
    }

    bool isIgnoreHiddenFile_ = false;
    std::optional<std::string> password_;
};
