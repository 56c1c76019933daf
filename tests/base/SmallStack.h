#pragma once
// Runs a piece of work on a thread of a given stack size, so that a test
// shows the work does not recurse once per element.

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace testsupport {

// False when the thread could not be made.
inline bool runOnStack(size_t stackBytes, std::function<void()> work)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    const bool sized = pthread_attr_setstacksize(&attributes, stackBytes) == 0;
    pthread_t thread;
    const auto body = [](void* argument) -> void* {
        (*static_cast<std::function<void()>*>(argument))();
        return nullptr;
    };
    const bool started = sized && pthread_create(&thread, &attributes, body, &work) == 0;
    pthread_attr_destroy(&attributes);
    return started && pthread_join(thread, nullptr) == 0;
}

} // namespace testsupport
