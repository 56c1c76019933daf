/*
 * Builds each run's operation queue and its cancel-notification observer in both constructors, and
 * keeps the reported error under the run's lock. cancel() raises the flag and drops queued work
 * without waiting; stopSearches() also blocks until running searches return.
 */
#include "base/find/FindTextBase.h"

namespace {

constexpr int MaxConcurrentSearches = 5;

} // namespace

FindTextBase::FindTextBase()
{
    initQueue();
}

FindTextBase::FindTextBase(std::shared_ptr<FindTextOptions> options, IFindTextBase* delegate)
    : options_(std::move(options)), delegate_(delegate)
{
    initQueue();
}

std::unique_ptr<FindTextBase> FindTextBase::instanceWithOptions(std::shared_ptr<FindTextOptions> options,
                                                               IFindTextBase* delegate)
{
    return std::make_unique<FindTextBase>(std::move(options), delegate);
}

FindTextBase::~FindTextBase()
{
    // The observer goes first so no notification reaches a half-destroyed
    // run; then the searches, which report to this object, are stopped.
    platform::NotificationCenter::defaultCenter().removeObserver(observer_);
    stopSearches();
}

void FindTextBase::initQueue()
{
    queue_ = std::make_unique<platform::OperationQueue>();
    queue_->setMaxConcurrentOperationCount(MaxConcurrentSearches);
    // The callback holds this, so the observer must be removed before the run goes away, which the
    // destructor does first.
    observer_ = platform::NotificationCenter::defaultCenter().addObserver(
        FileFindReplaceCancelNotification, nullptr,
        [this](const platform::Notification& notification) { cancelNotification(notification); });
}

void FindTextBase::cancel()
{
    // Under the run's lock, so the cancel never lands in the middle of a search's report.
    std::lock_guard guard(mutex_);
    cancelled_ = true;
    queue_->cancelAllOperations();
}

void FindTextBase::stopSearches()
{
    // Cancelling drops queued operations; the wait then blocks until running ones return, so none
    // reports to a destroyed run.
    queue_->cancelAllOperations();
    queue_->waitUntilAllOperationsAreFinished();
}

void FindTextBase::cancelNotification(const platform::Notification&)
{
    cancel();
}

void FindTextBase::onFinished(std::vector<FindTextItem>, const FindTextTag& tag, std::optional<platform::Error> error)
{
    // The items are dropped; of several errors, the last reported wins, with its tag.
    std::lock_guard guard(mutex_);
    if (error) {
        error_ = std::move(*error);
        errorTag_ = tag;
    }
}

uint64_t FindTextBase::findResultNumber() const
{
    std::lock_guard guard(mutex_);
    return findResultNumber_;
}

std::optional<platform::Error> FindTextBase::error() const
{
    std::lock_guard guard(mutex_);
    return error_;
}

std::optional<FindTextTag> FindTextBase::errorTag() const
{
    std::lock_guard guard(mutex_);
    return errorTag_;
}
