#pragma once
// Small helpers for tests that make fixtures with the tools and look at
// what a run left on disk.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Runs a shell command with its output discarded; its exit status.
int run(const std::string& command);
// The text quoted for a POSIX shell.
std::string quote(const std::string& text);
// The whole file; "" when it cannot be read.
std::string readFile(const std::string& path);
// Writes `bytes` as the file at `path` and gives it `mode`; false when
// either failed.
[[nodiscard]] bool writeFileWithMode(const std::string& path, const std::string& bytes, unsigned mode);
// A zip of (name, data) pairs made by python3's zipfile; names ending in "/"
// are folders. False when python3 failed.
[[nodiscard]] bool makeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);
// A zip whose a.txt reads and whose b.txt is packed with a method the
// reader does not know (bzip2), made by python3. False when it failed.
[[nodiscard]] bool makeZipWithAnUnreadableEntry(const std::string& path);
// The names directly inside a folder, sorted; none when it cannot be read.
std::vector<std::string> listFolder(const std::string& folder);
// Everything the descriptor gives until its end (a child's pipe, say); the
// descriptor is closed.
std::string readToEnd(int fd);
// Bytes that do not compress, the same for the same seed.
std::string randomBytes(size_t size, uint32_t seed);

} // namespace testsupport
