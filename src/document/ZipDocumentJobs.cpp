// The document's jobs, its progress sheet and the progress receiver.

#include "document/ZipDocument.h"

#include "appcore/AlertUtils.h"
#include "document/IDocumentWindow.h"
#include "document/IProgressSheet.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <charconv>

void ZipDocument::runJob(std::function<void()> start, std::function<void()> body, std::function<void()> ended,
                         std::string_view kind)
{
    jobs_.run({std::move(start), std::move(body),
               [this, ended = std::move(ended)] {
                   if (ended)
                       ended();
                   jobEnded();
               },
               shared_from_this(), kind});
}

void ZipDocument::startThread(std::function<void()> body, bool animating)
{
    runJob(
        [this, animating] {
            if (animating)
                startPanelProgress();
        },
        std::move(body), nullptr);
}

bool ZipDocument::isCancelled()
{
    return platform::Thread::current().isCancelled();
}

void ZipDocument::jobEnded()
{
    ++jobsEnded_;
    // A question whether to stop this job asks about nothing now.
    if (stopQuestions_ > 0)
        AlertUtils::withdrawChoices(this);
    if (closing_ || closeWhenIdle_) {
        close();
        return;
    }
    // What the toolbar offers may have changed with the job.
    setToolItemsEnabled();
}

void ZipDocument::cancelThread()
{
    jobs_.cancel();
}

void ZipDocument::close()
{
    closing_ = true;
    jobs_.cancelAll();
    if (!jobs_.isExecuting())
        closeNow();
}

bool ZipDocument::mayStop(StopReason reason)
{
    struct Question {
        std::string_view kind;
        const char* quit;
        const char* close;
    };
    static constexpr Question questions[] = {
        {ExtractionJob, "An extraction is running. Stop it and quit?",
         "An extraction is running. Stop it and close the window?"},
        {ZipJob, "A zip is being written. Stop it and quit?", "A zip is being written. Stop it and close the window?"},
    };
    for (;;) {
        // Asked once: a window closing since then is closing for that answer.
        if (closing_)
            return true;
        const std::string_view running = jobs_.runningKind();
        const auto question = std::find_if(std::begin(questions), std::end(questions),
                                           [&](const Question& asked) { return asked.kind == running; });
        if (question == std::end(questions))
            return true;
        const uint64_t ended = jobsEnded_;
        ++stopQuestions_;
        const bool stop =
            AlertUtils::confirm(reason == StopReason::Quit ? question->quit : question->close, "Stop", this);
        --stopQuestions_;
        // The job ended while the question was up, and took it down: its
        // result is whole, and it is as if none had run; a job that started
        // since is asked about in its turn.
        if (jobsEnded_ == ended)
            return stop;
    }
}

void ZipDocument::closeNow()
{
    if (closed_)
        return;
    closed_ = true;
    if (window_)
        window_->close();
}

// --- the sheet ---------------------------------------------------------------

void ZipDocument::startPanelProgress(bool indeterminate)
{
    platform::performOnMainThread([weak = weak_from_this(), indeterminate] {
        const auto self = weak.lock();
        if (!self)
            return;
        self->sheetShown_ = true;
        if (self->sheet_) {
            self->sheet_->begin(indeterminate);
            if (!indeterminate)
                self->sheet_->setProgress(0, self->totalSize_);
        }
    });
}

void ZipDocument::stopPanelProgress(int returnCode)
{
    platform::performOnMainThread([weak = weak_from_this(), returnCode] {
        const auto self = weak.lock();
        if (!self || !self->sheetShown_)
            return;
        self->sheetShown_ = false;
        if (self->sheet_)
            self->sheet_->end(returnCode);
        self->progressDidEnd(returnCode);
    });
}

void ZipDocument::stopAnimationNoti(const platform::Notification& notification)
{
    stopPanelProgress(notification.object ? *static_cast<const int*>(notification.object) : 0);
}

void ZipDocument::setTopText(const std::string& text)
{
    platform::performOnMainThread([weak = weak_from_this(), text] {
        const auto self = weak.lock();
        if (self && self->sheet_)
            self->sheet_->setTopText(text);
    });
}

void ZipDocument::onArchiveFinishedSuccess(const std::string& /*path*/, bool /*isDir*/)
{
    stopPanelProgress();
}

void ZipDocument::onArchiveFinishedFailed(const std::string& /*path*/, bool /*isDir*/, const std::string& /*msg*/)
{
    stopPanelProgress();
}

// --- progress ------------------------------------------------------------------
// A worker never waits for the screen: it adds up what it did and posts one
// call to show it; more reports before that call has run ride along.

void ZipDocument::setTotalSizeWithNum(uint64_t total)
{
    worked_.store(0);
    platform::performOnMainThread([weak = weak_from_this(), total] {
        const auto self = weak.lock();
        if (!self)
            return;
        self->totalSize_ = total;
        self->currentSize_ = 0;
        if (self->sheet_) {
            self->sheet_->setBottomText("");
            self->sheet_->setProgress(0, total);
        }
        self->showProgress();
    });
}

void ZipDocument::progressFinished(uint64_t bytes)
{
    if (platform::Thread::current().isCancelled())
        return;
    worked_.fetch_add(bytes);
    postProgress();
}

void ZipDocument::progressUpdateCurrentSize(uint64_t position)
{
    worked_.store(position);
    postProgress();
}

void ZipDocument::postProgress()
{
    if (progressPosted_.exchange(true))
        return;
    platform::performOnMainThread([weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->showProgress();
    });
}

void ZipDocument::showProgress()
{
    progressPosted_.store(false);
    if (jobs_.isCancelled())
        return;
    currentSize_ = worked_.load();
    if (!sheet_)
        return;
    sheet_->setProgress(std::min(currentSize_, totalSize_), totalSize_);
    if (totalSize_ == 0)
        return;
    // A total read before the work can be short of it (a file that grew):
    // the text never claims more than everything.
    const double percent = std::min(100.0, double(currentSize_) * 100.0 / double(totalSize_));
    // "%.1f%%" in every locale.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text - 1, percent, std::chars_format::fixed, 1).ptr;
    *end = '%';
    sheet_->setBottomText(std::string(text, end + 1));
}
