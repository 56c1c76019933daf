#include "base/FindTextInStrings.h"

#include "base/FileTextInStringsOperation.h"
#include "base/FindTextError.h"

#include <set>

namespace {

constexpr int VeryHighPriority = 8;
constexpr size_t MaxQueuedSearches = 128;
constexpr size_t RefillBelow = MaxQueuedSearches / 2;

std::optional<platform::Error> sourcesProblem(const FindTextOptions& options)
{
    const size_t count = options.sourceObjects.size();
    if (options.sourceObjectsId.size() < count || options.sourceURLs.size() < count)
        return FindTextError::make(FindTextError::BadSources,
                                   "Every text needs an identifier and a location");
    const std::set<FindTextTag> distinct(options.sourceObjectsId.begin(), options.sourceObjectsId.begin() + count);
    if (distinct.size() != count)
        return FindTextError::make(FindTextError::BadSources, "Two texts share an identifier");
    return std::nullopt;
}

// Whole-word regexes are stored wrapped once, before any search reads the
// options, so that later runs with the same options see the same pattern.
void wrapInWordBoundaries(std::u16string& pattern)
{
    constexpr std::u16string_view boundary = u"\\b";
    if (!pattern.starts_with(boundary))
        pattern.insert(0, boundary);
    if (!pattern.ends_with(boundary))
        pattern.append(boundary);
}

} // namespace

FindTextInStrings::~FindTextInStrings()
{
    stopSearches();
}

std::unique_ptr<FindTextInStrings> FindTextInStrings::instanceWithOptions(std::shared_ptr<FindTextOptions> options,
                                                                          IFindTextBase* delegate)
{
    return std::make_unique<FindTextInStrings>(std::move(options), delegate);
}

void FindTextInStrings::execute()
{
    const std::shared_ptr<FindTextOptions> options = findTextOptions();
    if (!options)
        return; // already run
    if (std::optional<platform::Error> problem = sourcesProblem(*options)) {
        {
            std::lock_guard guard(mutex_);
            error_ = std::move(problem);
        }
        executeFinished();
        return;
    }
    if (options->isRegex && options->isMatchWord)
        wrapInWordBoundaries(options->findString);

    const platform::Thread& caller = platform::Thread::current();
    {
        std::lock_guard guard(mutex_);
        caller_ = &caller;
    }
    const std::shared_ptr<const FindTextOptions> shared = options;
    for (size_t i = 0; i < options->sourceObjects.size(); ++i) {
        // Queued under the lock cancel() takes, so nothing is queued after a
        // cancel. Queued searches start even after the caller is cancelled
        // (and stop at once), so their reports wake this wait.
        std::unique_lock guard(mutex_);
        if (inFlight_ >= MaxQueuedSearches)
            reported_.wait(guard, [&] { return inFlight_ <= RefillBelow || isCancelled() || caller.isCancelled(); });
        if (isCancelled() || caller.isCancelled())
            break;
        ++inFlight_;
        const FindTextTag& tag = options->sourceObjectsId[i];
        tagSource_[tag] = options->sourceURLs[i];
        auto operation = std::make_shared<FileTextInStringsOperation>(*this, options->sourceObjects[i], shared,
                                                                      tag, &caller);
        operation->setQueuePriority(VeryHighPriority);
        queue().addOperation(std::move(operation));
    }
    queue().waitUntilAllOperationsAreFinished();
    {
        std::lock_guard guard(mutex_);
        caller_ = nullptr;
    }
    if (caller.isCancelled())
        markCancelled();
    executeFinished();
}

void FindTextInStrings::onFinished(std::vector<FindTextItem> items, const FindTextTag& tag,
                                   std::optional<platform::Error> error)
{
    std::lock_guard guard(mutex_);
    // Refilled in batches: waking the queuing thread for every report
    // costs more than the searches of small texts.
    // (Operations queued by hand, not by execute(), were never counted.)
    if (inFlight_ > 0 && --inFlight_ == RefillBelow)
        reported_.notify_all();
    // A search that ends after a cancel may hold a part of its hits only.
    if (isCancelled() || (caller_ && caller_->isCancelled()))
        return;
    if (error) {
        error_ = std::move(error);
        return;
    }
    if (items.empty())
        return;
    resultsObjects_.push_back(tag);
    findResultNumber_ += items.size();
    tagResults_[tag] = std::move(items);
}

void FindTextInStrings::releaseSources()
{
    if (const std::shared_ptr<FindTextOptions>& options = findTextOptions()) {
        options->sourceObjects.clear();
        options->sourceObjectsId.clear();
    }
    releaseOptions();
}

void FindTextInStrings::executeFinished()
{
    releaseSources();
    if (delegate())
        delegate()->onFinishFindText(*this);
}

const std::vector<FindTextItem>* FindTextInStrings::firstFindResult() const
{
    const auto found = tagResults_.find(FindTextTag{int64_t{0}});
    return found == tagResults_.end() ? nullptr : &found->second;
}
