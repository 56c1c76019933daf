// arctool: drives the archive engines as the application does, from the
// command line, for benchmarks and hand checks; but a whole extraction goes
// to the engine without the listing a window needs first.
//
//   arctool list ARCHIVE [--password P]
//   arctool extract ARCHIVE DEST [--password P] [--entry PATH]...
//   arctool zip OUT.zip ITEM... [--password P] [--ignore-hidden]
//
// Exit status: 0 success, 1 the engine reported an error, 2 bad usage,
// 3 no engine reads this kind of archive yet.

#include "Archive/ArchiveFactory.h"
#include "Archive/zipwriter/UZipFileArchive.h"
#include "Archive/core/ZipEntry.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string command;
    std::vector<std::string> positional;
    std::string password;
    std::vector<std::string> entries;
    bool ignoreHidden = false;
};

int usage()
{
    std::fprintf(stderr, "usage: arctool list ARCHIVE [--password P]\n"
                         "       arctool extract ARCHIVE DEST [--password P] [--entry PATH]...\n"
                         "       arctool zip OUT.zip ITEM... [--password P] [--ignore-hidden]\n");
    return 2;
}

bool parse(int argc, char** argv, Options& options)
{
    if (argc < 2)
        return false;
    options.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--password" || arg == "--entry") && i + 1 < argc)
            (arg == "--password" ? options.password : options.entries.emplace_back()) = argv[++i];
        else if (arg == "--ignore-hidden")
            options.ignoreHidden = true;
        else if (arg.rfind("--", 0) == 0)
            return false;
        else
            options.positional.push_back(arg);
    }
    return true;
}

int reportError(const IArchive& engine)
{
    const auto error = engine.archiveError();
    if (!error)
        return 0;
    std::fprintf(stderr, "arctool: error %lld: %s\n", static_cast<long long>(error->code()),
                 error->localizedDescription().c_str());
    return 1;
}

const std::string& dateText(const std::optional<ZipEntry::Date>& date)
{
    static const std::string none = "-";
    if (!date)
        return none;
    // Entries of one archive share few dates; the local-time lookup is the
    // slow part of a long listing.
    static std::time_t lastTime = -1;
    static std::string lastText;
    const std::time_t t = static_cast<std::time_t>(date->seconds());
    if (t == lastTime)
        return lastText;
    std::tm local {};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    lastTime = t;
    lastText = text;
    return lastText;
}

void walk(const ZipEntry& node, const std::function<void(const ZipEntry&)>& visit)
{
    for (const auto& child : node.childEntries()) {
        visit(*child);
        walk(*child, visit);
    }
}

// "a/b/", "/a/b" and "a/b" all name the same entry.
std::string normalized(std::string path)
{
    while (!path.empty() && path.front() == '/')
        path.erase(path.begin());
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

std::unique_ptr<ArchiveBase> makeEngine(const std::string& path, const std::shared_ptr<ZipEntry>& root,
                                        const std::string& password, int& status)
{
    auto engine = ArchiveFactory::makeArchive(path, root, nullptr, password);
    if (!engine) {
        const auto kind = ArchiveFactory::kindForPath(path);
        std::fprintf(stderr, "arctool: %s archives are not supported yet\n",
                     kind ? ArchiveFactory::kindName(*kind) : "these");
        status = 3;
        return nullptr;
    }
    if (!password.empty())
        engine->setPassword(password);
    return engine;
}

std::unique_ptr<ArchiveBase> openEngine(const std::string& path, const std::shared_ptr<ZipEntry>& root,
                                        const std::string& password, int& status)
{
    auto engine = makeEngine(path, root, password, status);
    if (!engine)
        return nullptr;
    engine->listFiles();
    status = reportError(*engine);
    if (status == 0 && root->childEntries().empty() && engine->isEncryptedFileName()) {
        std::fprintf(stderr, "arctool: the entry names are encrypted: give the password with --password\n");
        status = 1;
    }
    return engine;
}

int list(const Options& options)
{
    if (options.positional.size() != 1)
        return usage();
    auto root = ZipEntry::rootEntry();
    int status = 0;
    auto engine = openEngine(options.positional[0], root, options.password, status);
    // A million lines go out in large writes, not one call per line.
    std::string out;
    constexpr size_t Flush = 1 << 20;
    walk(*root, [&out](const ZipEntry& entry) {
        out += entry.path();
        out += '\t';
        out += std::to_string(entry.totalSize());
        out += '\t';
        out += dateText(entry.date());
        out += '\n';
        if (out.size() >= Flush) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    });
    std::fwrite(out.data(), 1, out.size(), stdout);
    return status;
}

int extract(const Options& options)
{
    if (options.positional.size() != 2)
        return usage();
    auto root = ZipEntry::rootEntry();
    int status = 0;
    const std::string& destination = options.positional[1];
    // The whole archive needs no listing: the engine reads what it needs
    // as it extracts. Chosen entries are found in the listing.
    if (options.entries.empty()) {
        auto engine = makeEngine(options.positional[0], root, options.password, status);
        if (!engine)
            return status;
        engine->unArchivePath(nullptr, destination);
        return reportError(*engine);
    }
    auto engine = openEngine(options.positional[0], root, options.password, status);
    if (status != 0)
        return status;
    std::vector<const ZipEntry*> chosen;
    for (const std::string& wanted : options.entries) {
        const ZipEntry* found = nullptr;
        walk(*root, [&](const ZipEntry& entry) {
            if (!found && normalized(entry.path()) == normalized(wanted))
                found = &entry;
        });
        if (!found) {
            std::fprintf(stderr, "arctool: no entry %s\n", wanted.c_str());
            return 1;
        }
        chosen.push_back(found);
    }
    // One run for all of them, as the window extracts a selection.
    engine->unArchivePaths(chosen, destination);
    return reportError(*engine);
}

int zip(const Options& options)
{
    if (options.positional.size() < 2)
        return usage();
    std::vector<std::string> items;
    for (size_t i = 1; i < options.positional.size(); ++i) {
        std::string item = std::filesystem::absolute(options.positional[i]).lexically_normal().string();
        while (item.size() > 1 && item.back() == '/')
            item.pop_back();
        items.push_back(item);
    }
    auto propertyOptions = FilePropertyOptions::instance(options.ignoreHidden);
    if (!options.password.empty())
        propertyOptions->setPassword(options.password);
    std::string message;
    if (UZipFileArchive::zipFilesWithParentRelative(items, nullptr, options.positional[0], propertyOptions, &message))
        return 0;
    std::fprintf(stderr, "arctool: error: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options))
        return usage();
    if (options.command == "list")
        return list(options);
    if (options.command == "extract")
        return extract(options);
    if (options.command == "zip")
        return zip(options);
    return usage();
}
