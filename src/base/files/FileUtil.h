#pragma once
// Paths, file names, Coffer's well-known folders, folder creation, free
// names for new files; facts about files, sizes, copying, moving, deleting,
// dates, permissions, links and listings.
//
// Paths use "/"; the operations that say so also accept "\" and turn it
// into "/" first. Name operations are pure string work: they never resolve
// ".", "..", "~" or symbolic links. Nothing here throws.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/core/DateTime.h"
#include "base/files/IActionProgress.h"
#include "platform/Error.h"

class FileListItem;

namespace FileUtil {

using Date = DateTime;

// --- names --------------------------------------------------------------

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

// --- well-known folders -------------------------------------------------

// This process's private temporary folder; "" when none could be made.
std::string tempDirectory();
// tempDirectory joined with the bundle identifier (not created here). ""
// with no temporary folder.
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

// --- folder creation ----------------------------------------------------

// Makes the folder and any missing parents. True when a folder is there
// afterwards; false when it could not be made or something else is there
// (which is left untouched).
bool createFolder(const std::string& path);
// The same, then gives the folder the modification date when one is given.
// Linux keeps no settable creation date, so `created` is accepted and ignored.
bool createFolder(const std::string& path, std::optional<Date> date);
bool createFolder(const std::string& path, std::optional<Date> date, std::optional<Date> created);

// --- free names ---------------------------------------------------------
// These look at the file system but never create anything. A name is taken
// when anything is there, a dangling symbolic link included. A numbered name
// longer than a file system takes (255 bytes) has its stem cut to fit, never
// inside a character. Another writer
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

// --- facts about one file -----------------------------------------------
// Symbolic links are seen as links (link-level status) unless a function says
// it follows them; a test for existence follows links, so a dangling link
// does not exist.

// The link-level size in bytes; 0 when the path cannot be read.
uint64_t getFileSize(const std::string& path);
uint64_t fileSizeAtPath(const std::string& path);
// The end offset of the file opened for reading; 0 when it cannot be opened.
uint64_t getHandleFileSize(const std::string& path);
bool isWriteAble(const std::string& path);
// Follows links.
bool isDirectoryFilePath(const std::string& path);
// The item itself (a link to a folder is not a folder).
bool isDirectoryFileType(const std::string& path);
bool isDirectoryFileURL(const std::string& path);
bool isReguralFileURL(const std::string& path);
bool isReguralFilePath(const std::string& path);
// True for a symbolic link; its unresolved target goes to *destination.
bool isSybolicLinkPath(const std::string& path, std::string* destination = nullptr);
std::optional<Date> getFileMidified(const std::string& path);
// The birth time where the file system keeps one, else the modification time.
std::optional<Date> getFileCreated(const std::string& path);
// From the extension: "text/plain" for plain-text files, "" when unknown.
std::string getMimeType(const std::string& path);
uint64_t getFileCountInDirectory(const std::string& path);

// --- sizes --------------------------------------------------------------
// Sum of the link-level sizes of everything below the folder (folders
// included); links are never followed.
uint64_t folderSize(const std::string& path);
uint64_t folderSize(const std::string& path, uint64_t& itemNumber);
// folderSize for folders (following links), getFileSize otherwise; stops
// when the current thread is cancelled.
uint64_t getFileSizeFiles(const std::vector<std::string>& paths);
// "0", "512B", "1.0K", "1.00M", "1.000G"
std::string formatSize(uint64_t bytes);

// --- copying and moving -------------------------------------------------
// Copies one file in 1 MiB chunks, reporting each chunk to the delegate and
// stopping (with success) when the current thread is cancelled. With
// overwrite, what is at the destination goes first (a folder with all in
// it, links not followed) and the copy is a new file; what cannot be
// removed is never written into. Without overwrite, the bytes are appended
// to an existing destination. False when the source cannot be read (the
// destination is then left as it was), the destination cannot be written
// (a full disk included) or both name the same file, which is then left
// untouched.
bool copyFile(const std::string& source, const std::string& destination, bool isOverWrite, bool isAppend,
              IActionProgress* delegate);
// A file, or a folder tree (links copied as links). The source is the
// caller's path, links in it followed; a folder is never copied into
// itself. True only when every file was copied.
bool copyItem(const std::string& source, const std::string& destination, IActionProgress* delegate);
// Renames; across file systems copies (modes, dates and links kept) and then
// deletes the source. Never replaces an existing destination. On failure
// nothing is left at the destination and the source is intact. The copy
// works beneath the two folders opened once: it reads an item only while it
// is what was listed, and sets modes and dates through the descriptors of
// what it made, never through a name another user could have swapped.
std::optional<platform::Error> moveItem(const std::string& source, const std::string& destination);
// Called by a move across file systems with the path of each file it has
// written, before its modes and dates are set: lets a test change the
// destination at that moment. Process-wide; empty to clear it.
void setMovedFileWritten(std::function<void(const std::string&)> call);
// Renames the item `from` of the folder open as `fromFd` to `to` in the
// folder open as `toFd` (AT_FDCWD: paths), never replacing anything; a
// read-only folder of the caller's is lent its write permission for the
// move. 0, or the errno of the failure (EXDEV across file systems).
[[nodiscard]] int renameAt(int fromFd, const std::string& from, int toFd, const std::string& to);

// --- deleting -----------------------------------------------------------
// Removes the item (a folder with its contents, links not followed); nothing
// when nothing is there.
std::optional<platform::Error> deleteFile(const std::string& path);
void deleteFiles(const std::vector<std::string>& paths);
// Deletes on a detached thread and returns at once.
void deleteFileInThread(const std::string& path);
void deleteSubFilesInThread(const std::string& folder);
// Moves the item into the freedesktop home trash with its .trashinfo record.
bool deleteFileToTrash(const std::string& path);

// --- dates and permissions ----------------------------------------------
// Sets the modification date of the item itself (a link's own date, never its
// target's). No date: does nothing. Linux keeps no settable creation date, so
// `created` is accepted and ignored.
std::optional<platform::Error> setFileModifiedDate(const std::optional<Date>& date, const std::string& path);
std::optional<platform::Error> setFileModifiedDate(const std::optional<Date>& date, const std::optional<Date>& created,
                                                   const std::string& path);
// Permissions for what Coffer writes: the owner can always read and write,
// set-id and sticky bits are dropped, and the user's umask applies. Symbolic
// links are left alone (setting them would change their target).
std::optional<platform::Error> setfullPermission(const std::string& path);
std::optional<platform::Error> setFilePermission(const std::string& path, uint32_t mode);
bool createFile(const std::string& path, uint32_t mode);
bool createFile(const std::string& path);

// --- aliases and links --------------------------------------------------
// Linux has no alias files: these answer nothing / false.
std::optional<std::string> resolvingAliasURL(const std::string& path);
std::optional<std::string> resolvingAlias(const std::string& path);
bool fileIsAlias(const std::string& path, std::string* destination = nullptr);
bool createAlias(const std::string& aliasPath, const std::string& targetPath);
// A symbolic link at linkPath pointing to destination.
bool createAliasPath(const std::string& linkPath, const std::string& destination, platform::Error* error = nullptr);

// --- small reads and writes ---------------------------------------------
// Appends to an existing file (returning its new size) or creates it; 0 on failure.
uint64_t appendDataToFile(const std::string& path, const std::vector<uint8_t>& data);
void emptyFile(const std::string& path);
std::optional<std::vector<uint8_t>> readFileData(const std::string& path, uint64_t length);
// The whole file; nothing when it is empty or cannot be read.
std::optional<std::string> readFileToChar(const std::string& path);

// --- listings -----------------------------------------------------------
// Entries are the names directly inside a folder; sub-paths are everything
// below it, relative to it, folders included (links to folders are not
// descended into). Order is the file system's. An unreadable folder gives
// nothing.
std::vector<std::string> getSubFilesInFolder(const std::string& folder);
std::vector<std::string> subpathsAtPaths(const std::vector<std::string>& paths);
std::vector<std::string> subpathsFullPathAtPaths(const std::vector<std::string>& paths);
std::vector<std::string> subpathsFullPathAtPath(const std::string& folder);
std::vector<std::string> getTotalAllFilesFullPath(const std::string& folder);
std::vector<std::string> getTotalFoldersFullPath(const std::string& folder);
std::vector<std::string> getCurrentFilesFullPath(const std::string& folder);
std::vector<std::string> getCurrentFoldersFullPath(const std::string& folder);
std::vector<std::string> getCurrentFilesAndFoldersFullPath(
    const std::string& folder, const std::function<bool(const std::string& path, const std::string& name)>& checkFile);
std::vector<std::string> getCurrentFilesAndFoldersFullPath(const std::string& folder);
void foldersnameOfCurrentDirectory(const std::string& folder, std::vector<std::string>& names);
// filters: lower-cased extensions; nullptr takes everything.
void contentsOfFolder(const std::string& folder, std::vector<std::string>& names, const std::set<std::string>* filters);
void filesInFolder(const std::string& folder, std::vector<std::string>& files, bool containsFolder,
                   const std::set<std::string>* filters);
void filesInFolder(const std::string& folder, std::vector<std::string>& files);
uint64_t getFilesNumberInFolder(const std::string& folder, bool containsFolder, const std::set<std::string>* filters);
// Fills the node's children depth first, skipping ".DS_Store"; stops when
// the current thread is cancelled.
void recuriseFileModelList(FileListItem& node);

} // namespace FileUtil
