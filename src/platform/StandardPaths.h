#pragma once
// The user's well-known folders, found the freedesktop way (XDG variables,
// then their documented defaults under $HOME). Every folder that belongs to
// Coffer alone ends in "coffer" or, for the temporary folder, carries the
// bundle identifier, so cleaning one never touches another program's files.

#include <optional>
#include <string>

namespace platform {

std::string homeDirectory();

// A folder private to this process (mode 0700, made on first use under
// $TMPDIR or /tmp as "<bundle id>-<pid>-XXXXXX"), removed when the process
// ends normally; a forked child gets its own. The first use in a process
// removes the folders this user's ended processes left behind. Empty when
// none can be made.
std::string temporaryDirectory();

// A hidden folder inside `parent` for work that is moved into place when it
// is done (mode 0700, ".<bundle id>-<host>-<pid>-XXXXXX"), so a folder left
// by a killed process is known for ours and for leftover. Made after
// removing those of this user's processes on this host that no longer run.
// nullopt, errno set, when it cannot be made.
std::optional<std::string> makeStagingDirectory(const std::string& parent);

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
