#pragma once
// Paths, file names, Coffer's well-known folders, folder creation and free
// names for new files.
//
// Paths use "/"; the operations that say so also accept "\" and turn it
// into "/" first. Name operations are pure string work: they never resolve
// ".", "..", "~" or symbolic links. Nothing here throws.

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace FileUtil {

using Date = std::chrono::system_clock::time_point;

// --- names ---------------------------------------------------------------

// The extension without its dot; "" for none (".bashrc" has none).
std::string getFileExtension(std::string_view path);
// The last component after turning "\" into "/".
std::string getFileName(std::string_view path);
// getFileName without its extension ("a/b/c.tar.gz" gives "c.tar").
std::string getFileNameNoExtension(std::string_view path);
// The path without its last component after turning "\" into "/".
std::string getFileDirectory(std::string_view path);
// The extension of a URL's last path segment, the query ignored; "" when
// the URL ends in "/" or its segment has no extension.
std::string getUrlExtension(std::string_view url);

// The part of the path below the base, each component "/"-prefixed
// ("/Users/a/x/y.txt" under "/Users/a" gives "/x/y.txt"); "" unless the
// base is a strict ancestor. Outer slashes do not matter; case does.
std::string getRelativePath(std::string_view path, std::string_view base);
std::string getDocumentRelativePath(std::string_view path);
std::string getApplicationSupportRelativePath(std::string_view path);

// True when the path is the folder or lies inside it, compared whole
// component by component from the start: "/a/bc" is not inside "/a/b",
// and "/x/a/b" is not inside "/a".
bool hasPrefix(std::string_view path, std::string_view folder);

// --- well-known folders --------------------------------------------------

// This process's private temporary folder; "" when none could be made.
std::string tempDirectory();
// tempDirectory joined with the bundle identifier (not created here); the
// root of every temporary folder of the archive engines. "" with no
// temporary folder.
std::string tempBundleIdDirectory();
std::optional<std::string> documentDirectory();
// Symbolic links resolved.
std::optional<std::string> appliationSupportDirectory();
// appliationSupportDirectory/System
std::optional<std::string> systemPath();
// systemPath/Tmp, created before it is returned.
std::optional<std::string> getUITempDirectory();
std::optional<std::string> cachePath();
std::optional<std::string> trashDirectory();

// Each deletes inside Coffer's own folders only, ignoring errors, and does
// nothing when the folder is unknown.
void removeUITempDirectory();
void removeSystemThumbnailDirectory();
// Every entry directly inside tempDirectory.
void removeSystemTempDirectory();
// Every entry directly inside cachePath.
void removeCacheFiles();

// --- folder creation -----------------------------------------------------

// Makes the folder and any missing parents. True when a folder is there
// afterwards; false when it could not be made or something else is there
// (which is left untouched).
bool createFolder(const std::string& path);
// The same, then gives the folder the modification date when one is given.
// Linux keeps no settable creation date, so `created` is accepted and ignored.
bool createFolder(const std::string& path, std::optional<Date> date);
bool createFolder(const std::string& path, std::optional<Date> date, std::optional<Date> created);

// --- free names ----------------------------------------------------------
// These look at the file system but never create anything. A name is taken
// when anything is there, a dangling symbolic link included. Another writer
// may take a name between the check and the caller's use of it.

// folder/name.extension, else "name 2.extension", "name 3.extension", ...
// (an inner extension stays last: "a.tar" + "gz" gives "a 2.tar.gz").
std::string getCreateFileName(std::string_view folder, std::string_view name, std::string_view extension);
// folder/name, else "name 2", or "stem 2.ext" for a name with an extension.
std::string getCreateFolderName(std::string_view folder, std::string_view name);
// folder/name when free, else a free folder name when a folder is there,
// else a free file name.
std::string getCreateName(std::string_view folder, std::string_view name);

// The name when it is not in `names`, else the first free of
// name_flag2, name_flag3, ...
std::string getNewNameNotInNames(const std::vector<std::string>& names, std::string_view name,
                                 std::string_view flag);
std::string getNewNameNotInNames(const std::vector<std::string>& names, std::string_view name);

// Names the library skips in listings and archives (".DS_Store", "__MACOSX", "Thumbs.db").
const std::set<std::string>& ignoreFileNames();

} // namespace FileUtil
