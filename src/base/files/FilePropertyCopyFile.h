#pragma once
// Copies one file: chunks of the source are read on up to six queue threads
// at once and written to the destination strictly in file order.
//
// The bytes go to a hidden file beside the destination, which replaces the
// destination only when every byte is written; a failed or cancelled copy
// leaves nothing behind and an existing destination as it was. A file of at
// most one chunk is copied on the calling thread, without the queue.
//
// Cancelling: cancel(), "FilePropertyCancelNotification", cancelling the
// platform::Thread that calls execute(), or a stop check that answers true;
// each is seen within a chunk.

#include "base/files/IActionProgress.h"
#include "base/files/IFilePropertyCopyFileOperation.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "platform/Thread.h"
#include "platform/UniqueFd.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <string>
#include <vector>

class FilePropertyCopyFile : public IFilePropertyCopyFileOperation {
public:
    static constexpr uint64_t ChunkSize = 102400;
    static constexpr int MaxReadsInFlight = 6;
    // A reader finishes only while fewer chunks than this wait in the cache.
    static constexpr size_t MaxWaitingChunks = 19;

    // isOverWirte false: an existing destination makes the copy fail.
    // isAppend is kept for the caller and never read. The delegate is told
    // the bytes written after each batch of writes, from the writing thread.
    FilePropertyCopyFile(std::string sourcePath, std::string desPath, bool isOverWirte, bool isAppend,
                         IActionProgress* delegate);
    ~FilePropertyCopyFile() override;
    FilePropertyCopyFile(const FilePropertyCopyFile&) = delete;
    FilePropertyCopyFile& operator=(const FilePropertyCopyFile&) = delete;

    [[nodiscard]] static bool execute(const std::string& sourcePath, const std::string& desPath, bool isOverWrite,
                                      bool isAppend, IActionProgress* delegate);

    // Copies and waits for the copy; true only when the destination now
    // holds every byte of the source. Single use: a second call fails.
    [[nodiscard]] bool execute();
    void cancel();
    // The source already open, as a tree copy opens what it listed: read
    // through this descriptor, never opened by its path.
    void setSource(platform::UniqueFd source) { sourceFd_ = std::move(source); }
    // Polled per chunk: a copy run for a larger job stops with that job.
    void setStopCheck(std::function<bool()> check) { stopCheck_ = std::move(check); }
    // Why execute() failed; nothing after a success or a cancel.
    const std::optional<platform::Error>& lastError() const { return lastError_; }

    const std::string& sourcePath() const { return sourcePath_; }
    const std::string& desPath() const { return desPath_; }
    bool isOverWirte() const { return isOverWirte_; }
    bool isAppend() const { return isAppend_; }
    uint64_t totalSize() const { return totalSize_; }
    uint64_t currentReadPosition() const;
    uint64_t currentWritePosition() const;
    // Chunks read ahead of the write position, waiting to be written.
    size_t cacheDatas() const;

    bool onWriteBuffer(std::vector<char> chunk, uint64_t startPosition) override;
    void waitForRoom() override;
    void onReadFailed(uint64_t startPosition, int err) override;
    bool isStopped() const override;

protected:
    // Queues the read of the chunk at startPosition; the caller holds mutex_.
    void createOperation(uint64_t startPosition);

private:
    [[nodiscard]] bool openSource();
    [[nodiscard]] bool checkDestination();
    [[nodiscard]] bool createTempFile();
    [[nodiscard]] bool copyOnThisThread();
    [[nodiscard]] bool copyOnQueue();
    [[nodiscard]] bool moveTempIntoPlace();
    // The first failure is kept; the copy stops.
    void fail(platform::Error error);
    void failLocked(platform::Error error);
    void removeTempFile();

    std::string sourcePath_;
    std::string desPath_;
    bool isOverWirte_;
    bool isAppend_;
    IActionProgress* delegate_;
    std::function<bool()> stopCheck_;
    const platform::Thread* caller_ = nullptr;
    bool executed_ = false;

    platform::UniqueFd sourceFd_;
    platform::UniqueFd writeHandle_;
    std::string tempPath_;
    mode_t mode_ = 0;
    uint64_t totalSize_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable room_;
    uint64_t currentReadPosition_ = 0;
    uint64_t currentWritePosition_ = 0;
    std::map<uint64_t, std::vector<char>> cacheDatas_;
    std::optional<platform::Error> lastError_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> failed_{false};

    platform::NotificationCenter::ObserverId observer_ = 0;
    // Last, so its work ends before anything it reaches goes away.
    platform::OperationQueue queue_;
};
