#pragma once
// For a pair's worker whose work needs threads of its own (a document's
// jobs), which a child forked from the running suite would not have: the
// test program is started again, running only the current test, and takes
// the worker's user before anything else (its main calls
// takeWorkerStartedFor first and letRootGo last), keeping root as its saved
// user so that asAttacker still works there. It runs the test for that
// pair only; its exit status is the result.

#include "support/TwoUsers.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace testsupport {

// "<worker's user id>:<a file the test makes once it has begun>", in the
// environment of a test program started again for a pair.
inline constexpr const char* WorkerVariable = "COFFER_TEST_WORKER";

// The pair the program was started again for, or none. `begun` is the
// file to make once the test has begun.
inline const TwoUsers* startedFor(std::string* begun = nullptr)
{
    const char* value = std::getenv(WorkerVariable);
    const char* colon = value ? std::strchr(value, ':') : nullptr;
    if (!colon)
        return nullptr;
    const uid_t worker = static_cast<uid_t>(std::strtoul(value, nullptr, 10));
    for (const TwoUsers& users : BothPairs)
        if (users.worker == worker && worker != 0) {
            if (begun)
                *begun = colon + 1;
            return &users;
        }
    return nullptr;
}

// Takes the worker's user when the program was started again for a pair;
// false when it was and the user could not be taken.
inline bool takeWorkerStartedFor()
{
    if (!std::getenv(WorkerVariable))
        return true;
    const TwoUsers* users = startedFor();
    return users && takeWorker(*users);
}

// Once its tests have run, a program started again for a pair lets root
// go: the leak checker stops its threads at exit by tracing them, which
// the kernel allows only in a process whose users are all one, and which
// says it may be traced after it changed them.
inline void letRootGo()
{
    if (const TwoUsers* users = startedFor())
        (void)(::setresgid(users->worker, users->worker, users->worker) == 0
               && ::setresuid(users->worker, users->worker, users->worker) == 0
               && ::prctl(PR_SET_DUMPABLE, 1) == 0);
}

// Starts this program again as the pair's worker, running only the current
// test, with a temporary folder of the worker's; true when the test began
// there and passed.
inline bool runAgainAsWorker(const TwoUsers& users)
{
    const UserFolder temporary(users.worker, 0700);
    if (temporary.path().empty())
        return false;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::error_code ec;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const std::string begun = temporary / "begun";
    // Made before the fork: the child of a process with threads only execs.
    std::vector<std::string> variables = {std::string(WorkerVariable) + "=" + std::to_string(users.worker) + ":" + begun,
                                          "TMPDIR=" + temporary.path()};
    for (char** variable = environ; *variable; ++variable)
        if (!std::string_view(*variable).starts_with("TMPDIR=")
            && !std::string_view(*variable).starts_with(std::string(WorkerVariable) + "="))
            variables.emplace_back(*variable);
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    std::string name = program;
    char* const arguments[] = {name.data(), filter.data(), nullptr};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execve(program.c_str(), arguments, environment.data());
        ::_exit(127);
    }
    int status = -1;
    const bool passed = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)
                        && WEXITSTATUS(status) == 0;
    return passed && std::filesystem::exists(begun, ec);
}

// Runs `body` for each pair, as its worker: here when that is this
// process's user (or the suite does not run as root), else in this program
// started again as the worker. Started again, it runs the pair it was
// started for only.
inline void forBothPairsInProcess(const std::function<void(const TwoUsers&)>& body)
{
    std::string begun;
    if (const TwoUsers* users = startedFor(&begun)) {
        SCOPED_TRACE(users->label);
        std::ofstream{begun};
        body(*users);
        return;
    }
    for (const TwoUsers& users : BothPairs) {
        SCOPED_TRACE(users.label);
        if (::geteuid() != 0 || users.worker == 0)
            body(users);
        else
            EXPECT_TRUE(runAgainAsWorker(users)) << "the test failed, or never began, as " << users.label;
    }
}

} // namespace testsupport
