// Composing a zip: dropped and added items, the target folder, and the job
// that writes the archive aside and moves it into a free name.

#include "document/ZipDocument.h"
#include "platform/PathString.h"

#include "Archive/core/ArchiveBase.h"
#include "Archive/zipwriter/UZipFileArchive.h"
#include "appcore/AlertUtils.h"
#include "appcore/Preferences.h"
#include "appcore/SandBoxUtils.h"
#include "base/core/BasicBundle.h"
#include "base/files/FilePropertyFileNumAndSize.h"
#include "base/files/FilePropertyOptions.h"
#include "base/files/FileUtil.h"
#include "document/FileSystemNode.h"
#include "document/IDocumentWindow.h"
#include "document/IFolderPanel.h"
#include "document/IShell.h"
#include "platform/MainThread.h"
#include "platform/Wipe.h"

#include <algorithm>

// --- adding and removing items -------------------------------------------------

ZipDocument::DragOperation ZipDocument::draggingEntered(const std::vector<std::string>& paths) const
{
    if (isExecuting())
        return DragOperation::None;
    // A drop of archives, or any drop while isCanUnZip() is false, is offered as a copy. The empty
    // check is needed because isArchiveFiles holds for an empty list.
    if (isArchiveFiles(paths) || !isCanUnZip())
        return paths.empty() ? DragOperation::None : DragOperation::Copy;
    return DragOperation::None;
}

// Always reports the drop as taken; loadFiles decides whether the paths are opened as archives or
// added as items.
bool ZipDocument::performDragOperation(const std::vector<std::string>& paths)
{
    loadFiles(paths);
    return true;
}

void ZipDocument::loadFiles(const std::vector<std::string>& paths, bool isAutoExtract)
{
    // Every path of an empty list is an archive, and none is the first.
    if (paths.empty())
        return;
    // For archives, the first is loaded into this document and shown. Each of the rest goes to
    // openInAnotherWindow_ with the same auto-extract flag, and is skipped if no handler is set.
    if (isArchiveFiles(paths)) {
        isAutoExtract_ = isAutoExtract;
        loadFileStart(paths.front());
        if (window_)
            window_->show();
        for (size_t i = 1; i < paths.size(); ++i)
            if (openInAnotherWindow_)
                openInAnotherWindow_(paths[i], isAutoExtract);
        return;
    }
    // Any other paths are handed to addFileToZip through selectedURLS_, which it reads and then
    // clears.
    selectedURLS_ = paths;
    addFileToZip();
}

void ZipDocument::pickDirectoryOrFilesAddToZip()
{
    // Cleared first, so a panel that is cancelled or returns nothing cannot leave an earlier
    // choice to be added.
    selectedURLS_.clear();
    if (!panel_)
        return;
    panel_->pickFilesAndFolders({basicLocalizedString("Choose"), basicLocalizedString("Confirm"), std::nullopt,
                                 std::nullopt},
                                [weak = weak_from_this()](std::vector<std::string> chosen) {
                                    // The document is held weakly. If it is gone by the time the
                                    // panel answers, or nothing was chosen, the answer is dropped.
                                    const auto self = weak.lock();
                                    if (!self || chosen.empty())
                                        return;
                                    self->selectedURLS_ = std::move(chosen);
                                    // The add is posted to the main thread, and the document is
                                    // checked again there, since it may have gone in between.
                                    platform::performOnMainThread([weak] {
                                        if (const auto again = weak.lock())
                                            again->addFileToZip();
                                    });
                                });
}

void ZipDocument::addFileToZip()
{
    // With nothing chosen, no nodes are made and archiveType_ keeps its value.
    if (selectedURLS_.empty())
        return;
    std::vector<std::shared_ptr<FileSystemNode>> nodes;
    for (const std::string& path : selectedURLS_)
        nodes.push_back(std::make_shared<FileSystemNode>(path));
    // Each chosen path becomes one top-level node. After any add, the document is in
    // ComposingType.
    rootNode_->addChilds(nodes);
    archiveType_.store(ComposingType);
    reloadBrowser();
    setToolItemsEnabled();
    selectedURLS_.clear();
}

