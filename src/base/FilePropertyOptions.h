#pragma once
// Options of a walk over files: whether hidden names are skipped, and the
// password a zip writer encrypts with (the walks themselves never read it).

#include <memory>
#include <optional>
#include <string>

class FilePropertyOptions {
public:
    FilePropertyOptions() = default;
    explicit FilePropertyOptions(bool isIgnoreHiddenFile) : isIgnoreHiddenFile_(isIgnoreHiddenFile) {}

    static std::shared_ptr<FilePropertyOptions> instance(bool isIgnoreHiddenFile = false)
    {
        return std::make_shared<FilePropertyOptions>(isIgnoreHiddenFile);
    }

    bool isIgnoreHiddenFile() const { return isIgnoreHiddenFile_; }
    void setIsIgnoreHiddenFile(bool value) { isIgnoreHiddenFile_ = value; }

    const std::optional<std::string>& password() const { return password_; }
    void setPassword(std::optional<std::string> password) { password_ = std::move(password); }

    // The hidden rule: with isIgnoreHiddenFile, a name that begins with "."
    // is skipped, and nothing else is.
    static bool skips(const FilePropertyOptions* options, const std::string& name)
    {
        return options && options->isIgnoreHiddenFile() && !name.empty() && name[0] == '.';
    }

private:
    bool isIgnoreHiddenFile_ = false;
    std::optional<std::string> password_;
};
