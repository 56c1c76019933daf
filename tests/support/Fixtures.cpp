/*
 * Helpers that build test fixtures and inspect what a run left on disk. Shell commands go through
 * std::system with their output discarded. Zip fixtures are made by writing a small python3
 * program that uses zipfile; makeZip keeps that program in a ".py" file beside the archive only
 * while it runs. The file and descriptor helpers read until the end and answer empty on failure
 * rather than throwing.
 */
#include "support/Fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

int run(const std::string& command)
{
    // On POSIX std::system gives a wait status rather than the bare exit code, so callers only
    // compare it with zero.
    return std::system((command + " >/dev/null 2>&1").c_str());
}

std::string quote(const std::string& text)
{
    std::string quoted = "'";
    // Each single quote ends the quoting, adds an escaped quote and reopens it, so it's becomes
    // 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool writeFileWithMode(const std::string& path, const std::string& bytes, unsigned mode)
{
    std::ofstream(path, std::ios::binary) << bytes;
    return ::chmod(path.c_str(), mode) == 0;
}

namespace {

// Every byte is written as \xNN, so quotes, newlines or non-UTF-8 bytes stay literal: "a'" gives
// b'\x61\x27'; makeZip then decodes it as UTF-8 in Python.
std::string pythonBytes(const std::string& bytes)
{
    std::string literal = "b'";
    char hex[8];
    for (unsigned char c : bytes) {
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        literal += hex;
    }
    return literal + "'";
}

} // namespace

bool makeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string program = "import zipfile\nz = zipfile.ZipFile(" + pythonBytes(path) +
                          ".decode(), 'w', zipfile.ZIP_DEFLATED)\n";
    for (const auto& [name, data] : entries)
        program += "z.writestr(" + pythonBytes(name) + ".decode(), " + pythonBytes(data) + ")\n";
    program += "z.close()\n";
    const std::string script = path + ".py";
    std::ofstream(script) << program;
    // The script is removed whether or not python3 succeeded.
    const bool made = run("python3 " + quote(script)) == 0;
    std::filesystem::remove(script);
    return made;
}

bool makeZipWithAnUnreadableEntry(const std::string& path)
{
    // The path goes in as argv[1] rather than inside the program text, so no escaping of it is
    // needed.
    return run("python3 -c " + quote("import zipfile, sys\n"
                                     "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                     "z.writestr('a.txt', 'a' * 100)\n"
                                     "z.writestr('b.txt', 'b' * 100, zipfile.ZIP_BZIP2)\n"
                                     "z.close()\n") +
               " " + quote(path))
           == 0;
}

std::vector<std::string> listFolder(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overload turns a missing or unreadable folder into an empty list instead of
    // an exception.
    for (const auto& item : std::filesystem::directory_iterator(folder, ec))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readToEnd(int fd)
{
    std::string text;
    char buffer[4096];
    // Stops at end of input (0) or on an error (-1); the descriptor is closed either way.
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    ::close(fd);
    return text;
}

std::string randomBytes(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

} // namespace testsupport
