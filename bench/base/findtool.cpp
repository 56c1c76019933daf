// findtool: drives the library's multi-text find and replace runs over a
// tree of UTF-8 files, for benchmarks and hand checks. (A separate program
// from basetool, which drives the file copy and list operations.)
//
//   findtool find DIR TEXT [--ignore-case] [--regex] [--word]
//   findtool replace DIR FIND REPLACE [--ignore-case] [--regex] [--word]
//
// find prints "<hits> hits in <files> files"; replace rewrites every file
// with hits (a temporary file beside it, renamed over it, owner, mode and
// exactly its extended attributes and ACLs kept) and prints "<hits>
// replaced in <files> files". The tree is walked by descriptors, and each
// file is read and rewritten in the folder the walk listed, opened again
// and checked to be that folder, so a folder swapped for a link meanwhile
// is never followed; a few descriptors do for any tree. A file with more than one
// name, one that changed while it was rewritten, or one that is no longer a
// regular file when it is read (a FIFO, say), is left as it is and named.
// A search that fails stops the command; the files rewritten before it are
// named. Files that are not UTF-8 are left alone and counted as skipped.
// Files larger than a few megabytes are searched a piece of whole lines at
// a time, in bounded memory; a file with a line longer than a search can
// take is refused and left as it is.
// Phase times go to stderr.
//
// Exit status: 0 success, 1 a file could not be read or written or was
// left as it is, a line was too long, the pattern is bad or the regex engine
// gave up, 2 bad usage.

#include "base/find/FileInFolder.h"
#include "base/find/FileTextReader.h"
#include "base/find/FileTextReplaceWriter.h"
#include "base/find/FileTextWriter.h"
#include "base/find/FileTreeWalk.h"
#include "base/find/FindTextError.h"
#include "base/find/FindTextInStrings.h"
#include "base/find/FindTextReplaceInStrings.h"
#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"
#include "platform/WorkerCount.h"

#include <unicode/ustring.h>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Arguments {
    std::string command;
    std::vector<std::string> positional;
    bool ignoreCase = false;
    bool regex = false;
    bool word = false;
};

std::optional<Arguments> parse(int argc, char** argv)
{
    if (argc < 2)
        return std::nullopt;
    Arguments arguments;
    arguments.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--ignore-case")
            arguments.ignoreCase = true;
        else if (argument == "--regex")
            arguments.regex = true;
        else if (argument == "--word")
            arguments.word = true;
        else
            arguments.positional.push_back(argument);
    }
    const size_t wanted = arguments.command == "find" ? 2 : arguments.command == "replace" ? 3 : 0;
    if (wanted == 0 || arguments.positional.size() != wanted)
        return std::nullopt;
    return arguments;
}

// ASCII is judged and widened a block of bytes at a time, with no early
// exit inside a block and a known count, which the compiler turns into
// vector code.
constexpr size_t AsciiBlock = 32;

bool isAsciiBlock(const char* bytes)
{
    unsigned char any = 0;
    for (size_t k = 0; k < AsciiBlock; ++k)
        any |= static_cast<unsigned char>(bytes[k]);
    return (any & 0x80) == 0;
}

// The two never overlap; saying so spares the compiler a check.
void widenBlock(const char* __restrict from, char16_t* __restrict to)
{
    for (size_t k = 0; k < AsciiBlock; ++k)
        to[k] = static_cast<unsigned char>(from[k]);
}

bool isAscii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

// Mostly ASCII texts decode at memory speed: ASCII runs are widened here and
// ICU decodes the runs between them. A run of non-ASCII bytes ends where a
// sequence ends or at an ill-formed spot, which ICU marks as it would in one
// call over the whole text.
std::u16string utf16(std::string_view utf8, bool* wellFormed = nullptr)
{
    // A UTF-16 text never has more units than its UTF-8 form has bytes.
    std::u16string text(utf8.size(), u'\0');
    const char* in = utf8.data();
    const char* const end = in + utf8.size();
    char16_t* out = text.data();
    int32_t substitutions = 0;
    UErrorCode status = U_ZERO_ERROR;
    while (in < end && U_SUCCESS(status)) {
        while (end - in >= static_cast<std::ptrdiff_t>(AsciiBlock) && isAsciiBlock(in)) {
            widenBlock(in, out);
            in += AsciiBlock;
            out += AsciiBlock;
        }
        for (; in < end && isAscii(*in); ++in)
            *out++ = static_cast<char16_t>(*in);
        const char* other = in;
        while (other < end && !isAscii(*other))
            ++other;
        if (other == in)
            continue;
        int32_t length = 0;
        int32_t replaced = 0;
        u_strFromUTF8WithSub(out, static_cast<int32_t>(text.data() + text.size() - out), &length, in,
                             static_cast<int32_t>(other - in), 0xFFFD, &replaced, &status);
        out += length;
        substitutions += replaced;
        in = other;
    }
    text.resize(U_SUCCESS(status) ? static_cast<size_t>(out - text.data()) : 0);
    if (wellFormed)
        *wellFormed = U_SUCCESS(status) && substitutions == 0;
    return text;
}

