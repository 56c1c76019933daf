// Hostile 7z archives: tool-made ones given hostile names and lying fields,
// and headers written byte by byte with absurd counts and sizes.

#include "HostileArchiveTest.h"
#include "HostileNames.h"
#include "HostileScene.h"
#include "SevenZipBytes.h"

using namespace SevenZipBytes;

namespace {

using Sources = std::vector<Source>;

const std::string Overwritten = "overwritten\n";
// Nine bytes in the form number gives its largest values, 0xFF then eight more, put where each
// absurdCount header expects a count or length.
const std::string Huge("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x0F", 9);

// The maker runs with the scene only when the case runs; extraction is expected to succeed unless
// told otherwise.
HostileCase sevenZipCase(std::string label, std::function<std::string(const HostileScene&)> make,
                         bool extractionFails = false)
{
    return {std::move(label), "hostile.7z", std::move(make), extractionFails};
}

HostileCase named(std::string label, std::function<std::vector<std::string>(const HostileScene&)> names)
{
    return sevenZipCase(std::move(label), [names](const HostileScene& scene) {
        // inside.txt first, then one file per name, each holding Overwritten; names come from the
        // scene at run time.
        Sources sources {{"inside.txt", "inside\n"}};
        for (const std::string& name : names(scene))
            sources.push_back({name, Overwritten});
        return archive(sources);
    });
}

// A header byte by byte: a file or more over one folder of the Copy coder.
std::string copyHeader(uint64_t packSize, uint64_t unpackSize, const std::string& subStreams,
                       const std::vector<std::string>& names)
{
    // packSize and unpackSize are written independently, so a case can declare a folder larger
    // than its packed bytes.
    std::string header = "\x01\x04"; // header, main streams
    header += "\x06" + number(0) + number(1) + "\x09" + number(packSize) + '\0'; // pack info
    header += std::string("\x07\x0B", 2) + number(1) + '\0'; // one folder, inline
    header += std::string("\x01\x01\x00", 3); // one coder: Copy
    header += "\x0C" + number(unpackSize) + '\0';
    // subStreams goes between its section's id and end byte, and is left out when empty.
    if (!subStreams.empty())
        header += "\x08" + subStreams + '\0';
    header += '\0';
    std::string utf16Names;
    for (const std::string& name : names) {
        for (char c : name)
            utf16Names += std::string {c, '\0'};
        utf16Names += std::string(2, '\0');
    }
    header += "\x05" + number(names.size());
    // The length counts a zero byte before the names as well as the names.
    header += "\x11" + number(utf16Names.size() + 1) + '\0' + utf16Names;
    header += std::string(2, '\0');
    return header;
}

HostileCase absurdCount(std::string label, std::string header)
{
    // One zero byte of packed data and the given header verbatim; extraction is expected to fail.
    return sevenZipCase(
        std::move(label), [header](const HostileScene&) { return withHeader(std::string(1, '\0'), header); }, true);
}

std::string threeFiles()
{
    // LZMA instead of the Copy default, so the cuts land inside compressed data.
    return archive({{"a.txt", "alpha\n"}, {"b.bin", std::string(20000, 'b')}, {"c.txt", "gamma\n"}}, {"-m0=LZMA"});
}

HostileCase truncated(std::string label, size_t (*keep)(size_t))
{
    // Unlike the rar cases, every cut here expects extraction to fail, even one byte off or the
    // bare start header.
    return sevenZipCase(
        std::move(label),
        [keep](const HostileScene&) {
            std::string bytes = threeFiles();
            // Empty when 7zz is missing; keep(0) would wrap size - 1 there.
            if (!bytes.empty())
                bytes.resize(keep(bytes.size()));
            return bytes;
        },
        true);
}

std::vector<HostileCase> sevenZipCases()
{
    using namespace std::string_literals;
    // Sixteen stored bytes shared by the hand-written Copy cases.
    const std::string packed = "0123456789abcdef";
    return {
        named("climbing_names", [](const HostileScene&) { return HostileNames::climbing(); }),
        named("absolute_names", [](const HostileScene& scene) { return HostileNames::absolute(scene); }),
        named("backslash_names", [](const HostileScene&) { return HostileNames::backslashed(); }),
        named("names_with_nul",
              [](const HostileScene&) {
                  // The s suffix keeps each NUL and what follows it in the name.
                  return std::vector<std::string> {"inside2.txt\0../../escaped.txt"s, "\0../../victim.txt"s};
              }),
        sevenZipCase("link_to_tmp_then_file_below_it",
                     [](const HostileScene&) {
                         // Link l to /tmp, then the canary name below it, which only a followed
                         // link would put outside.
                         return archive({{"l", "/tmp", true}, {"l/" + HostileScene::canaryName(), Overwritten}});
                     }),
        absurdCount("absurd_count_of_files", "\x01\x05"s + Huge + "\x00\x00"s),
        absurdCount("absurd_count_of_pack_streams", "\x01\x04\x06\x00"s + Huge + "\x09\x01\x00\x00\x00"s),
        absurdCount("absurd_count_of_folders", "\x01\x04\x07\x0B"s + Huge + "\x00\x01\x21\x00\x00\x00"s),
        absurdCount("absurd_count_of_coders", "\x01\x04\x07\x0B\x01\x00"s + Huge + "\x00\x00"s),
        absurdCount("absurd_count_of_coder_streams", "\x01\x04\x07\x0B\x01\x00\x01\x11\x21"s + Huge + "\x01"s),
        absurdCount("absurd_count_of_substreams",
                    "\x01\x04\x06\x00\x01\x09\x01\x00\x07\x0B\x01\x00\x01\x01\x21\x0C\x05\x00\x08\x0D"s + Huge +
                        "\x00\x00\x00"s),
        absurdCount("absurd_name_length", "\x01\x05\x01\x11"s + Huge + "\x00"s),
        sevenZipCase(
            "folder_declaring_1_TiB",
            [packed](const HostileScene&) {
                // A single 16-byte folder declared to unpack to 1 TiB.
                return withHeader(packed, copyHeader(packed.size(), 1ull << 40, "", {"big.bin"}));
            },
            true),
        sevenZipCase(
            "entry_sizes_past_the_folder",
            [packed](const HostileScene&) {
                // Two streams in the folder: only the first size is written, 2^40, far past the
                // 16-byte folder, leaving the second to the reader.
                const std::string subStreams = "\x0D" + number(2) + "\x09" + number(1ull << 40);
                return withHeader(packed, copyHeader(packed.size(), packed.size(), subStreams, {"a.bin", "b.bin"}));
            },
            true),
        sevenZipCase(
            "more_files_than_streams",
            [packed](const HostileScene&) {
                // Three names over a folder with one stream and no substreams section; extraction
                // is expected to succeed.
                return withHeader(packed, copyHeader(packed.size(), packed.size(), "", {"a.bin", "b.bin", "c.bin"}));
            }),
        sevenZipCase("lzma_dictionary_of_4_GiB",
                     [](const HostileScene&) {
                         return archive({{"a.txt", std::string(5000, 'a')}}, {"-m0=LZMA"}, [](std::string& bytes) {
                             // rfind takes the last match of the coder bytes; the four bytes six
                             // past its start become all ones, and an archive without a match
                             // stays as made.
                             const size_t coder = bytes.rfind("\x23\x03\x01\x01\x05"s);
                             if (coder != std::string::npos)
                                 bytes.replace(coder + 6, 4, "\xFF\xFF\xFF\xFF"s);
                         });
                     }),
        sevenZipCase("bomb_of_8_MiB",
                     [](const HostileScene&) {
                         // 8 << 20 = 8388608 zero bytes packed with LZMA; extraction is expected
                         // to succeed.
                         return archive({{"zeros.bin", std::string(8 << 20, '\0')}}, {"-m0=LZMA"});
                     }),
        sevenZipCase("deep_folder_nesting", [](const HostileScene&) { return deepArchive(1000); }),
        truncated("truncated_to_half", [](size_t size) { return size / 2; }),
        truncated("truncated_by_one_byte", [](size_t size) { return size - 1; }),
        truncated("truncated_to_the_start_header", [](size_t) { return size_t {32}; }),
    };
}

} // namespace

// One test per case from sevenZipCases, named through HostileCaseName.
INSTANTIATE_TEST_SUITE_P(SevenZip, HostileArchiveTest, ::testing::ValuesIn(sevenZipCases()), HostileCaseName());
