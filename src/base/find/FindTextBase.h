#pragma once
// The owner of one multi-text run: an operation queue (at most 5 searches
// at a time) and the results the searches report, by tag. A run is used
// once: execute() on the caller's thread, which it blocks, then
// executeFinished(), after which the run no longer holds its options.
//
// Cancelling: cancel(), the notification "FileFindReplaceCancelNotification"
// (every live run hears it), or cancelling the platform::Thread that called
// execute(). Queued texts are then never searched, running searches stop
// early, and what they found is dropped. Destroying a run cancels it and
// waits for its operations.
//
// The result accessors are meant for the delegate and for after execute():
// while searches run they change under the run's lock (tagSource(), which
// execute() fills as it queues, outside it).

#include "base/find/FindTextItem.h"
#include "base/find/FindTextOptions.h"
#include "base/find/FindTextTag.h"
#include "base/find/IFindText.h"
#include "base/find/IFindTextBase.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* FileFindReplaceCancelNotification = "FileFindReplaceCancelNotification";

class FindTextBase : public IFindText {
public:
    using TagResults = std::map<FindTextTag, std::vector<FindTextItem>>;
    using TagSource = std::map<FindTextTag, std::string>;

    FindTextBase();
    static std::unique_ptr<FindTextBase> instanceWithOptions(std::shared_ptr<FindTextOptions> options,
                                                             IFindTextBase* delegate);
    FindTextBase(std::shared_ptr<FindTextOptions> options, IFindTextBase* delegate);
    ~FindTextBase() override;
    FindTextBase(const FindTextBase&) = delete;
    FindTextBase& operator=(const FindTextBase&) = delete;

    // Runs the search; the base has nothing to search.
    virtual void execute() {}
    // Called once the queue is empty; the base does nothing.
    virtual void executeFinished() {}
    void cancel();
    void cancelNotification(const platform::Notification& notification);
    // The hits of the text whose identifier is the integer 0, if it had any.
    virtual const std::vector<FindTextItem>* firstFindResult() const { return nullptr; }

    // The base keeps only a reported error.
    void onFinished(std::vector<FindTextItem> items, const FindTextTag& tag,
                    std::optional<platform::Error> error) override;

    platform::OperationQueue& queue() { return *queue_; }
    const std::shared_ptr<FindTextOptions>& findTextOptions() const { return options_; }
    IFindTextBase* delegate() const { return delegate_; }
    void setDelegate(IFindTextBase* delegate) { delegate_ = delegate; }

    uint64_t findResultNumber() const;
    const TagResults& tagResults() const { return tagResults_; }
    const TagSource& tagSource() const { return tagSource_; }
    // Tags of the texts with hits, in the order their searches finished.
    const std::vector<FindTextTag>& resultsObjects() const { return resultsObjects_; }
    // The last error a search reported, or why the run searched nothing.
    std::optional<platform::Error> error() const;
    // The tag of the text whose search reported error(), when one did.
    std::optional<FindTextTag> errorTag() const;
    // Set when the run was cancelled, before the delegate is told.
    bool isCancelled() const { return cancelled_.load(); }

protected:
    void initQueue();
    void releaseOptions() { options_.reset(); }
    void markCancelled() { cancelled_ = true; }
    // Cancels and waits for the searches; a subclass calls it from its own
    // destructor, while the searches can still report to all of it.
    void stopSearches();

    // The run's lock: searches report under it, cancel() takes it, and it
    // guards the fields below but tagSource_, which only the thread in
    // execute() writes (searches never touch it).
    mutable std::mutex mutex_;
    std::optional<platform::Error> error_;
    std::optional<FindTextTag> errorTag_;
    uint64_t findResultNumber_ = 0;
    TagResults tagResults_;
    TagSource tagSource_;
    std::vector<FindTextTag> resultsObjects_;

private:
    std::unique_ptr<platform::OperationQueue> queue_;
    std::shared_ptr<FindTextOptions> options_;
    IFindTextBase* delegate_ = nullptr;
    std::atomic<bool> cancelled_{false};
    platform::NotificationCenter::ObserverId observer_ = 0;
};
