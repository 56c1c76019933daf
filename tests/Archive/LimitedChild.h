#pragma once
// Runs a test body in a forked child under a resource limit, so what the
// limit breaks (a write past a file size, a thread that cannot start) stays
// in the child, and an exception that escapes an engine ends only the child.

#include <csignal>
#include <cstdio>
#include <functional>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

// The sanitizers reserve far more address space than any limit leaves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool UnderSanitizer = true;
#else
inline constexpr bool UnderSanitizer = false;
#endif

// What the child answers when an exception escapes the body.
inline constexpr int EscapedException = 255;

// The body's answer, as the child's exit status (0 to 254); -1 when the
// child crashed.
inline int inLimitedChild(const std::function<void()>& limit, const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // Nothing may go back to the test runner's own frames in the child.
        try {
            limit();
            ::_exit(body());
        } catch (...) {
            ::_exit(EscapedException);
        }
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Writes past `bytes` fail (EFBIG) instead of killing the child.
inline std::function<void()> fileSizeLimit(rlim_t bytes)
{
    return [bytes] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit bound {bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &bound);
    };
}

// No thread can start: the address space leaves room for small allocations
// but not for a thread's stack, and the stacks the C library keeps for reuse
// are taken by threads that wait until the child exits.
inline void noNewThreads()
{
    pthread_attr_t attributes;
    size_t stackSize = 8 << 20;
    if (::pthread_getattr_default_np(&attributes) == 0) {
        ::pthread_attr_getstacksize(&attributes, &stackSize);
        ::pthread_attr_destroy(&attributes);
    }
    rlimit now {};
    ::getrlimit(RLIMIT_AS, &now);
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const rlimit bound {used + stackSize / 2, now.rlim_max};
    ::setrlimit(RLIMIT_AS, &bound);
    static std::vector<std::thread> holders;
    holders.reserve(1024);
    while (holders.size() < holders.capacity()) {
        try {
            holders.emplace_back([] {
                for (;;)
                    ::pause();
            });
        } catch (const std::system_error&) {
            return;
        }
    }
}

} // namespace testsupport
