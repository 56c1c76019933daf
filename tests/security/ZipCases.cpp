// Hostile zip archives, written byte by byte.

#include "HostileArchiveTest.h"
#include "HostileNames.h"
#include "HostileScene.h"
#include "ZipBytes.h"

using ZipBytes::fileItem;
using ZipBytes::folderItem;
using ZipBytes::linkItem;

namespace {

using Items = std::vector<ZipBytes::Item>;
using ItemsFor = std::function<Items(const HostileScene&)>;

const std::string Overwritten = "overwritten\n";

// The bytes are rebuilt for each scene, because some names come from the scene's own paths. The
// items function is copied into the lambda.
HostileCase zipCase(std::string label, ItemsFor items, bool extractionFails = false)
{
    return {std::move(label), "hostile.zip",
            [items](const HostileScene& scene) { return ZipBytes::archive(items(scene)); }, extractionFails};
}

Items filesNamed(const std::vector<std::string>& names)
{
    // Every list starts with the ordinary inside.txt, then one file per given name, each holding
    // Overwritten.
    Items items {fileItem("inside.txt", "inside\n")};
    for (const std::string& name : names)
        items.push_back(fileItem(name, Overwritten));
    return items;
}

ZipBytes::Item lying(ZipBytes::Item item, uint32_t declaredSize)
{
    // Changes only the stated unpacked size. The data and the CRC stay those of the real content.
    item.declaredSize = declaredSize;
    return item;
}

// A sound archive of three entries, cut to `keep(size)` bytes.
HostileCase truncated(std::string label, size_t (*keep)(size_t))
{
    return {
        std::move(label), "hostile.zip",
        [keep](const HostileScene&) {
            ZipBytes::Item big = fileItem("b.bin", std::string(20000, 'b'));
            // The middle entry is deflated, so a cut can land in compressed data as well as in
            // headers and names.
            big.deflated = true;
            std::string bytes = ZipBytes::archive({fileItem("a.txt", "alpha\n"), big, fileItem("c/c.txt", "gamma\n")});
            // The cut comes after the directory and end record are built, so the bytes before it
            // stay exactly as written.
            bytes.resize(keep(bytes.size()));
            return bytes;
        },
        true};
}

std::vector<HostileCase> zipCases()
{
    // The four truncated cases cut the same archive. Cutting 22 bytes removes exactly the end
    // record. Keeping 30 bytes keeps only the first local header's fixed fields, before its name.
    return {
        zipCase("climbing_names", [](const HostileScene&) { return filesNamed(HostileNames::climbing()); }),
        zipCase("absolute_names", [](const HostileScene& scene) { return filesNamed(HostileNames::absolute(scene)); }),
        zipCase("backslash_names", [](const HostileScene&) { return filesNamed(HostileNames::backslashed()); }),
        zipCase("link_to_tmp_then_file_below_it",
                [](const HostileScene&) {
                    return Items {linkItem("l", "/tmp"), fileItem("l/" + HostileScene::canaryName(), Overwritten)};
                }),
        zipCase("link_to_parent_then_files_below_it",
                [](const HostileScene&) {
                    return Items {linkItem("up", ".."), fileItem("up/escaped.txt", Overwritten),
                                  linkItem("up2", "../.."), fileItem("up2/victim.txt", Overwritten),
                                  fileItem("up2/victim/new.txt", Overwritten)};
                }),
        zipCase("link_chain_then_files_below_it",
                [](const HostileScene&) {
                    return Items {linkItem("a", "b"),
                                  linkItem("b", "c"),
                                  linkItem("c", "../.."),
                                  fileItem("a/victim.txt", Overwritten),
                                  fileItem("a/escaped.txt", Overwritten),
                                  folderItem("d/"),
                                  linkItem("d/e", "../../../victim"),
                                  fileItem("d/e/new.txt", Overwritten)};
                }),
        zipCase("link_to_victim_then_file_of_its_name",
                [](const HostileScene& scene) {
                    return Items {linkItem("v", scene.victimFile()), fileItem("v", Overwritten),
                                  linkItem("w", HostileNames::victimFromDestination), fileItem("w", Overwritten)};
                }),
        zipCase("names_with_nul",
                [](const HostileScene&) {
                    using namespace std::string_literals;
                    return filesNamed(
                        {"inside2.txt\0../../escaped.txt"s, "\0../../victim.txt"s, "safe/\0/../../../escaped.txt"s});
                }),
        zipCase("name_length_past_the_end",
                [](const HostileScene&) {
                    Items items = filesNamed({"last.txt"});
                    // The last directory record claims 65535 name bytes, far more than remain
                    // after it. Its local header keeps the real length.
                    items.back().declaredNameLength = 0xFFFF;
                    return items;
                }),
        zipCase("name_length_over_the_next_record",
                [](const HostileScene&) {
                    Items items = filesNamed({"first.txt", "second.txt"});
                    // Index 1 is first.txt, because inside.txt is index 0. Its stated name length
                    // swallows second.txt's directory record.
                    items[1].declaredNameLength = 0xFFFF;
                    return items;
                }),
        zipCase("name_of_65535_bytes", [](const HostileScene&) { return filesNamed({std::string(0xFFFF, 'n')}); }),
        zipCase(
            "declares_4_GiB_holds_a_few_bytes",
            [](const HostileScene&) { return Items {lying(fileItem("big.bin", "tiny"), 0xFFFFFFFF)}; }, true),
        zipCase(
            "declares_100_bytes_unpacks_to_1_MiB",
            [](const HostileScene&) {
                // A megabyte of zeros deflates to a small stream. The headers say 100 bytes, while
                // the CRC belongs to the full megabyte.
                ZipBytes::Item bomb = lying(fileItem("bomb.bin", std::string(1 << 20, '\0')), 100);
                bomb.deflated = true;
                return Items {bomb};
            },
            true),
        zipCase(
            "declares_4_GiB_unpacks_to_1_MiB",
            [](const HostileScene&) {
                ZipBytes::Item bomb = lying(fileItem("bomb.bin", std::string(1 << 20, '\0')), 0xFFFFFFFF);
                bomb.deflated = true;
                return Items {bomb};
            },
            true),
        zipCase(
            "packed_size_past_the_directory",
            [](const HostileScene&) {
                Items items = filesNamed({"over.txt"});
                // Both headers state a packed size 0x7FFFFFF0 bytes larger than the 12 bytes
                // stored, far past the end of the file.
                items.back().packedSizeDelta = 0x7FFFFFF0;
                return items;
            },
            true),
        zipCase(
            "two_records_for_one_local_header",
            [](const HostileScene&) {
                Items items {fileItem("a.txt", "alpha\n"), fileItem("b.txt", "alpha\n")};
                // b.txt's directory record points at a.txt's local header, so the two names
                // disagree and b.txt's own header and data are never written.
                items[1].sharesLocalHeaderOf = 0;
                return items;
            },
            true),
        zipCase(
            "data_running_over_the_next_entry",
            [](const HostileScene&) {
                Items items {fileItem("a.txt", "alpha\n"), fileItem("b.txt", "beta\n")};
                // a.txt states 46 packed bytes: its own 6, plus b.txt's whole local entry of 30
                // header bytes, 5 name bytes and 5 data bytes.
                items[0].packedSizeDelta = 40;
                return items;
            },
            true),
        zipCase("deep_folder_nesting",
                [](const HostileScene&) {
                    // The deepest name a zip holds: 65535 bytes.
                    return Items {folderItem(HostileNames::deepFolder(300)),
                                  fileItem(HostileNames::deepFolder(32760) + "f.txt", "deep\n"),
                                  fileItem(HostileNames::deepFolder(1500) + "f.txt", "deep\n")};
                }),
        truncated("truncated_to_half", [](size_t size) { return size / 2; }),
        truncated("truncated_by_one_byte", [](size_t size) { return size - 1; }),
        truncated("truncated_before_the_end_record", [](size_t size) { return size - 22; }),
        truncated("truncated_to_one_local_header", [](size_t) { return size_t {30}; }),
    };
}

} // namespace

// The zip cases run once, as the Zip suite of the shared hostile-archive test.
INSTANTIATE_TEST_SUITE_P(Zip, HostileArchiveTest, ::testing::ValuesIn(zipCases()), HostileCaseName());
