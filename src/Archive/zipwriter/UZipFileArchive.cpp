/*
 * Writes files, folders and links into a zip archive, walking each chosen item from a descriptor
 * of its parent folder, so each later look (fstatat, openat, reading a link) is relative to a
 * folder already open. Each item becomes a queued entry for pipeline_, which is built on zipFile_
 * and this object, or becomes a note saying it was unreadable or skipped. close() finishes the
 * pipeline before closing zipFile_. Failures go to failure_ and the zip message, skipped names to
 * skipped_, and the static helpers build one writer per call and read these back.
 */
#include "Archive/zipwriter/UZipFileArchive.h"

#include "base/files/FileUtil.h"
#include "platform/HeldFolder.h"
#include "platform/PathString.h"
#include "platform/Thread.h"
#include "platform/UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>

namespace {

using zipcontainer::ZipQueuedItem;

bool cancelled()
{
    // Polled between items and between a folder's children, and answered to stopRequested.
    return platform::Thread::current().isCancelled();
}

bool isUtf8(const std::string& text)
{
    // U8_NEXT sets c negative on an ill-formed sequence; an empty name counts as UTF-8.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}


// The Unix type and permission bits of the item, in the upper half.
uint32_t externalAttributes(mode_t type, mode_t permissions)
{
    // Example: a regular file with mode 0644 gives (0100000 | 0644) << 16 = 0x81A40000; the & 0777
    // drops the type, setuid and sticky bits from the mode passed in.
    return static_cast<uint32_t>(type | (permissions & 0777)) << 16;
}

// The names in the folder open as `folderFd`, read through a descriptor
// of its own so the folder's stays where it is.
std::vector<std::string> children(int folderFd, bool skipHidden)
{
    std::vector<std::string> names;
    // fdopendir takes over the descriptor it is given, and reading moves its position, so a
    // duplicate keeps folderFd open and untouched.
    const int own = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(own), ::closedir);
    // When fdopendir fails, it has not taken the duplicate, so it is closed here.
    if (!dir) {
        ::close(own);
        return names;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        // With skipHidden, any name starting with a dot is left out.
        if (name == "." || name == ".." || (skipHidden && name[0] == '.'))
            continue;
        names.push_back(name);
    }
    // A stable order makes the same tree give the same archive.
    std::sort(names.begin(), names.end());
    return names;
}

bool sameFolder(const struct stat& a, const struct stat& b)
{
    // Both must be folders with the same device and inode number.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && S_ISDIR(a.st_mode) && S_ISDIR(b.st_mode);
}

// Why the archive's name was not taken, when it is what is never written
// through or replaced; nothing for the failures that speak for themselves.
std::string refusal(int err)
{
    // An empty answer means the caller appends no reason to its message.
    switch (err) {
    case ELOOP:
        return ": a link is there, and an archive is never written through one";
    case EEXIST:
        return ": something that is not a file of this user's is there, and it is never replaced";
    default:
        return {};
    }
}

} // namespace

UZipFileArchive::UZipFileArchive(std::string zipPath, std::shared_ptr<FilePropertyOptions> propertyOptions,
                                 IActionProgress* delegate, unsigned workers)
    : ZipBase(std::move(zipPath), std::move(propertyOptions), delegate), pipeline_(zipFile_, *this, workers)
{
    // The archive is opened at construction; open_ records whether close() has anything to close.
    open_ = zipFile_.open(filePath()) == zipcontainer::ZipResult::Ok;
    if (!open_) {
        const std::string why = refusal(zipFile_.openError());
        fail(("Can't open '%s'" + why).c_str(), FileUtil::getFileName(filePath()));
        if (!why.empty())
            refused_ = failure_;
    }
}

UZipFileArchive::~UZipFileArchive()
{
    close();
}

UZipFileArchive::ZipOutcome UZipFileArchive::zipItemsWithParentRelative(
    const std::vector<std::string>& items, IActionProgress* delegate, const std::string& desPath,
    std::shared_ptr<FilePropertyOptions> propertyOptions, unsigned workers)
{
    // One writer serves all items, but each item's own folder becomes the relative folder, so each
    // is stored under its own name.
    UZipFileArchive writer(desPath, std::move(propertyOptions), delegate, workers);
    for (const std::string& item : items) {
        if (cancelled())
            break;
        writer.setRelative_const(FileUtil::getFileDirectory(item));
        writer.zip(item);
    }
    ZipOutcome outcome;
    (void)writer.close(&outcome.message);
    // A skip sets the zip message but not failure_, so an archive with skipped items still counts
    // as written.
    outcome.written = !writer.failure_;
    // A name refused says why, rather than the entries that then failed.
    if (writer.refused_)
        outcome.message = *writer.refused_;
    else if (writer.failure_)
        outcome.message = *writer.failure_;
    outcome.skipped = writer.skipped_;
    return outcome;
}

