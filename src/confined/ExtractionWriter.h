#pragma once
// Turns archive entry names into files, folders, symbolic links and FIFOs
// under one destination folder, for every archive engine.
//
// Nothing an archive holds is ever written outside the destination:
// - a name is split on "/" and "\"; empty, "." and ".." components are
//   dropped (so "../x" and "a/../../x" stay inside, as "x" and "a/x"), and so
//   are a leading "/" and a drive prefix ("C:"); a name holding a NUL, or
//   nothing after that, is refused, and so is one longer than MaxPathLength
//   once confined;
// - below the destination nothing is followed: every folder on the way is
//   opened without following a symbolic link, and files are created only
//   where nothing stands. A link made by an earlier entry ("l -> /tmp",
//   "l -> ..") therefore makes a later "l/f" fail instead of leading it out.
// Links may point anywhere (their target is stored as given); nothing is
// written through them.
//
// A later entry of the same name replaces a file, link or FIFO this writer made,
// so a whole extraction is deterministic; anything else in the way (a folder,
// an item that was there before) makes the entry fail. Dates and modes go
// only to items this writer made. What it made is known by device and inode,
// not by path: an archive of deep folders would otherwise cost memory
// growing with the square of its depth.
//
// Every error is "ArchiveErrorDomain" code 5, "Failed to create file" and the
// entry name, then why. One writer is used by one thread at a time.

#include <ctime>
#include <sys/stat.h>
#include <sys/types.h>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/core/DateTime.h"
#include "confined/ExtractionFile.h"
#include "confined/ExtractionSafety.h"
#include "platform/Error.h"

class ExtractionWriter {
public:
    using Date = DateTime;

    // The longest path the system takes.
    static constexpr size_t MaxPathLength = 4096;

    // Makes the destination folder when it is missing. When it cannot be
    // opened as a folder, every operation fails. A destination given as a
    // held folder (platform::heldPath) is the folder held open, wherever it
    // is now, and is named in messages by its own path.
    explicit ExtractionWriter(const std::string& destination);
    ~ExtractionWriter();
    ExtractionWriter(const ExtractionWriter&) = delete;
    ExtractionWriter& operator=(const ExtractionWriter&) = delete;

    // The destination as messages name it.
    const std::string& destination() const { return destination_; }

    // Where an entry name lands, relative to the destination ("a/b"); nothing
    // when the name is refused.
    static std::optional<std::string> confinedPath(std::string_view name);
    // The engines' error 5 for an entry name.
    static platform::Error failedToCreateFile(std::string_view name) { return ExtractionSafety::failedToCreateFile(name); }
    static platform::Error failedToCreateFile(std::string_view name, std::string_view cause)
    {
        return ExtractionSafety::failedToCreateFile(name, cause);
    }
    // The rule for everything extracted (ExtractionSafety::safeMode). A folder
    // gets its mode only once its contents are in (finishFolders), so a
    // read-only one still receives them.
    static mode_t safeMode(uint32_t mode, bool isFolder) { return ExtractionSafety::safeMode(mode, isFolder); }

    // A folder with any missing folders above it; an existing folder is
    // fine. The date is given by finishFolders(), once the contents are in.
    [[nodiscard]] std::optional<platform::Error> makeFolder(std::string_view name, std::optional<Date> date = std::nullopt);
    // A new file, with any missing folders above it.
    [[nodiscard]] ExtractionFile createFile(std::string_view name);
    // A symbolic link to the target text; a name already taken is refused,
    // unless by a file or link this writer made.
    [[nodiscard]] std::optional<platform::Error> makeSymbolicLink(std::string_view name, std::string_view target);
    // A FIFO, with any missing folders above it; a name already taken is
    // refused, unless by a file, link or FIFO this writer made. It is never
    // opened: whatever opens a FIFO waits for the other end.
    [[nodiscard]] std::optional<platform::Error> makeFifo(std::string_view name);
    // A hard link to a regular file or a symbolic link this writer made
    // earlier, both inside the destination: nothing else can be reached
    // through it (a link to a symbolic link is one to the link itself, never
    // to what it points to). A target that is absolute, climbs with "..", is
    // not yet made (a later entry, or none), was there before, or is
    // anything else is refused with why.
    [[nodiscard]] std::optional<platform::Error> makeHardLink(std::string_view name, std::string_view target);
    // Why a hard link's target text is refused before anything is looked
    // up: absolute, or climbing out; nothing when it is a plain name.
    static std::optional<std::string> hardLinkTargetRefusal(std::string_view target);
    // Gives an item this writer made a modification date (to a link itself,
    // never to what it points to) and a mode under safeMode() (links keep
    // theirs). A folder gets both at finishFolders().
    [[nodiscard]] std::optional<platform::Error> setAttributes(std::string_view name, std::optional<Date> date,
                                                 std::optional<uint32_t> mode);
    // Gives the folders their dates and modes, deepest first; call it when
    // everything is written. Answers the first failure, after trying them all.
    [[nodiscard]] std::optional<platform::Error> finishFolders();

    // Set once a failure met is one every later entry would meet too (the
    // destination refuses us, or its file system is full or read-only):
    // the error names the destination and why, and nothing more is worth
    // trying.
    const std::optional<platform::Error>& destinationFailure() const { return destinationFailure_; }

private:
    struct FolderAttributes {
        std::optional<Date> date;
        std::optional<uint32_t> mode;
    };

    // An item on a file system: what the writer made is remembered by it.
    using Identity = std::pair<dev_t, ino_t>;
    struct IdentityHash {
        size_t operator()(const Identity& id) const { return std::hash<ino_t>()(id.second) ^ (id.first << 1); }
    };

    // The error of a failed step for the entry name, with the errno the step
    // noted; it may be the destination's failure too.
    platform::Error failure(std::string_view name);
    // Keeps errno for failure(); atDestination when the step was in the
    // destination folder itself.
    void noteSystemError(bool atDestination);

    // The folder named by the first `count` components; null on failure.
    ExtractionFile::Folder openFolder(const std::vector<std::string>& parts, size_t count, bool create);
    // From the folder of the first `from` components (startFd) down to the
    // first `count`.
    int walkToFolder(int startFd, const std::vector<std::string>& parts, size_t from, size_t count, bool create);
    // The item named `leaf` in the folder, without following a link.
    static std::optional<struct stat> statAt(int folderFd, const std::string& leaf);
    // An earlier entry of the same name gives way to a later one, but only
    // a file, link or FIFO of our own: removes it and answers whether it did.
    bool removeReplaceable(int folderFd, const std::string& leaf);
    // Makes the entry's item in its folder with `make`, once more after an
    // earlier item of ours of that name gave way, and remembers it as ours;
    // the entry's error when it could not.
    std::optional<platform::Error> makeReplacing(std::string_view name, int folderFd,
                                                 const std::vector<std::string>& parts,
                                                 const std::function<bool()>& make);
    bool isMade(const struct stat& st) const { return made_.count({st.st_dev, st.st_ino}) > 0; }
    void remember(const struct stat& st) { made_.insert({st.st_dev, st.st_ino}); }

    std::string destination_;
    int destinationFd_ = -1;
    // The folder opened last, kept open for the entries that follow in it
    // and shared with the files made there.
    std::string lastFolderPath_;
    size_t lastFolderDepth_ = 0;
    ExtractionFile::Folder lastFolder_;
    // Everything this writer made.
    std::unordered_set<Identity, IdentityHash> made_;
    std::map<std::string, FolderAttributes> pendingFolders_;
    std::optional<platform::Error> destinationFailure_;
    int systemError_ = 0;
    bool failedAtDestination_ = false;
};
