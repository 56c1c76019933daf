#pragma once
// Changes of folder entries, read from one inotify descriptor per thread and
// delivered through that thread's RunLoop. Watchers of one thread share the
// descriptor (the kernel allows few per user); two watchers of one folder
// share the kernel's watch, which is counted so that dropping one keeps the
// other alive.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/UniqueFd.h"

namespace platform {

class InotifySource {
public:
    using SubscriptionId = uint64_t;
    using Listener = std::function<void()>;

    struct Watch {
        int watchDescriptor;
        int inotifyDescriptor;
        SubscriptionId subscription;
    };

    // The source of the calling thread, made on first use.
    static InotifySource& current();

    InotifySource();
    ~InotifySource();
    InotifySource(const InotifySource&) = delete;
    InotifySource& operator=(const InotifySource&) = delete;

    // Watches the entries of the folder at path (created, deleted, renamed
    // in or out; not writes inside files). listener runs on this thread's
    // loop, at most once per wake-up however many events came. nullopt when
    // path is not a folder or the kernel refuses the watch.
    [[nodiscard]] std::optional<Watch> watch(const std::string& path, Listener listener);
    // Nothing more reaches the listener, not even events already read.
    // Safe inside a listener.
    void unwatch(SubscriptionId subscription);

private:
    struct Subscriber {
        int watchDescriptor;
        std::shared_ptr<Listener> listener;
    };
    void ensureOpen();
    void readAll();
    void forgetWatchDescriptor(int watchDescriptor);

    RunLoop& loop_;
    UniqueFd inotify_;
    std::optional<RunLoop::SourceId> loopSource_;
    std::map<SubscriptionId, Subscriber> subscribers_;
    // Kernel watch -> its subscribers, in the order they came.
    std::map<int, std::vector<SubscriptionId>> watches_;
};

} // namespace platform
