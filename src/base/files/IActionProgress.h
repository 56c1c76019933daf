#pragma once
// The receiver of progress from long operations (file copies, engines, the
// zip writer). Every operation is optional: a receiver overrides what it
// shows. Callers report from the thread they run on; a receiver that
// touches the user interface hops to the main thread itself.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Error.h"

class IActionProgress {
public:
    virtual ~IActionProgress() = default;

    // Bytes done since the previous report; the receiver adds them up.
    virtual void progressFinished(uint64_t /*bytes*/) {}
    virtual void progressFinished(uint64_t /*bytes*/, const std::string& /*currentObject*/) {}
    virtual void progressCurrentObject(const std::string& /*object*/) {}
    // The absolute position; the receiver sets it.
    virtual void progressUpdateCurrentSize(uint64_t /*position*/) {}
    virtual uint64_t currentSize() const { return 0; }
    virtual uint64_t totalSize() const { return 0; }
    virtual void setTotalSize(uint64_t /*size*/) {}
    virtual void updateTitle(const std::string& /*title*/) {}
    virtual void updateAnimating(const std::string& /*text*/) {}
    virtual void setProgressTotal(float /*total*/) {}
    virtual void onFinishActionProgress(const std::string& /*object*/, const std::string& /*destination*/,
                                        int /*tag*/, const std::optional<platform::Error>& /*error*/) {}
};
