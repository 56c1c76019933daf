#pragma once
// Common ground of the computations over files and folder trees (sizes,
// counts, lists, copies): the items to examine, the options, and an
// operation queue the work is spread over, one operation per folder.
//
// Cancelling: cancel(), or the notification "FilePropertyCancelNotification"
// (which every computation hears). Subclasses may listen for more names
// with listenForCancel().

#include "base/files/FilePropertyOptions.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* FilePropertyCancelNotification = "FilePropertyCancelNotification";
inline constexpr const char* FilePropertyTotalSizeCancelNotification = "FilePropertyTotalSizeCancelNotification";

class FilePropertyBase {
public:
    // One item: a folder given alone counts itself (isContainsSelf).
    explicit FilePropertyBase(std::string path);
    // Several items: nothing counts itself.
    explicit FilePropertyBase(std::vector<std::string> paths);
    virtual ~FilePropertyBase();
    FilePropertyBase(const FilePropertyBase&) = delete;
    FilePropertyBase& operator=(const FilePropertyBase&) = delete;

    platform::OperationQueue& queue() { return *queue_; }

    std::vector<std::string> URLs() const;
    void setURLs(std::vector<std::string> paths);

    bool isContainsSelf() const { return isContainsSelf_; }
    void setIsContainsSelf(bool value) { isContainsSelf_ = value; }

    const std::shared_ptr<FilePropertyOptions>& propertyOptions() const { return propertyOptions_; }
    void setPropertyOptions(std::shared_ptr<FilePropertyOptions> options) { propertyOptions_ = std::move(options); }

    // A folder that is never descended into.
    const std::optional<std::string>& sytemDirectory() const { return sytemDirectory_; }
    void setSytemDirectory(std::optional<std::string> path) { sytemDirectory_ = std::move(path); }

    // Stops queued and running work; the computation then reports that it
    // was cancelled rather than a partial result.
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }

    virtual bool isDirectoryAndExecute(const std::string& path);
    virtual bool checkFile(const std::string& path, const std::string& filename);

protected:
    // Cancels this computation when `name` is posted by `sender`, or by
    // anyone when sender is nullptr.
    void listenForCancel(const char* name, const void* sender);

private:
    void initQueue();

    std::unique_ptr<platform::OperationQueue> queue_;
    mutable std::mutex mutex_;
    std::vector<std::string> URLs_;
    bool isContainsSelf_ = false;
    std::shared_ptr<FilePropertyOptions> propertyOptions_;
    std::optional<std::string> sytemDirectory_;
    std::atomic<bool> cancelled_{false};
    std::vector<platform::NotificationCenter::ObserverId> observers_;
};
