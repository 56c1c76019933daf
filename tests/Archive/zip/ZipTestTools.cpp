/*
 * Helpers shared by the zip tests: shell and python3 runners for outside tools, whole-file reads
 * and writes, little-endian byte patching, and round trips through the container. writeArchive
 * drives a ZipWriter through open, then openNewFile, two writeInFile calls and closeFile for each
 * entry, then close. readArchive walks a ZipReader entry by entry into ReadEntry records.
 * nodesByPath flattens a listed ZipEntry tree into a map for lookups by path.
 */
#include "ZipTestTools.h"

#include "Archive/core/ZipEntry.h"

#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <zlib.h>

namespace ziptest {

using namespace zipcontainer;

bool hasCommand(const std::string& name)
{
    // `command -v` exits 0 only when the shell can find the name, so a zero status means the tool
    // can be run.
    return run("command -v " + quote(name)) == 0;
}

int run(const std::string& command)
{
    // Output is thrown away, so callers see only the status; a shell that did not exit normally,
    // such as one ended by a signal, gives -1.
    int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quote(const std::string& text)
{
    // Each quote inside is written as '\'' (close, escaped quote, reopen), so it's becomes
    // 'it'\''s' and the shell sees one word.
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int runPython(const std::string& folder, const std::string& program)
{
    std::string script = folder + "/fixture.py";
    // The script is always fixture.py in that folder and is overwritten on each call; it runs from
    // the folder, so the program's relative paths land there.
    writeFile(script, program);
    return run("cd " + quote(folder) + " && python3 " + quote(script));
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return { text.begin(), text.end() };
}

std::string textOf(const std::vector<std::uint8_t>& bytes)
{
    return { bytes.begin(), bytes.end() };
}

std::uint32_t crcOf(const std::string& data)
{
    return static_cast<std::uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

std::string noise(std::size_t length, std::uint32_t seed)
{
    std::string bytes(length, '\0');
    // The seed is scrambled once, then each byte comes from one linear congruential step; taking
    // bits from 23 upward skips the low bits, which repeat quickly in such a generator.
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 23);
    }
    return bytes;
}

ZipResult readAll(ZipReader& reader, std::string& data)
{
    // Reading stops at the first result that is not Ok, which is returned with the bytes read so
    // far already appended, or at a read of zero bytes, which counts as the end.
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
        std::size_t got = 0;
        ZipResult result = reader.readCurrentFile(buffer.data(), buffer.size(), got);
        if (result != ZipResult::Ok)
            return result;
        if (got == 0)
            return ZipResult::Ok;
        data.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    }
}

ZipResult readArchive(const std::string& path, const std::string& password, std::vector<ReadEntry>& entries)
{
    entries.clear();
    ZipReader reader;
    if (ZipResult result = reader.open(path); result != ZipResult::Ok)
        return result;
    // An empty archive makes goToFirstFile answer EndOfList at once, which ends as Ok with no
    // entries; any other result that stops the walk is returned with the entries read before it
    // kept.
    ZipResult walk = reader.goToFirstFile();
    for (; walk == ZipResult::Ok; walk = reader.goToNextFile()) {
        ReadEntry entry;
        entry.info = *reader.currentFileInfo();
        entry.result = reader.openCurrentFile(password);
        if (entry.result == ZipResult::Ok) {
            entry.result = readAll(reader, entry.data);
            // Closing happens only after a successful open, and its result replaces only an Ok, so
            // a read failure is never masked by a later close.
            ZipResult closed = reader.closeCurrentFile();
            if (entry.result == ZipResult::Ok)
                entry.result = closed;
        }
        entries.push_back(std::move(entry));
    }
    return walk == ZipResult::EndOfList ? ZipResult::Ok : walk;
}

const ReadEntry* find(const std::vector<ReadEntry>& entries, const std::string& name)
{
    for (const ReadEntry& entry : entries)
        if (textOf(entry.info.name) == name)
            return &entry;
    return nullptr;
}

ZipResult writeArchive(ZipWriter& writer, const std::string& path, const std::vector<NewEntry>& entries,
                       const std::string& password, bool hintSizes)
{
    if (ZipResult result = writer.open(path); result != ZipResult::Ok)
        return result;
    for (const NewEntry& entry : entries) {
        ZipNewFileInfo info;
        info.name = bytesOf(entry.name);
        info.nameIsUtf8 = entry.nameIsUtf8;
        info.date = entry.date;
        info.modificationTime = entry.modificationTime;
        info.externalAttributes = entry.attributes;
        info.method = entry.method;
        info.password = password;
        info.sizeHint = hintSizes ? entry.data.size() : 0;
        if (ZipResult result = writer.openNewFile(info); result != ZipResult::Ok)
            return result;
        // A 5-byte entry is written as 2 bytes and then 3; for 0 or 1 byte the first write is
        // empty.
        std::size_t half = entry.data.size() / 2;
        const auto* data = reinterpret_cast<const std::uint8_t*>(entry.data.data());
        if (ZipResult result = writer.writeInFile(data, half); result != ZipResult::Ok)
            return result;
        if (ZipResult result = writer.writeInFile(data + half, entry.data.size() - half); result != ZipResult::Ok)
            return result;
        if (ZipResult result = writer.closeFile(); result != ZipResult::Ok)
            return result;
    }
    return writer.close();
}

ZipResult writeArchive(const std::string& path, const std::vector<NewEntry>& entries, const std::string& password)
{
    ZipWriter writer;
    return writeArchive(writer, path, entries, password);
}

std::vector<std::size_t> signatureOffsets(const std::string& bytes, std::uint32_t signature)
{
    std::vector<std::size_t> offsets;
    // Every byte position is tried, overlapping ones included, so a signature that happens to
    // appear inside entry data is listed too; fewer than 4 bytes give no offsets.
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (get32(bytes, i) == signature)
            offsets.push_back(i);
    return offsets;
}

void put16(std::string& bytes, std::size_t offset, std::uint16_t value)
{
    // put16 with 0x1234 stores 0x34 and then 0x12; offsets are not checked, so offset + 1 (offset
    // + 3 for put32) must lie inside the string.
    bytes[offset] = static_cast<char>(value);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

void put32(std::string& bytes, std::size_t offset, std::uint32_t value)
{
    put16(bytes, offset, static_cast<std::uint16_t>(value));
    put16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

std::uint32_t get32(const std::string& bytes, std::size_t offset)
{
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[offset + i])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

std::map<std::string, const ZipEntry*> nodesByPath(const ZipEntry& root)
{
    std::map<std::string, const ZipEntry*> nodes;
    std::function<void(const ZipEntry&)> walk = [&](const ZipEntry& node) {
        for (const auto& child : node.childEntries()) {
            std::string path = child->path();
            // "/a/b/" becomes "a/b" and "/" becomes ""; a later node with the same trimmed path
            // replaces an earlier one.
            path.erase(0, path.find_first_not_of('/'));
            path.erase(path.find_last_not_of('/') + 1);
            nodes[path] = child.get();
            walk(*child);
        }
    };
    walk(root);
    return nodes;
}

} // namespace ziptest
