#include "RarFixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/Thread.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace rartest {
namespace {

void walk(const ZipEntry& node, const std::function<void(const ZipEntry&)>& visit)
{
    for (const auto& child : node.childEntries()) {
        visit(*child);
        walk(*child, visit);
    }
}

std::string trimmed(std::string path)
{
    while (!path.empty() && path.front() == '/')
        path.erase(path.begin());
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

void rarAdd(const std::string& folder, const std::string& arguments)
{
    const std::string command = "cd '" + folder + "' && rar a -idq -y " + arguments + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void setDate(const std::string& path)
{
    const timespec when = kDate.toTimespec();
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string makeSourceTree(const testsupport::TempDir& dir)
{
    const std::string src = dir / "src";
    dir.write("src/dir/a.txt", "alpha");
    dir.write("src/dir/sub/b.txt", "bravo");
    dir.write("src/grüße.txt", "umlaut");
    dir.write("src/run.sh", "#!/bin/sh\n");
    ::chmod((src + "/run.sh").c_str(), 0750);
    fs::create_directory(src + "/empty");
    fs::create_symlink("dir/a.txt", src + "/link");
    for (const char* item : {"dir/a.txt", "dir/sub/b.txt", "grüße.txt", "run.sh", "link", "dir/sub", "dir", "empty"})
        setDate(src + "/" + item);
    return src;
}

std::string makeArchive(const testsupport::TempDir& dir, const std::string& name, const std::string& switches)
{
    const std::string src = fs::exists(dir / "src") ? dir / "src" : makeSourceTree(dir);
    const std::string archive = dir / name;
    rarAdd(src, "-r -ol " + switches + " '" + archive + "' .");
    return archive;
}

const ZipEntry* find(const ZipEntry& root, const std::string& path)
{
    const ZipEntry* found = nullptr;
    walk(root, [&](const ZipEntry& entry) {
        if (!found && trimmed(entry.path()) == path)
            found = &entry;
    });
    return found;
}

std::vector<std::string> listing(const ZipEntry& root)
{
    std::vector<std::string> paths;
    walk(root, [&](const ZipEntry& entry) { paths.push_back(trimmed(entry.path()) + (entry.isLeaf() ? "" : "/")); });
    std::sort(paths.begin(), paths.end());
    return paths;
}

Opened listArchive(const std::string& path, const std::string& password, uint64_t encoding)
{
    Opened opened;
    opened.engine = std::make_unique<URarArchive>(path, opened.root, nullptr, password, encoding);
    opened.engine->listFiles();
    return opened;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> treeOf(const std::string& folder)
{
    std::vector<std::string> lines;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        if (::lstat(item.path().c_str(), &st) != 0)
            continue;
        std::string line = fs::relative(item.path(), folder).string() + " " + std::to_string(st.st_mode) + " " +
                           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        if (S_ISLNK(st.st_mode))
            line += " -> " + fs::read_symlink(item.path()).string();
        else if (S_ISREG(st.st_mode))
            line += " " + readText(item.path());
        lines.push_back(std::move(line));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

int64_t errorCode(const IArchive& engine)
{
    const auto error = engine.archiveError();
    return error ? error->code() : 0;
}


std::string rar4Of(const std::vector<Rar4Entry>& entries)
{
    const auto little = [](std::string& out, uint64_t value, int count) {
        for (int i = 0; i < count; ++i)
            out += static_cast<char>(value >> (8 * i));
    };
    // A block: its header's checksum (the low half of a CRC-32) first.
    const auto block = [&little](uint8_t type, uint16_t flags, const std::string& rest) {
        std::string header(1, static_cast<char>(type));
        little(header, flags, 2);
        little(header, 2 + 5 + rest.size(), 2);
        header += rest;
        const uLong crc = ::crc32(0, reinterpret_cast<const Bytef*>(header.data()), static_cast<uInt>(header.size()));
        std::string out;
        little(out, crc & 0xFFFF, 2);
        return out + header;
    };
    std::string out("Rar!\x1a\x07\x00", 7);
    out += block(0x73, 0, std::string(6, '\0'));
    for (const Rar4Entry& entry : entries) {
        std::string rest;
        little(rest, entry.data.size(), 4);
        little(rest, entry.data.size(), 4);
        rest += static_cast<char>(entry.host);
        little(rest, entry.crc.value_or(::crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()),
                                                static_cast<uInt>(entry.data.size()))), 4);
        little(rest, (40u << 25) | (1u << 21) | (1u << 16), 4); // 2020-01-01 00:00
        rest += static_cast<char>(29);                          // version to extract
        rest += static_cast<char>(0x30);                        // stored
        little(rest, entry.name.size(), 2);
        little(rest, entry.attributes, 4);
        rest += entry.name;
        out += block(0x74, entry.isFolder ? 0x80E0 : 0x8000, rest) + entry.data;
    }
    return out + block(0x7B, 0x4000, "");
}

void onCancelledThread(const std::function<void()>& body)
{
    platform::Thread thread(body);
    thread.cancel();
    thread.start();
    thread.join();
}

} // namespace rartest
