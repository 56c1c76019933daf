#pragma once
// The user's well-known folders, found the freedesktop way (XDG variables,
// then their documented defaults under $HOME). Every folder that belongs to
// Coffer alone ends in "coffer" or, for the temporary folder, carries the
// bundle identifier, so cleaning one never touches another program's files.

#include "platform/StagingDirectory.h"

#include <optional>
#include <string>

namespace platform {

std::string homeDirectory();

// A folder private to this process (mode 0700), the work folder of a
// StagingDirectory made on first use under $TMPDIR or /tmp as
// "<bundle id>-<host>-<pid>-XXXXXX" and held for the process's life: the
// host in the name keeps machines that share $TMPDIR apart. Removed when the
// process ends normally; a forked child gets its own. The first use in a
// process removes the roots that processes left behind. Empty, errno set,
// when none can be made; the next call tries again.
std::string temporaryDirectory();
// The folder temporary roots are made in: $TMPDIR, else /tmp.
std::string temporaryParent();

// A hidden staging folder inside `parent`
// (".<bundle id>-<host>-<pid>-XXXXXX"), whose work folder is made as any
// new folder is, under the umask, so that what moves out of it is not
// private by accident. nullopt, errno set, when it cannot be made.
std::optional<StagingDirectory> makeStagingDirectory(const std::string& parent);
// The same beneath the folder held open as `parentFd`, whose path the user
// knows as `parent`.
std::optional<StagingDirectory> makeStagingDirectory(int parentFd, const std::string& parent);

std::optional<std::string> documentsDirectory();
// $XDG_DATA_HOME/coffer
std::optional<std::string> applicationSupportDirectory();
// $XDG_CACHE_HOME/coffer
std::optional<std::string> cachesDirectory();
// $XDG_DATA_HOME/Trash (the freedesktop home trash)
std::optional<std::string> trashDirectory();
// $XDG_CONFIG_HOME/coffer
std::string configDirectory();

} // namespace platform
