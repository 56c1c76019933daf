#include "base/find/FindTextInStrings.h"

#include "base/find/FileTextInStringsOperation.h"
#include "base/find/FindTextError.h"

namespace {

constexpr int VeryHighPriority = 8;
// Texts are searched a few at a time per queued operation: about this many
// units, or this many texts, whichever comes first. Small enough that the
// workers end together, large enough that queuing costs nothing beside
// the searches.
constexpr size_t OperationUnits = size_t{1} << 18;
constexpr size_t OperationTexts = 256;

std::optional<platform::Error> sourcesProblem(const FindTextOptions& options)
{
    const size_t count = options.sourceObjects.size();
    if (options.sourceObjectsId.size() < count || options.sourceURLs.size() < count)
        return FindTextError::make(FindTextError::BadSources,
                                   "Every text needs an identifier and a location");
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
        resultsObjects_.reserve(options->sourceObjects.size());
    }
    const std::shared_ptr<const FindTextOptions> shared = options;
    const std::vector<std::u16string>& texts = options->sourceObjects;
    for (size_t first = 0; first < texts.size();) {
        // The run's lock is not taken here: the searches take it for every
        // text they report, and they never touch tagSource_.
        size_t units = 0;
        size_t last = first;
        for (; last < texts.size() && units < OperationUnits && last - first < OperationTexts; ++last) {
            tagSource_[options->sourceObjectsId[last]] = options->sourceURLs[last];
            units += texts[last].size();
        }
        auto operation = std::make_shared<FileTextInStringsOperation>(*this, shared, first, last - first, &caller);
        operation->setQueuePriority(VeryHighPriority);
        // cancel() marks the run, then cancels what is queued: an operation
        // queued as it does is cancelled by it or by this check, so none
        // searches after a cancel. A queued operation checks the caller
        // before each text.
        queue().addOperation(std::move(operation));
        if (isCancelled() || caller.isCancelled()) {
            queue().cancelAllOperations();
            break;
        }
        first = last;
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
    // Every text's search reports here: what can be made before the lock is
    // taken (the results' map node, the tag's copy) is, so that the lock is
    // held for the insertions alone.
    const size_t count = items.size();
    TagResults::node_type node;
    FindTextTag finished;
    if (!error && count > 0) {
        TagResults one;
        one.emplace(tag, std::move(items));
        node = one.extract(one.begin());
        finished = tag;
    }
    std::lock_guard guard(mutex_);
    // A search that ends after a cancel may hold a part of its hits only.
    if (isCancelled() || (caller_ && caller_->isCancelled()))
        return;
    if (error) {
        error_ = std::move(error);
        errorTag_ = tag;
        return;
    }
    if (!node)
        return;
    resultsObjects_.push_back(std::move(finished));
    findResultNumber_ += count;
    // Texts that share an identifier share its tag: the one reported last
    // holds it, while the count and resultsObjects_ keep every report.
    auto inserted = tagResults_.insert(std::move(node));
    if (!inserted.inserted)
        inserted.position->second = std::move(inserted.node.mapped());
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
