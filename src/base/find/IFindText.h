#pragma once
// What a queued search reports to the run that queued it, once per text.

#include "base/find/FindTextItem.h"
#include "base/find/FindTextTag.h"
#include "platform/Error.h"

#include <optional>
#include <vector>

class IFindText {
public:
    virtual ~IFindText() = default;
    // Called on the operation's thread, once by every operation that
    // starts: the hits of one text, the text's tag, and the error that ended
    // its search, if any.
    virtual void onFinished(std::vector<FindTextItem> items, const FindTextTag& tag,
                            std::optional<platform::Error> error) = 0;
};
