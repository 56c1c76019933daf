#pragma once
// One file being extracted: made by ExtractionWriter::createFile, written in
// pieces, then finished (kept) or abandoned (removed).
//
// A failed creation gives an object that is not open and carries the error;
// every call on it answers that error. A file that is neither finished nor
// abandoned when the object goes away is abandoned, so an early return on an
// error never leaves a half-written file behind. The file stays open until
// it is abandoned or the object goes away.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "base/core/DateTime.h"
#include "platform/Error.h"
#include "platform/UniqueFd.h"

class ExtractionFile {
public:
    // A folder descriptor the writer shares with the files it makes there:
    // the files of one folder cost no descriptor of their own for it.
    using Folder = std::shared_ptr<const platform::UniqueFd>;

    // Not open, no error.
    ExtractionFile() = default;
    // Takes over the file's descriptor, created as `leafName` in the folder
    // for the entry `entryName`; `made` is what the file system said of it
    // just after (its identity and the mode its creation gave it).
    ExtractionFile(Folder folder, int fd, const struct stat& made, std::string leafName, std::string entryName);
    // Not open, carrying the error of the failed creation.
    explicit ExtractionFile(platform::Error error);
    ~ExtractionFile();
    ExtractionFile(ExtractionFile&& other) noexcept;
    ExtractionFile& operator=(ExtractionFile&& other) noexcept;
    ExtractionFile(const ExtractionFile&) = delete;
    ExtractionFile& operator=(const ExtractionFile&) = delete;

    bool isOpen() const { return state_ == State::Open; }
    // The first error met: the failed creation, a refused or failed write, or
    // a failed finish.
    const std::optional<platform::Error>& error() const { return error_; }
    // The system's error number of that failure, when the system gave one.
    int systemError() const { return systemError_; }
    uint64_t writtenSize() const { return written_; }

    // The size the archive declares for the entry: writing more fails at once,
    // and finishing with fewer bytes fails too.
    void setDeclaredSize(uint64_t size) { declaredSize_ = size; }

    // Writes every byte or fails (a full disk included); after one failure
    // every later write fails too.
    [[nodiscard]] std::optional<platform::Error> write(const void* data, size_t length);
    // Leaves a hole of `length` bytes (a sparse file's unwritten region): it
    // counts as written and reads back as zeros without taking disk space.
    [[nodiscard]] std::optional<platform::Error> skip(uint64_t length);
    // When finish() learns what the file system could not write: at once,
    // by closing a second descriptor of the file, or at close(), which
    // closes the file's own and costs no second one.
    enum class Flush { Now, AtClose };
    // Ends writing and keeps the file, also when it reports an error (a short
    // entry, an earlier failed write, a failed flush): abandon() then removes it.
    [[nodiscard]] std::optional<platform::Error> finish(Flush flush = Flush::Now);
    // Closes a finished file. After finish(Flush::AtClose) it reports a
    // flush that failed (abandon() then removes the file, known by its
    // identity); otherwise it answers the error met before, if any.
    [[nodiscard]] std::optional<platform::Error> close();
    // Gives a finished file its modification date and a mode under the
    // extraction rule (ExtractionSafety::safeMode), through the descriptor
    // it still holds: no path is walked again.
    [[nodiscard]] std::optional<platform::Error> setAttributes(std::optional<DateTime> date,
                                                 std::optional<uint32_t> mode);
    // Removes the file, written or finished, unless another file has since
    // taken its name.
    void abandon();

private:
    enum class State { Closed, Open, Finished, Abandoned };

    platform::Error failure() const;
    // Keeps the first failure, with why; the system's errno when no cause is
    // given.
    void fail(std::string_view cause);
    void failWithSystemError();
    void release();

    State state_ = State::Closed;
    Folder folder_;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    // The permission bits the file has now: a mode already in place is not
    // set again.
    mode_t mode_ = 0;
    std::string leafName_;
    std::string entryName_;
    uint64_t written_ = 0;
    // The file ends in a hole, which only a truncation can give it.
    bool endsInHole_ = false;
    std::optional<uint64_t> declaredSize_;
    std::optional<platform::Error> error_;
    int systemError_ = 0;
};
