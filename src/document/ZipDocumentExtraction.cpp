// Extraction: where to, the staging folder, the worker, naming and moving
// the result out, and what follows the sheet's end.

#include "document/ZipDocument.h"
#include "platform/PathString.h"

#include "Archive/core/ArchiveBase.h"
#include "confined/ExtractionWriter.h"
#include "Archive/core/ZipEntry.h"
#include "appcore/Preferences.h"
#include "appcore/SandBoxUtils.h"
#include "base/core/BasicBundle.h"
#include "base/files/FileUtil.h"
#include "document/IFolderPanel.h"
#include "document/IShell.h"
#include "platform/FileSystem.h"
#include "platform/MainThread.h"
#include "platform/StandardPaths.h"


namespace {

std::vector<std::shared_ptr<ZipEntry>> asEntries(const std::vector<std::shared_ptr<IFileEntry>>& items)
{
    std::vector<std::shared_ptr<ZipEntry>> entries;
    for (const auto& item : items)
        if (auto entry = std::dynamic_pointer_cast<ZipEntry>(item))
            entries.push_back(std::move(entry));
    return entries;
}

} // namespace

// --- entry points ----------------------------------------------------------------

void ZipDocument::unArchive()
{
    if (!isCanUnZip() || !archiveDelegate_)
        return;
    extractBesideArchive();
    chooseAccess([this] { unzip(); }, [this](const std::string& grant) { unzipWithBookMarkURL(grant); });
}

void ZipDocument::unArchiveTo()
{
    if (isCanUnZip())
        pickDirectoryExtractAs();
}

void ZipDocument::unArchiveSelectedItem()
{
    if (!isCanUnZip() || !archiveDelegate_)
        return;
    extractBesideArchive();
    chooseAccess([this] { unArchiveSelected(); },
                 [this](const std::string& grant) { unArchiveSelected(grant); });
}

void ZipDocument::unArchiveSelectedItemAs()
{
    if (isCanUnZip())
        pickDirectoryExtractSelectedAs();
}

// Into the folder the archive was opened in, the one held since then.
void ZipDocument::extractBesideArchive()
{
    destination_ = platform::deletingLastPathComponent(filePath_);
    destinationFolder_ = archiveFolder_;
}

// The archive's own folder when it may be written; in the sandbox, a grant
// stored for it; else the user picks a folder, starting there.
void ZipDocument::chooseAccess(std::function<void()> start, std::function<void(const std::string&)> startWithGrant)
{
    if (FileUtil::isWriteAble(*destination_)) {
        start();
        return;
    }
    if (isSandbox_) {
        if (const auto grant = SandBoxUtils::getBookMarkURL(*destination_, false)) {
            startWithGrant(*grant);
            return;
        }
    }
    pickDirectorySelector(std::move(start), destination_);
}

void ZipDocument::unzip()
{
    unzip(rootEntry_, std::nullopt);
}

void ZipDocument::unzipWithBookMarkURL(const std::string& bookmarkURL)
{
    unzip(rootEntry_, bookmarkURL);
}

void ZipDocument::unArchiveSelected()
{
    unzipItems(asEntries(getCurrentSelectedItems()));
}

void ZipDocument::unArchiveSelected(const std::string& bookmarkURL)
{
    unzipItems(asEntries(getCurrentSelectedItems()), bookmarkURL);
}

void ZipDocument::unzip(std::shared_ptr<ZipEntry> entry, const std::optional<std::string>& bookmarkURL)
{
    startExtraction({std::move(entry)}, true, bookmarkURL);
}

void ZipDocument::unzipItems(const std::vector<std::shared_ptr<ZipEntry>>& items,
                             const std::optional<std::string>& bookmarkURL)
{
    if (!items.empty())
        startExtraction(items, false, bookmarkURL);
}

// --- the job ---------------------------------------------------------------------

void ZipDocument::startExtraction(std::vector<std::shared_ptr<ZipEntry>> items, bool whole,
                                  const std::optional<std::string>& bookmarkURL)
{
    if (!destination_ || !archiveDelegate_)
        return;
    const std::string target = *destination_;
    const std::string name = whole ? getZipEntryName(*items.front()) : FileUtil::getFileName(filePath_);
    std::shared_ptr<const platform::UniqueFd> folder = destinationFolder_;
    runJob(
        [this, target, name, bookmarkURL] {
            destination_ = target;
            refreshJobResult();
            startAccessingSecurityScopedResource(bookmarkURL);
            setTopText(basicLocalizedString("Extracting") + " " + name);
            startPanelProgress();
        },
        [this, items = std::move(items), whole, target, folder = std::move(folder)] {
            // Asked here, not on the main thread: an engine may read the
            // whole archive to learn whether anything is encrypted.
            if (!checkPassword(*archiveDelegate_)) {
                stopPanelProgress();
                return;
            }
            unzipThread(items, whole, target, folder);
        },
        [this] { stopAccessingSecurityScopedResource(); }, ExtractionJob);
}

