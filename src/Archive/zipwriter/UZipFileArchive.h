#pragma once
// Writes files and folders from disk into a new zip archive: deflated
// entries (stored when deflate does not shrink them) with their files'
// dates and permission bits, WinZip-AES (AES-256) for the data of files and
// links when a password is given, zip64 only where a value needs it, UTF-8
// names flagged. The walk and the writing run on the calling thread, the
// compression on a pool of workers (ZipEntryPipeline); the archive is the
// same whatever their number. Polls the current thread's cancelled flag
// before each item and each block; after a cancel the archive is closed
// properly with what was written so far.

#include "Archive/zipwriter/ZipBase.h"
#include "Archive/zipwriter/ZipEntryPipeline.h"
#include "Archive/zipwriter/ZipWriter.h"
#include "platform/WorkerCount.h"

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class UZipFileArchive : public ZipBase, private zipcontainer::ZipEntryListener {
public:
    // Creates (or truncates) the archive; a failure leaves zipMsg set and
    // makes every entry fail. workers: the threads that compress.
    UZipFileArchive(std::string zipPath, std::shared_ptr<FilePropertyOptions> propertyOptions = nullptr,
                    IActionProgress* delegate = nullptr, unsigned workers = platform::workerCount());
    // Finishes the archive when close() was not called.
    ~UZipFileArchive() override;

    // What writing a list of items came to.
    struct ZipOutcome {
        // Every item that can be stored is in the archive, which closed
        // cleanly; skipped items aside.
        bool written = false;
        // The last failure's text; with nothing else failed, the skip's.
        std::string message;
        // Items that are neither a file, a folder nor a link, by entry
        // name: the archive is whole without them.
        std::vector<std::string> skipped;
    };
    // Each item named relative to its own parent folder.
    static ZipOutcome zipItemsWithParentRelative(const std::vector<std::string>& items, IActionProgress* delegate,
                                                 const std::string& desPath,
                                                 std::shared_ptr<FilePropertyOptions> propertyOptions = nullptr,
                                                 unsigned workers = platform::workerCount());
    // Each item named relative to its own parent folder. True when every
    // item was written and the archive closed cleanly, else false with the
    // last failure's text in *message; the archive is complete when this
    // returns.
    static bool zipFilesWithParentRelative(const std::vector<std::string>& items, IActionProgress* delegate,
                                           const std::string& desPath,
                                           std::shared_ptr<FilePropertyOptions> propertyOptions = nullptr,
                                           std::string* message = nullptr, unsigned workers = platform::workerCount());
    // Every item named relative to the one folder.
    static bool zipFiles(const std::vector<std::string>& items, IActionProgress* delegate, const std::string& desPath,
                         const std::string& relative_const,
                         std::shared_ptr<FilePropertyOptions> propertyOptions = nullptr,
                         std::string* message = nullptr, unsigned workers = platform::workerCount());

    // A folder (links to folders followed, each folder written once) or
    // anything else as stored itself: a link as a link, a file with its
    // data. Anything else (a FIFO, a socket, a device) is skipped and named
    // in zipMsg. The item's folder is opened once and everything beneath is
    // reached from it, never through a link the walk did not mean to follow.
    void zip(const std::string& path) override;
    // Called with an item's path once the walk has looked at it and before
    // it opens it (a folder, a file, a link's folder), on the walking
    // thread: lets a test change it at that moment.
    void setAfterLook(std::function<void(const std::string&)> call) { afterLook_ = std::move(call); }
    // Writes what is still queued and the central directory; false when
    // anything failed on the way.
    bool close();
    // close(), handing the failure's text out.
    bool close(std::string* message);

private:
    enum class EntryType { Folder, SymbolicLink, File };
    // The date and mode come from st, or are now and the kind's usual mode
    // without it.
    zipcontainer::ZipNewFileInfo newFileInfo(const std::string& name, EntryType type, const struct stat* st) const;
    // Queues the entry; data: a file's or a link's, none for a folder.
    void addEntry(const std::string& name, EntryType type, const struct stat* st,
                  std::shared_ptr<zipcontainer::ZipEntrySource> data = nullptr);
    void addNote(zipcontainer::ZipQueuedItem::Kind kind, const std::string& name);
    // The item `name` in the folder open as `folderFd`, `path` for its entry name.
    void zipAt(int folderFd, const std::string& name, const std::string& path);
    // The folder open as `fd`, its status `st`; `own` is the item's own
    // (a link's when reached through one), which the folder's parent open as
    // `parentFd` holds as `name`.
    void zipFolder(int fd, const struct stat& st, const struct stat& own, int parentFd, const std::string& name,
                   const std::string& path);
    // The item itself, never followed, as `listed` saw it (looked at now
    // without it): a folder without its contents.
    void storeItem(int folderFd, const std::string& name, const std::string& path, const struct stat* listed);
    void zipLink(int folderFd, const std::string& name, const std::string& entry, const struct stat& st);
    void zipRegularFile(int folderFd, const std::string& name, const std::string& entry);
    void fail(const char* format, const std::string& name);
    // Names an item that is neither a file, a folder nor a link in zipMsg.
    void skip(const std::string& name);

    void entryFailed(Step step, const std::string& name) override;
    void entrySkipped(const std::string& name) override;
    void inputWritten(std::uint64_t bytes) override;
    bool stopRequested() override;

    zipcontainer::ZipWriter zipFile_;
    bool open_ = false;
    // Folders by device and inode: those written so far, and those on the
    // way down.
    std::set<std::pair<uint64_t, uint64_t>> foldersWritten_;
    std::set<std::pair<uint64_t, uint64_t>> foldersBeingWritten_;
    std::vector<std::string> skipped_;
    // The last failure that is not a skip.
    std::optional<std::string> failure_;
    // Why the archive's name was refused (a link, another's file there).
    std::optional<std::string> refused_;
    std::function<void(const std::string&)> afterLook_;
    // After the writer it writes to.
    zipcontainer::ZipEntryPipeline pipeline_;
};
