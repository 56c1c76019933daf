// Opening an archive, listing it, the password loop and the names' encoding.

#include "document/ZipDocument.h"

#include "Archive/core/ArchiveBase.h"
#include "Archive/core/ZipEntry.h"
#include "appcore/AlertUtils.h"
#include "appcore/Preferences.h"
#include "appcore/SandBoxUtils.h"
#include "base/core/BasicBundle.h"
#include "base/text/EncodingItem.h"
#include "base/text/EncodingUtil.h"
#include "base/files/FileUtil.h"
#include "document/FileSystemNode.h"
#include "platform/FileSystem.h"
#include "platform/MainThread.h"
#include "platform/PathString.h"

// A translated text with one "%@" for the argument; a text without one
// stands as it is.
std::string ZipDocument::formatWithOne(const std::string& format, const std::string& argument)
{
    const size_t at = format.find("%@");
    if (at == std::string::npos)
        return format;
    return format.substr(0, at) + argument + format.substr(at + 2);
}

void ZipDocument::loadFileStart(std::optional<std::string> url)
{
    if (url && url != fileURL_)
        fileURL_ = std::move(url);
    if (!fileURL_)
        return;
    if (accessSetFolder(*fileURL_, [this] { loadFileStartSetPermission(); }))
        loadFileURL();
}

// The other volumes of a set are read beside the first: only a sandbox
// keeps them from us, and only there is a grant of the folder needed.
bool ZipDocument::accessSetFolder(const std::string& archive, std::function<void()> afterPanel)
{
    const std::string folder = FileUtil::getFileDirectory(archive);
    if (!isSandbox_ || !isRarPart(archive) || FileUtil::isWriteAble(folder))
        return true;
    const auto grant = SandBoxUtils::getBookMarkURL(folder, false);
    if (!grant) {
        pickDirectorySelector(std::move(afterPanel), folder);
        return false;
    }
    startAccessingSecurityScopedResource(grant);
    return true;
}

void ZipDocument::loadFileStartSetPermission()
{
    if (!fileURL_ || !destination_)
        return;
    startAccessingSecurityScopedResource(SandBoxUtils::getBookMarkURL(*destination_));
    const std::string folder = FileUtil::getFileDirectory(*fileURL_);
    if (*destination_ == folder) {
        loadFileStart(fileURL_);
        return;
    }
    stopAccessingSecurityScopedResource();
    pickDirectorySelector([this] { loadFileStartSetPermission(); }, folder);
}

void ZipDocument::loadFileURL()
{
    auto allowAuto = std::make_shared<bool>(false);
    runJob(
        [this, path = *fileURL_] {
            // Nothing else reads the tree until this job has filled it: the
            // browser lets go of it before it is cleared.
            treeBusy_ = true;
            reloadBrowser();
            archiveDelegate_.reset();
            rootEntry_->clear();
            rootNode_->clear();
            filePath_ = path;
            // The passwords of an archive opened before are not tried on this one.
            initUnArchiveType();
            // The window stands for the archive from now on, not for an
            // empty one that takes files.
            setToolItemsEnabled();
            // Its folder is looked up by name this once: what is listed,
            // extracted and previewed afterwards is read through it.
            destinationFolder_.reset();
            archiveFolder_.reset();
            if (platform::UniqueFd folder =
                    platform::StagingDirectory::holdFolder(platform::deletingLastPathComponent(filePath_)))
                archiveFolder_ = std::make_shared<const platform::UniqueFd>(std::move(folder));
            archiveDelegate_ = archive(heldArchivePath(), rootEntry_, "");
            setTopText(basicLocalizedString("Loading..."));
        },
        [this, allowAuto] {
            if (archiveDelegate_)
                readArchive(archiveDelegate_.get(), *allowAuto);
        },
        [this, allowAuto] { listingEnded(*allowAuto); });
}

std::string ZipDocument::heldArchivePath() const
{
    if (!archiveFolder_)
        return filePath_;
    return platform::appendingPathComponent(platform::heldPath(archiveFolder_->get()),
                                            platform::lastPathComponent(filePath_));
}

void ZipDocument::initUnArchiveType()
{
    archiveType_.store(OpenedArchiveType);
    setPassword(std::nullopt);
    setCorrectPwd(std::nullopt);
    std::lock_guard lock(secretsMutex_);
    isNeedPassword_ = false;
    isCheckExistsPwd_ = false;
}

void ZipDocument::readArchive(IArchive* engine, bool& allowAuto)
{
    if (engine->isProgressListFiles()) {
        startPanelProgress(false);
        setTotalSizeWithNum(FileUtil::getFileSize(filePath_));
    } else {
        startPanelProgress(true);
    }
    reListArchive(*engine);
    if (!isCancelled())
        allowAuto = passwordLoop(*engine);
    // A cancelled listing may end without an error: it still extracts nothing.
    allowAuto = allowAuto && !isCancelled();
    stopPanelProgress();
}

