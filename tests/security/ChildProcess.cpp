/*
 * Runs a callable in a forked child and reports how it ended. The parent makes a close-on-exec
 * pipe and forks. The child sets its resource limits, runs the body, writes the returned string or
 * the exception's text into the pipe, and leaves with _exit. The parent reads the pipe until
 * end-of-file or the deadline, kills the child on timeout, then reaps it. It classifies the end
 * from the wait status: a signal means crashed, exit code ThrewStatus means threw, and any other
 * exit code means exited. Reading comes before waitpid, so a child with a long answer is never
 * left blocked on a full pipe.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ChildProcess {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ and Clang reports address_sanitizer through __has_feature.
// Either one turns the address-space limit off.
constexpr bool LimitsAddressSpace = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool LimitsAddressSpace = false;
#else
constexpr bool LimitsAddressSpace = true;
#endif
#else
constexpr bool LimitsAddressSpace = true;
#endif

// The child's exit status when the body threw.
constexpr int ThrewStatus = 120;
// More than any listing of the small archives the suite makes.
constexpr size_t MaxOutput = 16 * 1024 * 1024;

// Soft and hard limits are set to the same value, so the child cannot raise them again. A failing
// setrlimit is ignored.
void setLimit(int resource, uint64_t value)
{
    const rlimit limit {static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
    ::setrlimit(resource, &limit);
}

// Partial writes resume from the offset already written, and EINTR is retried. Any other error or
// a zero-byte write ends the loop quietly, leaving the answer short.
void writeAll(int fd, const std::string& text)
{
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

[[noreturn]] void runChild(const std::function<std::string()>& body, const Limits& limits, int out)
{
    if (LimitsAddressSpace)
        setLimit(RLIMIT_AS, limits.memory);
    setLimit(RLIMIT_FSIZE, limits.fileSize);
    // A zero core-file limit keeps crashing children from leaving core files behind.
    setLimit(RLIMIT_CORE, 0);
    int status = 0;
    std::string answer;
    try {
        // A normal return sends the body's string with exit status 0.
        answer = body();
    } catch (const std::exception& e) {
        answer = e.what();
        status = ThrewStatus;
    } catch (...) {
        answer = "an exception";
        status = ThrewStatus;
    }
    writeAll(out, answer);
    ::close(out);
    // No destructors or exit handlers of the parent's objects run twice.
    ::_exit(status);
}

// Reads the child's answer until it closes its end or the time is up.
bool readUntil(int fd, std::chrono::steady_clock::time_point deadline, std::string& output)
{
    // The time left is recomputed on every pass, so retries after EINTR never stretch past the
    // deadline. The function returns true only when read reports end-of-file or an error, and
    // false on timeout or a poll failure.
    char buffer[65536];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p {fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        // Past MaxOutput the pipe is still drained but the bytes are dropped, so the child is not
        // blocked writing. The check comes before the append, so output can exceed MaxOutput by at
        // most one 64 KiB buffer.
        if (output.size() < MaxOutput)
            output.append(buffer, static_cast<size_t>(n));
    }
}

} // namespace

std::string Result::describe() const
{
    switch (ending) {
    case Ending::Exited:
        return "exited " + std::to_string(status);
    case Ending::Threw:
        return "threw " + output;
    case Ending::Crashed:
        // strsignal adds the system's text for the signal number, as in "crashed with signal 11
        // (...)".
        return "crashed with signal " + std::to_string(status) + " (" + ::strsignal(status) + ")";
    case Ending::TimedOut:
        return "did not end in time";
    case Ending::NotStarted:
        break;
    }
    // NotStarted breaks out of the switch and ends here.
    return "could not be started";
}

Result run(const std::function<std::string()>& body, const Limits& limits)
{
    Result result;
    int fds[2];
    // If the pipe cannot be made, the default Result is returned, whose ending is NotStarted.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return result;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    // In the child, runChild never returns, so the parent code below runs only in the parent.
    if (pid == 0) {
        ::close(fds[0]);
        runChild(body, limits, fds[1]);
    }
    ::close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + limits.time;
    // End-of-file arrives only after every write end is closed; the parent closed its own just
    // above, so only the child's remains open.
    const bool ended = readUntil(fds[0], deadline, result.output);
    ::close(fds[0]);
    if (!ended)
        ::kill(pid, SIGKILL);
    int status = 0;
    // waitpid is retried on EINTR so the child is always reaped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (!ended) {
        result.ending = Ending::TimedOut;
    } else if (WIFSIGNALED(status)) {
        result.ending = Ending::Crashed;
        result.status = WTERMSIG(status);
    } else {
        result.status = WEXITSTATUS(status);
        // An exit code of 120 is reported as Threw, while 0 or any other code is reported as
        // Exited.
        result.ending = result.status == ThrewStatus ? Ending::Threw : Ending::Exited;
    }
    return result;
}

} // namespace ChildProcess
