/*
 * These methods take entries listed by an archive engine and write them into one destination
 * through an ExtractionWriter. choose walks a subtree to make its folders and collect the nodes
 * still to extract, with their relative names. Each item then becomes an Entry, which waits
 * through BegunFiles for other threads' files at or above its path, makes the item, takes writes
 * or skips, and ends by keeping or abandoning the file. Errors pass through record under one lock,
 * and the first failure of the whole destination stops further recording. finish flushes progress,
 * gives folders their final attributes and sets the stop error on the engine last.
 */
#include "Archive/extraction/ExtractionDriver.h"

#include <functional>

#include "Archive/core/ArchiveBase.h"
#include "Archive/core/ZipEntry.h"
#include "base/files/FileUtil.h"
#include "confined/ExtractionSafety.h"
#include "platform/Thread.h"

ExtractionDriver::ExtractionDriver(ArchiveBase& engine, const std::string& destination, Rules rules)
    : engine_(engine), writer_(destination), rules_(rules), owner_(platform::Thread::current()),
      ownerId_(std::this_thread::get_id())
{
    // A destination that cannot be made or opened fails every entry.
    checkWriter();
}

ExtractionDriver::~ExtractionDriver() = default;

bool ExtractionDriver::keepsDates(Kind kind) const
{
    // File and link dates depend only on the engine, while folders may keep theirs under a rule.
    return engine_.isArchiveFileTime() || (kind == Kind::Folder && rules_.folderDatesAlways);
}

std::vector<ExtractionDriver::Chosen> ExtractionDriver::choose(const ZipEntry& node)
{
    std::vector<Chosen> files;
    // Names are built from the nodes' own names, so a made folder (/a/) and
    // a listed one (a/) lead to the same place; one name grows and shrinks
    // along the walk.
    std::string name = node.isRootEntry() ? std::string() : node.name();
    const std::function<void(const ZipEntry&)> gather = [&](const ZipEntry& entry) {
        if (entry.isLeaf()) {
            files.push_back({&entry, name});
            return;
        }
        // The root itself is never made as a folder.
        if (!name.empty()) {
            // Every folder is made here. Only listed ones are returned, for their own handling,
            // and a failed one is neither returned nor walked out of.
            if (auto failed = writer_.makeFolder(name, keepsDates(Kind::Folder) ? entry.date() : std::nullopt)) {
                record(*failed);
                checkWriter();
            } else if (entry.isListed()) {
                files.push_back({&entry, name});
            }
        }
        for (const auto& child : entry.childEntries()) {
            const size_t length = name.size();
            if (!name.empty())
                name += '/';
            name += child->name();
            gather(*child);
            // This undoes the child's part, so "a/b" shrinks back to "a" before the next sibling.
            name.resize(length);
        }
    };
    gather(node);
    return files;
}

ExtractionDriver::Entry ExtractionDriver::begin(const Item& item)
{
    return Entry(*this, item);
}

bool ExtractionDriver::isCancelled()
{
    // While nothing is cancelled, the check takes no lock.
    if (!owner_.isCancelled())
        return false;
    std::lock_guard<std::mutex> guard(errorLock_);
    // Many threads may see the cancel, but it is reported to the engine once.
    if (rules_.cancelIsAnError && !cancelRecorded_) {
        cancelRecorded_ = true;
        engine_.errorCancelOpertion();
    }
    return true;
}

void ExtractionDriver::fail(platform::Error error)
{
    record(std::move(error));
}

void ExtractionDriver::failArchive()
{
    record(archiveIssuesError());
}

void ExtractionDriver::failArchive(ArchiveCause cause)
{
    record(archiveIssuesError(cause));
}

void ExtractionDriver::failEntry(const std::string& name)
{
    record(archiveFailedToCreateFileError(FileUtil::getFileName(name)));
}

void ExtractionDriver::record(platform::Error error)
{
    std::lock_guard<std::mutex> guard(errorLock_);
    // After a stop, per-entry errors are dropped, so they cannot replace the stop error.
    if (!stopped_)
        engine_.setError(std::move(error));
}

void ExtractionDriver::checkWriter()
{
    if (const std::optional<platform::Error>& failure = writer_.destinationFailure())
        stop(*failure);
}

void ExtractionDriver::checkSystemError(int systemError)
{
    // Only errors the safety rules treat as failing the whole destination stop the run. Others
    // stay errors of one entry.
    if (ExtractionSafety::failsWholeDestination(systemError))
        stop(ExtractionWriter::failedToCreateFile(writer_.destination(),
                                                  ExtractionSafety::causeOfSystemError(systemError)));
}

void ExtractionDriver::stop(const platform::Error& failure)
{
    std::lock_guard<std::mutex> guard(errorLock_);
    // The first stop wins and later ones are ignored.
    if (stopped_)
        return;
    stopError_ = failure;
    engine_.setError(failure);
    stopped_ = true;
}

std::optional<platform::Error> ExtractionDriver::stopError()
{
    std::lock_guard<std::mutex> guard(errorLock_);
    return stopError_;
}

bool ExtractionDriver::isBegunHere(const std::string& name)
{
    const std::optional<std::string> path = ExtractionWriter::confinedPath(name);
    // A name that cannot be confined counts as not begun here.
    return path && begun_.hasOwnAtOrAbove(*path);
}