// One file of the tree, decoded.
struct Source {
    FileInFolder file;
    std::u16string text;
    struct stat info {};
    // Why it could not be read.
    std::optional<platform::Error> error;
    bool wellFormed = false;
};

// Reads the whole file into `bytes`, whose storage is reused from file to
// file; `info` is the status of what was read, which a rewrite checks.
[[nodiscard]] bool readFile(Source& source, std::string& bytes)
{
    const platform::UniqueFd fd = source.file.openToRead(source.info, source.error);
    if (!fd)
        return false;
    bytes.resize(static_cast<size_t>(source.info.st_size));
    errno = 0;
    const std::optional<size_t> read = platform::readAllAt(fd.get(), bytes.data(), bytes.size(), 0);
    if (!read) {
        source.error = FindTextError::make(FindTextError::FileUnreadable,
                                           "cannot read " + source.file.path.string() + ": " + std::strerror(errno));
        return false;
    }
    bytes.resize(*read);
    return true;
}

void readSource(Source& source, std::string& bytes)
{
    if (readFile(source, bytes))
        source.text = utf16(bytes, &source.wellFormed);
}

// Reads and decodes the files a batch at a time, one batch ahead of the
// search, spread over the cores so that the figures are about the search.
// The threads are started once for the whole command, not for every batch.
class BatchReader {
public:
    BatchReader(const std::vector<FileInFolder>& files, size_t batchSize) : files_(files), batchSize_(batchSize)
    {
        startBatchLocked(0);
        for (unsigned i = 0; i < platform::workerCount(); ++i)
            threads_.emplace_back([this] { work(); });
    }

    ~BatchReader()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

    // The next batch once it is read (empty after the last); the one after
    // it is read meanwhile.
    std::vector<Source> next()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return done_ == reading_.size(); });
        std::vector<Source> batch = std::move(reading_);
        startBatchLocked(first_ + batch.size());
        lock.unlock();
        changed_.notify_all();
        return batch;
    }

private:
    void startBatchLocked(size_t first)
    {
        first_ = first;
        const size_t count = std::min(batchSize_, files_.size() - first);
        reading_ = std::vector<Source>(count);
        for (size_t i = 0; i < count; ++i)
            reading_[i].file = files_[first + i];
        claimed_ = 0;
        done_ = 0;
    }

    void work()
    {
        std::string bytes;
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || claimed_ < reading_.size(); });
            if (stopping_)
                return;
            // The batch is not replaced while a file of it is being read:
            // next() waits for every one.
            Source& source = reading_[claimed_++];
            lock.unlock();
            readSource(source, bytes);
            lock.lock();
            if (++done_ == reading_.size())
                changed_.notify_all();
        }
    }

    const std::vector<FileInFolder>& files_;
    const size_t batchSize_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Source> reading_;
    size_t first_ = 0;
    size_t claimed_ = 0;
    size_t done_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

constexpr size_t FilesPerRun = 2500;
// Files larger than a piece are read a piece at a time, this many pieces
// to a run so that the run's searches still go side by side. A piece is
// small enough that the items of its hits stay a modest fraction of memory.
constexpr size_t PieceBytes = size_t{1} << 20;
constexpr size_t PiecesPerRun = 8;

void report(const platform::Error& error)
{
    std::fprintf(stderr, "findtool: %s\n", error.localizedDescription().c_str());
}

