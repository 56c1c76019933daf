#pragma once
// Fixtures for the 7z tests: archives made at test time with 7zz, and a
// sink that keeps what the extract driver hands it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Archive/7Z/SevenZipSink.h"

namespace sevenziptest {

// Runs 7zz with the arguments inside the folder; true when it succeeded.
bool run7zz(const std::string& folder, const std::vector<std::string>& arguments);
// The method `7zz l -slt` shows for an entry of the archive.
std::string methodOf(const std::string& archive, const std::string& entry);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
// Bytes that compress, but not to nothing: text-like with some noise.
std::string sampleBytes(size_t size, uint32_t seed);
// Sets the modification time of a path (seconds since 1970, UTC).
void setTime(const std::string& path, int64_t seconds);

// Keeps every entry handed to it in memory.
class CollectingSink : public SevenZipSink {
public:
    struct Item {
        std::string name;
        bool isDir = false;
        std::string bytes;
        bool ended = false;
        bool ok = false;
        std::optional<uint64_t> time;
    };

    bool begin(uint32_t fileIndex, const SevenZipEntry& entry) override;
    bool write(const uint8_t* data, size_t size) override;
    bool end(bool ok) override;

    // Entries that ended well, by name.
    std::map<std::string, std::string> files() const;

    std::vector<Item> items;
    std::vector<uint32_t> indexes;
    std::vector<size_t> writeSizes;
    // Names begin() refuses.
    std::vector<std::string> refuse;
    bool failWrites = false;
};

} // namespace sevenziptest
