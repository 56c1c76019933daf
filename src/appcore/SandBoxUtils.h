#pragma once
// Folder grants kept across runs. This system has no sandbox and no
// security-scoped bookmarks: a bookmark is the folder's path with symbolic
// links resolved, and it resolves while that folder exists. The grants are
// still recorded, so code that asks for access reads the same everywhere and
// a sandboxed package can answer differently later.

#include <optional>
#include <string>

namespace SandBoxUtils {

// Defaults key of a JSON object: folder path (links resolved) -> bookmark data.
inline constexpr const char* BookMarkURLsKey = "SandBoxBookMarkURLS";

// True when the environment variable APP_SANDBOX_CONTAINER_ID is set, to
// anything.
[[nodiscard]] bool isInSandBox();

// The bookmark data of an existing folder; nothing when it cannot be resolved
// or is not a folder.
[[nodiscard]] std::optional<std::string> bookmarkForURL(const std::string& folder);
// The folder a bookmark names while it exists; nothing once it is stale.
[[nodiscard]] std::optional<std::string> urlForBookmark(const std::string& data);

// Records a grant for the folder and answers its bookmark data. Nothing when
// a live grant for it is already recorded or no bookmark could be made.
// Granting a folder drops the first recorded grant found inside it.
std::optional<std::string> saveBookMarkURL(const std::string& folder);

// A granted folder that contains `path` (links resolved), or nothing. With
// isCreate, a path no live grant covers is granted itself first.
[[nodiscard]] std::optional<std::string> getBookMarkURL(const std::string& path, bool isCreate = true);

} // namespace SandBoxUtils
