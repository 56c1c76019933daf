// syntaxtool: runs the syntax scanners over files, for benchmarks and hand
// checks.
//
//   syntaxtool items [SCANNER] FILE...   every recorded item: LIST START LENGTH
//   syntaxtool runs  [SCANNER] FILE...   a fresh storage painted, one line per
//                                        painted run: START LENGTH #RRGGBB
//   syntaxtool bench [SCANNER] FILE...   scan and paint: size, time and MB/s
//   syntaxtool scan  [SCANNER] FILE...   the same, one round instead of the
//                                        best of five (for peak memory)
//
// SCANNER: --ext E (the factory's scanner for extension E), --name N (the
// factory's main entry for a file named N whose path does not exist, so no
// size rule applies) or --stx F (the plain scanner over the syntax file F);
// by default the factory's scanner for each file's own extension. Positions
// are UTF-16 units; files are read as UTF-8 (invalid bytes as U+FFFD). With
// several files each one's output follows a line "== FILE".
//
// Exit status: 0 success, 1 a file could not be read, 2 bad usage.

#include "base/text/StringUtil.h"
#include "base/text/Utf16Text.h"
#include "syntax/CodeFactory.h"
#include "syntax/CodeFormatParser.h"
#include "syntax/CommonFormatParser.h"
#include "syntax/ScanListing.h"
#include "syntax/StxParser.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Arguments {
    std::string command;
    std::string ext;
    std::string name;
    std::string stx;
    std::vector<std::string> files;
};

std::optional<Arguments> parse(int argc, char** argv)
{
    if (argc < 3)
        return std::nullopt;
    Arguments arguments;
    arguments.command = argv[1];
    if (arguments.command != "items" && arguments.command != "runs" && arguments.command != "bench" &&
        arguments.command != "scan")
        return std::nullopt;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        std::string* option = argument == "--ext" ? &arguments.ext
                              : argument == "--name" ? &arguments.name
                              : argument == "--stx"  ? &arguments.stx
                                                     : nullptr;
        if (!option) {
            arguments.files.push_back(argument);
            continue;
        }
        if (++i == argc)
            return std::nullopt;
        *option = argv[i];
    }
    const int scanners = !arguments.ext.empty() + !arguments.name.empty() + !arguments.stx.empty();
    if (arguments.files.empty() || scanners > 1)
        return std::nullopt;
    return arguments;
}

// Shared by every storage made over it, as a viewer's storages share their text.
using SharedText = std::shared_ptr<const std::u16string>;

SharedText readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return nullptr;
    bytes = StringUtil::toValidUtf8(bytes);
    auto text = Utf16Text::fromUtf8(bytes);
    if (!text)
        return nullptr;
    return std::make_shared<const std::u16string>(std::move(*text));
}

// "conf" for "redis.conf", "" for ".htaccess".
std::string extensionOf(const std::string& path)
{
    const std::string extension = std::filesystem::path(path).extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

class ScannerChoice {
public:
    explicit ScannerChoice(const Arguments& arguments)
        : arguments_(arguments)
    {
        if (!arguments.stx.empty())
            stx_ = StxParser::instanceWithStxFile(arguments.stx);
    }

    std::unique_ptr<CodeFormatParser> make(const std::string& file) const
    {
        if (stx_)
            return CodeFormatParser::instanceWithStxParser<CommonFormatParser>(stx_);
        CodeFactory& factory = CodeFactory::singleInstance();
        if (!arguments_.ext.empty())
            return factory.codeFormatParserWithExtension(arguments_.ext);
        if (!arguments_.name.empty()) {
            const std::string missing = "/nonexistent-syntaxtool-folder/" + arguments_.name;
            return factory.codeFormatParserWithExtension(extensionOf(arguments_.name), std::nullopt, missing);
        }
        return factory.codeFormatParserWithExtension(extensionOf(file));
    }

private:
    const Arguments& arguments_;
    std::shared_ptr<const StxParser> stx_;
};

// The storage's attributes before painting: no font size and no alpha, so
// every painted run differs from them.
const platform::TextAttributes unpainted{platform::Font{"", 0}, platform::Color{0, 0, 0, 0}};

void printItems(CodeFormatParser& parser, const SharedText& text)
{
    parser.parserValueWithTextStorage(std::make_shared<platform::TextStorage>(text, unpainted), 0,
                                      static_cast<int64_t>(text->size()));
    for (const auto& item : ScanListing::recordedItems(parser))
        std::printf("%s\n", ScanListing::toString(item).c_str());
}

void printRuns(CodeFormatParser& parser, const SharedText& text)
{
    auto storage = std::make_shared<platform::TextStorage>(text, unpainted);
    parser.parserValueWithTextStorage(storage, 0, static_cast<int64_t>(text->size()));
    parser.addAttributesToTextStorage();
    for (const auto& run : storage->runs())
        if (!(run.attributes == unpainted))
            std::printf("%llu %llu %s\n", static_cast<unsigned long long>(run.range.location),
                        static_cast<unsigned long long>(run.range.length),
                        platform::hexString(run.attributes.foreground).c_str());
}

// The best of `rounds` scans with painting, each over a fresh storage.
void printBench(const ScannerChoice& choice, const std::string& file, const SharedText& text, uint64_t bytes,
                int rounds)
{
    double best = 0;
    for (int round = 0; round < rounds; ++round) {
        auto storage = std::make_shared<platform::TextStorage>(text, unpainted);
        const auto start = std::chrono::steady_clock::now();
        auto parser = choice.make(file);
        parser->parserValueWithTextStorage(storage, 0, static_cast<int64_t>(text->size()));
        parser->addAttributesToTextStorage();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (round == 0 || took.count() < best)
            best = took.count();
    }
    const double megabytes = static_cast<double>(bytes) / 1e6;
    std::printf("%.2f MB %.4f s %.1f MB/s\n", megabytes, best, best > 0 ? megabytes / best : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    const auto arguments = parse(argc, argv);
    if (!arguments) {
        std::fprintf(stderr, "usage: syntaxtool items|runs|bench|scan [--ext E | --name N | --stx F] FILE...\n");
        return 2;
    }
    const ScannerChoice choice(*arguments);
    int status = 0;
    for (const std::string& file : arguments->files) {
        if (arguments->files.size() > 1)
            std::printf("== %s\n", file.c_str());
        const auto text = readText(file);
        if (!text) {
            std::fprintf(stderr, "syntaxtool: cannot read %s\n", file.c_str());
            status = 1;
            continue;
        }
        if (arguments->command == "bench" || arguments->command == "scan") {
            std::error_code error;
            const uintmax_t bytes = std::filesystem::file_size(file, error);
            printBench(choice, file, text, error ? 0 : bytes, arguments->command == "bench" ? 5 : 1);
            continue;
        }
        auto parser = choice.make(file);
        if (arguments->command == "items")
            printItems(*parser, text);
        else
            printRuns(*parser, text);
    }
    return status;
}
