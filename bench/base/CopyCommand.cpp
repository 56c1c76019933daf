// basetool copy SRC... DEST: the items copied into DEST through the tree
// copier, as the application copies; prints bytes, time and peak memory.

#include "BaseToolCommand.h"

#include "base/files/FilePropertyCopyURLS.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>

namespace {

class ByteCounter : public IActionProgress {
public:
    void progressFinished(uint64_t bytes) override { total += bytes; }
    std::atomic<uint64_t> total{0};
};

} // namespace

int runCopy(const BaseToolArguments& arguments)
{
    if (arguments.size() < 2)
        return 2;
    const std::vector<std::string> items(arguments.begin(), arguments.end() - 1);
    ByteCounter progress;
    const auto start = std::chrono::steady_clock::now();
    FilePropertyCopyURLS copy(items, arguments.back(), &progress);
    const bool copied = copy.execute();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("bytes %llu\nseconds %.3f\npeak_rss_kib %ld\n", static_cast<unsigned long long>(progress.total.load()),
                elapsed.count(), usage.ru_maxrss);
    if (!copied) {
        const auto failures = copy.failures();
        if (failures.empty())
            std::fprintf(stderr, "basetool: copy cancelled\n");
        // Everything else arrived: each item that did not is named.
        for (const platform::Error& error : failures)
            std::fprintf(stderr, "basetool: not copied: %s\n", error.localizedDescription().c_str());
        return 1;
    }
    return 0;
}
