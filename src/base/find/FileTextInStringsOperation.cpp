#include "base/find/FileTextInStringsOperation.h"

#include "base/find/FindTextInString.h"

FileTextInStringsOperation::FileTextInStringsOperation(IFindText& delegate, std::u16string_view source,
                                                       std::shared_ptr<const FindTextOptions> options,
                                                       FindTextTag tag, const platform::Thread* caller)
    : FindTextOperationBase(delegate, std::move(options), std::move(tag), caller), source_(source)
{
}

FileTextInStringsOperation::FileTextInStringsOperation(IFindText& delegate,
                                                       std::shared_ptr<const FindTextOptions> options,
                                                       size_t first, size_t count, const platform::Thread* caller)
    : FindTextOperationBase(delegate, options, options->sourceObjectsId[first], caller),
      source_(options->sourceObjects[first]),
      first_(first),
      count_(count)
{
}

void FileTextInStringsOperation::main()
{
    if (count_ == 0) {
        search(source_, tag());
        return;
    }
    // A text not yet started when the run is cancelled is never searched
    // and never reported; queued single texts are dropped the same way.
    const FindTextOptions& options = *findTextOptions();
    for (size_t i = first_; i < first_ + count_ && !shouldStop(); ++i)
        search(options.sourceObjects[i], options.sourceObjectsId[i]);
}

void FileTextInStringsOperation::search(std::u16string_view source, const FindTextTag& tag)
{
    // Every search that starts reports once, even when it is cancelled at
    // once: the run counts the reports. A cancelled run drops what they hold.
    std::optional<std::vector<FindTextItem>> items;
    // The search writes the error only when the pattern fails.
    platform::Error error;
    if (!shouldStop())
        items = FindTextInString::findTextItems(source, *findTextOptions(), &error, [this] { return shouldStop(); });
    std::optional<platform::Error> failure;
    if (error != platform::Error())
        failure = std::move(error);
    findTextDelegate().onFinished(items ? std::move(*items) : std::vector<FindTextItem>{}, tag, std::move(failure));
}
