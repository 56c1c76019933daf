/*
 * Holds one queued search's inputs; shouldStop lets the search end early once this operation, the
 * run's waiting thread, or the worker thread running it is cancelled.
 */
#include "base/find/FindTextOperationBase.h"

FindTextOperationBase::FindTextOperationBase(IFindText& delegate, std::shared_ptr<const FindTextOptions> options,
                                             FindTextTag tag, const platform::Thread* caller)
    : delegate_(delegate), options_(std::move(options)), tag_(std::move(tag)), caller_(caller)
{
}

bool FindTextOperationBase::shouldStop() const
{
    return isCancelled() || (caller_ && caller_->isCancelled()) || platform::Thread::current().isCancelled();
}
