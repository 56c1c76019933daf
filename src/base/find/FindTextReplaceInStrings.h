#pragma once
// A search run whose items carry replacements. No text is changed here:
// the delegate applies the items, and it is told while the options (texts
// and replaceString included) are still held.

#include "base/find/FindTextInStrings.h"

class FindTextReplaceInStrings : public FindTextInStrings {
public:
    using FindTextInStrings::FindTextInStrings;
    static std::unique_ptr<FindTextReplaceInStrings> instanceWithOptions(std::shared_ptr<FindTextOptions> options,
                                                                         IFindTextBase* delegate);

    void executeFinished() override;
};
