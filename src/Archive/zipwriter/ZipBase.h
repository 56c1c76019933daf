#pragma once
// The abstract zip writer: entry names relative to a folder, the options
// (hidden files, password), the progress counter and the last failure.
// UZipFileArchive writes the entries.

#include "Archive/zipwriter/IZipBase.h"
#include "base/files/FilePropertyOptions.h"
#include "Archive/core/ProgressBatch.h"
#include "base/files/IActionProgress.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZipBase : public IZipBase {
public:
    // Bytes read between two progress reports.
    static constexpr uint64_t ProgressThreshold = 2048000;

    ZipBase(std::string zipPath, std::shared_ptr<FilePropertyOptions> propertyOptions = nullptr,
            IActionProgress* delegate = nullptr);
    // Wipes the writer's copy of the password.
    ~ZipBase() override;
    ZipBase(const ZipBase&) = delete;
    ZipBase& operator=(const ZipBase&) = delete;

    void setRelative_const(std::string folder) override { relative_const_ = std::move(folder); }
    const std::string& relative_const() const { return relative_const_; }

    // The entry name of a path: the text after the first occurrence of
    // relative_const (ignoring case), without leading or trailing "/"; ""
    // when relative_const does not occur.
    std::string getRelativePath(const std::string& path) const;
    // zip() for each path, without a cancellation test.
    void zipFolders(const std::vector<std::string>& paths);

    // The text of the last failure; nothing while nothing failed.
    const std::optional<std::string>& zipMsg() const { return zipMsg_; }
    void setZipMsg(std::string message) { zipMsg_ = std::move(message); }

    uint64_t progressSize() const { return progress_.gathered(); }
    IActionProgress* delegate() const { return delegate_; }
    const std::shared_ptr<FilePropertyOptions>& propertyOptions() const { return propertyOptions_; }
    const std::string& filePath() const { return filePath_; }
    const std::string& password() const { return password_; }

protected:
    // Adds bytes read and reports them past the threshold.
    void addProgress(uint64_t bytes) { progress_.addAndReport(bytes, delegate_); }
    bool isIgnoreHiddenFile() const { return propertyOptions_ && propertyOptions_->isIgnoreHiddenFile(); }

private:
    ProgressBatch progress_ { ProgressThreshold };
    std::string relative_const_;
    std::optional<std::string> zipMsg_;
    IActionProgress* delegate_ = nullptr;
    std::shared_ptr<FilePropertyOptions> propertyOptions_;
    std::string filePath_;
    std::string password_;
};
