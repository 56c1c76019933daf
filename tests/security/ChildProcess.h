#pragma once
// Runs a body in a forked child with bounded time, address space and file
// size, so an engine that crashes, hangs or grows without end on a hostile
// archive fails one test instead of taking the test program down with it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace ChildProcess {

struct Limits {
    std::chrono::seconds time {20};
    // Address space; not applied under the address sanitizer, which
    // reserves far more than any limit worth setting.
    uint64_t memory = 1024ull * 1024 * 1024;
    // The largest file the child may write; past it the child is killed.
    uint64_t fileSize = 256ull * 1024 * 1024;
};

enum class Ending { Exited, Threw, Crashed, TimedOut, NotStarted };

struct Result {
    Ending ending = Ending::NotStarted;
    // The exit status, or the signal that ended the child.
    int status = 0;
    // What the body answered; what an exception said.
    std::string output;

    // "exited 0", "threw std::bad_alloc", "crashed with signal 11 (Segmentation fault)", ...
    std::string describe() const;
    bool exitedCleanly() const { return ending == Ending::Exited && status == 0; }
};

Result run(const std::function<std::string()>& body, const Limits& limits = {});

} // namespace ChildProcess
