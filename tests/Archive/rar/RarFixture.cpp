/*
 * Helpers shared by the rar tests. makeSourceTree writes a small tree with a symbolic link, an
 * empty folder and a non-ASCII name, all on kDate, and makeArchive packs it with the rar tool,
 * building the tree only once per folder. listArchive opens an archive with URarArchive and lists
 * it, and walk, find and listing read the entry tree it fills. treeOf reduces an extracted folder
 * to sorted text lines so two extractions can be compared whole. rar4Of and rar5Of assemble
 * archives byte by byte from entry descriptions, with stored data and checksums computed by zlib.
 */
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

// Pre-order: each entry is visited before its children.
void walk(const ZipEntry& node, const std::function<void(const ZipEntry&)>& visit)
{
    for (const auto& child : node.childEntries()) {
        visit(*child);
        walk(*child, visit);
    }
}

// Strips slashes at both ends, so "/dir/sub/" compares as "dir/sub".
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
    // An ASSERT in a void helper returns only from the helper, so a caller goes on unless it
    // checks for a fatal failure.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void setDate(const std::string& path)
{
    const timespec when = kDate.toTimespec();
    const timespec times[2] = {when, when};
    // AT_SYMLINK_NOFOLLOW dates the link itself, not dir/a.txt; access and modification times both
    // get kDate.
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
    // Dated only after everything is created, since adding an entry to a folder changes that
    // folder's modification time.
    for (const char* item : {"dir/a.txt", "dir/sub/b.txt", "grüße.txt", "run.sh", "link", "dir/sub", "dir", "empty"})
        setDate(src + "/" + item);
    return src;
}

std::string makeArchive(const testsupport::TempDir& dir, const std::string& name, const std::string& switches)
{
    // An existing src is reused, so several archives made in one folder hold the same tree.
    const std::string src = fs::exists(dir / "src") ? dir / "src" : makeSourceTree(dir);
    const std::string archive = dir / name;
    // Packs "." from inside src, so stored paths are relative, like dir/a.txt.
    rarAdd(src, "-r -ol " + switches + " '" + archive + "' .");
    return archive;
}

const ZipEntry* find(const ZipEntry& root, const std::string& path)
{
    const ZipEntry* found = nullptr;
    walk(root, [&](const ZipEntry& entry) {
        // Keeps the first match; the walk still visits every entry afterwards.
        if (!found && trimmed(entry.path()) == path)
            found = &entry;
    });
    return found;
}

std::vector<std::string> listing(const ZipEntry& root)
{
    std::vector<std::string> paths;
    // Folders get a trailing slash; sorting makes the list independent of archive order.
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
        // Each line holds the relative path, the raw st_mode, the modification time as
        // seconds.nanoseconds, then a link's target or a file's contents; entries lstat cannot
        // read are left out.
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
    // Low byte first, count bytes long: 0x1234 over two bytes gives 0x34, 0x12.
    const auto little = [](std::string& out, uint64_t value, int count) {
        for (int i = 0; i < count; ++i)
            out += static_cast<char>(value >> (8 * i));
    };
    // A block: its header's checksum (the low half of a CRC-32) first.
    const auto block = [&little](uint8_t type, uint16_t flags, const std::string& rest) {
        std::string header(1, static_cast<char>(type));
        little(header, flags, 2);
        // The size counts the 2 checksum bytes, 5 for type, flags and size, and the rest.
        little(header, 2 + 5 + rest.size(), 2);
        header += rest;
        // The checksum covers the header from its type on, not the checksum field itself.
        const uLong crc = ::crc32(0, reinterpret_cast<const Bytef*>(header.data()), static_cast<uInt>(header.size()));
        std::string out;
        little(out, crc & 0xFFFF, 2);
        return out + header;
    };
    // Length given, since the signature holds a NUL.
    std::string out("Rar!\x1a\x07\x00", 7);
    out += block(0x73, 0, std::string(6, '\0'));
    for (const Rar4Entry& entry : entries) {
        std::string rest;
        // Both size fields get the data's length, as the data is stored as is.
        little(rest, entry.data.size(), 4);
        little(rest, entry.data.size(), 4);
        rest += static_cast<char>(entry.host);
        // An entry's own crc, when set, replaces the one computed from its data.
        little(rest, entry.crc.value_or(::crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()),
                                                static_cast<uInt>(entry.data.size()))), 4);
        little(rest, (40u << 25) | (1u << 21) | (1u << 16), 4); // 2020-01-01 00:00
        rest += static_cast<char>(29);                          // version to extract
        rest += static_cast<char>(0x30);                        // stored
        std::string name = entry.name;
        if (!entry.wideName.empty()) {
            // After a NUL: a high byte nobody uses, then every unit whole,
            // four to a flags byte (0b10 each: both bytes follow).
            name += '\0';
            name += '\0';
            // A five-unit name gets flag bytes before units 0 and 4.
            for (size_t at = 0; at < entry.wideName.size(); ++at) {
                if (at % 4 == 0)
                    name += static_cast<char>(0xAA);
                little(name, entry.wideName[at], 2);
            }
        }
        // The size counts the wide part as well, since it is appended to name.
        little(rest, name.size(), 2);
        little(rest, entry.attributes, 4);
        rest += name;
        const uint16_t flags = (entry.isFolder ? 0x80E0 : 0x8000) | (entry.wideName.empty() ? 0 : 0x200);
        out += block(0x74, flags, rest) + entry.data;
    }
    return out + block(0x7B, 0x4000, "");
}

