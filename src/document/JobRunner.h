#pragma once
// One job at a time for one document. A job starts on the main thread, runs
// its body on a worker thread (a platform::Thread, so engines see its
// cancelled flag) and ends on the main thread after the worker has
// returned; only then may the next one start. Jobs asked for meanwhile wait
// their turn in order. Cancel marks the running job and returns: nothing
// waits for the worker while the main thread could be needed to end it.
//
// Every operation but the worker's body runs on the main thread.

#include <deque>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/Thread.h"

class JobRunner {
public:
    struct Job {
        // On the main thread when the job's turn comes.
        std::function<void()> start;
        // On the worker.
        std::function<void()> body;
        // On the main thread once the worker has returned.
        std::function<void()> ended;
        // Kept alive until the job has ended: the runner's owner, so that
        // a document closed during a job lives until the job's end.
        std::shared_ptr<void> owner;
        // What kind of job it is, for dropWaiting() and runningKind();
        // empty for none.
        std::string_view kind;
    };

    JobRunner() = default;
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;
    ~JobRunner();

    // Starts the job now when none runs, else after those before it.
    void run(Job job);
    // A job has started and not yet ended.
    bool isExecuting() const { return current_ != nullptr; }
    // The running job was cancelled.
    bool isCancelled() const { return current_ && current_->isCancelled(); }
    // The running job's kind; empty when none runs or it has none.
    std::string_view runningKind() const { return current_ ? runningKind_ : std::string_view(); }
    // Marks the running job cancelled; the jobs waiting still run.
    void cancel();
    // Marks the running job cancelled and forgets the jobs waiting.
    void cancelAll();
    // Forgets the waiting jobs of that kind; the others keep their turns.
    void dropWaiting(std::string_view kind);

private:
    void startNext();
    void finish(std::function<void()>& ended);

    std::unique_ptr<platform::Thread> current_;
    std::string_view runningKind_;
    std::deque<Job> waiting_;
    bool starting_ = false;
};
