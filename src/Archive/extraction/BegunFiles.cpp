/*
 * Extraction threads use these calls to take turns on paths. They record which thread has begun
 * each file, keyed by its path folded to ASCII lower case, in one multimap guarded by one mutex.
 * Waiting calls block on the condition variable until no other thread's file lies at the path or
 * at any folder above it. A Mark holds its own map position and erases it when ended, which wakes
 * every waiter so each can check its path again.
 */
#include "Archive/extraction/BegunFiles.h"

#include <algorithm>

namespace {

// Only ASCII letters are lowered, so other bytes of a UTF-8 path compare exactly.
std::string folded(std::string path)
{
    std::transform(path.begin(), path.end(), path.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return path;
}

} // namespace

// An empty map means nothing is taken, so the lock holder skips building substrings.
bool BegunFiles::isTaken(const std::string& path, bool own) const
{
    if (files_.empty())
        return false;
    const std::thread::id self = std::this_thread::get_id();
    // The path itself, then each folder above it.
    for (std::size_t end = path.size(); end != std::string::npos && end > 0; end = path.rfind('/', end - 1)) {
        const auto [first, last] = files_.equal_range(path.substr(0, end));
        // With own true this matches only this thread's files, and with own false only other
        // threads' files.
        if (std::any_of(first, last, [&](const auto& file) { return (file.second == self) == own; }))
            return true;
    }
    return false;
}

void BegunFiles::awaitOthers(const std::string& path)
{
    const std::string key = folded(path);
    std::unique_lock<std::mutex> guard(lock_);
    // The predicate is checked again after every wake-up, so a removal at an unrelated path just
    // sends the thread back to waiting.
    ended_.wait(guard, [&] { return !isTaken(key, false); });
}

BegunFiles::Mark BegunFiles::awaitOthersAndMark(const std::string& path)
{
    std::string key = folded(path);
    std::unique_lock<std::mutex> guard(lock_);
    ended_.wait(guard, [&] { return !isTaken(key, false); });
    // A multimap keeps every mark of the same path apart, and its iterators stay valid until
    // erased, so the Mark can keep one.
    return Mark(*this, files_.emplace(std::move(key), std::this_thread::get_id()));
}

bool BegunFiles::hasOwnAtOrAbove(const std::string& path)
{
    const std::string key = folded(path);
    std::lock_guard<std::mutex> guard(lock_);
    return isTaken(key, true);
}

void BegunFiles::remove(Files::iterator position)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        files_.erase(position);
    }
    // Waiters wait on different paths, so all of them are woken, after the lock is released.
    ended_.notify_all();
}
