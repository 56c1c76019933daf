#pragma once
// Fixtures for the rar engine's tests: archives made at test time with
// rar (or, for the old format rar no longer writes, byte by byte), and ways
// to look at what an engine listed.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Archive/core/ArchiveBase.h"
#include "Archive/core/ZipEntry.h"
#include "Archive/rar/URarArchive.h"
#include "support/RequiredTool.h"
#include "support/TempDir.h"

#define REQUIRE_RAR() COFFER_REQUIRE_TOOL("rar")

namespace rartest {

// The date every entry of the source tree has.
inline const ZipEntry::Date kDate =
    std::chrono::sys_days{std::chrono::year(2019) / std::chrono::July / 14} + std::chrono::hours(8) +
    std::chrono::minutes(30);

// The source tree as listed: "path" for files, "path/" for folders.
inline const std::vector<std::string> kTree = {"dir/",      "dir/a.txt", "dir/sub/", "dir/sub/b.txt",
                                               "empty/",    "grüße.txt", "link",     "run.sh"};

// Runs "rar a" inside `folder` with the arguments.
void rarAdd(const std::string& folder, const std::string& arguments);
// Dates a path kDate, without following a link.
void setDate(const std::string& path);
// The tree every fixture archives: folders, an empty folder, a non-ASCII
// name, an executable and a symbolic link, all dated kDate.
std::string makeSourceTree(const testsupport::TempDir& dir);
// Makes dir/NAME from the source tree with the extra rar switches.
std::string makeArchive(const testsupport::TempDir& dir, const std::string& name, const std::string& switches);

// The listed entry at `path` (no slashes around it), or null.
const ZipEntry* find(const ZipEntry& root, const std::string& path);
// "path" for files, "path/" for folders, sorted.
std::vector<std::string> listing(const ZipEntry& root);

struct Opened {
    std::shared_ptr<ZipEntry> root = ZipEntry::rootEntry();
    std::unique_ptr<URarArchive> engine;
};
Opened listArchive(const std::string& path, const std::string& password = "",
                   uint64_t encoding = ArchiveBase::NoEncoding);

std::string readText(const std::string& path);
// What an extraction left in a folder, one line an item below it, sorted:
// its path, kind, mode and date, and a file's bytes or a link's target.
std::vector<std::string> treeOf(const std::string& folder);
// The code of the engine's last error, 0 for none.
int64_t errorCode(const IArchive& engine);

// One entry of a rar 4 archive written byte by byte: rar itself no longer
// writes that format. Data is stored as it is.
struct Rar4Entry {
    std::string name;
    std::string data = "";
    // 2 Windows (DOS attributes), 3 Unix (a mode).
    uint8_t host = 3;
    uint32_t attributes = 0100644;
    bool isFolder = false;
    // The checksum the header states, when it is not the data's.
    std::optional<uint32_t> crc = std::nullopt;
    // A Unicode name stored beside `name` as rar 4 stores one: in UTF-16
    // units, a character beyond U+FFFF as two.
    std::u16string wideName = u"";
};
std::string rar4Of(const std::vector<Rar4Entry>& entries);

// One entry of a rar 5 archive written byte by byte, for what rar makes
// only on Windows (links of that system) or not at all. Data is stored as
// it is.
struct Rar5Entry {
    std::string name;
    std::string data = "";
    bool isFolder = false;
    // 0 Windows (DOS attributes), 1 Unix (a mode).
    uint8_t host = 1;
    uint32_t attributes = 0100644;
    // Seconds since 1970; nothing stores no time.
    std::optional<uint32_t> time = std::nullopt;
    // A redirection: 1 Unix link, 2 Windows link, 3 junction; its target as
    // stored, and whether it is a folder's.
    unsigned redirect = 0;
    std::string target = "";
    bool targetIsFolder = false;
};
std::string rar5Of(const std::vector<Rar5Entry>& entries);

// Runs the body on a thread that is cancelled before it starts.
void onCancelledThread(const std::function<void()>& body);

} // namespace rartest