void ZipDocument::reListArchive(IArchive& engine)
{
    if (const auto given = password(); given && !given->empty())
        engine.setPassword(*given);
    engine.listFiles();
}

bool ZipDocument::initCheckPassword(IArchive& engine) const
{
    return archiveType() == OpenedArchiveType && rootEntry_->childEntries().empty() && engine.isEncryptedFileName();
}

// Whenever the names are encrypted and nothing listed, a password is asked
// for, whatever the engine says of its data: the list cannot appear without.
bool ZipDocument::passwordLoop(IArchive& engine)
{
    if (!initCheckPassword(engine))
        return true;
    {
        std::lock_guard lock(secretsMutex_);
        isNeedPassword_ = true;
        isCheckExistsPwd_ = true;
    }
    for (;;) {
        const auto answer = alertPasswordPanel();
        setPassword(answer);
        if (!answer || answer->empty() || isCancelled())
            return false;
        reListArchive(engine);
        if (!rootEntry_->childEntries().empty()) {
            setCorrectPwd(answer);
            return true;
        }
    }
}

bool ZipDocument::checkPassword(IArchive& engine)
{
    bool asked;
    {
        std::lock_guard lock(secretsMutex_);
        asked = isCheckExistsPwd_;
    }
    if (!asked) {
        const bool needed = engine.isEncrypted();
        std::lock_guard lock(secretsMutex_);
        isNeedPassword_ = needed;
        isCheckExistsPwd_ = true;
    }
    {
        std::lock_guard lock(secretsMutex_);
        if (!isNeedPassword_ || correctPwd_)
            return true;
    }
    const auto answer = alertPasswordPanel();
    setPassword(answer);
    return answer && !answer->empty();
}

std::optional<std::string> ZipDocument::alertPasswordPanel()
{
    const std::string message = formatWithOne(basicLocalizedString("Please input the password to extract file"),
                                              FileUtil::getFileName(filePath_));
    std::optional<std::string> answer;
    if (!platform::performOnMainThreadAndWait([&] { answer = AlertUtils::passwordInput(message, this); }))
        return std::nullopt;
    return answer;
}

void ZipDocument::listingEnded(bool allowAuto)
{
    treeBusy_ = false;
    stopAccessingSecurityScopedResource();
    reloadBrowser();
    setEncodingListSelected();
    setToolItemsEnabled();
    if (!allowAuto)
        return;
    if (!isOpenedNothing()) {
        autoUnArchive();
        return;
    }
    // An empty window would stand for an archive that is not there, and
    // its Extract would only say the same again: it goes once the user
    // has read why.
    showError([weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->close();
    });
}

bool ZipDocument::isOpenedNothing() const
{
    if (!archiveDelegate_ || !rootEntry_->childEntries().empty())
        return false;
    const auto error = archiveDelegate_->archiveError();
    return error && error->code() != ArchiveErrorCancel;
}

void ZipDocument::autoUnArchive()
{
    if (!showError() && isCanUnZip() && isAutoExtractSettings())
        unArchive();
}

bool ZipDocument::isAutoExtractSettings() const
{
    return isAutoExtract_ || Preferences::getISAutoExtractFileArchiveValue();
}

// The engine's text says what went wrong; the archive's path, which file.
bool ZipDocument::showError(std::function<void()> then)
{
    if (!archiveDelegate_)
        return false;
    const auto error = archiveDelegate_->archiveError();
    if (!error)
        return false;
    if (error->code() != ArchiveErrorCancel)
        showErrorMessage(error->localizedDescription(), filePath_, std::move(then));
    return true;
}

// The alert stands on this document's window, whichever window is active
// when it comes.
void ZipDocument::showErrorMessage(const std::string& message, const std::string& information,
                                   std::function<void()> then)
{
    platform::performOnMainThread(
        [message, information, owner = static_cast<AlertOwner>(this), then = std::move(then)] {
            AlertUtils::alertError(message, information, owner);
            if (then)
                then();
        });
}

void ZipDocument::changeEncoding(const EncodingItem& item)
{
    if (!isUnArchiveType() || !archiveDelegate_)
        return;
    EncodingUtil::saveFileEncoding(filePath_, item.name());
    runJob(
        [this] {
            treeBusy_ = true;
            reloadBrowser();
            archiveDelegate_->setFileEncoding(getCurrentFileEncoding());
            rootEntry_->clear();
            setTopText(basicLocalizedString("Loading..."));
        },
        [this] {
            startPanelProgress(!archiveDelegate_->isProgressListFiles());
            if (archiveDelegate_->isProgressListFiles())
                setTotalSizeWithNum(FileUtil::getFileSize(filePath_));
            reListArchive(*archiveDelegate_);
            stopPanelProgress();
        },
        [this] {
            treeBusy_ = false;
            reloadBrowser();
            setEncodingListSelected();
        });
}
