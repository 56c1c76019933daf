#pragma once
// What a folder operation of a file list reports to the list that queued it.

#include "platform/HeldFolder.h"
#include "platform/OperationQueue.h"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

class FilePropertyOptions;

class IFilePropertyTotalFilesOperation {
public:
    virtual ~IFilePropertyTotalFilesOperation() = default;
    // One folder's entries, all at once.
    virtual bool addFiles(std::vector<std::string> files) = 0;
    virtual platform::OperationQueue& queue() = 0;
    virtual const FilePropertyOptions* propertyOptions() const = 0;
    // What a search over the listed files looks for; a plain list has none.
    virtual std::optional<std::string> searchText() const { return std::nullopt; }
    virtual std::optional<std::string> passwordHash() const { return std::nullopt; }
    // Queues the walk of a folder; false when it was walked before (a link
    // back up, a bind mount) or the list was cancelled.
    virtual bool startURL(const std::string& folder, int priority) = 0;
    // The same for a folder already open, whose status is `st`.
    virtual bool startFolder(platform::HeldFolder folder, const struct stat& st, int priority) = 0;
    virtual bool isCancelled() const = 0;
};
