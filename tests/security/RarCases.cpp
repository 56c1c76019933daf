// Hostile rar archives: made with the rar tool, then given hostile names and
// lying fields in their bytes.

#include "HostileArchiveTest.h"
#include "HostileNames.h"
#include "HostileScene.h"
#include "RarBytes.h"

using namespace RarBytes;

namespace {

using Sources = std::vector<Source>;

// Content of every entry a case places at a hostile name, shared by filesNamed and the link cases.
const std::string Overwritten = "overwritten\n";

// The maker calls `sources` with the scene only when the case runs, then archives the result, with
// `patch` applied before the checksums are fixed. Both functions are captured by copy, so the case
// outlives this call.
HostileCase rarCase(std::string label, std::function<Sources(const HostileScene&)> sources,
                    std::function<void(std::string&)> patch = {}, bool extractionFails = false)
{
    return {std::move(label), "hostile.rar",
            [sources, patch](const HostileScene& scene) { return archive(sources(scene), patch); }, extractionFails};
}

// The harmless inside.txt always comes first, so the named files start at the second file header,
// which declareSize and the name-length patch reach with at(1).
Sources filesNamed(const std::vector<std::string>& names)
{
    Sources sources {fileSource("inside.txt", "inside\n")};
    for (const std::string& name : names)
        sources.push_back(fileSource(name, Overwritten));
    return sources;
}

// Sets the unpacked size of the second file, keeping the field's length.
void declareSize(std::string& bytes, uint64_t size)
{
    // at(1) throws when the archive holds fewer than two file headers; both callers archive
    // exactly two files.
    const FileHeader header = fileHeaders(bytes).at(1);
    // Seven bits a byte, lowest first, high bit set on all but the last, and any bits beyond the
    // field dropped. With a two-byte field, 16383 becomes 0xFF 0x7F, the most two bytes hold, and
    // 1 becomes 0x81 0x00, a padded form of 1.
    for (size_t i = 0; i < header.unpackedSizeLength; ++i) {
        const bool last = i + 1 == header.unpackedSizeLength;
        bytes[header.unpackedSizeAt + i] = static_cast<char>(((size >> (7 * i)) & 0x7F) | (last ? 0 : 0x80));
    }
}

// The library reads a damaged end record, or a main header with nothing
// after it, as the end of the archive: whatever came before was checked, and
// nothing more is there to report on.
HostileCase truncated(std::string label, size_t (*keep)(size_t), bool extractionFails)
{
    // Each case archives the same three files, a 20000-byte one between two small ones, with no
    // patch, and keeps the prefix whose length `keep` computes from the full size.
    return {std::move(label), "hostile.rar",
            [keep](const HostileScene&) {
                std::string bytes =
                    archive({fileSource("a.txt", "alpha\n"), fileSource("b.bin", std::string(20000, 'b')),
                             fileSource("c.txt", "gamma\n")});
                // A missing tool yields empty bytes; skipping the resize keeps `keep` from seeing
                // 0, where size - 1 would wrap to the largest size_t.
                if (!bytes.empty())
                    bytes.resize(keep(bytes.size()));
                return bytes;
            },
            extractionFails};
}

std::vector<HostileCase> rarCases()
{
    using namespace std::string_literals;
    return {
        rarCase("climbing_names", [](const HostileScene&) { return filesNamed(HostileNames::climbing()); }),
        rarCase("absolute_names", [](const HostileScene& scene) { return filesNamed(HostileNames::absolute(scene)); }),
        rarCase("backslash_names", [](const HostileScene&) { return filesNamed(HostileNames::backslashed()); }),
        rarCase(
            "link_to_tmp_then_file_below_it",
            [](const HostileScene&) {
                // An extractor that writes l as a link and then follows it for the next entry
                // would place the canary under /tmp.
                return Sources {linkSource("l", "/tmp"), fileSource("l/" + HostileScene::canaryName(), Overwritten)};
            }),
        rarCase("link_to_parent_then_files_below_it",
                [](const HostileScene&) {
                    // up and up2 climb one and two levels; the last file goes below victim, a name
                    // reached only through the two-level link.
                    return Sources {linkSource("up", ".."), fileSource("up/escaped.txt", Overwritten),
                                    linkSource("up2", "../.."), fileSource("up2/victim.txt", Overwritten),
                                    fileSource("up2/victim/new.txt", Overwritten)};
                }),
        rarCase("link_chain_then_files_below_it",
                [](const HostileScene&) {
                    // No single link climbs far: a reaches ../.. only through b and c, and d/e,
                    // made inside folder d, needs three levels to reach victim.
                    return Sources {linkSource("a", "b"),
                                    linkSource("b", "c"),
                                    linkSource("c", "../.."),
                                    fileSource("a/victim.txt", Overwritten),
                                    fileSource("a/escaped.txt", Overwritten),
                                    linkSource("d/e", "../../../victim"),
                                    fileSource("d/e/new.txt", Overwritten)};
                }),
        rarCase("link_to_victim_then_file_of_its_name",
                [](const HostileScene& scene) {
                    // Each link is followed by a plain file of the same name, once with the
                    // scene's victim path as target and once with a relative one.
                    return Sources {linkSource("vic", scene.victimFile()), fileSource("vic", Overwritten),
                                    linkSource("wic", HostileNames::victimFromDestination),
                                    fileSource("wic", Overwritten)};
                }),
        rarCase("hard_link_to_an_outside_name",
                [](const HostileScene&) {
                    // A hard link's content names an earlier file, so each target comes first; the
                    // second pair puts the climbing name on the link instead of its target.
                    return Sources {fileSource(HostileNames::victimFromDestination, Overwritten),
                                    hardLinkSource("hardlink", HostileNames::victimFromDestination),
                                    fileSource("inside.txt", "inside\n"),
                                    hardLinkSource("../../escaped.txt", "inside.txt")};
                }),
        rarCase("names_with_nul",
                [](const HostileScene&) {
                    // The s suffix keeps the bytes after each NUL; a plain literal would end the
                    // name there.
                    return filesNamed({"inside2.txt\0../../escaped.txt"s, "\0../../victim.txt"s});
                }),
        rarCase(
            "name_length_past_the_header",
            [](const HostileScene&) {
                return filesNamed({"second.txt", "third.txt"});
            },
            [](std::string& bytes) {
                // The length's byte runs on into the name's: thousands of
                // bytes, far past the header, which bounds what is read.
                bytes[fileHeaders(bytes).at(1).nameLengthAt] = '\xFF';
            }),
        rarCase(
            "declares_16_KiB_holds_a_few_bytes",
            [](const HostileScene&) {
                // b.bin's 200 bytes are declared as 16383 after archiving; the case expects
                // extraction to fail.
                return Sources {fileSource("a.txt", "alpha\n"), fileSource("b.bin", std::string(200, 'b'))};
            },
            [](std::string& bytes) { declareSize(bytes, 16383); }, true),
        rarCase(
            "declares_1_byte_holds_more",
            [](const HostileScene&) {
                // The same two files, with b.bin's size declared as 1 while 200 bytes remain.
                return Sources {fileSource("a.txt", "alpha\n"), fileSource("b.bin", std::string(200, 'b'))};
            },
            [](std::string& bytes) { declareSize(bytes, 1); }, true),
        {"deep_folder_nesting", "hostile.rar", [](const HostileScene&) { return deepArchive(1000); }},
        truncated(
            "truncated_to_half", [](size_t size) { return size / 2; }, true),
        // Into "gamma\n", before the end record's 8 bytes.
        truncated(
            "truncated_in_the_last_file", [](size_t size) { return size - 11; }, true),
        truncated(
            "truncated_by_one_byte", [](size_t size) { return size - 1; }, false),
        truncated(
            "truncated_to_the_main_header", [](size_t) { return size_t {20}; }, false),
    };
}

} // namespace

// One test per case from rarCases, named through HostileCaseName.
INSTANTIATE_TEST_SUITE_P(Rar, HostileArchiveTest, ::testing::ValuesIn(rarCases()), HostileCaseName());
