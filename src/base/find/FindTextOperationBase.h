#pragma once
// One queued search of a run: the run's options, the run to report to, and
// the tag of the text searched.

#include "base/find/FindTextOptions.h"
#include "base/find/FindTextTag.h"
#include "base/find/IFindText.h"
#include "platform/Operation.h"
#include "platform/Thread.h"

#include <memory>

class FindTextOperationBase : public platform::Operation {
public:
    // The delegate outlives the operation (a run waits for its operations
    // before it goes). `caller` is the thread waiting for the run, if any:
    // cancelling it stops this search too.
    FindTextOperationBase(IFindText& delegate, std::shared_ptr<const FindTextOptions> options, FindTextTag tag,
                          const platform::Thread* caller = nullptr);

    void main() override {}

    const std::shared_ptr<const FindTextOptions>& findTextOptions() const { return options_; }
    IFindText& findTextDelegate() const { return delegate_; }
    const FindTextTag& tag() const { return tag_; }

    // This operation, or the thread waiting for its run, was cancelled.
    bool shouldStop() const;

private:
    IFindText& delegate_;
    std::shared_ptr<const FindTextOptions> options_;
    FindTextTag tag_;
    const platform::Thread* caller_;
};
