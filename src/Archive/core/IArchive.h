#pragma once
// What the document asks of every archive engine. Failures never throw:
// an operation leaves its error in archiveError() and returns.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Thread.h"

class IActionProgress;
class ZipEntry;

class IArchive {
public:
    virtual ~IArchive() = default;

    virtual void setPassword(const std::string& password) = 0;
    // Fills the tree under the root entry.
    virtual void listFiles() = 0;
    // Extracts every entry into the folder.
    virtual void unArchivePath(const std::string& destination) = 0;
    // One file, or one folder with everything below it, keeping paths
    // relative to the entry's parent; nullptr extracts everything.
    virtual void unArchivePath(const ZipEntry* entry, const std::string& destination) = 0;
    // Several entries in one run, each as unArchivePath(entry) extracts it.
    // An engine that reads its archive front to back overrides it to take
    // them all in one pass; here each is a run of its own, and the first
    // error, or a cancel, ends them.
    virtual void unArchivePaths(const std::vector<const ZipEntry*>& entries, const std::string& destination)
    {
        for (const ZipEntry* entry : entries) {
            unArchivePath(entry, destination);
            if (archiveError() || platform::Thread::current().isCancelled())
                return;
        }
    }
    // Whether any entry needs a password (computed once, then cached).
    virtual bool isEncrypted() = 0;
    // The user's choice for raw names; 0xFFFFFFFF means detect.
    virtual void setFileEncoding(uint64_t encoding) = 0;
    virtual std::optional<platform::Error> archiveError() const = 0;
    // Whether the names themselves are encrypted (listing needed a password).
    virtual bool isEncryptedFileName() const = 0;
    // Whether listing reports progress by position in the archive file.
    virtual bool isProgressListFiles() const = 0;
    virtual void setIsArchiveFileTime(bool value) = 0;
    virtual void setActionDelegate(IActionProgress* /*delegate*/) {}
};