std::string rar5Of(const std::vector<Rar5Entry>& entries)
{
    // Seven bits per byte, lowest first, with the high bit set while more follow: 300 gives 0xAC,
    // 0x02, and 0 still gives one byte.
    const auto number = [](std::string& out, uint64_t value) {
        do {
            out += static_cast<char>((value & 0x7F) | (value > 0x7F ? 0x80 : 0));
            value >>= 7;
        } while (value != 0);
    };
    const auto little = [](std::string& out, uint64_t value, int count) {
        for (int i = 0; i < count; ++i)
            out += static_cast<char>(value >> (8 * i));
    };
    const auto crcOf = [](const std::string& bytes) {
        return static_cast<uint32_t>(
            ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    };
    // A header: its CRC-32, its size, then the fields from its type on.
    const auto header = [&](const std::string& fields) {
        // The header's size comes first as such a number, and the CRC covers that size and the
        // fields.
        std::string sized;
        number(sized, fields.size());
        sized += fields;
        std::string out;
        little(out, crcOf(sized), 4);
        return out + sized;
    };
    std::string out("Rar!\x1a\x07\x01\x00", 8);
    out += header(std::string("\x01\x00\x00", 3)); // main header, no flags
    for (const Rar5Entry& entry : entries) {
        std::string extra;
        // A redirect of 0 means the entry gets no redirection record and no extra area.
        if (entry.redirect != 0) {
            std::string record;
            number(record, 5); // file system redirection
            number(record, entry.redirect);
            number(record, entry.targetIsFolder ? 1 : 0);
            number(record, entry.target.size());
            record += entry.target;
            // The record goes into the extra area behind its own length.
            number(extra, record.size());
            extra += record;
        }
        std::string fields;
        number(fields, 2); // file header
        // The extra-area size and the data size are written only when their flags are set, in that
        // order.
        number(fields, (extra.empty() ? 0 : 0x1) | (entry.data.empty() ? 0 : 0x2));
        if (!extra.empty())
            number(fields, extra.size());
        if (!entry.data.empty())
            number(fields, entry.data.size());
        number(fields, (entry.isFolder ? 0x1 : 0) | (entry.time ? 0x2 : 0) | 0x4);
        // The unpacked size equals the data's length, as the data is stored.
        number(fields, entry.data.size());
        number(fields, entry.attributes);
        if (entry.time)
            little(fields, *entry.time, 4);
        little(fields, crcOf(entry.data), 4);
        number(fields, 0); // stored
        number(fields, entry.host);
        number(fields, entry.name.size());
        fields += entry.name + extra;
        // The entry's data follows its header directly.
        out += header(fields) + entry.data;
    }
    return out + header(std::string("\x05\x00\x00", 3));
}

void onCancelledThread(const std::function<void()>& body)
{
    // Cancelled before it starts, so the body runs cancelled throughout; join waits for it to end.
    platform::Thread thread(body);
    thread.cancel();
    thread.start();
    thread.join();
}

} // namespace rartest
