#pragma once
// The archive document: one window's opened archive, headless. It chooses
// the engine, lists the archive into its entry tree, asks for passwords,
// extracts through a hidden staging folder into names that collide with
// nothing, and reports progress, all behind ports that the window
// implements and tests fake.
//
// Threads: every public operation runs on the main thread but the progress
// receiver (any thread). Long work runs as jobs, one at a time
// (JobRunner): a job asked for while another runs starts when that one has
// ended, and what follows a job (automatic extraction, alerts, reloading
// the browser) runs when it has ended. The tree is never changed while a
// job that reads it runs, and the browser is not shown a tree that a job is
// filling. A document is held by a shared_ptr: a job keeps it alive until
// the job's end has reached the main thread, so closing during a job waits.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Archive/core/IArchive.h"
#include "Archive/core/IArchiveCompleted.h"
#include "document/IShell.h"
#include "base/files/IActionProgress.h"
#include "document/JobRunner.h"
#include "platform/StagingDirectory.h"
#include "platform/NotificationCenter.h"

class EncodingItem;
class FileSystemNode;
class FilePropertyFileNumAndSize;
class IDocumentWindow;
class IFileEntry;
class IFolderPanel;
class IPreviewPort;
class IProgressSheet;
class ZipEntry;

class ZipDocument : public IActionProgress,
                    public IArchiveCompleted,
                    public std::enable_shared_from_this<ZipDocument> {
public:
    // archive_type
    enum ArchiveType : int32_t { EmptyType = 0, ComposingType = 1, OpenedArchiveType = 2 };
    // The sheet's return code of a whole extraction that ran to its end.
    static constexpr int WholeExtractionCode = 10000;

    ZipDocument();
    ~ZipDocument() override;
    ZipDocument(const ZipDocument&) = delete;
    ZipDocument& operator=(const ZipDocument&) = delete;

    // --- ports (not owned; set before use, main thread) ---------------------
    void setWindow(IDocumentWindow* window) { window_ = window; }
    void setProgressSheet(IProgressSheet* sheet) { sheet_ = sheet; }
    void setFolderPanel(IFolderPanel* panel) { panel_ = panel; }
    void setShell(IShell* shell) { shell_ = shell; }
    void setPreview(IPreviewPort* preview) { preview_ = preview; }

    // --- what the document is -----------------------------------------------
    int32_t archiveType() const { return archiveType_.load(); }
    // Nothing loaded, nothing composed, no file.
    bool isEmpty() const;
    bool isUnArchiveType() const { return archiveType() == OpenedArchiveType; }
    bool isArchiveType() const { return archiveType() == ComposingType; }
    // An opened archive, even one that lists nothing.
    bool isCanUnZip() const { return isUnArchiveType(); }
    bool isCanAddFileToZip() const { return !isUnArchiveType(); }
    bool isCanDeleteFiles() const;
    // Composing with items.
    bool isCanSaveZip() const;
    bool isCanView() const;
    bool isCanExtractSelected() const;

    // --- file types ---------------------------------------------------------
    // By the lower-cased extension.
    static bool isZip(const std::string& path);
    static bool isRar(const std::string& path);
    static bool isGZ(const std::string& path);
    static bool isTar(const std::string& path);
    static bool isBZ2(const std::string& path);
    static bool is7z(const std::string& path);
    // Any archive kind; never a folder.
    static bool isArchive(const std::string& path);
    // Every path is an archive (true for none).
    static bool isArchiveFiles(const std::vector<std::string>& paths);
    // A rar whose inner extension begins with "part", as in set.part1.rar.
    static bool isRarPart(const std::string& path);
    // The engine for the document's file, tried zip, rar, gzip, tar, bzip2,
    // 7z; nothing for another extension.
    std::unique_ptr<IArchive> archive(const std::string& path, std::shared_ptr<ZipEntry> rootEntry,
                                      const std::string& password);
    // The encoding remembered for the file; 0xFFFFFFFF (detect) for none.
    uint64_t getCurrentFileEncoding() const;

    // --- fields -------------------------------------------------------------
    const std::optional<std::string>& fileURL() const { return fileURL_; }
    // A document opened for a file reads nothing: it loads when its window
    // has loaded.
    void readFromURL(const std::string& path) { fileURL_ = path; }
    // The window is up: loads the document's file, when it has one.
    void windowControllerDidLoadNib();
    std::string filePath() const;
    std::optional<std::string> password() const;
    std::optional<std::string> correctPwd() const;
    const std::shared_ptr<ZipEntry>& rootEntry() const { return rootEntry_; }
    const std::shared_ptr<FileSystemNode>& rootNode() const { return rootNode_; }
    const std::string& zipFileName() const { return zipFileName_; }
    const std::optional<std::string>& destination() const { return destination_; }
    void setDestination(std::optional<std::string> folder)
    {
        destination_ = std::move(folder);
        destinationFolder_.reset();
    }
    const std::optional<std::string>& destinationURL() const { return destinationURL_; }
    bool isSandbox() const { return isSandbox_; }
    bool isAutoExtract() const { return isAutoExtract_; }
    void setIsAutoExtract(bool value) { isAutoExtract_ = value; }

    // --- opening and listing --------------------------------------------------
    // Opens the file (or the document's own file) and lists it as a job.
    void loadFileStart(std::optional<std::string> url = std::nullopt);
    // After the folder panel of a multi-part rar: the chosen folder must be
    // the archive's own.
    void loadFileStartSetPermission();
    // The automatic item or an encoding: remembered for the file, then the
    // archive is listed again as a job.
    void changeEncoding(const EncodingItem& item);
    // "Automatic", then every encoding by shown name.
    static std::vector<EncodingItem> allEncodingList();
    void setEncodingListSelected();
    void setToolItemsEnabled();
    // Shows the engine's error unless it is a cancel, then runs `then`;
    // true when there is one.
    bool showError(std::function<void()> then = {});
    void autoUnArchive();
    bool isAutoExtractSettings() const;

    // --- the browser ----------------------------------------------------------
    // Nothing for an empty document, and while a job fills the tree.
    std::shared_ptr<IFileEntry> rootItemForBrowser() const;
    // Reloads column 0, selects its first row, refreshes the status line.
    void reloadBrowser();
    // Whatever its kind: a file stands first as much as a folder, and the
    // keys start from a row the user sees chosen.
    void browserSelectedFirstRow();
    void browserSelected();
    std::vector<std::shared_ptr<IFileEntry>> getSelectedColoumn(int column) const;
    std::vector<std::shared_ptr<IFileEntry>> getSelectedColoumnZero() const { return getSelectedColoumn(0); }
    std::vector<std::shared_ptr<IFileEntry>> getCurrentSelectedItems() const;
    std::shared_ptr<IFileEntry> getCurrentSelectedItem() const;
    // None without a selected column; the root entry for column 0; else the
    // single selected item of the column before.
    std::shared_ptr<IFileEntry> getSelectedItemColumnParentItem() const;

    // --- actions of the browser and the context menu ---------------------------
    // A click or the arrow keys: the status line, and the preview it starts.
    void browserCellSelected() { browserSelected(); }
    // View for an archive entry; a composed file opens as itself.
    void browserDoubleClick();
    // The archive file, or a composed item (the current column's first
    // selected, else the first top-level one), shown in the file manager.
    void revindInFinder();
    // The same, but a composition takes column 0's selection.
    void openArchiveParent();
    void openDocumentWithPath(const std::string& path);
    // The icon (a freedesktop name) that stands for the file's kind.
    static std::string image(const std::string& path);

    // --- viewing and previewing an entry ------------------------------------------
    // Extracts the selected entry into a fresh temporary folder and opens it
    // in its default application, behind the sheet.
    void viewFile();
    // Extracts the item for the preview column, without the sheet.
    void viewFileInPreview(const std::shared_ptr<IFileEntry>& item);
    // The status line's sizes: a count of its own, cancelled by the next.
    void computeSize(const std::vector<std::string>& paths);

    // --- jobs and the progress sheet -------------------------------------------
    // Runs the body as this document's next job; with `animating` the sheet
    // shows (determinate) when the job starts.
    void startThread(std::function<void()> body, bool animating = true);
    bool isExecuting() const { return jobs_.isExecuting(); }
    // The sheet's Cancel: marks the running job; its end comes later.
    void cancelThread();
    void cancel() { cancelThread(); }
    // Cancels what runs and forgets what waits; the window closes once the
    // running job has ended.
    void close();
    // Why a running job would be stopped.
    enum class StopReason { Quit, Close };
    // True when no job runs whose result stopping it throws away (an
    // extraction, a zip being written), or when the user, asked on this
    // document's window, agrees to stop it; the caller then stops it, and
    // what it had written goes with it. Nothing is stopped here. A job that
    // ends while the question is up takes the question down, and the
    // answer is as if it had not run.
    bool mayStop(StopReason reason);
    bool isClosed() const { return closed_; }
    // From any thread: the sheet shows, hides (with the code), in order.
    void startPanelProgress(bool indeterminate = false);
    void stopPanelProgress(int returnCode = 0);
    // The notification's object, when there is one, points to the code.
    void stopAnimationNoti(const platform::Notification& notification);
    void setTopText(const std::string& text);
    // From any thread: the new total, nothing done yet.
    void setTotalSizeWithNum(uint64_t total);

    // IActionProgress, from any thread. Reports reach the sheet later and
    // gathered; those of a cancelled job never do.
    void progressFinished(uint64_t bytes) override;
    void progressUpdateCurrentSize(uint64_t position) override;
    // Main thread.
    uint64_t currentSize() const override { return currentSize_; }
    uint64_t totalSize() const override { return totalSize_; }
    void setTotalSize(uint64_t size) override { totalSize_ = size; }

    // IArchiveCompleted: both hide the sheet.
    void onArchiveFinishedSuccess(const std::string& path, bool isDir) override;
    void onArchiveFinishedFailed(const std::string& path, bool isDir, const std::string& msg) override;

    // --- extraction -----------------------------------------------------------
    // Toolbar Extract: the whole archive into its own folder.
    void unArchive();
    // Toolbar Extract As...: the whole archive into a chosen folder.
    void unArchiveTo();
    // Context menu: the selected entries into the archive's folder / a chosen one.
    void unArchiveSelectedItem();
    void unArchiveSelectedItemAs();
    // The whole archive into `destination`.
    void unzip();
    void unzipWithBookMarkURL(const std::string& bookmarkURL);
    // The selected entries into `destination`.
    void unArchiveSelected();
    void unArchiveSelected(const std::string& bookmarkURL);
    void unzipItems(const std::vector<std::shared_ptr<ZipEntry>>& items,
                    const std::optional<std::string>& bookmarkURL = std::nullopt);
    // The name of an entry's result; for the root, the archive's name without
    // its extension (and without an inner "tar…" one, or "part…" for rar).
    std::string getZipEntryName(const ZipEntry& entry) const;
    // The sheet's end: after a whole extraction, closes the window when the
    // preference says so and nothing went wrong.
    void progressDidEnd(int returnCode);

    // The folder panel; on OK `destination` becomes the folder and the
    // selector runs on the main thread afterwards, on Cancel it becomes none.
    // With a default folder the panel starts there and explains that
    // confirming grants access.
    void pickDirectorySelector(std::function<void()> selector,
                               const std::optional<std::string>& defaultURL = std::nullopt);
    // Extract As...: the panel starts in the archive's folder.
    void pickDirectoryExtractAs();
    void pickDirectoryExtractSelectedAs();

    // --- composing a zip ------------------------------------------------------
    enum class DragOperation { None, Copy };
    // Archives only may go to any window not busy; anything else only to a
    // window without an opened archive.
    DragOperation draggingEntered(const std::vector<std::string>& paths) const;
    bool performDragOperation(const std::vector<std::string>& paths);
    // Archives only: the first opens here, the others each in a window of
    // their own. Anything else joins the composed tree.
    void loadFiles(const std::vector<std::string>& paths, bool isAutoExtract = false);
    // Where loadFiles sends the archives after the first (the controller).
    void setOpenInAnotherWindow(std::function<void(const std::string& path, bool isAutoExtract)> open)
    {
        openInAnotherWindow_ = std::move(open);
    }
    void addToZip() { pickDirectoryOrFilesAddToZip(); }
    void pickDirectoryOrFilesAddToZip();
    void addFileToZip();
    // Removes the items selected in column 0 from the composition (the
    // toolbar's and the key's Delete); nothing on disk is touched.
    void deleteItems();
    void saveZip();
    void saveZipWithPassword();
    void saveZipTo();
    void saveZipDetail();
    void zipMain(const std::optional<std::string>& bookmarkURL = std::nullopt);
    void setZipFullPath();
    // Zip As...: the panel starts in the first item's folder.
    void pickDirectorySaveZipAs();
    // The bytes below the paths, with the hidden-file preference; the
    // computation comes back through `operation` for its counts.
    uint64_t computeFileSize(const std::vector<std::string>& paths,
                             std::shared_ptr<FilePropertyFileNumAndSize>* operation = nullptr) const;

    // --- folder access ----------------------------------------------------------
    // Only in the sandbox: the grant given, or that of `destination`
    // (created when missing), becomes `destinationURL`.
    void startAccessingSecurityScopedResource(const std::optional<std::string>& url = std::nullopt);
    void stopAccessingSecurityScopedResource();

private:
    // Listing (ZipDocumentListing.cpp).
    // Whether the work on a multi-part archive may go on now; false when the
    // folder panel was shown, to go on with `afterPanel`.
    bool accessSetFolder(const std::string& archive, std::function<void()> afterPanel);
    void loadFileURL();
    // The archive as the engines read it: through the folder held since it
    // was opened, when it could be.
    std::string heldArchivePath() const;
    void readArchive(IArchive* engine, bool& allowAuto);
    void reListArchive(IArchive& engine);
    void initUnArchiveType();
    bool initCheckPassword(IArchive& engine) const;
    bool passwordLoop(IArchive& engine);
    bool checkPassword(IArchive& engine);
    std::optional<std::string> alertPasswordPanel();
    void showErrorMessage(const std::string& message, const std::string& information = "",
                          std::function<void()> then = {});
    void listingEnded(bool allowAuto);
    // The listing failed and found no entry: there is no archive to show.
    bool isOpenedNothing() const;

    // Extraction (ZipDocumentExtraction.cpp).
    void extractBesideArchive();
    void chooseAccess(std::function<void()> start, std::function<void(const std::string&)> startWithGrant);
    void unzip(std::shared_ptr<ZipEntry> entry, const std::optional<std::string>& bookmarkURL);
    void startExtraction(std::vector<std::shared_ptr<ZipEntry>> items, bool whole,
                         const std::optional<std::string>& bookmarkURL);
    // `folder` is the target held since it was chosen (none: it is opened
    // by its path now, once).
    void unzipThread(const std::vector<std::shared_ptr<ZipEntry>>& items, bool whole, const std::string& target,
                     const std::shared_ptr<const platform::UniqueFd>& folder);
    std::optional<std::string> moveDestination(const std::vector<std::shared_ptr<ZipEntry>>& items, bool whole,
                                               platform::StagingDirectory& staging, const std::string& target);
    // The safe writer writes the entry under exactly this name, directly in
    // the folder it is given.
    static bool isWrittenUnderItsName(const std::string& name);
    // The extension before the last one (part1 in set.part1.rar) begins
    // with the prefix, ignoring case.
    static bool innerExtensionBeginsWith(const std::string& path, const std::string& prefix);
    void selectFileInFinder(const std::optional<std::string>& path);
    // The folder panel starting in `startIn` (its own choice without),
    // with the message under its folders when there is one.
    void pickDirectory(std::function<void()> selector, const std::optional<std::string>& startIn,
                       std::optional<std::string> message = std::nullopt);
    // The format's first "%@" replaced by the argument.
    static std::string formatWithOne(const std::string& format, const std::string& argument);
    // What a reveal of a written result does when no file manager took it.
    IShell::Done whereWrittenIfUnseen(const std::string& path);
    // showError() after an extraction, which writes all or nothing: the
    // alert says that nothing was extracted, and the engine's text why.
    bool showExtractionError();
    void closeWhenIdle();

    // Viewing and previewing (ZipDocumentViewing.cpp).
    void viewFile(const std::shared_ptr<ZipEntry>& entry, bool preview);
    void viewThread(const std::shared_ptr<ZipEntry>& entry, const std::string& folder);
    void previewThread(const std::shared_ptr<ZipEntry>& entry, const std::string& folder);
    bool extractForView(const std::shared_ptr<ZipEntry>& entry, const std::string& folder);
    // Any thread: keeps a password that opened an entry, and has the entry
    // the preview could only show as an icon previewed again.
    void rememberPassword(const std::optional<std::string>& password);
    void previewAfterPassword();
    // Any thread, after ArchiveBase::tempItemDirectory() answered "": tells
    // the user which folder could not be made and why, as a destination
    // that cannot be written is told.
    void showTemporaryFolderFailure();
    // The status line for the selection (empty for an empty window); the
    // archive file it names, which the caller may preview.
    std::shared_ptr<ZipEntry> showStatus();
    // What a job that writes did, in the status line until the selection
    // changes or the next such job starts (refreshJobResult()): the
    // line never speaks of a result that is not the last job's.
    void showJobResult(const std::string& text);
    void refreshJobResult();
    // Any thread: a job cancelled before it wrote anything says so.
    void showCancelled();
    void computeFolderFileSize(const std::vector<std::string>& paths, uint64_t generation);
    void stopSizeJob();
    void revealInFileManager(std::vector<std::shared_ptr<IFileEntry>> items);

    // Composing (ZipDocumentComposing.cpp).
    std::vector<std::string> topLevelPaths() const;
    void zipFiles(const std::vector<std::string>& paths, const std::string& target, const std::string& name,
                  const std::optional<std::string>& password);

    // Jobs and progress (ZipDocumentJobs.cpp).
    // The kinds of the jobs whose result the user waits for.
    static constexpr std::string_view ExtractionJob = "extraction";
    static constexpr std::string_view ZipJob = "zip";
    // A job's body asks this between its steps.
    static bool isCancelled();
    void runJob(std::function<void()> start, std::function<void()> body, std::function<void()> ended,
                std::string_view kind = {});
    void jobEnded();
    void postProgress();
    void showProgress();
    void closeNow();

    void setPassword(std::optional<std::string> password);
    void setCorrectPwd(std::optional<std::string> password);

    // Ports.
    IDocumentWindow* window_ = nullptr;
    IProgressSheet* sheet_ = nullptr;
    IFolderPanel* panel_ = nullptr;
    IShell* shell_ = nullptr;
    IPreviewPort* preview_ = nullptr;
    // Main thread: the entry the preview shows as its icon only, for want
    // of the archive's password.
    std::weak_ptr<ZipEntry> iconOnly_;
    // The status line's count, beside the jobs.
    std::unique_ptr<platform::Thread> filesizeThread_;
    // Which count the status line waits for.
    uint64_t sizeGeneration_ = 0;

    // Main thread, or handed to a job before it starts.
    std::shared_ptr<ZipEntry> rootEntry_;
    std::shared_ptr<FileSystemNode> rootNode_;
    std::vector<std::string> selectedURLS_;
    std::vector<std::string> selectedFiles_;
    std::string zipFileName_;
    std::function<void(const std::string&, bool)> openInAnotherWindow_;
    std::optional<std::string> fileURL_;
    std::string filePath_;
    // The folder the archive was opened in, held from its listing on: the
    // engine reads the archive through it and Extract makes its staging
    // folder beneath it, so another user who renames folders where it lies
    // leads neither elsewhere. Declared before the engine, which goes first.
    std::shared_ptr<const platform::UniqueFd> archiveFolder_;
    // The folder extraction writes into, held since it was chosen: the
    // archive's folder above, or the one the panel gave.
    std::shared_ptr<const platform::UniqueFd> destinationFolder_;
    std::unique_ptr<IArchive> archiveDelegate_;
    std::optional<std::string> destination_;
    std::optional<std::string> destinationURL_;
    bool isSandbox_ = false;
    bool isAutoExtract_ = false;
    // A listing job is filling the tree: the browser is shown none.
    bool treeBusy_ = false;
    bool sheetShown_ = false;
    // The status line tells a job's result, not the selection.
    bool statusShowsResult_ = false;
    bool closing_ = false;
    bool closeWhenIdle_ = false;
    // Main thread: where the reveal of the last written result stands, so
    // that the window closing after an extraction waits for its answer.
    enum class Reveal { None, Pending, Shown, Unseen };
    Reveal reveal_ = Reveal::None;
    bool closeAfterReveal_ = false;
    bool closed_ = false;
    // Main thread: the jobs ended so far, and the questions whether to stop
    // one that are up, which a job's end takes down.
    uint64_t jobsEnded_ = 0;
    int stopQuestions_ = 0;
    uint64_t currentSize_ = 0;
    uint64_t totalSize_ = 0;
    std::atomic<int32_t> archiveType_{EmptyType};

    // Written by jobs, read by the main thread.
    mutable std::mutex secretsMutex_;
    std::optional<std::string> password_;
    std::optional<std::string> correctPwd_;
    std::optional<std::string> passwordZip_;
    bool isNeedPassword_ = false;
    bool isCheckExistsPwd_ = false;

    // Progress on its way from a worker to the sheet.
    std::atomic<uint64_t> worked_{0};
    std::atomic<bool> progressPosted_{false};

    JobRunner jobs_;
};
