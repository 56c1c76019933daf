#pragma once
// Writes files and folders from disk into a new zip archive: deflated
// entries with their files' dates and permission bits, WinZip-AES (AES-256)
// for the data of files and links when a password is given, zip64 only where a value needs
// it, UTF-8 names flagged. Polls the current thread's cancelled flag before
// each item and each chunk; after a cancel the archive is closed properly
// with what was written so far.

#include "Archive/ZipBase.h"
#include "Archive/ZipWriter.h"

#include <sys/stat.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

class UZipFileArchive : public ZipBase {
public:
    // Creates (or truncates) the archive; a failure leaves zipMsg set and
    // makes every entry fail.
    UZipFileArchive(std::string zipPath, std::shared_ptr<FilePropertyOptions> propertyOptions = nullptr,
                    IActionProgress* delegate = nullptr);
    // Finishes the archive when close() was not called.
    ~UZipFileArchive() override;

    // Each item named relative to its own parent folder. True when every
    // item was written and the archive closed cleanly, else false with the
    // last failure's text in *message; the archive is complete when this
    // returns.
    static bool zipFilesWithParentRelative(const std::vector<std::string>& items, IActionProgress* delegate,
                                           const std::string& desPath,
                                           std::shared_ptr<FilePropertyOptions> propertyOptions = nullptr,
                                           std::string* message = nullptr);
    // Every item named relative to the one folder.
    static bool zipFiles(const std::vector<std::string>& items, IActionProgress* delegate, const std::string& desPath,
                         const std::string& relative_const,
                         std::shared_ptr<FilePropertyOptions> propertyOptions = nullptr,
                         std::string* message = nullptr);

    // A folder (links to folders followed, each folder written once) or
    // anything else as zipFileToDesFile stores it.
    void zip(const std::string& path) override;
    void zipFolder(const std::string& path);
    void zipOnlyFolder(const std::string& path);
    // The item itself, never followed: a link as a link, a file with its
    // data, a folder without its contents. Anything else (a FIFO, a socket,
    // a device) is skipped and named in zipMsg.
    void zipFileToDesFile(const std::string& path);
    // Writes the central directory; false when anything failed on the way.
    bool close();
    // close(), handing the failure's text out.
    bool close(std::string* message);

private:
    enum class EntryType { Folder, SymbolicLink, File };
    // The date and mode come from st, or are now and the kind's usual mode
    // without it.
    bool zipOpenNewFile(const std::string& name, bool neeedClose, EntryType type, const struct stat* st);
    void zipLink(const std::string& path, const std::string& name, const struct stat& st);
    void zipRegularFile(const std::string& path, const std::string& name);
    void fail(const char* format, const std::string& name);
    // Names an item that is neither a file, a folder nor a link in zipMsg.
    void skip(const std::string& name);

    zipcontainer::ZipWriter zipFile_;
    bool open_ = false;
    // Folders by device and inode: those written so far, and those on the
    // way down.
    std::set<std::pair<uint64_t, uint64_t>> foldersWritten_;
    std::set<std::pair<uint64_t, uint64_t>> foldersBeingWritten_;
    std::vector<std::string> skipped_;
};