bool UZipFileArchive::zipFilesWithParentRelative(const std::vector<std::string>& items, IActionProgress* delegate,
                                                 const std::string& desPath,
                                                 std::shared_ptr<FilePropertyOptions> propertyOptions,
                                                 std::string* message, unsigned workers)
{
    ZipOutcome outcome = zipItemsWithParentRelative(items, delegate, desPath, std::move(propertyOptions), workers);
    // Whole means written with nothing skipped; only then is the message left untouched.
    const bool whole = outcome.written && outcome.skipped.empty();
    if (!whole && message)
        *message = std::move(outcome.message);
    return whole;
}

bool UZipFileArchive::zipFiles(const std::vector<std::string>& items, IActionProgress* delegate,
                               const std::string& desPath, const std::string& relative_const,
                               std::shared_ptr<FilePropertyOptions> propertyOptions, std::string* message,
                               unsigned workers)
{
    // Unlike the helper above, one relative folder serves all items, and close() answers false for
    // a skip as well as for a failure.
    UZipFileArchive writer(desPath, std::move(propertyOptions), delegate, workers);
    writer.setRelative_const(relative_const);
    for (const std::string& item : items) {
        if (cancelled())
            break;
        writer.zip(item);
    }
    return writer.close(message);
}

void UZipFileArchive::fail(const char* format, const std::string& name)
{
    std::string message(format);
    // Only the first "%s" is replaced; failure_ keeps just the latest failure.
    message.replace(message.find("%s"), 2, name);
    failure_ = message;
    setZipMsg(std::move(message));
}

bool UZipFileArchive::close()
{
    // Every queued entry is written before zipFile_ is closed; open_ is cleared first, so a second
    // close (the destructor's) does not close the archive again.
    pipeline_.finish();
    if (open_) {
        open_ = false;
        // When closing answers OpenFailed, the reason from the open error is appended, as it is
        // for the constructor.
        if (const auto result = zipFile_.close(); result != zipcontainer::ZipResult::Ok)
            fail(("Error in closing '%s'"
                  + (result == zipcontainer::ZipResult::OpenFailed ? refusal(zipFile_.openError()) : std::string()))
                     .c_str(),
                 FileUtil::getFileName(filePath()));
    }
    // Any message counts, skip messages included.
    return !zipMsg().has_value();
}

bool UZipFileArchive::close(std::string* message)
{
    const bool ok = close();
    if (!ok && message)
        *message = *zipMsg();
    return ok;
}

void UZipFileArchive::zip(const std::string& path)
{
    // The chosen item's folder is opened once; all beneath is reached from it.
    const auto parent = platform::HeldFolder::parentOf(path);
    // An item whose parent folder cannot be held becomes an Unreadable note, unless its relative
    // name is empty.
    if (!parent) {
        if (const std::string name = getRelativePath(path); !name.empty())
            addNote(ZipQueuedItem::Kind::Unreadable, name);
        return;
    }
    zipAt(parent->first.fd(), parent->second, path);
}

