// Viewing an entry in its default application, previewing it in the
// browser's preview column, the status line's size count, and the
// browser's actions that reveal or open items.

#include "document/ZipDocument.h"
#include "platform/FileSystem.h"
#include "platform/PathString.h"

#include "Archive/core/ArchiveBase.h"
#include "Archive/core/ZipEntry.h"
#include "base/core/BasicBundle.h"
#include "base/files/FilePropertyFileNumAndSize.h"
#include "base/files/FilePropertyOptions.h"
#include "base/files/FileUtil.h"
#include "appcore/AlertUtils.h"
#include "appcore/Preferences.h"
#include "document/FileSystemNode.h"
#include "document/IDocumentWindow.h"
#include "document/IPreviewPort.h"
#include "document/IShell.h"
#include "platform/MainThread.h"
#include "filetypes/PreviewRules.h"

#include <utility>

namespace {

// What is opened or previewed is data: the owner reads and writes it, and
// nothing in an archive makes it a program.
constexpr uint32_t ViewedFileMode = 0644;

const char* const TotalSizeCancelNotification = "FilePropertyTotalSizeCancelNotification";

// Only the last selected entry's preview is wanted: a new one replaces
// those still waiting.
constexpr std::string_view PreviewJob = "preview";

} // namespace

// --- the browser's actions -------------------------------------------------------

std::shared_ptr<IFileEntry> ZipDocument::getSelectedItemColumnParentItem() const
{
    if (!window_)
        return nullptr;
    const int column = window_->selectedColumn();
    if (column < 0)
        return nullptr;
    if (column == 0)
        return rootEntry_;
    const auto before = getSelectedColoumn(column - 1);
    return before.size() == 1 ? before.front() : nullptr;
}

void ZipDocument::browserDoubleClick()
{
    if (isCanView()) {
        viewFile();
        return;
    }
    if (!isArchiveType())
        return;
    if (const auto node = std::dynamic_pointer_cast<FileSystemNode>(getCurrentSelectedItem()))
        openDocumentWithPath(node->path());
}

// The archive itself, or the first of the given composed items (else the
// first top-level one).
void ZipDocument::revealInFileManager(std::vector<std::shared_ptr<IFileEntry>> items)
{
    if (!shell_)
        return;
    if (isUnArchiveType()) {
        if (!filePath_.empty())
            shell_->selectFile(filePath_, nullptr);
        return;
    }
    if (items.empty() && rootItemForBrowser())
        items = rootItemForBrowser()->children();
    if (!items.empty())
        shell_->selectFile(items.front()->path(), nullptr);
}

void ZipDocument::revindInFinder()
{
    revealInFileManager(getCurrentSelectedItems());
}

void ZipDocument::openArchiveParent()
{
    revealInFileManager(getSelectedColoumnZero());
}

void ZipDocument::openDocumentWithPath(const std::string& path)
{
    if (!shell_)
        return;
    // Without an application for the file the desktop shows nothing at all.
    shell_->openFile(path, [path, owner = static_cast<AlertOwner>(this)](bool opened) {
        if (!opened)
            AlertUtils::alertError(formatWithOne(basicLocalizedString("No application could open \"%@\"."),
                                                 FileUtil::getFileName(path)),
                                   "", owner);
    });
}

IShell::Done ZipDocument::whereWrittenIfUnseen(const std::string& path)
{
    // No file manager showed the result: the status line says where it is.
    return [weak = weak_from_this(), path](bool shown) {
        const auto self = weak.lock();
        if (!self)
            return;
        const bool close = std::exchange(self->closeAfterReveal_, false);
        self->reveal_ = shown ? Reveal::Shown : Reveal::Unseen;
        if (!shown)
            self->showJobResult(formatWithOne(basicLocalizedString("Written to %@"), path));
        if (close) {
            self->reveal_ = Reveal::None;
            if (shown)
                self->closeWhenIdle();
        }
    };
}

std::string ZipDocument::image(const std::string& path)
{
    return IFileEntry::iconName(FileUtil::getFileName(path), FileUtil::isDirectoryFilePath(path));
}

// --- viewing and previewing ---------------------------------------------------------

void ZipDocument::viewFile()
{
    jobs_.cancel();
    const auto entry = std::dynamic_pointer_cast<ZipEntry>(getCurrentSelectedItem());
    if (entry && accessSetFolder(filePath_, [this] { viewFile(); }))
        viewFile(entry, false);
}

