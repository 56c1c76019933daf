#pragma once
// A search of every text in the options' sourceObjects, a few texts per
// queued operation. Each text is known by its identifier
// (sourceObjectsId) and carries a location (sourceURLs) that the run keeps
// by tag for the caller. Both lists must be at least as long as the texts;
// otherwise the run sets error() and searches nothing. Texts may share an
// identifier: all are searched, and under their shared tag the later text's
// location and the results of whichever search reports last are kept.

#include "base/find/FindTextBase.h"

class FindTextInStrings : public FindTextBase {
public:
    using FindTextBase::FindTextBase;
    ~FindTextInStrings() override;
    static std::unique_ptr<FindTextInStrings> instanceWithOptions(std::shared_ptr<FindTextOptions> options,
                                                                  IFindTextBase* delegate);

    // Blocks until every text is searched, then calls executeFinished().
    void execute() override;
    // Drops the texts and the options, then tells the delegate.
    void executeFinished() override;
    void onFinished(std::vector<FindTextItem> items, const FindTextTag& tag,
                    std::optional<platform::Error> error) override;
    const std::vector<FindTextItem>* firstFindResult() const override;

protected:
    void releaseSources();

private:
    // The thread blocked in execute(): cancelling it cancels the run.
    const platform::Thread* caller_ = nullptr;
};
