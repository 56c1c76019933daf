#pragma once
// A hidden folder of this program's for work that is moved into place when
// it is done, or thrown away. It is known for ours, and for abandoned, by a
// marker file inside it that only this program writes, locked (flock) for
// as long as the object lives: no name, owner or process id is trusted
// alone, so a folder of a job in another pid namespace or on another host
// sharing the folder is never taken, nor a user's folder someone renamed to
// look like one. The work goes into a folder inside it, beside the marker,
// so nothing written there can meet the marker.
//
// Once made, the folder, its work folder and the folder it was made in are
// held open and used through their descriptors only: another user who may
// rename in that folder can rename this one aside or put something else
// under its name, and the work still goes where it began, and its removal
// removes nothing else.

#include "platform/UniqueFd.h"

#include <sys/types.h>

#include <optional>
#include <string>

namespace platform {

class StagingDirectory {
public:
    // Made inside `parent` as "<prefix><pid>-XXXXXX" (mode 0700, with the
    // set-group-ID bit when `parent` gives it), its work folder with
    // `workMode` under the umask; those named with `prefix` that are
    // abandoned are removed first. nullopt, errno set, when it cannot be
    // made; a folder made and then refused is removed at once.
    static std::optional<StagingDirectory> make(const std::string& parent, const std::string& prefix,
                                                mode_t workMode);
    // The same beneath the folder already held open as `parentFd` (any
    // descriptor of a folder, O_PATH too), never looked up by name again;
    // `parent` is its path as the user knows it, for folder() and work().
    static std::optional<StagingDirectory> make(int parentFd, const std::string& parent, const std::string& prefix,
                                                mode_t workMode);
    // Removes the folders in `parent` named with `prefix` that are ours and
    // abandoned: a folder of this user's with the permission bits 0700 (a
    // set-group-ID bit its folder gave it does not matter) holding a marker
    // of this user's, a 0600 file of one link with the marker's text, that
    // no one holds locked. Nothing else is looked into.
    static void removeAbandoned(const std::string& parent, const std::string& prefix);

    // The folder a user named, opened once to be held (O_PATH: nothing is
    // read through it but what lies beneath); invalid, errno set, when it
    // cannot be.
    static UniqueFd holdFolder(const std::string& path);
    // Whether `path` names the folder held as `folderFd` now (by device and
    // inode): false once another user renamed it aside or put something
    // else, a link among them, under its name.
    static bool namesFolder(const std::string& path, int folderFd);

    StagingDirectory(StagingDirectory&&) noexcept = default;
    StagingDirectory& operator=(StagingDirectory&& other) noexcept;
    StagingDirectory(const StagingDirectory&) = delete;
    StagingDirectory& operator=(const StagingDirectory&) = delete;
    // Removes the folder with all in it, unless disowned.
    ~StagingDirectory();

    // The hidden folder's path as made, for messages: another user may
    // have renamed it since.
    const std::string& folder() const { return folder_; }
    // The work folder's path as made, for messages and for folders no one
    // else may rename in (the private temporary root in a sticky $TMPDIR).
    const std::string& work() const { return work_; }
    // The work folder as a path through its descriptor (heldPath): what
    // works beneath it by path stays inside it whatever its name is now.
    std::string heldWork() const;
    // The folder it was made in, opened once when it was made.
    int parentFd() const { return parentFd_.get(); }
    // The hidden folder itself, and its work folder.
    int folderFd() const { return folderFd_.get(); }
    int workFd() const { return workFd_.get(); }
    // Leaves the folder and what it holds to the user, who is told where it
    // is: the marker goes, so nothing ever takes it for a leftover.
    void disown();
    // Forgets the folder without touching it: a forked child's copy of its
    // parent's, which the parent still holds.
    void forget();

private:
    static std::optional<StagingDirectory> makeIn(UniqueFd parentFd, const std::string& parent,
                                                  const std::string& prefix, mode_t workMode);
    static void removeAbandonedIn(int parentFd, const std::string& prefix);
    StagingDirectory(std::string folder, UniqueFd parentFd, UniqueFd folderFd, UniqueFd workFd, UniqueFd marker);
    void remove();
    void close();

    std::string folder_;
    std::string work_;
    UniqueFd parentFd_;
    UniqueFd folderFd_;
    UniqueFd workFd_;
    UniqueFd marker_;
};

} // namespace platform