void ZipDocument::viewFileInPreview(const std::shared_ptr<IFileEntry>& item)
{
    jobs_.cancel();
    const auto entry = std::dynamic_pointer_cast<ZipEntry>(item);
    if (entry && accessSetFolder(filePath_, [this, item] { viewFileInPreview(item); }))
        viewFile(entry, true);
}

void ZipDocument::viewFile(const std::shared_ptr<ZipEntry>& entry, bool preview)
{
    if (!entry || !isCanUnZip() || !archiveDelegate_)
        return;
    if (preview)
        jobs_.dropWaiting(PreviewJob);
    runJob(
        [this, preview] {
            if (!preview)
                startPanelProgress();
        },
        [this, entry, preview] {
            const std::string folder = ArchiveBase::tempItemDirectory();
            if (preview)
                previewThread(entry, folder);
            else
                viewThread(entry, folder);
        },
        [this] { stopAccessingSecurityScopedResource(); }, preview ? PreviewJob : std::string_view());
}

bool ZipDocument::extractForView(const std::shared_ptr<ZipEntry>& entry, const std::string& folder)
{
    // The file is looked for under the entry's name: one the writer had
    // to change is not there, and ".." would name the folder above.
    if (folder.empty() || isCancelled() || !isWrittenUnderItsName(entry->name()))
        return false;
    IArchive& engine = *archiveDelegate_;
    const auto given = password();
    if (given && !given->empty())
        engine.setPassword(*given);
    engine.unArchivePath(entry.get(), folder);
    if (isCancelled() || engine.archiveError())
        return false;
    // It opened an entry: the window's next view or preview asks nothing.
    if (given && !given->empty())
        rememberPassword(given);
    (void)FileUtil::setFilePermission(platform::appendingPathComponent(folder, entry->name()), ViewedFileMode);
    return true;
}

void ZipDocument::viewThread(const std::shared_ptr<ZipEntry>& entry, const std::string& folder)
{
    if (folder.empty()) {
        showTemporaryFolderFailure();
    } else if (checkPassword(*archiveDelegate_)) {
        setTotalSizeWithNum(entry->uncompressedSize());
        if (extractForView(entry, folder)) {
            const std::string path = platform::appendingPathComponent(folder, entry->name());
            platform::performOnMainThread([weak = weak_from_this(), path] {
                if (const auto self = weak.lock())
                    self->openDocumentWithPath(path);
            });
        } else if (!isCancelled()) {
            // A failed extraction opens nothing and says why.
            platform::performOnMainThread([weak = weak_from_this()] {
                if (const auto self = weak.lock())
                    self->showError();
            });
        }
    }
    stopPanelProgress();
}

void ZipDocument::previewThread(const std::shared_ptr<ZipEntry>& entry, const std::string& folder)
{
    // Without a known password an encrypted archive previews nothing but
    // the entry's icon, and asks nothing.
    if (!correctPwd() && archiveDelegate_->isEncrypted()) {
        platform::performOnMainThread([weak = weak_from_this(), entry] {
            if (const auto self = weak.lock(); self && self->preview_) {
                self->iconOnly_ = entry;
                self->preview_->showIcon();
            }
        });
        return;
    }
    if (!preview_)
        return;
    std::function<void()> show;
    if (extractForView(entry, folder))
        show = preview_->prepareView(entry, platform::appendingPathComponent(folder, entry->name()));
    // The copy is read by now: stepping through a folder of large entries
    // must not fill the temporary folder until the application quits.
    (void)FileUtil::deleteFile(folder);
    if (show && !isCancelled())
        platform::performOnMainThread(std::move(show));
}

void ZipDocument::showTemporaryFolderFailure()
{
    const ArchiveBase::TempFailure failure = ArchiveBase::tempItemDirectoryFailure();
    showErrorMessage(archiveFailedToCreateFileError(failure.folder).localizedDescription(),
                     platform::posixError(failure.errorNumber, failure.folder).localizedDescription());
}

void ZipDocument::rememberPassword(const std::optional<std::string>& password)
{
    // With a password known before, the preview showed no icon for want of it.
    const bool learned = !correctPwd();
    setCorrectPwd(password);
    if (!learned)
        return;
    platform::performOnMainThread([weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->previewAfterPassword();
    });
}

void ZipDocument::previewAfterPassword()
{
    const auto waiting = iconOnly_.lock();
    iconOnly_.reset();
    if (!waiting || isEmpty() || treeBusy_)
        return;
    // Only while it is still the one selected: the user has moved on else,
    // and the preview with them.
    const auto items = getCurrentSelectedItems();
    if (items.size() == 1 && items.front() == waiting &&
        accessSetFolder(filePath_, [this, waiting] { viewFile(waiting, true); }))
        viewFile(waiting, true);
}