void ZipDocument::unzipThread(const std::vector<std::shared_ptr<ZipEntry>>& items, bool whole,
                              const std::string& target, const std::shared_ptr<const platform::UniqueFd>& folder)
{
    IArchive& engine = *archiveDelegate_;
    // The folder held since it was chosen is written into, never the one
    // its name may lead to now; once its name leads elsewhere, nothing is
    // written at all, lest the user look for the files where they are not.
    if (folder && !platform::StagingDirectory::namesFolder(target, folder->get())) {
        stopPanelProgress(0);
        showErrorMessage(archiveFailedToCreateFileError(target).localizedDescription(),
                         target + ": " + basicLocalizedString("the folder changed while it was used"));
        return;
    }
    // Held for the whole run: no other run, here or in another container
    // or machine, takes it for a leftover while it is in use.
    std::optional<platform::StagingDirectory> staging =
        folder ? platform::makeStagingDirectory(folder->get(), target) : platform::makeStagingDirectory(target);
    if (!staging) {
        const int number = errno;
        stopPanelProgress(0);
        showErrorMessage(archiveFailedToCreateFileError(target).localizedDescription(),
                         platform::posixError(number, target).localizedDescription());
        return;
    }
    setTotalSizeWithNum(whole ? rootEntry_->totalSize() : ZipEntry::totalSizes(items));

    const auto given = password();
    if (!isCancelled()) {
        if (given && !given->empty())
            engine.setPassword(*given);
        // Through the work folder held open: another user who renames the
        // staging folder away and puts a link in its place leads nothing
        // written elsewhere. The chosen items go in one run, so an engine
        // that reads its archive front to back reads it once.
        std::vector<const ZipEntry*> chosen;
        for (const auto& item : items)
            chosen.push_back(item.get());
        if (whole)
            engine.unArchivePath(nullptr, staging->heldWork());
        else
            engine.unArchivePaths(chosen, staging->heldWork());
    }
    const auto result = moveDestination(items, whole, *staging, target);
    if (!result && isCancelled())
        showCancelled();
    if (!isCancelled() && !engine.archiveError() && given && !given->empty())
        rememberPassword(given);

    // The reveal is asked for before the sheet ends: the window closing
    // after the extraction waits to learn whether anything showed the result.
    selectFileInFinder(result);
    stopPanelProgress(whole && !isCancelled() ? WholeExtractionCode : 0);
    if (!whole)
        platform::performOnMainThread([weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->showExtractionError();
        });
}

std::optional<std::string> ZipDocument::moveDestination(const std::vector<std::shared_ptr<ZipEntry>>& items,
                                                        bool whole, platform::StagingDirectory& staging,
                                                        const std::string& target)
{
    if (isCancelled() || archiveDelegate_->archiveError())
        return std::nullopt;
    const std::vector<std::shared_ptr<ZipEntry>>& moved = whole ? rootEntry_->childEntries() : items;
    if (moved.empty())
        return std::nullopt;
    const ZipEntry* parent = whole ? rootEntry_.get() : moved.back()->parent();
    if (!parent)
        parent = rootEntry_.get();

    // The work folder moves out whole, made under the umask as any new
    // folder is: the result is not private unless the user's umask says so.
    // Everything moves by the descriptors held since the staging folder was
    // made, into the destination opened then, never by a path that another
    // user could have made lead elsewhere since.
    int sourceFd = staging.folderFd();
    std::string source(platform::lastPathComponent(staging.work()));
    const std::string destination = platform::heldPath(staging.parentFd());
    std::function<std::string()> freeName = [&] {
        return FileUtil::getCreateFolderName(destination, getZipEntryName(*parent));
    };
    // An item whose name the writer had to change ("..", "a\\b") is not where
    // its name says: the work folder moves out whole instead.
    if (moved.size() == 1 && isWrittenUnderItsName(moved.front()->name())) {
        const ZipEntry& item = *moved.front();
        sourceFd = staging.workFd();
        source = item.name();
        if (item.isLeaf())
            freeName = [&] {
                return FileUtil::getCreateFileName(destination, FileUtil::getFileNameNoExtension(item.name()),
                                                   FileUtil::getFileExtension(item.name()));
            };
        else
            freeName = [&] { return FileUtil::getCreateFolderName(destination, getZipEntryName(item)); };
    }

    // The result is named by where its folder is now: another user may
    // have renamed it aside while it was written.
    const std::string shown = platform::StagingDirectory::namesFolder(target, staging.parentFd())
                                  ? target
                                  : platform::shownPath(destination);

    // Another writer may take the free name between the look and the move:
    // one more free name is tried before giving up.
    std::string name;
    int failure = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        name = std::string(platform::lastPathComponent(freeName()));
        failure = FileUtil::renameAt(sourceFd, source, staging.parentFd(), name);
        if (failure == 0)
            return platform::appendingPathComponent(shown, name);
    }
    // Nothing extracted is thrown away: it is left to the user under an
    // ordinary name when it can be given one, hidden where it is otherwise,
    // and never taken for a leftover.
    std::string kept(
        platform::lastPathComponent(FileUtil::getCreateFolderName(destination, getZipEntryName(*parent))));
    if (FileUtil::renameAt(staging.folderFd(), std::string(platform::lastPathComponent(staging.work())),
                           staging.parentFd(), kept) == 0) {
        kept = platform::appendingPathComponent(shown, kept);
    } else {
        // Where it is now: another user may have renamed it aside.
        kept = platform::shownPath(staging.heldWork());
        staging.disown();
    }
    showErrorMessage(archiveFailedToCreateFileError(platform::appendingPathComponent(shown, name),
                                                    archiveSystemCause(failure))
                         .localizedDescription(),
                     kept);
    return std::nullopt;
}

