#pragma once
// One way in: a folder a user chose becomes a descriptor once, and
// everything beneath it is reached from that descriptor by *at() calls that
// follow no link they did not mean to. Another user who may rename in a
// folder on the way can make a path name something else between a look and
// a use; a descriptor cannot be swapped, and a name beneath it that was
// listed as one thing is opened only when it still is that thing.

#include "platform/Error.h"
#include "platform/UniqueFd.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

namespace platform {

// The errno of an open below when the name no longer holds what was listed
// (a file swapped for a link, a folder for another one).
inline constexpr int ChangedMeanwhile = ESTALE;

// An error naming `path` for a failure of the calls below: "changed while
// it was used" for ChangedMeanwhile, the system's text for any other errno.
Error heldError(int err, const std::string& path);

// Opens `relative` ("a/b/c") beneath the folder open as `folderFd`: no link
// is followed at any step, the last one included, and nothing leads above
// the folder. Close-on-exec always; an invalid descriptor with errno set
// when it fails (ELOOP for a link on the way).
[[nodiscard]] UniqueFd openBeneath(int folderFd, const std::string& relative, int flags, mode_t mode = 0);

// The status of the item `relative` beneath the folder itself, a link as a
// link, as a listing sees it. False with errno set.
[[nodiscard]] bool listedStatus(int folderFd, const std::string& relative, struct stat& st);

// Opens what a listing saw as `listed`, a regular file (for reading; a FIFO
// put in its place cannot block the open) or a folder, beneath the folder
// open as `folderFd`, never through a link, and checks by its descriptor
// that it is that very item (type, device and inode). ChangedMeanwhile
// when the name holds anything else now.
[[nodiscard]] UniqueFd openListed(int folderFd, const std::string& relative, const struct stat& listed);

// The text of the link `relative` beneath the folder open as `folderFd`;
// nullopt with errno set when it is no link or cannot be read.
std::optional<std::string> readLinkBeneath(int folderFd, const std::string& relative);

// A folder held open, with the path it was opened by, for messages only.
class HeldFolder {
public:
    // The folder at `path`, the user's own choice, opened once; links in
    // the path lead where the user meant them to. nullopt with errno set.
    static std::optional<HeldFolder> open(const std::string& path);
    // The folder at `path`, the user's own choice, held only to look at and
    // reach what is beneath it (O_PATH: a folder that may be entered but
    // not listed is held too). nullopt with errno set.
    static std::optional<HeldFolder> look(const std::string& path);
    // The folder at `path`, made with every missing folder on the way
    // (0777 under the umask), held as look holds it. Each step is one
    // lookup beneath the folder before it: what was there is the user's own
    // path, links leading where they meant them to; a folder made here is
    // entered without following a link, so another user who puts one in
    // its place cannot lead the rest of the path elsewhere. nullopt with
    // errno set (ENOTDIR when something else than a folder is there).
    static std::optional<HeldFolder> make(const std::string& path);
    // The folder that holds `path`'s item, opened once, and the item's name
    // in it: the item is then reached beneath that folder only. A held path
    // (platform::heldPath) is reached beneath its descriptor. "a/.", "a/.."
    // and the like name the folder they resolve to. nullopt with errno set.
    static std::optional<std::pair<HeldFolder, std::string>> parentOf(const std::string& path);

    HeldFolder(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    // The path of an item beneath, for messages.
    std::string pathOf(const std::string& relative) const;

    // A folder beneath, as openBeneath reaches it.
    std::optional<HeldFolder> folder(const std::string& relative) const;

    // A new hidden file of ours beside `name` ("." name "-" random), made
    // exclusively and never through a link; its name goes to `made`.
    [[nodiscard]] UniqueFd createHidden(const std::string& name, mode_t mode, std::string& made) const;
    // What may be replaced by a file of ours: a regular file of this user's
    // with no other name. Links, folders and what another user owns are not.
    static bool mayReplace(const struct stat& st);
    // Gives the item `made` the name `name`, replacing only what mayReplace
    // accepts and only while it is still the item checked: 0, or ELOOP for
    // a link there, EEXIST for anything else that is not to be replaced, or
    // the errno of the rename.
    [[nodiscard]] int putInPlace(const std::string& made, const std::string& name) const;

private:
    UniqueFd fd_;
    std::string path_;
};

} // namespace platform