void UZipFileArchive::zipAt(int folderFd, const std::string& name, const std::string& path)
{
    struct stat own {};
    // When the first look fails, storeItem looks again itself and, failing too, queues an
    // Unreadable note.
    if (::fstatat(folderFd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
        storeItem(folderFd, name, path, nullptr);
        return;
    }
    // A link is followed only to a folder, and only to the folder it led
    // to when looked at; anything else is stored as found.
    struct stat target {};
    // The first look does not follow links; this second one does, to tell a link to a folder from
    // any other link.
    const bool linkToFolder = S_ISLNK(own.st_mode) && ::fstatat(folderFd, name.c_str(), &target, 0) == 0
                              && S_ISDIR(target.st_mode);
    // afterLook_ runs after both looks and before anything is opened.
    if (afterLook_)
        afterLook_(path);
    if (S_ISDIR(own.st_mode)) {
        // openListed is handed the stat of the first look.
        const platform::UniqueFd folder = platform::openListed(folderFd, name, own);
        if (folder)
            zipFolder(folder.get(), own, own, folderFd, name, path);
        else
            storeItem(folderFd, name, path, nullptr);
        return;
    }
    if (linkToFolder) {
        const platform::UniqueFd folder(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat opened {};
        // If the link was pointed elsewhere between the look and the open, device or inode differ
        // from target's, and the link is stored as a link.
        if (folder && ::fstat(folder.get(), &opened) == 0 && sameFolder(opened, target)) {
            zipFolder(folder.get(), target, own, folderFd, name, path);
            return;
        }
    }
    storeItem(folderFd, name, path, &own);
}

void UZipFileArchive::zipFolder(int fd, const struct stat& st, const struct stat& own, int parentFd,
                                const std::string& name, const std::string& path)
{
    // The id is the folder's own (the link's target when reached through one), so a folder and a
    // link to it share an id.
    const std::pair<uint64_t, uint64_t> id(st.st_dev, st.st_ino);
    // A folder reached again through a link is stored as that link: links
    // between folders would otherwise write every path through them, which
    // grows with the factorial of their number. One above itself (a mount
    // loop) is stored alone.
    const bool reachedByLink = S_ISLNK(own.st_mode) && foldersWritten_.count(id);
    if (reachedByLink || foldersBeingWritten_.count(id)) {
        storeItem(parentFd, name, path, &own);
        return;
    }
    // foldersWritten_ lasts for the whole archive; foldersBeingWritten_ holds only the folders on
    // the current way down and loses this one once its children are done, cancelled or not.
    foldersWritten_.insert(id);
    foldersBeingWritten_.insert(id);
    // The trailing slash makes the entry a folder entry.
    addEntry(getRelativePath(path) + "/", EntryType::Folder, &st);
    for (const std::string& child : children(fd, isIgnoreHiddenFile())) {
        if (cancelled())
            break;
        zipAt(fd, child, platform::appendingPathComponent(path, child));
    }
    foldersBeingWritten_.erase(id);
}

zipcontainer::ZipNewFileInfo UZipFileArchive::newFileInfo(const std::string& name, EntryType type,
                                                         const struct stat* st) const
{
    zipcontainer::ZipNewFileInfo info;
    info.name.assign(name.begin(), name.end());
    info.nameIsUtf8 = isUtf8(name);
    // Without a stat the current time is used, and the current date stands in when the file time
    // cannot be converted.
    const time_t when = st ? st->st_mtime : std::time(nullptr);
    info.date = zipcontainer::zipDosDate(DosDateTime::fromLocalDate(DateTime::fromUnix(when).value_or(DateTime::now())));
    info.modificationTime = when;
    // A folder has no data to hide, and other tools refuse a folder entry
    // flagged encrypted.
    if (type != EntryType::Folder)
        info.password = password();
    switch (type) {
    case EntryType::Folder:
        info.externalAttributes = externalAttributes(S_IFDIR, st ? st->st_mode : 0755);
        // Method 0 stores a folder without compression.
        info.method = 0;
        break;
    case EntryType::SymbolicLink:
        info.externalAttributes = externalAttributes(S_IFLNK, st ? st->st_mode : 0777);
        break;
    case EntryType::File:
        info.externalAttributes = externalAttributes(S_IFREG, st ? st->st_mode : 0644);
        // The size hint is the size at the look, not at the read.
        info.sizeHint = st ? static_cast<uint64_t>(st->st_size) : 0;
        break;
    }
    return info;
}

void UZipFileArchive::addEntry(const std::string& name, EntryType type, const struct stat* st,
                               std::shared_ptr<zipcontainer::ZipEntrySource> data)
{
    ZipQueuedItem item;
    item.name = name;
    item.info = newFileInfo(name, type, st);
    if (data) {
        // The source takes level and password from the info just built, so entry and data agree.
        data->level = item.info.level;
        data->password = item.info.password;
    }
    item.source = std::move(data);
    pipeline_.add(std::move(item));
}

void UZipFileArchive::addNote(ZipQueuedItem::Kind kind, const std::string& name)
{
    // A note carries only its kind and name: no info and no data source.
    ZipQueuedItem item;
    item.kind = kind;
    item.name = name;
    pipeline_.add(std::move(item));
}

void UZipFileArchive::storeItem(int folderFd, const std::string& name, const std::string& path,
                                const struct stat* listed)
{
    const std::string entry = getRelativePath(path);
    // An item whose relative name is empty adds nothing to the archive.
    if (entry.empty())
        return;
    struct stat st {};
    // A stat from the caller saves a second look.
    if (listed)
        st = *listed;
    else if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        addNote(ZipQueuedItem::Kind::Unreadable, entry);
        return;
    }
    // Links keep their target as data, regular files their contents, and folders reaching here get
    // an entry alone without children; anything else is noted as Skipped.
    if (S_ISLNK(st.st_mode))
        zipLink(folderFd, name, entry, st);
    else if (S_ISREG(st.st_mode))
        zipRegularFile(folderFd, name, entry);
    else if (S_ISDIR(st.st_mode))
        addEntry(entry + "/", EntryType::Folder, &st);
    else
        addNote(ZipQueuedItem::Kind::Skipped, entry);
}

void UZipFileArchive::zipLink(int folderFd, const std::string& name, const std::string& entry, const struct stat& st)
{
    auto data = std::make_shared<zipcontainer::ZipEntrySource>();
    // The link is read beneath the held folder; a failure becomes an Unreadable note.
    std::optional<std::string> target = platform::readLinkBeneath(folderFd, name);
    if (!target) {
        addNote(ZipQueuedItem::Kind::Unreadable, entry);
        return;
    }
    data->bytes = std::move(*target);
    data->size = data->bytes.size();
    addEntry(entry, EntryType::SymbolicLink, &st, std::move(data));
}

void UZipFileArchive::zipRegularFile(int folderFd, const std::string& name, const std::string& entry)
{
    // Not blocking and not following: a file swapped for a FIFO or a link
    // since it was looked at can neither hang the walk nor lead elsewhere.
    auto data = std::make_shared<zipcontainer::ZipEntrySource>();
    data->file = platform::openBeneath(folderFd, name, O_RDONLY | O_NONBLOCK);
    struct stat st {};
    // A failed open or fstat becomes an Unreadable note.
    if (!data->file || ::fstat(data->file.get(), &st) != 0) {
        addNote(ZipQueuedItem::Kind::Unreadable, entry);
        return;
    }
    // Only after fstat on the opened descriptor shows a regular file is O_NONBLOCK cleared again,
    // so later reads block normally; anything else opened here is skipped.
    if (!S_ISREG(st.st_mode)) {
        addNote(ZipQueuedItem::Kind::Skipped, entry);
        return;
    }
    ::fcntl(data->file.get(), F_SETFL, ::fcntl(data->file.get(), F_GETFL) & ~O_NONBLOCK);
    data->size = static_cast<uint64_t>(st.st_size);
    addEntry(entry, EntryType::File, &st, std::move(data));
}

void UZipFileArchive::skip(const std::string& name)
{
    skipped_.push_back(name);
    // The message is rebuilt from every skipped name: skipping a then b gives "Skipped 'a', 'b':
    // only files, folders and links are stored".
    std::string names;
    for (const std::string& skipped : skipped_)
        names += (names.empty() ? "'" : ", '") + skipped + "'";
    setZipMsg("Skipped " + names + ": only files, folders and links are stored");
}

void UZipFileArchive::entryFailed(Step step, const std::string& name)
{
    // Each step has its own message; as fail overwrites failure_, the last entry to fail is the
    // one reported.
    switch (step) {
    case Step::Opening:
        fail("Error in opening '%s' in zipfile", name);
        break;
    case Step::Reading:
        fail("Can't read '%s'", name);
        break;
    case Step::Writing:
        fail("Error in writing '%s' in the zipfile", name);
        break;
    case Step::Closing:
        fail("Error in closing '%s' in the zipfile", name);
        break;
    }
}

void UZipFileArchive::entrySkipped(const std::string& name)
{
    skip(name);
}

void UZipFileArchive::inputWritten(std::uint64_t bytes)
{
    // Bytes of input written by the pipeline go on to the progress delegate.
    addProgress(bytes);
}

bool UZipFileArchive::stopRequested()
{
    // The pipeline stops when the thread running it is cancelled.
    return cancelled();
}
