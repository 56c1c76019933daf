/*
 * Helpers that build and inspect 7z test material by running 7zz through the shell, plus
 * CollectingSink, which records what the extract driver passes through begin, write and end.
 * Commands are shell strings in which each argument is single-quoted. Sample data comes from a
 * seeded generator, so the same seed gives the same bytes. The sink keeps its items, indexes and
 * write sizes in public vectors that tests read after an extraction.
 */
#include "SevenZipFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace sevenziptest {

namespace {

// Wraps text in single quotes for the shell; each quote inside closes the string, adds an escaped
// quote and reopens it, so it's becomes 'it'\''s'.
std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (const char c : text) {
        if (c == '\'')
            result += "'\\''";
        else
            result += c;
    }
    return result + "'";
}

} // namespace

bool run7zz(const std::string& folder, const std::vector<std::string>& arguments)
{
    std::string command = "cd " + quoted(folder) + " && 7zz";
    for (const std::string& argument : arguments)
        command += " " + quoted(argument);
    command += " >/dev/null 2>&1";
    // std::system returns 0 only when the shell, and so 7zz, exited with status 0; all output is
    // discarded.
    return std::system(command.c_str()) == 0;
}

std::string methodOf(const std::string& archive, const std::string& entry)
{
    const std::string command = "7zz l -slt " + quoted(archive) + " 2>/dev/null";
    // A failed popen leaves the pointer empty, the loop never reads, and the result is an empty
    // string.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    char line[4096];
    while (pipe && fgets(line, sizeof line, pipe.get()))
        output += line;
    // The first Method line after the entry's Path line is taken. When the path is missing, the
    // search starts at the end and fails, so an empty string comes back.
    const size_t path = output.find("\nPath = " + entry + "\n");
    const size_t at = output.find("Method = ", path == std::string::npos ? output.size() : path);
    if (at == std::string::npos)
        return std::string();
    const size_t end = output.find('\n', at);
    // The 9 skipped characters are "Method = "; if no newline follows, substr runs to the end of
    // the output.
    return output.substr(at + 9, end - at - 9);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string sampleBytes(size_t size, uint32_t seed)
{
    // Eight words are picked by a seeded mt19937, with a random byte after about one word in
    // sixteen. The text is then cut to exactly size; reserve leaves room for the last word and
    // byte to overshoot.
    static const char* const words[] = {"archive ", "folder ", "stream ", "coder ", "7z ", "\n", "data ", "0x1F "};
    std::mt19937 random(seed);
    std::string text;
    text.reserve(size + 16);
    while (text.size() < size) {
        text += words[random() % 8];
        if (random() % 16 == 0)
            text += static_cast<char>(random());
    }
    text.resize(size);
    return text;
}

void setTime(const std::string& path, int64_t seconds)
{
    // from_sys maps seconds since 1970 on the system clock onto the file clock, whose epoch may
    // differ.
    const auto time = std::filesystem::file_time_type::clock::from_sys(
        std::chrono::sys_seconds(std::chrono::seconds(seconds)));
    std::filesystem::last_write_time(path, time);
}

bool CollectingSink::begin(uint32_t fileIndex, const SevenZipEntry& entry)
{
    // A refused name returns false before anything is recorded, so items and indexes stay in step
    // and hold only accepted entries.
    if (std::find(refuse.begin(), refuse.end(), entry.name) != refuse.end())
        return false;
    items.push_back({entry.name, entry.isDir, std::string(), false, false, entry.modificationTime});
    indexes.push_back(fileIndex);
    return true;
}

bool CollectingSink::write(const uint8_t* data, size_t size)
{
    // Every call's size is recorded, even when failWrites makes the call fail. Bytes go to the
    // last begun item, so begin must come first.
    writeSizes.push_back(size);
    if (failWrites)
        return false;
    items.back().bytes.append(reinterpret_cast<const char*>(data), size);
    return true;
}

bool CollectingSink::end(bool ok)
{
    items.back().ended = true;
    items.back().ok = ok;
    return true;
}

std::map<std::string, std::string> CollectingSink::files() const
{
    std::map<std::string, std::string> result;
    for (const Item& item : items) {
        // Only entries that ended with ok and are not folders count; a later entry with the same
        // name replaces an earlier one.
        if (item.ended && item.ok && !item.isDir)
            result[item.name] = item.bytes;
    }
    return result;
}

} // namespace sevenziptest
