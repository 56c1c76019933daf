/*
 * Builds and tears down the archive document and answers its small questions: which actions the
 * current state allows, which engine a path gets, the passwords kept under a mutex, what the
 * browser is shown and which row is selected, the encoding pop-up's choice, and the sandbox grant
 * for the destination. The queries read archiveType_, fileURL_ and the window port's selection;
 * those that need the window do nothing or answer empty when no window is set. Each secret is
 * wiped before it is replaced or dropped, so its text does not linger in freed memory.
 */
#include "document/ZipDocument.h"

#include "Archive/ArchiveFactory.h"
#include "Archive/core/ZipEntry.h"
#include "appcore/SandBoxUtils.h"
#include "base/core/BasicBundle.h"
#include "base/text/EncodingItem.h"
#include "base/text/EncodingUtil.h"
#include "base/files/FileUtil.h"
#include "document/FileSystemNode.h"
#include "document/IDocumentWindow.h"
#include "platform/Wipe.h"
#include "filetypes/USupportFile.h"

#include <algorithm>
#include <cctype>

namespace {

// Overwrites the held text through platform::wipe, then empties the optional; an optional that is
// already empty is only reset.
void wipe(std::optional<std::string>& secret)
{
    if (secret)
        platform::wipe(*secret);
    secret.reset();
}

} // namespace

ZipDocument::ZipDocument()
    : rootEntry_(ZipEntry::rootEntry()),
      rootNode_(std::make_shared<FileSystemNode>("/")),
      isSandbox_(SandBoxUtils::isInSandBox())
{
}

ZipDocument::~ZipDocument()
{
    // A job holds the document until its end, so none runs here; the size
    // count does not, and is stopped. The engine goes before the tree it fills.
    stopSizeJob();
    archiveDelegate_.reset();
    // The destructor takes no lock on these secrets, which the header's comment on jobs allows,
    // since no job runs once the document is being destroyed.
    wipe(password_);
    wipe(correctPwd_);
    wipe(passwordZip_);
}

void ZipDocument::windowControllerDidLoadNib()
{
    // Only a document opened for a file loads here; a new one stays EmptyType with nothing to
    // list.
    if (fileURL_)
        loadFileStart();
}

// --- what the document is ----------------------------------------------------

bool ZipDocument::isEmpty() const
{
    // A file that is set but not yet listed still counts as content, so such a document is not
    // empty.
    return archiveType() == EmptyType && !fileURL_;
}

bool ZipDocument::isCanDeleteFiles() const
{
    // Deleting applies only to a composition and only to column 0's selection; a selection in a
    // deeper column alone leaves this false.
    return isArchiveType() && !getSelectedColoumnZero().empty();
}

bool ZipDocument::isCanSaveZip() const
{
    return isCanAddFileToZip() && !rootNode_->childNodes().empty();
}

bool ZipDocument::isCanView() const
{
    if (!isUnArchiveType())
        return false;
    // Viewing needs exactly one selected archive entry that is a leaf; a folder, several rows or a
    // composed node give false.
    const auto entry = std::dynamic_pointer_cast<ZipEntry>(getCurrentSelectedItem());
    return entry && entry->isLeaf();
}

bool ZipDocument::isCanExtractSelected() const
{
    return isCanUnZip() && !getCurrentSelectedItems().empty();
}

// --- file types ----------------------------------------------------------------

bool ZipDocument::isZip(const std::string& path) { return USupportFile::isZip(path); }
bool ZipDocument::isRar(const std::string& path) { return USupportFile::isRar(path); }
bool ZipDocument::isGZ(const std::string& path) { return USupportFile::isGZ(path); }
bool ZipDocument::isTar(const std::string& path) { return USupportFile::isTar(path); }
bool ZipDocument::isBZ2(const std::string& path) { return USupportFile::isBZ2(path); }
bool ZipDocument::is7z(const std::string& path) { return USupportFile::is7Z(path); }

bool ZipDocument::isArchive(const std::string& path)
{
    return !FileUtil::isDirectoryFilePath(path) && USupportFile::isArchive(path);
}

bool ZipDocument::isArchiveFiles(const std::vector<std::string>& paths)
{
    return std::all_of(paths.begin(), paths.end(), [](const std::string& p) { return isArchive(p); });
}

bool ZipDocument::isRarPart(const std::string& path)
{
    return isRar(path) && innerExtensionBeginsWith(path, "part");
}