// --- the status line -----------------------------------------------------------------------

void ZipDocument::browserSelected()
{
    const auto leaf = showStatus();
    if (leaf && PreviewRules::isCanPreview(leaf->name(), leaf->uncompressedSize()))
        viewFileInPreview(leaf);
}

std::shared_ptr<ZipEntry> ZipDocument::showStatus()
{
    if (treeBusy_ || !window_)
        return nullptr;
    statusShowsResult_ = false;
    // A count begun for another selection is stopped, and its text, when
    // it is on its way already, dropped when it comes.
    stopSizeJob();
    ++sizeGeneration_;
    if (isEmpty()) {
        window_->setStatusText("");
        return nullptr;
    }
    const auto items = getCurrentSelectedItems();
    const auto one = items.size() == 1 ? items.front() : nullptr;
    const std::string itemsWord = basicLocalizedString("items");
    const auto count = [&](int64_t number) { return std::to_string(number) + " " + itemsWord + " , "; };

    if (isUnArchiveType()) {
        const auto entry = std::dynamic_pointer_cast<ZipEntry>(one);
        if (entry && entry->isLeaf()) {
            const std::string stored = entry->hasCompressedSize() ? FileUtil::formatSize(entry->compressedSize())
                                                                  : std::string(ZipEntry::NoSizeText);
            window_->setStatusText(stored + "/" + FileUtil::formatSize(entry->uncompressedSize()) + " - " +
                                   entry->path());
            return entry;
        }
        if (entry) {
            window_->setStatusText(count(entry->totalNumber()) + FileUtil::formatSize(entry->totalSize()) + " - " +
                                   entry->path());
        } else {
            window_->setStatusText(count(rootEntry_->totalNumber()) +
                                   FileUtil::formatSize(FileUtil::getFileSize(filePath_)) + "/" +
                                   FileUtil::formatSize(rootEntry_->totalSize()) + " - " + filePath_);
        }
        return nullptr;
    }
    const std::string loading = basicLocalizedString("Loading...");
    if (one && one->isLeaf()) {
        window_->setStatusText(FileUtil::formatSize(one->size()) + " - " + one->path());
    } else if (one) {
        window_->setStatusText(loading + one->path());
        computeSize({one->path()});
    } else {
        window_->setStatusText(loading);
        computeSize(topLevelPaths());
    }
    return nullptr;
}

void ZipDocument::showJobResult(const std::string& text)
{
    if (!window_)
        return;
    window_->setStatusText(text);
    statusShowsResult_ = true;
}

void ZipDocument::refreshJobResult()
{
    if (statusShowsResult_)
        (void)showStatus();
}

void ZipDocument::showCancelled()
{
    platform::performOnMainThread([weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->showJobResult(basicLocalizedString("Cancelled: nothing was written."));
    });
}

void ZipDocument::stopSizeJob()
{
    if (!filesizeThread_)
        return;
    // Its walk stops at this document's own notification; others' walks
    // (another window, a zip's total) go on.
    platform::NotificationCenter::defaultCenter().postNotification(TotalSizeCancelNotification, &filesizeThread_);
    filesizeThread_->cancel();
    filesizeThread_->join();
    filesizeThread_.reset();
}

void ZipDocument::computeSize(const std::vector<std::string>& paths)
{
    stopSizeJob();
    const uint64_t generation = ++sizeGeneration_;
    filesizeThread_ = std::make_unique<platform::Thread>([this, paths, generation] {
        computeFolderFileSize(paths, generation);
    });
    filesizeThread_->start();
}

void ZipDocument::computeFolderFileSize(const std::vector<std::string>& paths, uint64_t generation)
{
    auto sizing = std::make_shared<FilePropertyFileNumAndSize>(paths, &filesizeThread_);
    sizing->setIsContainsSelf(false);
    sizing->setPropertyOptions(FilePropertyOptions::instance(Preferences::getISIgnoreHiddenFileWhileArchive()));
    const auto total = sizing->execute();
    if (!total || isCancelled())
        return;
    std::string text = std::to_string(sizing->fileNumber() + sizing->folderNumber()) + " " +
                       basicLocalizedString("items") + " , " + FileUtil::formatSize(*total);
    if (paths.size() == 1)
        text += " - " + paths.front();
    // Posted, never waited for: the main thread may be waiting for this
    // thread to end. A newer count makes this one's text stale.
    platform::performOnMainThread([weak = weak_from_this(), text, generation] {
        const auto self = weak.lock();
        if (self && self->window_ && self->sizeGeneration_ == generation)
            self->window_->setStatusText(text);
    });
}
