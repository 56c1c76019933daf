#include "platform/WorkerCount.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform {

unsigned workerCount()
{
    // The cores are counted only when asked for: counting reads a file.
    const auto cores = [] { return std::max(1u, std::thread::hardware_concurrency()); };
    const char* limit = std::getenv("COFFER_THREADS");
    if (!limit)
        return cores();
    unsigned wanted = 0;
    const auto [end, error] = std::from_chars(limit, limit + std::strlen(limit), wanted);
    if (error != std::errc() || *end != '\0' || wanted == 0)
        return cores();
    return std::min(wanted, 256u);
}

} // namespace platform
