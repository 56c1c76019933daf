#pragma once
// Small POSIX helpers the file code shares.

#include "platform/Error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

inline constexpr const char* PosixErrorDomain = "PosixErrorDomain";

// An error of the POSIX domain for errno value `err`, naming the path.
Error posixError(int err, const std::string& path);

// The process's umask, read without changing it.
mode_t fileCreationMask();

// Writes all bytes, retrying short writes and interruptions; false on any
// failure (a full disk included).
[[nodiscard]] bool writeAll(int fd, const void* data, size_t length);

// Writes all bytes at an offset, as writeAll does; the file position stays.
[[nodiscard]] bool writeAllAt(int fd, const void* data, size_t length, uint64_t offset);

// One read of up to `length` bytes from the current position, retried on
// interruption: the count read (0 at the end of the file); nothing on a read
// error.
[[nodiscard]] std::optional<size_t> readSome(int fd, void* buffer, size_t length);

// Reads up to `length` bytes at an offset, retrying short reads and
// interruptions: the count read, short only at the end of the file; nothing
// on a read error.
[[nodiscard]] std::optional<size_t> readAllAt(int fd, void* buffer, size_t length, uint64_t offset);

// Gives `toFd` every extended attribute of `fromFd` (ACLs among them, as
// system.posix_acl_*); false with errno set when one cannot be read or set.
[[nodiscard]] bool copyExtendedAttributes(int fromFd, int toFd);

// The names in the folder open as `folderFd`, but "." and "..", those that
// `keep` accepts when it is given; nullopt with errno set when the folder
// cannot be read to its end.
std::optional<std::vector<std::string>> folderEntryNames(int folderFd,
                                                        const std::function<bool(std::string_view)>& keep = {});

// A name in a folder and the type its listing gave it: a DT_* value, which
// is DT_UNKNOWN where the file system tells none. The type saves a status
// call only where it rules a kind out; the item may change after it.
struct FolderEntry {
    std::string name;
    unsigned char type;
};
// The entries of the folder as folderEntryNames lists them, with their types.
std::optional<std::vector<FolderEntry>> folderEntries(int folderFd);

// A path that names what is open as `fd` through the open file, not by its
// name ("/proc/self/fd/N"): the kernel resolves it to that folder or file
// wherever it is now, so another user who renames what held its name
// cannot make it lead anywhere else. Good while `fd` stays open.
inline constexpr const char* HeldPathPrefix = "/proc/self/fd/";
std::string heldPath(int fd);
// The path by which the kernel knows what is open as `fd` now, every link
// resolved: for messages and for comparing with a path given, never to be
// opened again. nullopt with errno set when it has none.
std::optional<std::string> openedPath(int fd);
// Where a path lies for the *at calls: a held path as its descriptor and
// the rest below it ("." for the item itself), so the call starts from the
// open folder and not from /proc; any other path as AT_FDCWD and itself.
struct HeldLocation {
    int folderFd;
    std::string name;
};
HeldLocation heldLocation(const std::string& path);
// The path a held path's item is known by now, for messages (its own
// folder and the rest as given); any other path as it is.
std::string shownPath(const std::string& path);

// The mode for a folder of ours meant to have `wanted`, keeping the
// set-group-ID bit it has now (`current`): the kernel gives that bit to a
// folder made in a set-group-ID folder, so that what is made inside stays
// in that folder's group, as it does for any other program there. It is
// only ever kept, never added.
inline mode_t folderModeKeepingGroup(mode_t wanted, mode_t current)
{
    return wanted | (current & S_ISGID);
}
// Gives the folder `name` in the folder open as `folderFd` the mode
// `wanted` (folderModeKeepingGroup), never through a link: false with errno
// set (ENOTDIR for anything but a folder there).
[[nodiscard]] bool changeFolderMode(int folderFd, const std::string& name, mode_t wanted);
// Gives the item `name` in the folder open as `folderFd` the mode `wanted`,
// a folder keeping its set-group-ID bit as changeFolderMode does, never
// through a link: false with errno set (ELOOP for a link there, which has
// no mode of its own to change).
[[nodiscard]] bool changeModeAt(int folderFd, const std::string& name, mode_t wanted);

// Sets the access and modification dates (utimensat's pair, UTIME_OMIT
// and all) of what is open as `fd`, an O_PATH descriptor too, through the
// open file and never by a name. False with errno set.
[[nodiscard]] bool changeHeldTimes(int fd, const struct timespec times[2]);

// Removes the entry `name` of the folder open as `folderFd`, a folder with
// everything in it, as removeContents does. False with errno set when
// something stays.
[[nodiscard]] bool removeTreeAt(int folderFd, const char* name);
// Removes everything inside the folder open as `folderFd`, never following
// a link. Folders of the caller's that refuse entry or change (read-only
// ones) are opened first; a file system mounted inside stays, with what
// leads to it (EXDEV). Descriptors stay few however deep the tree: each
// folder is left by its "..", checked to be the folder it came from. False
// with errno set (the first failure) when something stays.
[[nodiscard]] bool removeContents(int folderFd);
// Removes the folder open as `heldFd`, emptied through that descriptor,
// then its name `name` in the folder open as `parentFd` only while that
// name still names the held folder (by device and inode).
[[nodiscard]] bool removeHeldFolder(int parentFd, const char* name, int heldFd);
// Called by the removals above with the path of each item about to be
// removed beneath a held folder: the item given to removeTreeAt, and each
// folder of a tree after it was looked at and before it is entered. Lets a
// test change it at that moment. Process-wide; empty to clear it.
void setBeforeRemovingBeneath(std::function<void(const std::string&)> call);

} // namespace platform