void ZipDocument::deleteItems()
{
    if (!isArchiveType())
        return;
    std::vector<std::shared_ptr<FileSystemNode>> selected;
    // Only selected items that are FileSystemNode objects are removed; any other kind is ignored.
    for (const auto& item : getSelectedColoumnZero())
        if (auto node = std::dynamic_pointer_cast<FileSystemNode>(item))
            selected.push_back(std::move(node));
    rootNode_->removeItems(selected);
    // Removing the last top-level item puts the document back in EmptyType.
    if (rootNode_->childNodes().empty())
        archiveType_.store(EmptyType);
    reloadBrowser();
    setToolItemsEnabled();
}

std::vector<std::string> ZipDocument::topLevelPaths() const
{
    std::vector<std::string> paths;
    // One path per top-level node, in node order; nested nodes are not listed.
    for (const auto& node : rootNode_->childNodes())
        paths.push_back(node->path());
    return paths;
}

// --- choosing the target ---------------------------------------------------------

void ZipDocument::saveZip()
{
    // A plain save drops any password left from an earlier password save, so this zip is written
    // without one.
    passwordZip_.reset();
    saveZipDetail();
}

void ZipDocument::saveZipWithPassword()
{
    auto answer = AlertUtils::newPasswordInput("Password", this);
    // A cancelled or empty password writes nothing and leaves the previous passwordZip_ untouched.
    if (!answer || answer->empty())
        return;
    passwordZip_ = std::move(answer);
    saveZipDetail();
}

void ZipDocument::saveZipTo()
{
    passwordZip_.reset();
    // On refusal, selectedFiles_ is not refreshed either.
    if (!isCanSaveZip())
        return;
    selectedFiles_ = topLevelPaths();
    pickDirectorySaveZipAs();
}

// The chooser starts beside the first item, where the zip goes unasked.
void ZipDocument::pickDirectorySaveZipAs()
{
    // When there are no items, the chooser gets no start folder. Otherwise it starts in the first
    // item's folder; the panel sets destination_ before zipMain runs.
    pickDirectory([this] { zipMain(); },
                  selectedFiles_.empty() ? std::nullopt
                                         : std::optional<std::string>(FileUtil::getFileDirectory(selectedFiles_.front())));
}

void ZipDocument::saveZipDetail()
{
    if (!isArchiveType() || !isCanSaveZip())
        return;
    selectedFiles_ = topLevelPaths();
    // Worked example: "/a/x.txt" and "/a/y" both give "/a", so the zip goes there. "/a/x" and
    // "/b/y" differ, so the user is asked for a folder.
    const std::string folder = FileUtil::getFileDirectory(selectedFiles_.front());
    const bool oneFolder = std::all_of(selectedFiles_.begin(), selectedFiles_.end(), [&](const std::string& path) {
        return FileUtil::getFileDirectory(path) == folder;
    });
    // Items of several folders never go to one of them unasked.
    if (!oneFolder) {
        pickDirectorySaveZipAs();
        return;
    }
    destination_ = folder;
    // Access is tried in this order: a folder writable as it is, then a stored sandbox grant, and
    // finally asking the user, starting in that same folder.
    if (FileUtil::isWriteAble(folder)) {
        zipMain();
        return;
    }
    if (isSandbox_) {
        if (const auto grant = SandBoxUtils::getBookMarkURL(folder, false)) {
            zipMain(grant);
            return;
        }
    }
    pickDirectorySelector([this] { zipMain(); }, folder);
}

void ZipDocument::setZipFullPath()
{
    // Without a destination or an item there is nothing to name. Otherwise destination_ becomes a
    // free "<first item>.zip" name inside it; for example, "/a" with "/a/report.txt" asks for
    // "report" with "zip".
    if (!destination_ || selectedFiles_.empty())
        return;
    destination_ = FileUtil::getCreateFileName(*destination_, FileUtil::getFileNameNoExtension(selectedFiles_.front()),
                                               "zip");
}

// --- the job --------------------------------------------------------------------------

void ZipDocument::zipMain(const std::optional<std::string>& bookmarkURL)
{
    if (!destination_ || selectedFiles_.empty())
        return;
    const auto selected = getSelectedColoumnZero();
    // The zip is named after the first selected row if there is one, else after the first
    // top-level item, without its extension. For example, "/a/photos.tar" gives "photos".
    zipFileName_ = FileUtil::getFileNameNoExtension(selected.empty() ? selectedFiles_.front() : selected.front()->path());
    // Copied now: the start step puts it back into destination_, so a folder chosen meanwhile by
    // another action does not redirect this job.
    const std::string target = *destination_;
    runJob(
        [this, target, bookmarkURL] {
            destination_ = target;
            refreshJobResult();
            startAccessingSecurityScopedResource(bookmarkURL);
            setTopText(basicLocalizedString("Compressing"));
        },
        [this, paths = selectedFiles_, target, name = zipFileName_, password = passwordZip_]() mutable {
            zipFiles(paths, target, name, password);
            // The job's copy of the password is wiped as soon as the zip is written.
            if (password)
                platform::wipe(*password);
        },
        [this] { stopAccessingSecurityScopedResource(); }, ZipJob);
}

