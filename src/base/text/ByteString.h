#pragma once
// Plain functions over byte strings and POSIX paths: joining, searching,
// replacing, trimming, splitting paths, and the few file-system calls the
// archive code needs (folders, times, types, symbolic links).
//
// Bytes are bytes here: no function looks at encodings. Indexes are byte
// offsets, -1 meaning "not found". An empty pattern never matches anything.
// Functions named ...InPlace change the caller's string.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace ByteString {

// Joining.
// first and second with exactly one separator between them (a doubled
// separator inside second is kept: "x/" + "//y" is "x//y"); either side
// empty answers the other.
std::string joinWithSeparator(std::string_view first, std::string_view second, char separator);
std::string joinPathComponent(std::string_view folder, std::string_view name);
std::string joinFileExtension(std::string_view name, std::string_view extension);
// first + second, but the empty string when first is empty.
std::string concatStrings(std::string_view first, std::string_view second);
std::string newEmptyString();

// Searching.
std::ptrdiff_t indexOfFirst(std::string_view text, std::string_view pattern);
// The last of the occurrences found left to right without overlap: "aaa"
// and "aa" give 0.
std::ptrdiff_t indexOfLast(std::string_view text, std::string_view pattern);
bool startsWith(std::string_view text, std::string_view pattern);
bool endsWith(std::string_view text, std::string_view pattern);
bool endsWithSlash(std::string_view text);
// What follows the first occurrence; "" when there is none.
std::string substringAfter(std::string_view text, std::string_view pattern);
// substringAfter without one trailing "/".
std::string relativePathAfter(std::string_view text, std::string_view pattern);

// Replacing and trimming. Occurrences are replaced in one left-to-right
// pass, so a replacement that contains the pattern is not replaced again.
// No text gives no text.
std::optional<std::string> replaceAllOccurrences(std::optional<std::string_view> text,
                                                 std::string_view pattern, std::string_view replacement);
void replaceFirstInPlace(std::string& text, std::string_view pattern, std::string_view replacement);
void replaceAllInPlace(std::string& text, std::string_view pattern, std::string_view replacement);
// Removes the pattern from the start (or end) as long as it is there.
void trimPrefixInPlace(std::string& text, std::string_view pattern);
void trimSuffixInPlace(std::string& text, std::string_view pattern);
void trimBothInPlace(std::string& text, std::string_view pattern);
void removeLeadingChars(std::string& text, std::size_t count);

// Path parts.
// "a/b/" gives "b", "b" and "b/" are answered whole, "" gives "".
std::string lastPathComponentCopy(std::string_view path);
// "a/b.tar.gz" gives "gz"; "" without a dot in the last component.
std::string pathExtensionCopy(std::string_view path);
// "a/b.tar.gz" gives "b.tar".
std::string fileNameWithoutExtension(std::string_view path);
// "a/b/c" gives "a/b/", "a/b/" gives "a/"; "" for a path without "/".
std::string parentFolderWithSlash(std::string_view path);

// Files. Functions answering int answer what the system call answered
// (0, or -1 with errno set).
bool pathExists(std::string_view path);
int makeFolder(std::string_view path);
// Makes every missing folder of the path (mode 0775); 1 on success, -1 when
// the path is empty or a part of it cannot be made or is not a folder.
int makeFolderTree(std::string_view path);
int makeSymbolicLink(std::string_view target, std::string_view linkPath);
// The whole target; nullopt when the path is not a symbolic link or cannot be read.
std::optional<std::string> readSymbolicLink(std::string_view path);
// Type tests on the path itself, not on what a symbolic link points to.
bool isSymbolicLink(std::string_view path);
bool isFolder(std::string_view path);
bool isRegularFile(std::string_view path);
// mode & S_IFMT of the path itself; 0 when it does not exist.
mode_t fileTypeBits(std::string_view path);
// Size of the path itself; 0 on failure.
int64_t fileSizeNoFollow(std::string_view path);
// 0 on failure.
std::time_t fileModificationTime(std::string_view path);
// nullopt on failure or for a time not after 1970.
std::optional<std::tm> fileModificationLocalTime(std::string_view path);
// Access and modification time; true on success.
bool setFileTimes(std::string_view path, std::time_t seconds);
// Modification time only; the access time is kept.
int setFileModificationTime(std::string_view path, std::time_t seconds);
int setFileModificationTm(std::string_view path, std::tm localTime);
// Access and modification time.
int touchFileSeconds(std::string_view path, std::time_t seconds);
int stampFileSeconds(std::string_view path, std::time_t seconds);
int touchFileTm(std::string_view path, std::tm localTime);
int stampFileTm(std::string_view path, std::tm localTime);
// chmod with mode | 0666.
int chmodReadWriteAll(std::string_view path, mode_t mode);
// Seconds east of UTC of the local time zone now (28800 in Asia/Shanghai).
long localUtcOffsetSeconds();

} // namespace ByteString
