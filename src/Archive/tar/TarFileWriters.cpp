/*
 * Lets one reader thread hand small files to writer threads through a bounded queue guarded by one
 * mutex and condition variable. Writers take the oldest file. writing_ counts files taken but not
 * yet ended, so drain can wait for them. readerDone_ tells idle writers to return. Failures go to
 * workers_ under the member's index.
 */
#include "Archive/tar/TarFileWriters.h"

#include <algorithm>

unsigned TarFileWriters::writersFor(unsigned available)
{
    // For 0 or 1 threads this gives 0, for 2 it gives 1, and for 8 it still gives 1, since
    // MaximumWriters caps it.
    return std::min(available, MaximumWriters + 1) - std::min(available, 1u);
}

TarFileWriters::TarFileWriters(ExtractionDriver& driver) : driver_(driver), workers_(driver) {}

std::optional<platform::Error> TarFileWriters::run(unsigned writers, const std::function<void()>& read)
{
    workers_.runBeside(
        writers, [this](unsigned) { writeHanded(); },
        [&] {
            read();
            // Drain comes before readerDone_ is set, so every handed file is ended before the
            // writers are told to stop.
            drain();
            std::lock_guard<std::mutex> guard(lock_);
            readerDone_ = true;
            changed_.notify_all();
        });
    return workers_.error();
}

void TarFileWriters::hand(std::size_t index, ExtractionDriver::Entry file, std::vector<uint8_t> bytes)
{
    // What the writers wrote reaches the engine as the reader goes on.
    driver_.flushProgress();
    std::unique_lock<std::mutex> guard(lock_);
    // Full: the reader writes the oldest file rather than wait for a writer.
    while (!held_.empty() && (held_.size() >= HeldFiles || heldBytes_ + bytes.size() > HeldBytes)) {
        Handed oldest = take(guard);
        guard.unlock();
        write(oldest);
        guard.lock();
        --writing_;
    }
    heldBytes_ += bytes.size();
    held_.push_back({index, std::move(file), std::move(bytes)});
    changed_.notify_one();
}

void TarFileWriters::drain()
{
    std::unique_lock<std::mutex> guard(lock_);
    while (!held_.empty()) {
        Handed oldest = take(guard);
        guard.unlock();
        write(oldest);
        guard.lock();
        --writing_;
    }
    // Only files already taken by writers remain; each writer notifies after ending one.
    changed_.wait(guard, [this] { return writing_ == 0; });
}

void TarFileWriters::fail(std::size_t index, platform::Error error, bool ends)
{
    workers_.fail(index, std::move(error), ends);
}

void TarFileWriters::writeHanded()
{
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        // Returns only once the reader is done and nothing is left to take.
        changed_.wait(guard, [this] { return !held_.empty() || readerDone_; });
        if (held_.empty())
            return;
        Handed oldest = take(guard);
        guard.unlock();
        write(oldest);
        guard.lock();
        --writing_;
        changed_.notify_all();
    }
}

TarFileWriters::Handed TarFileWriters::take(std::unique_lock<std::mutex>&)
{
    Handed oldest = std::move(held_.front());
    held_.pop_front();
    heldBytes_ -= oldest.bytes.size();
    // Counted under the lock at take, so drain never sees zero while a file is between the queue
    // and its end.
    ++writing_;
    return oldest;
}

void TarFileWriters::write(Handed& handed)
{
    // Once cancelled or stopped, a file not yet written goes, as it would
    // never have been begun.
    if (workers_.isStopped(handed.index)) {
        // The entry is moved out and dropped without being written or ended.
        const ExtractionDriver::Entry abandoned(std::move(handed.file));
        return;
    }
    // An empty file counts as written without a write call.
    const bool written = handed.bytes.empty() || handed.file.write(handed.bytes.data(), handed.bytes.size());
    // Ends the file whether or not its bytes were written; a failure is then recorded at its index
    // without ending the extraction.
    handed.file.end(written);
    if (const std::optional<platform::Error>& failed = handed.file.error())
        workers_.fail(handed.index, *failed, false);
}
