/*
 * Observers are shared records in one list under mutex_. A post copies out the matching ones and
 * calls each while holding its own calling lock. removeObserver takes that same lock to set
 * removed, so it waits out a delivery running elsewhere, and no handler of it starts after it
 * returns.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const std::string& name, const void* sender,
                                                               Handler handler)
{
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->sender = sender;
    observer->handler = std::move(handler);
    std::lock_guard lock(mutex_);
    // Ids come from one counter read under the mutex, so no two observers share one.
    observer->id = nextId_++;
    observers_.push_back(observer);
    return observer->id;
}

void NotificationCenter::removeObserver(ObserverId id)
{
    std::shared_ptr<Observer> observer;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(observers_.begin(), observers_.end(),
                               [id](const auto& o) { return o->id == id; });
        if (it == observers_.end())
            return;
        observer = *it;
        observers_.erase(it);
    }
    // Taking the call lock waits out a delivery in flight elsewhere; the lock
    // is recursive so a handler may remove itself.
    std::lock_guard calling(observer->calling);
    observer->removed = true;
}

void NotificationCenter::postNotification(const std::string& name, const void* sender)
{
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::lock_guard lock(mutex_);
        // An observer added with a null sender gets this name from every sender; otherwise it gets
        // it only from its own.
        for (const auto& o : observers_)
            if (o->name == name && (o->sender == nullptr || o->sender == sender))
                matching.push_back(o);
    }
    const Notification note{name, sender};
    for (const auto& o : matching) {
        std::lock_guard calling(o->calling);
        // An observer removed after the copy above is still in `matching`; this flag skips it.
        if (!o->removed)
            o->handler(note);
    }
}

} // namespace platform
