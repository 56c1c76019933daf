#pragma once
// Helpers for the zip container tests: running the tools that make and
// check fixtures, file bytes, and reading every entry of an archive.

#include "Archive/zip/ZipFileInfo.h"
#include "Archive/zip/ZipReader.h"
#include "Archive/zip/ZipResult.h"
#include "Archive/zipwriter/ZipWriter.h"

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zipcontainer {
// So that failing expectations name the result.
inline std::ostream& operator<<(std::ostream& out, ZipResult result)
{
    return out << zipResultText(result);
}
} // namespace zipcontainer

class ZipEntry;

namespace ziptest {

bool hasCommand(const std::string& name);
// Runs a shell command with its output discarded; answers its exit status.
int run(const std::string& command);
std::string quote(const std::string& text);
// Runs a python3 program given as text, in the folder; answers its exit status.
int runPython(const std::string& folder, const std::string& program);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
std::vector<std::uint8_t> bytesOf(const std::string& text);
std::string textOf(const std::vector<std::uint8_t>& bytes);
std::uint32_t crcOf(const std::string& data);
// Bytes that deflate poorly but are the same in every run.
std::string noise(std::size_t length, std::uint32_t seed = 1);

// Reads the open entry to its end in 64 KiB steps.
zipcontainer::ZipResult readAll(zipcontainer::ZipReader& reader, std::string& data);

struct ReadEntry {
    zipcontainer::ZipFileInfo info;
    std::string data;
    // The first failure of opening or reading the entry, Ok when none.
    zipcontainer::ZipResult result = zipcontainer::ZipResult::Ok;
};

// Opens the archive and reads every entry; the answer is the failure of
// opening or walking the archive, Ok when none.
zipcontainer::ZipResult readArchive(const std::string& path, const std::string& password,
                                    std::vector<ReadEntry>& entries);
// The entry of that name, or nullptr.
const ReadEntry* find(const std::vector<ReadEntry>& entries, const std::string& name);

struct NewEntry {
    std::string name;
    std::string data;
    std::uint16_t method = 8;
    std::uint32_t attributes = 0100644u << 16;
    bool nameIsUtf8 = true;
    zipcontainer::ZipDosDate date { 2022, 11, 30, 17, 45, 20 };
    std::optional<std::int64_t> modificationTime = std::nullopt;
};

// Writes the entries with the writer (each in two pieces, so an entry is
// more than one write); hintSizes tells the writer each entry's size.
zipcontainer::ZipResult writeArchive(zipcontainer::ZipWriter& writer, const std::string& path,
                                     const std::vector<NewEntry>& entries, const std::string& password,
                                     bool hintSizes = true);
zipcontainer::ZipResult writeArchive(const std::string& path, const std::vector<NewEntry>& entries,
                                     const std::string& password = "");

// Offsets of every occurrence of a record signature in the bytes.
std::vector<std::size_t> signatureOffsets(const std::string& bytes, std::uint32_t signature);
void put16(std::string& bytes, std::size_t offset, std::uint16_t value);
void put32(std::string& bytes, std::size_t offset, std::uint32_t value);
std::uint32_t get32(const std::string& bytes, std::size_t offset);

// The nodes of a listed tree by path without outer slashes (folders made on
// the way are rooted, listed ones are not).
std::map<std::string, const ZipEntry*> nodesByPath(const ZipEntry& root);

} // namespace ziptest
