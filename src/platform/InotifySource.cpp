#include "platform/InotifySource.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <set>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {
// What a write to a folder stands for: its entries changed.
constexpr uint32_t EntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
} // namespace

InotifySource& InotifySource::current()
{
    thread_local InotifySource source;
    return source;
}

// The thread's loop is made first, so at thread exit it goes after this source.
InotifySource::InotifySource() : loop_(RunLoop::current()) {}

InotifySource::~InotifySource()
{
    if (loopSource_)
        loop_.removeSource(*loopSource_);
}

void InotifySource::ensureOpen()
{
    if (inotify_.valid())
        return;
    UniqueFd fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd.valid())
        return;
    std::optional<RunLoop::SourceId> source = loop_.addReadSource(fd.get(), [this] { readAll(); });
    if (!source)
        return;
    inotify_ = std::move(fd);
    loopSource_ = source;
}

std::optional<InotifySource::Watch> InotifySource::watch(const std::string& path, Listener listener)
{
    if (!listener)
        return std::nullopt;
    ensureOpen();
    if (!inotify_.valid())
        return std::nullopt;
    int wd = inotify_add_watch(inotify_.get(), path.c_str(), EntryEvents);
    if (wd < 0)
        return std::nullopt;
    // Unique across threads: a watcher let go on the wrong thread then finds
    // nothing to remove there instead of another watcher's subscription.
    static std::atomic<SubscriptionId> nextId{1};
    SubscriptionId id = nextId++;
    subscribers_.emplace(id, Subscriber{wd, std::make_shared<Listener>(std::move(listener))});
    watches_[wd].push_back(id);
    return Watch{wd, inotify_.get(), id};
}

void InotifySource::unwatch(SubscriptionId subscription)
{
    auto found = subscribers_.find(subscription);
    if (found == subscribers_.end())
        return;
    int wd = found->second.watchDescriptor;
    subscribers_.erase(found);
    auto watch = watches_.find(wd);
    if (watch == watches_.end())
        return; // the kernel already dropped it
    std::erase(watch->second, subscription);
    if (watch->second.empty()) {
        watches_.erase(watch);
        inotify_rm_watch(inotify_.get(), wd);
    }
}

void InotifySource::forgetWatchDescriptor(int watchDescriptor)
{
    // Its subscribers stay (they learn of it once more, below) but never
    // remove the number, which the kernel may hand out again.
    watches_.erase(watchDescriptor);
}

void InotifySource::readAll()
{
    std::vector<SubscriptionId> toCall;
    std::set<SubscriptionId> seen;
    auto notify = [&](const std::vector<SubscriptionId>& ids) {
        for (SubscriptionId id : ids)
            if (seen.insert(id).second)
                toCall.push_back(id);
    };

    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        ssize_t length = read(inotify_.get(), buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0 && errno == EAGAIN)
            break;
        if (length <= 0) {
            // A read the kernel refuses: tell everyone, they rescan anyway.
            for (const auto& [wd, ids] : watches_)
                notify(ids);
            break;
        }
        for (char* at = buffer; at < buffer + length;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                for (const auto& [wd, ids] : watches_)
                    notify(ids);
                continue;
            }
            auto watch = watches_.find(event->wd);
            if (watch == watches_.end())
                continue;
            notify(watch->second);
            if (event->mask & IN_IGNORED)
                forgetWatchDescriptor(event->wd);
        }
    }

    for (SubscriptionId id : toCall) {
        // A listener may unwatch others or itself: look each up again.
        auto found = subscribers_.find(id);
        if (found == subscribers_.end())
            continue;
        std::shared_ptr<Listener> listener = found->second.listener;
        (*listener)();
    }
}

} // namespace platform
