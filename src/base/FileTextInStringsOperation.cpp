#include "base/FileTextInStringsOperation.h"

#include "base/FindTextInString.h"

FileTextInStringsOperation::FileTextInStringsOperation(IFindText& delegate, std::u16string_view source,
                                                       std::shared_ptr<const FindTextOptions> options,
                                                       FindTextTag tag, const platform::Thread* caller)
    : FindTextOperationBase(delegate, std::move(options), std::move(tag), caller), source_(source)
{
}

void FileTextInStringsOperation::main()
{
    // Every search that starts reports once, even when it is cancelled at
    // once: the run counts the reports. A cancelled run drops what they hold.
    std::optional<std::vector<FindTextItem>> items;
    // The search writes the error only when the pattern fails.
    platform::Error error;
    if (!shouldStop())
        items = FindTextInString::findTextItems(source_, *findTextOptions(), &error, [this] { return shouldStop(); });
    std::optional<platform::Error> failure;
    if (error != platform::Error())
        failure = std::move(error);
    findTextDelegate().onFinished(items ? std::move(*items) : std::vector<FindTextItem>{}, tag(), std::move(failure));
}