void ExtractionDriver::progress(uint64_t bytes)
{
    // Any thread may add bytes, but only the owning thread hands them to the engine. Other
    // threads' bytes wait for the owner's next write or for finish.
    pendingProgress_ += bytes;
    if (std::this_thread::get_id() == ownerId_)
        flushProgress();
}

void ExtractionDriver::flushProgress()
{
    const uint64_t bytes = pendingProgress_.exchange(0);
    if (bytes == 0)
        return;
    // Depending on the rule, bytes go either to the engine's count or straight to the delegate.
    if (!rules_.reportsEveryPiece)
        engine_.addProgress(bytes);
    else if (IActionProgress* receiver = engine_.actionDelegate())
        receiver->progressFinished(bytes);
}

void ExtractionDriver::finish()
{
    flushProgress();
    auto failed = writer_.finishFolders();
    std::lock_guard<std::mutex> guard(errorLock_);
    // A folder attribute failure is set only when no earlier error is set, and a stop error is
    // then set again last.
    if (failed && !engine_.archiveError())
        engine_.setError(std::move(failed));
    if (stopError_)
        engine_.setError(*stopError_);
}

// --- one entry ----------------------------------------------------------------

ExtractionDriver::Entry::Entry(ExtractionDriver& driver, const Item& item)
    : driver_(&driver), kind_(item.kind), date_(driver.keepsDates(item.kind) ? item.date : std::nullopt),
      mode_(item.mode)
{
    ExtractionWriter& writer = driver.writer_;
    // Files mark their path so later entries at or below it wait. Other kinds only wait, and an
    // unconfinable name waits for nothing.
    if (const std::optional<std::string> path = ExtractionWriter::confinedPath(item.name)) {
        if (item.kind == Kind::File)
            mark_ = driver.begun_.awaitOthersAndMark(*path);
        else
            driver.begun_.awaitOthers(*path);
    }
    switch (item.kind) {
    case Kind::Folder:
        // The writer gives the folder its date and mode at finishFolders,
        // once its contents are in.
        if (!failed(writer.makeFolder(item.name, date_)) && mode_)
            failed(writer.setAttributes(item.name, std::nullopt, mode_));
        break;
    case Kind::SymbolicLink:
        // Links keep the mode they are made with; only their own date is set.
        if (!failed(writer.makeSymbolicLink(item.name, item.linkTarget)) && date_)
            failed(writer.setAttributes(item.name, date_, std::nullopt));
        break;
    case Kind::HardLink:
        failed(writer.makeHardLink(item.name, item.linkTarget));
        break;
    case Kind::Fifo:
        if (!failed(writer.makeFifo(item.name)) && (date_ || mode_))
            failed(writer.setAttributes(item.name, date_, mode_));
        break;
    case Kind::File:
        file_ = writer.createFile(item.name);
        if (file_.isOpen()) {
            file_.setDeclaredSize(item.size);
        } else {
            failed(file_.error());
            // An unopened file ends its mark at once, so entries waiting on its path need not wait
            // for this Entry to go away.
            mark_.end();
        }
        break;
    }
    // After a failure, this asks whether the whole destination has failed.
    if (error_)
        driver.checkWriter();
}

bool ExtractionDriver::Entry::failed(std::optional<platform::Error> error)
{
    if (!error)
        return false;
    // The Entry keeps its first error, but every error is still recorded.
    if (!error_)
        error_ = error;
    driver_->record(std::move(*error));
    return true;
}

bool ExtractionDriver::Entry::write(const void* data, size_t length)
{
    // Cancellation is checked before each piece, so a long file stops mid-way.
    if (driver_->isCancelled())
        return false;
    if (failed(file_.write(data, length))) {
        driver_->checkSystemError(file_.systemError());
        return false;
    }
    driver_->progress(length);
    return true;
}

bool ExtractionDriver::Entry::skip(uint64_t length)
{
    if (driver_->isCancelled())
        return false;
    if (!failed(file_.skip(length)))
        return true;
    driver_->checkSystemError(file_.systemError());
    return false;
}

void ExtractionDriver::Entry::end(bool ok)
{
    // Non-file entries and files that never opened have nothing to end.
    if (!file_.isOpen())
        return;
    endFile(ok);
    mark_.end();
}

void ExtractionDriver::Entry::endFile(bool ok)
{
    // A partial file is kept only after a cancel and under the rule. Its finish and close failures
    // are then ignored, and it is not abandoned.
    const bool keepPartial = !ok && driver_->rules_.keepPartialFileOnCancel && driver_->owner_.isCancelled();
    if (!ok && !keepPartial) {
        file_.abandon();
        return;
    }
    // The file's own close reports a failed flush: no second descriptor
    // is made to learn it first.
    const auto finished = file_.finish(ExtractionFile::Flush::AtClose);
    if (!keepPartial && failed(finished)) {
        driver_->checkSystemError(file_.systemError());
        file_.abandon();
        return;
    }
    // An attribute failure is recorded but does not abandon the written file.
    failed(file_.setAttributes(date_, mode_));
    if (!keepPartial && failed(file_.close())) {
        driver_->checkSystemError(file_.systemError());
        file_.abandon();
    }
}