uint64_t ZipDocument::computeFileSize(const std::vector<std::string>& paths,
                                      std::shared_ptr<FilePropertyFileNumAndSize>* operation) const
{
    // Only this document's own cancel stops its count: a status line of
    // another window never cuts a zip's total short.
    auto sizing = std::make_shared<FilePropertyFileNumAndSize>(paths, this);
    sizing->setIsContainsSelf(false);
    sizing->setPropertyOptions(FilePropertyOptions::instance(Preferences::getISIgnoreHiddenFileWhileArchive()));
    // When execute() yields no value, the size counted so far in totalSize() is used as the total.
    const uint64_t total = sizing->execute().value_or(sizing->totalSize());
    // A caller passing a pointer keeps the sizing operation; with null, it is released on return.
    if (operation)
        *operation = sizing;
    return total;
}

void ZipDocument::zipFiles(const std::vector<std::string>& paths, const std::string& target, const std::string& name,
                           const std::optional<std::string>& password)
{
    startPanelProgress();
    setTotalSizeWithNum(computeFileSize(paths));
    // The zip is first written into a temporary folder. With no such folder, the sheet is stopped
    // and nothing is written.
    const std::string folder = ArchiveBase::tempItemDirectory();
    if (folder.empty()) {
        showTemporaryFolderFailure();
        stopPanelProgress();
        return;
    }
    // For example, name "report" gives "<temporary folder>/report.zip".
    const std::string written = platform::appendingPathComponent(folder, name + ".zip");

    UZipFileArchive::ZipOutcome outcome;
    // A cancel during the size count skips writing; the cancelled branch below then removes the
    // folder.
    if (!isCancelled()) {
        auto options = FilePropertyOptions::instance(Preferences::getISIgnoreHiddenFileWhileArchive());
        options->setPassword(password);
        outcome = UZipFileArchive::zipItemsWithParentRelative(paths, this, written, options);
    }

    // Set only once the zip sits at its final path inside target.
    std::optional<std::string> result;
    if (isCancelled() || !outcome.written) {
        // Nothing half written reaches the destination.
        (void)FileUtil::deleteFile(folder);
        // One file that cannot be read fails the whole zip, as a half zip
        // would pass for a whole one: the alert says first that there is
        // no zip, then why.
        if (!isCancelled())
            showErrorMessage(formatWithOne(basicLocalizedString("\"%@\" was not made."), name + ".zip"),
                             outcome.message.empty() ? archiveFailedToCreateFileError(written).localizedDescription()
                                                     : outcome.message);
    } else {
        // Another writer may take the free name between the look and the move.
        std::string path;
        // Each attempt asks for a fresh free name. A false return from moveItem is taken as the
        // move having been done, which ends the loop.
        for (int attempt = 0; attempt < 2 && !result; ++attempt) {
            path = FileUtil::getCreateFileName(target, name, "zip");
            if (!FileUtil::moveItem(written, path))
                result = path;
        }
        // The temporary folder is removed only after a move. If both moves fail it is kept, and
        // the alert names the written zip so the user can still find it.
        if (result)
            (void)FileUtil::deleteFile(folder);
        else
            showErrorMessage(archiveFailedToCreateFileError(path).localizedDescription(), written);
    }
    // A FIFO, a socket or a device has no place in a zip: the zip is made
    // without it, and the user learns which were left out.
    if (result && !outcome.skipped.empty())
        showErrorMessage(formatWithOne(basicLocalizedString("\"%@\" was made without what a zip cannot store."),
                                       FileUtil::getFileName(*result)),
                         outcome.message);
    // "Cancelled" is shown only when no zip was placed.
    if (!result && isCancelled())
        showCancelled();
    stopPanelProgress();
    // A no-op when there is no result; otherwise the new zip is revealed on the main thread.
    selectFileInFinder(result);
}