bool ZipDocument::isWrittenUnderItsName(const std::string& name)
{
    return ExtractionWriter::confinedPath(name) == name;
}

std::string ZipDocument::getZipEntryName(const ZipEntry& entry) const
{
    if (!entry.isRootEntry())
        return entry.name();
    const std::string name = FileUtil::getFileNameNoExtension(filePath_);
    const std::string base = FileUtil::getFileNameNoExtension(name);
    if (!base.empty() && innerExtensionBeginsWith(filePath_, isRar(filePath_) ? "part" : "tar"))
        return base;
    return name;
}

void ZipDocument::selectFileInFinder(const std::optional<std::string>& path)
{
    if (!path)
        return;
    platform::performOnMainThread([weak = weak_from_this(), path = *path] {
        if (const auto self = weak.lock(); self && self->shell_) {
            self->reveal_ = Reveal::Pending;
            self->shell_->selectFile(path, self->whereWrittenIfUnseen(path));
        }
    });
}

// --- after the sheet ------------------------------------------------------------------

void ZipDocument::progressDidEnd(int returnCode)
{
    if (returnCode != WholeExtractionCode || showExtractionError() || !Preferences::getIsCloseWindowExtractByAppValue())
        return;
    // A window closing while nothing shows where its files went would leave
    // the user with no trace of them: it waits for the file manager, and
    // stays when there is none, its status line saying where they are.
    switch (reveal_) {
    case Reveal::Pending:
        closeAfterReveal_ = true;
        return;
    case Reveal::Unseen:
        break;
    case Reveal::None:
    case Reveal::Shown:
        closeWhenIdle();
        break;
    }
    reveal_ = Reveal::None;
}

// One failed entry fails the whole run: the alert says first that nothing
// was extracted, then why, lest the user look for the other files.
bool ZipDocument::showExtractionError()
{
    const auto error = archiveDelegate_ ? archiveDelegate_->archiveError() : std::nullopt;
    if (!error)
        return false;
    if (error->code() != ArchiveErrorCancel)
        showErrorMessage(formatWithOne(basicLocalizedString("Nothing was extracted from \"%@\"."),
                                       FileUtil::getFileName(filePath_)),
                         error->localizedDescription());
    return true;
}

void ZipDocument::closeWhenIdle()
{
    if (jobs_.isExecuting())
        closeWhenIdle_ = true;
    else
        close();
}

// --- the folder panel --------------------------------------------------------------------

void ZipDocument::pickDirectorySelector(std::function<void()> selector, const std::optional<std::string>& defaultURL)
{
    std::optional<std::string> message;
    if (defaultURL)
        message = basicLocalizedString("Please click Confirm button to obtain access permission");
    pickDirectory(std::move(selector), defaultURL, std::move(message));
}

void ZipDocument::pickDirectory(std::function<void()> selector, const std::optional<std::string>& startIn,
                                std::optional<std::string> message)
{
    if (!panel_)
        return;
    const FolderPanelRequest request{basicLocalizedString("Choose"), basicLocalizedString("Confirm"), startIn,
                                     std::move(message)};
    panel_->pickDirectory(request, [weak = weak_from_this(), selector = std::move(selector)](
                                       std::optional<std::string> chosen) {
        const auto self = weak.lock();
        if (!self)
            return;
        self->destination_ = chosen;
        // The folder chosen is the one written into, whatever its name
        // leads to by the time the work begins.
        self->destinationFolder_.reset();
        if (!chosen)
            return;
        if (platform::UniqueFd held = platform::StagingDirectory::holdFolder(*chosen))
            self->destinationFolder_ = std::make_shared<const platform::UniqueFd>(std::move(held));
        // After the panel has gone.
        platform::performOnMainThread([weak, selector] {
            if (weak.lock())
                selector();
        });
    });
}

// The chooser starts beside the archive, where its files most often go.
void ZipDocument::pickDirectoryExtractAs()
{
    pickDirectory([this] { unzip(); }, FileUtil::getFileDirectory(filePath_));
}

void ZipDocument::pickDirectoryExtractSelectedAs()
{
    pickDirectory([this] { unArchiveSelected(); }, FileUtil::getFileDirectory(filePath_));
}
