/*
 * start() runs the body with a thread-local pointer set to its Thread, which current() returns;
 * any other thread gets a thread-local default Thread of its own. The main thread is the one that
 * initialised mainThreadId.
 */
#include "platform/Thread.h"

namespace platform {

namespace {
thread_local Thread* tlsCurrent = nullptr;
const std::thread::id mainThreadId = std::this_thread::get_id();
}

Thread::~Thread()
{
    join();
}

void Thread::start()
{
    executing_ = true;
    thread_ = std::thread([this] {
        tlsCurrent = this;
        if (body_)
            body_();
        tlsCurrent = nullptr;
        executing_ = false;
        finished_ = true;
    });
}

void Thread::join()
{
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

Thread& Thread::current()
{
    if (tlsCurrent)
        return *tlsCurrent;
    thread_local Thread own;
    return own;
}

bool Thread::isMainThread()
{
    return std::this_thread::get_id() == mainThreadId;
}

} // namespace platform
