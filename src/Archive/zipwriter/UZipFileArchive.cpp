#include "Archive/zipwriter/UZipFileArchive.h"

#include "base/files/FileUtil.h"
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
    return platform::Thread::current().isCancelled();
}

bool isUtf8(const std::string& text)
{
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
    return static_cast<uint32_t>(type | (permissions & 0777)) << 16;
}

std::vector<std::string> children(const std::string& folder, bool skipHidden)
{
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || (skipHidden && name[0] == '.'))
            continue;
        names.push_back(name);
    }
    // A stable order makes the same tree give the same archive.
    std::sort(names.begin(), names.end());
    return names;
}

// Why the archive's name was not taken, when it is what is never written
// through or replaced; nothing for the failures that speak for themselves.
std::string refusal(int err)
{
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
    UZipFileArchive writer(desPath, std::move(propertyOptions), delegate, workers);
    for (const std::string& item : items) {
        if (cancelled())
            break;
        writer.setRelative_const(FileUtil::getFileDirectory(item));
        writer.zip(item);
    }
    ZipOutcome outcome;
    (void)writer.close(&outcome.message);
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
    message.replace(message.find("%s"), 2, name);
    failure_ = message;
    setZipMsg(std::move(message));
}

bool UZipFileArchive::close()
{
    pipeline_.finish();
    if (open_) {
        open_ = false;
        if (const auto result = zipFile_.close(); result != zipcontainer::ZipResult::Ok)
            fail(("Error in closing '%s'"
                  + (result == zipcontainer::ZipResult::OpenFailed ? refusal(zipFile_.openError()) : std::string()))
                     .c_str(),
                 FileUtil::getFileName(filePath()));
    }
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
    struct stat st {};
    struct stat target {};
    // A link is followed only to a folder; anything else is stored as found.
    const bool folder = ::lstat(path.c_str(), &st) == 0 &&
                        (S_ISDIR(st.st_mode) ||
                         (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)));
    if (folder)
        zipFolder(path);
    else
        zipFileToDesFile(path);
}

void UZipFileArchive::zipOnlyFolder(const std::string& path)
{
    struct stat st {};
    const bool known = ::stat(path.c_str(), &st) == 0;
    addEntry(getRelativePath(path) + "/", EntryType::Folder, known ? &st : nullptr);
}

void UZipFileArchive::zipFolder(const std::string& path)
{
    struct stat st {};
    struct stat own {};
    if (::stat(path.c_str(), &st) != 0 || ::lstat(path.c_str(), &own) != 0)
        return;
    const std::pair<uint64_t, uint64_t> id(st.st_dev, st.st_ino);
    // A folder reached again through a link is stored as that link: links
    // between folders would otherwise write every path through them, which
    // grows with the factorial of their number. One above itself (a mount
    // loop) is stored alone.
    const bool reachedByLink = S_ISLNK(own.st_mode) && foldersWritten_.count(id);
    if (reachedByLink || foldersBeingWritten_.count(id)) {
        zipFileToDesFile(path);
        return;
    }
    foldersWritten_.insert(id);
    foldersBeingWritten_.insert(id);
    zipOnlyFolder(path);
    for (const std::string& name : children(path, isIgnoreHiddenFile())) {
        if (cancelled())
            break;
        zip(platform::appendingPathComponent(path, name));
    }
    foldersBeingWritten_.erase(id);
}

zipcontainer::ZipNewFileInfo UZipFileArchive::newFileInfo(const std::string& name, EntryType type,
                                                         const struct stat* st) const
{
    zipcontainer::ZipNewFileInfo info;
    info.name.assign(name.begin(), name.end());
    info.nameIsUtf8 = isUtf8(name);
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
        info.method = 0;
        break;
    case EntryType::SymbolicLink:
        info.externalAttributes = externalAttributes(S_IFLNK, st ? st->st_mode : 0777);
        break;
    case EntryType::File:
        info.externalAttributes = externalAttributes(S_IFREG, st ? st->st_mode : 0644);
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
        data->level = item.info.level;
        data->password = item.info.password;
    }
    item.source = std::move(data);
    pipeline_.add(std::move(item));
}

void UZipFileArchive::addNote(ZipQueuedItem::Kind kind, const std::string& name)
{
    ZipQueuedItem item;
    item.kind = kind;
    item.name = name;
    pipeline_.add(std::move(item));
}

void UZipFileArchive::zipFileToDesFile(const std::string& path)
{
    const std::string name = getRelativePath(path);
    if (name.empty())
        return;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        addNote(ZipQueuedItem::Kind::Unreadable, name);
        return;
    }
    if (S_ISLNK(st.st_mode))
        zipLink(path, name, st);
    else if (S_ISREG(st.st_mode))
        zipRegularFile(path, name);
    else if (S_ISDIR(st.st_mode))
        addEntry(name + "/", EntryType::Folder, &st);
    else
        addNote(ZipQueuedItem::Kind::Skipped, name);
}

void UZipFileArchive::zipLink(const std::string& path, const std::string& name, const struct stat& st)
{
    auto data = std::make_shared<zipcontainer::ZipEntrySource>();
    if (!FileUtil::isSybolicLinkPath(path, &data->bytes)) {
        addNote(ZipQueuedItem::Kind::Unreadable, name);
        return;
    }
    data->size = data->bytes.size();
    addEntry(name, EntryType::SymbolicLink, &st, std::move(data));
}

void UZipFileArchive::zipRegularFile(const std::string& path, const std::string& name)
{
    // Not blocking and not following: a file swapped for a FIFO or a link
    // since it was looked at can neither hang the walk nor lead elsewhere.
    auto data = std::make_shared<zipcontainer::ZipEntrySource>();
    data->file.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!data->file || ::fstat(data->file.get(), &st) != 0) {
        addNote(ZipQueuedItem::Kind::Unreadable, name);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        addNote(ZipQueuedItem::Kind::Skipped, name);
        return;
    }
    ::fcntl(data->file.get(), F_SETFL, ::fcntl(data->file.get(), F_GETFL) & ~O_NONBLOCK);
    data->size = static_cast<uint64_t>(st.st_size);
    addEntry(name, EntryType::File, &st, std::move(data));
}

void UZipFileArchive::skip(const std::string& name)
{
    skipped_.push_back(name);
    std::string names;
    for (const std::string& skipped : skipped_)
        names += (names.empty() ? "'" : ", '") + skipped + "'";
    setZipMsg("Skipped " + names + ": only files, folders and links are stored");
}

void UZipFileArchive::entryFailed(Step step, const std::string& name)
{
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
    addProgress(bytes);
}

bool UZipFileArchive::stopRequested()
{
    return cancelled();
}
