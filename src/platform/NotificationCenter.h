#pragma once
// Process-wide broadcast of named notifications. An observer may listen to
// one sender only (the object that posts), or to any sender (nullptr).
// Once removeObserver() returns, that observer is never called again, even
// by a post already in flight on another thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct Notification {
    std::string name;
    const void* object = nullptr; // the sender
};

class NotificationCenter {
public:
    using ObserverId = uint64_t;
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    ObserverId addObserver(const std::string& name, const void* sender, Handler handler);
    // Waits for a call of this observer running on another thread to return.
    // Safe to call from inside the observer's own handler.
    void removeObserver(ObserverId id);

    // Calls the matching observers on the posting thread, in the order
    // they were added.
    void postNotification(const std::string& name, const void* sender = nullptr);

private:
    struct Observer {
        ObserverId id;
        std::string name;
        const void* sender;
        Handler handler;
        std::recursive_mutex calling;
        bool removed = false;
    };

    std::mutex mutex_;
    std::vector<std::shared_ptr<Observer>> observers_;
    ObserverId nextId_ = 1;
};

} // namespace platform