void report(const fs::path& path, const platform::Error& error)
{
    std::fprintf(stderr, "findtool: %s: %s\n", path.c_str(), error.localizedDescription().c_str());
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What the runs over all batches add up to.
struct Totals {
    uint64_t hits = 0;
    uint64_t files = 0;
    // Files given their new text, named when a failure stops the command.
    std::vector<fs::path> rewritten;
    uint64_t skipped = 0;
    bool failed = false;
    // A search that failed, and the file it was in.
    std::optional<std::pair<fs::path, platform::Error>> error;
    double readSeconds = 0;
    double searchSeconds = 0;
};

// One run over a batch of files, with the pattern settings of `settings`.
void runBatch(const Arguments& arguments, const FindTextOptions& settings, std::vector<Source> batch, Totals& totals)
{
    auto options = std::make_shared<FindTextOptions>(settings);
    std::vector<fs::path> paths;
    std::vector<FileTextReplaceWriter::File> files;
    for (Source& source : batch) {
        if (source.error) {
            report(*source.error);
            totals.failed = true;
            continue;
        }
        // Writing back a file that is not UTF-8 would change bytes the
        // search never touched.
        if (arguments.command == "replace" && !source.wellFormed) {
            ++totals.skipped;
            continue;
        }
        options->sourceObjects.push_back(std::move(source.text));
        options->sourceObjectsId.emplace_back(static_cast<int64_t>(paths.size()));
        options->sourceURLs.push_back(source.file.path.string());
        paths.push_back(source.file.path);
        if (arguments.command == "replace")
            files.push_back({std::move(source.file), source.info});
    }
    const auto start = std::chrono::steady_clock::now();
    if (arguments.command == "find") {
        FindTextInStrings search(options, nullptr);
        search.execute();
        totals.hits += search.findResultNumber();
        totals.files += search.tagResults().size();
        if (search.error())
            totals.error = {paths.at(static_cast<size_t>(std::get<int64_t>(*search.errorTag()))), *search.error()};
    } else {
        FileTextReplaceWriter writer(std::move(files));
        FindTextReplaceInStrings replace(options, &writer);
        replace.execute();
        for (const platform::Error& failure : writer.failures())
            report(failure);
        totals.hits += writer.hits();
        totals.files += writer.rewritten().size();
        totals.rewritten.insert(totals.rewritten.end(), writer.rewritten().begin(), writer.rewritten().end());
        totals.failed = totals.failed || !writer.failures().empty();
        if (replace.error())
            totals.error = {paths.at(static_cast<size_t>(std::get<int64_t>(*replace.errorTag()))), *replace.error()};
    }
    totals.searchSeconds += secondsSince(start);
}

// Writes each piece of a large file in order: its new text where it had
// hits, its bytes as they were elsewhere.
class PieceWriter : public IFindTextBase {
public:
    PieceWriter(FileTextWriter& out, const std::vector<std::string>& pieces) : out_(out), pieces_(pieces) {}

    void onFinishFindReplaceText(FindTextReplaceInStrings& run) override
    {
        if (run.error() || run.isCancelled())
            return;
        const auto& texts = run.findTextOptions()->sourceObjects;
        for (size_t i = 0; i < texts.size() && written; ++i) {
            const auto found = run.tagResults().find(FindTextTag{static_cast<int64_t>(i)});
            if (found == run.tagResults().end()) {
                written = out_.append(pieces_[i]);
                continue;
            }
            written = FileTextReplaceWriter::writeReplaced(out_, texts[i], found->second);
            hits += found->second.size();
        }
    }

    uint64_t hits = 0;
    bool written = true;

private:
    FileTextWriter& out_;
    const std::vector<std::string>& pieces_;
};

// A file larger than a piece, searched a few pieces at a time; its new text
// is written as the pieces are, and takes its name only once all is done.
void streamFile(const Arguments& arguments, const FindTextOptions& settings, const FileInFolder& file, Totals& totals)
{
    const bool replacing = arguments.command == "replace";
    const fs::path& path = file.path;
    FileTextReader reader(file, PieceBytes);
    std::optional<FileTextWriter> out;
    if (replacing)
        out.emplace(file, reader.readInfo());
    std::vector<std::string> pieces(PiecesPerRun);
    uint64_t hits = 0;
    for (;;) {
        auto options = std::make_shared<FindTextOptions>(settings);
        size_t count = 0;
        for (; count < PiecesPerRun && reader.next(pieces[count]); ++count) {
            bool wellFormed = false;
            options->sourceObjects.push_back(utf16(pieces[count], &wellFormed));
            if (replacing && !wellFormed) {
                ++totals.skipped;
                return;
            }
            options->sourceObjectsId.emplace_back(static_cast<int64_t>(count));
            options->sourceURLs.push_back(path.string());
        }
        if (reader.error()) {
            report(*reader.error());
            totals.failed = true;
            return;
        }
        if (count == 0)
            break;
        std::optional<platform::Error> error;
        if (replacing) {
            PieceWriter writer(*out, pieces);
            FindTextReplaceInStrings replace(options, &writer);
            replace.execute();
            error = replace.error();
            if (!error && !writer.written) {
                report(*out->error());
                totals.failed = true;
                return;
            }
            hits += writer.hits;
        } else {
            FindTextInStrings search(options, nullptr);
            search.execute();
            error = search.error();
            hits += search.findResultNumber();
        }
        if (error) {
            totals.error = {path, *error};
            return;
        }
    }
    if (hits == 0)
        return;
    if (replacing && !out->commit()) {
        report(*out->error());
        totals.failed = true;
        return;
    }
    if (replacing)
        totals.rewritten.push_back(path);
    totals.hits += hits;
    ++totals.files;
}

int run(const Arguments& arguments)
{
    FindTextOptions settings;
    settings.findString = utf16(arguments.positional[1]);
    settings.isCaseSensitive = arguments.ignoreCase; // the flag means ignore case
    settings.isRegex = arguments.regex;
    settings.isMatchWord = arguments.word;
    if (arguments.command == "replace")
        settings.replaceString = utf16(arguments.positional[2]);

    FileTreeWalk::Result walked = FileTreeWalk::regularFiles(arguments.positional[0]);
    if (walked.error) {
        report(*walked.error);
        return 1;
    }
    // Split in place: the list of a large tree is not held twice.
    std::vector<FileInFolder> found = std::move(walked.files);
    const auto firstLarge =
        std::partition(found.begin(), found.end(), [](const FileInFolder& file) { return file.size <= PieceBytes; });
    std::vector<FileInFolder> large(std::make_move_iterator(firstLarge), std::make_move_iterator(found.end()));
    found.erase(firstLarge, found.end());
    // A run per batch of files keeps the decoded texts of two batches only
    // in memory; the next batch is read while the current one is searched.
    BatchReader reader(found, FilesPerRun);
    Totals totals;
    // A search that fails stops the command: what it would still change is
    // left for the user to look at with the error in hand.
    while (!totals.error) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<Source> batch = reader.next();
        totals.readSeconds += secondsSince(start);
        if (batch.empty())
            break;
        runBatch(arguments, settings, std::move(batch), totals);
    }
    for (size_t i = 0; i < large.size() && !totals.error; ++i) {
        const auto start = std::chrono::steady_clock::now();
        streamFile(arguments, settings, large[i], totals);
        totals.searchSeconds += secondsSince(start);
    }
    std::fprintf(stderr, "read and decoded %zu files (waited %.3f s), %s in %.3f s\n", found.size() + large.size(),
                 totals.readSeconds,
                 arguments.command == "find" ? "searched" : "searched, replaced and wrote", totals.searchSeconds);
    if (totals.error) {
        report(totals.error->first, totals.error->second);
        for (const fs::path& path : totals.rewritten)
            std::fprintf(stderr, "findtool: rewritten before the failure: %s\n", path.c_str());
        std::fprintf(stderr, "findtool: stopped after %zu files rewritten\n", totals.rewritten.size());
        return 1;
    }
    const auto hits = static_cast<unsigned long long>(totals.hits);
    const auto files = static_cast<unsigned long long>(totals.files);
    if (arguments.command == "find")
        std::printf("%llu hits in %llu files\n", hits, files);
    else if (totals.skipped)
        std::printf("%llu replaced in %llu files, %llu files not UTF-8 skipped\n", hits, files,
                    static_cast<unsigned long long>(totals.skipped));
    else
        std::printf("%llu replaced in %llu files\n", hits, files);
    return totals.failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A batch's texts are tens of megabytes allocated on the reading threads;
    // letting the heaps keep 16 MiB spare spares thousands of calls that
    // grow and shrink them a few pages at a time.
    mallopt(M_TOP_PAD, 16 << 20);
    const std::optional<Arguments> arguments = parse(argc, argv);
    if (!arguments) {
        std::fprintf(stderr, "usage: findtool find DIR TEXT [--ignore-case] [--regex] [--word]\n"
                             "       findtool replace DIR FIND REPLACE [--ignore-case] [--regex] [--word]\n");
        return 2;
    }
    return run(*arguments);
}