bool ZipDocument::innerExtensionBeginsWith(const std::string& path, const std::string& prefix)
{
    // For "set.part1.rar" the name without its extension is "set.part1", whose extension "part1"
    // begins with "part"; "PART2" matches as well.
    const std::string inner = FileUtil::getFileExtension(FileUtil::getFileNameNoExtension(path));
    // The size test comes first so that std::equal never reads past the end of a shorter inner
    // extension.
    return inner.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), inner.begin(), [](char a, char b) {
               // The unsigned char casts keep std::tolower defined for bytes above 127.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

std::unique_ptr<IArchive> ZipDocument::archive(const std::string& path, std::shared_ptr<ZipEntry> rootEntry,
                                               const std::string& password)
{
    // The engine is handed this document and the encoding remembered for the file.
    return ArchiveFactory::makeArchive(path, std::move(rootEntry), this, password, getCurrentFileEncoding());
}

uint64_t ZipDocument::getCurrentFileEncoding() const
{
    return EncodingUtil::getCurrentFileEncoding(filePath());
}

// --- fields --------------------------------------------------------------------

std::string ZipDocument::filePath() const
{
    return filePath_;
}

std::optional<std::string> ZipDocument::password() const
{
    // A copy is returned under the lock, because jobs write these fields from the worker.
    std::lock_guard lock(secretsMutex_);
    return password_;
}

std::optional<std::string> ZipDocument::correctPwd() const
{
    std::lock_guard lock(secretsMutex_);
    return correctPwd_;
}

void ZipDocument::setPassword(std::optional<std::string> password)
{
    std::lock_guard lock(secretsMutex_);
    // The old secret is wiped before the new one is moved in.
    wipe(password_);
    password_ = std::move(password);
}

void ZipDocument::setCorrectPwd(std::optional<std::string> password)
{
    std::lock_guard lock(secretsMutex_);
    wipe(correctPwd_);
    correctPwd_ = std::move(password);
}

// --- the browser -------------------------------------------------------------------

std::shared_ptr<IFileEntry> ZipDocument::rootItemForBrowser() const
{
    // While a listing job fills the tree, the browser gets no root and cannot read a tree that is
    // changing.
    if (isEmpty() || treeBusy_)
        return nullptr;
    if (isUnArchiveType())
        return rootEntry_;
    return rootNode_;
}

void ZipDocument::reloadBrowser()
{
    if (!window_)
        return;
    window_->reloadBrowser();
    browserSelectedFirstRow();
    browserSelected();
}

void ZipDocument::browserSelectedFirstRow()
{
    if (isEmpty() || treeBusy_ || !window_)
        return;
    // The checks above match those that make rootItemForBrowser() return null, so its result is
    // non-null here.
    if (!rootItemForBrowser()->children().empty())
        window_->selectRowInColumnZero(0);
}

std::vector<std::shared_ptr<IFileEntry>> ZipDocument::getSelectedColoumn(int column) const
{
    if (!window_ || column < 0)
        return {};
    return window_->selectedItems(column);
}

std::vector<std::shared_ptr<IFileEntry>> ZipDocument::getCurrentSelectedItems() const
{
    if (!window_)
        return {};
    return getSelectedColoumn(window_->selectedColumn());
}

std::shared_ptr<IFileEntry> ZipDocument::getCurrentSelectedItem() const
{
    const auto items = getCurrentSelectedItems();
    // Exactly one item is needed; no selection or several rows give nullptr.
    return items.size() == 1 ? items.front() : nullptr;
}

// --- the encoding pop-up ---------------------------------------------------------------

std::vector<EncodingItem> ZipDocument::allEncodingList()
{
    // Automatic comes first, so index 0 in the pop-up always means automatic.
    std::vector<EncodingItem> list{EncodingItem::automatic()};
    auto all = EncodingUtil::allAvailableStringEncodingsOrdered();
    list.insert(list.end(), all.begin(), all.end());
    return list;
}

void ZipDocument::setEncodingListSelected()
{
    if (!window_ || !isUnArchiveType() || filePath_.empty())
        return;
    const std::string remembered = EncodingUtil::getFileEncoding(filePath_);
    const auto list = allEncodingList();
    const auto match = std::find_if(list.begin(), list.end(),
                                    [&](const EncodingItem& item) { return item.name() == remembered; });
    // No remembered name, or one missing from the list, selects automatic; a name at position 3 of
    // the ordered encodings gives index 4.
    window_->setEncodingSelected(remembered.empty() || match == list.end() ? 0 : size_t(match - list.begin()));
}

void ZipDocument::setToolItemsEnabled()
{
    if (window_)
        window_->revalidate(isCanUnZip());
}

// --- folder access ---------------------------------------------------------------------------

void ZipDocument::startAccessingSecurityScopedResource(const std::optional<std::string>& url)
{
    // The old grant is cleared first, so none survives outside the sandbox or when no new grant is
    // found.
    destinationURL_.reset();
    if (!isSandbox_)
        return;
    // An explicit grant takes precedence over the bookmark of the destination.
    if (url)
        destinationURL_ = url;
    else if (destination_)
        destinationURL_ = SandBoxUtils::getBookMarkURL(*destination_);
}

void ZipDocument::stopAccessingSecurityScopedResource()
{
    destinationURL_.reset();
}
