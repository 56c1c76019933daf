/*
 * Unlike the plain run, tells the delegate before dropping the texts and options, so it can still
 * read them while applying replacements.
 */
#include "base/find/FindTextReplaceInStrings.h"

std::unique_ptr<FindTextReplaceInStrings> FindTextReplaceInStrings::instanceWithOptions(
    std::shared_ptr<FindTextOptions> options, IFindTextBase* delegate)
{
    return std::make_unique<FindTextReplaceInStrings>(std::move(options), delegate);
}

void FindTextReplaceInStrings::executeFinished()
{
    if (delegate())
        delegate()->onFinishFindReplaceText(*this);
    releaseSources();
}
