// basetool's XML and watcher subcommands:
//   xml FILE          parse, report the time
//   xpath FILE EXPR   number of nodes the query finds
//   walk FILE         every name and value read, with peak memory
//   watch DIR COUNT   COUNT files made in DIR while it is watched; the
//                     calls, the entries seen at the last one and the delay
//                     from the last creation to it

#include "BaseToolCommand.h"
#include <atomic>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include "FileWatcher/DirectoryWatcher.h"
#include "base/xml/GDataXMLDocument.h"
#include "platform/RunLoop.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A file that cannot be opened is read as an empty string. Nothing here checks the open, so only
// the parse can fail.
GDataXMLDocument::Ptr load(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::Error error;
    auto doc = GDataXMLDocument::documentWithData(bytes, &error);
    if (!doc)
        std::fprintf(stderr, "basetool: %s: %s\n", path, error.localizedDescription().c_str());
    return doc;
}

// The time covers reading the file and parsing it together.
int xml(const char* path)
{
    auto start = Clock::now();
    auto doc = load(path);
    if (!doc)
        return 1;
    std::printf("parsed in %.1f ms\n", millisecondsSince(start));
    return 0;
}

// Unlike xml, the clock starts after the load, so only the query is timed.
int xpath(const char* path, const char* expression)
{
    auto doc = load(path);
    if (!doc)
        return 1;
    auto start = Clock::now();
    platform::Error error;
    auto found = doc->nodesForXPath(expression, &error);
    if (!found) {
        std::fprintf(stderr, "basetool: %s\n", error.localizedDescription().c_str());
        return 1;
    }
    std::printf("%zu nodes in %.1f ms\n", found->size(), millisecondsSince(start));
    return 0;
}

// Visits the node and then its children depth first, so recursion goes as deep as the tree. Absent
// names or values add 0 bytes. Text nodes add their value, and elements add each attribute's name
// and value.
void walk(const GDataXMLNode::Ptr& node, size_t& nodes, size_t& bytes)
{
    ++nodes;
    bytes += node->name().value_or("").size();
    if (node->kind() == GDataXMLNodeKind::Text)
        bytes += node->stringValue().value_or("").size();
    if (node->kind() == GDataXMLNodeKind::Element)
        for (const auto& attribute : std::static_pointer_cast<GDataXMLElement>(node)->attributes())
            bytes += attribute->name().value_or("").size() + attribute->stringValue().value_or("").size();
    for (const auto& child : node->children())
        walk(child, nodes, bytes);
}

// The time includes the load. ru_maxrss is in KiB on Linux, and dividing by 1024 truncates, so
// 1535 KiB prints as 1 MB.
int walkAll(const char* path)
{
    auto start = Clock::now();
    auto doc = load(path);
    if (!doc)
        return 1;
    size_t nodes = 0;
    size_t bytes = 0;
    walk(doc->rootElement(), nodes, bytes);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%zu nodes, %zu bytes of names and values in %.1f ms, peak RSS %ld MB\n", nodes, bytes,
                millisecondsSince(start), usage.ru_maxrss / 1024);
    return 0;
}

// Names starting with '.' are skipped: this drops "." and ".." and any hidden entry. A folder that
// cannot be opened counts 0.
size_t countEntries(const std::string& folder)
{
    size_t count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(dir);
    }
    return count;
}

class Counter : public DirectoryWatcherDelegate {
public:
    void directoryDidChange(DirectoryWatcher& watcher) override
    {
        // The delay ends when the call comes, before the delegate's own work.
        lastCall = Clock::now();
        ++calls;
        seen = countEntries(watcher.folderPath());
        // Stopping the current run loop is what ends runUntil in watch before its 30-second limit.
        if (seen >= wanted)
            platform::RunLoop::current().stop();
    }
    size_t wanted = 0;
    size_t calls = 0;
    size_t seen = 0;
    Clock::time_point lastCall;
};

int watch(const std::string& folder, size_t count)
{
    Counter counter;
    counter.wanted = count;
    // The watcher exists before the maker thread starts, so no creation happens before watching
    // begins.
    auto watcher = DirectoryWatcher::watchFolderWithPath(folder, &counter);
    if (!watcher) {
        std::fprintf(stderr, "basetool: cannot watch %s\n", folder.c_str());
        return 1;
    }
    std::atomic<int64_t> lastCreation{0};
    std::thread maker([&] {
        for (size_t i = 0; i < count; ++i) {
            // Files are named f0 to f(count-1). An open that fails is passed over, so fewer
            // entries may appear than were asked for.
            int fd = open((folder + "/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            if (fd >= 0)
                close(fd);
        }
        lastCreation = Clock::now().time_since_epoch().count();
    });
    // The run loop runs on this thread while the maker creates files; the join follows only after
    // the loop returns.
    platform::RunLoop::current().runUntil(Clock::now() + std::chrono::seconds(30));
    maker.join();
    Clock::time_point made{Clock::duration(lastCreation.load())};
    double delay = std::chrono::duration<double, std::milli>(counter.lastCall - made).count();
    std::printf("calls %zu last-seen %zu delay-ms %.3f\n", counter.calls, counter.seen, delay);
    // Success needs the last call to have seen exactly count entries, so leftover non-dot entries
    // in DIR make it fail.
    return counter.seen == count ? 0 : 2;
}

} // namespace


int runXml(const BaseToolArguments& arguments)
{
    return arguments.size() == 1 ? xml(arguments[0].c_str()) : 2;
}

int runXPath(const BaseToolArguments& arguments)
{
    return arguments.size() == 2 ? xpath(arguments[0].c_str(), arguments[1].c_str()) : 2;
}

int runWalk(const BaseToolArguments& arguments)
{
    return arguments.size() == 1 ? walkAll(arguments[0].c_str()) : 2;
}

int runWatch(const BaseToolArguments& arguments)
{
    // find_first_not_of returns npos for an empty string, hence the separate empty test. Allowing
    // only digits also rejects the leading spaces and signs that stoul would accept.
    if (arguments.size() != 2 || arguments[1].find_first_not_of("0123456789") != std::string::npos ||
        arguments[1].empty())
        return 2;
    return watch(arguments[0], std::stoul(arguments[1]));
}
