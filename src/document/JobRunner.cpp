#include "document/JobRunner.h"

#include "platform/MainThread.h"

#include <algorithm>

JobRunner::~JobRunner()
{
    // An owner keeps the runner alive while a job runs, so a worker left
    // here can only be one whose end was never delivered (the program is
    // quitting): stop it before its thread object goes.
    if (current_) {
        current_->cancel();
        current_->join();
    }
}

void JobRunner::run(Job job)
{
    waiting_.push_back(std::move(job));
    startNext();
}

void JobRunner::cancel()
{
    if (current_)
        current_->cancel();
}

void JobRunner::cancelAll()
{
    waiting_.clear();
    cancel();
}

void JobRunner::dropWaiting(std::string_view kind)
{
    if (kind.empty())
        return;
    std::erase_if(waiting_, [kind](const Job& job) { return job.kind == kind; });
}

void JobRunner::startNext()
{
    if (current_ || starting_ || waiting_.empty())
        return;
    Job job = std::move(waiting_.front());
    waiting_.pop_front();
    // A job asked for by this start waits for this job's end.
    starting_ = true;
    if (job.start)
        job.start();
    starting_ = false;
    runningKind_ = job.kind;
    current_ = std::make_unique<platform::Thread>(
        [this, body = std::move(job.body), ended = std::move(job.ended), owner = std::move(job.owner)]() mutable {
            if (body)
                body();
            body = nullptr;
            platform::performOnMainThread(
                [this, ended = std::move(ended), owner = std::move(owner)]() mutable { finish(ended); });
        });
    current_->start();
}

void JobRunner::finish(std::function<void()>& ended)
{
    current_->join();
    current_.reset();
    if (ended)
        ended();
    startNext();
}
