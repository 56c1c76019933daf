// Hostile tar archives, written byte by byte, read as they are and through
// the gzip and bzip2 engines' inner tar engine.

#include "Compression.h"
#include "HostileArchiveTest.h"
#include "HostileNames.h"
#include "HostileScene.h"
#include "TarBytes.h"

using namespace TarBytes;

namespace {

using Items = std::vector<Item>;
using ItemsFor = std::function<Items(const HostileScene&)>;

const std::string Overwritten = "overwritten\n";

// label names the case, and extractionFails is handed on to the shared test. endBlocks false
// leaves off the two zero blocks. keep, when set, receives the full archive size and returns how
// many bytes to keep.
struct TarCase {
    std::string label;
    ItemsFor items;
    bool extractionFails = false;
    bool endBlocks = true;
    // Bytes kept of the whole archive, when it is cut.
    size_t (*keep)(size_t) = nullptr;
};

// Each name goes into a pax path record, so it reaches the reader whole, even when it is longer
// than the 100 bytes the header name field takes.
Items namedFiles(const std::vector<std::string>& names)
{
    Items items {fileItem("inside.txt", "inside\n")};
    for (const std::string& name : names)
        for (Item& item : paxNamedFile(name, Overwritten))
            items.push_back(std::move(item));
    return items;
}

// Places the lying member between two ordinary ones. Padding still follows its real data, so only
// the stated size lies.
Items sized(Item item, uint64_t declaredSize)
{
    item.declaredSize = declaredSize;
    return {fileItem("inside.txt", "inside\n"), std::move(item), fileItem("after.txt", "after\n")};
}

// The layout is a.txt's header at 0 and its data block at 512, then b.bin's header at 1024 and its
// 3000 bytes, padded to 3072, from 1536. c.txt starts at 4608 and the end blocks at 5632. Keeping
// 1124 bytes ends 100 bytes into b.bin's header; keeping 2536 ends 1000 bytes into its data.
Items cutLater()
{
    return {fileItem("a.txt", "alpha\n"), fileItem("b.bin", std::string(3000, 'b')), fileItem("c.txt", "gamma\n")};
}

const std::vector<TarCase>& tarCases()
{
    using namespace std::string_literals;
    static const std::vector<TarCase> cases {
        {"climbing_names",
         [](const HostileScene&) {
             Items items {fileItem("inside.txt", "inside\n")};
             // The climbing names go straight into the header name field, so only their first 100
             // bytes are written.
             for (const std::string& name : HostileNames::climbing())
                 items.push_back(fileItem(name, Overwritten));
             return items;
         }},
        {"absolute_names", [](const HostileScene& scene) { return namedFiles(HostileNames::absolute(scene)); }},
        {"backslash_names", [](const HostileScene&) { return namedFiles(HostileNames::backslashed()); }},
        {"link_to_tmp_then_file_below_it",
         [](const HostileScene&) {
             // A symlink to /tmp comes first, then a regular member whose name runs through it.
             return Items {symlinkItem("l", "/tmp"), fileItem("l/" + HostileScene::canaryName(), Overwritten)};
         }},
        {"link_to_parent_then_files_below_it",
         [](const HostileScene&) {
             // Links that climb one and two levels, each followed by members below them, including
             // a folder and a file inside that folder.
             return Items {symlinkItem("up", ".."),     fileItem("up/escaped.txt", Overwritten),
                           symlinkItem("up2", "../.."), fileItem("up2/victim.txt", Overwritten),
                           folderItem("up2/victim/"),   fileItem("up2/victim/new.txt", Overwritten)};
         }},
        {"link_chain_then_files_below_it",
         [](const HostileScene&) {
             // a leads through b and c to two levels up, so no single link names the way out. d/e
             // climbs three levels from inside d/.
             return Items {symlinkItem("a", "b"),
                           symlinkItem("b", "c"),
                           symlinkItem("c", "../.."),
                           fileItem("a/victim.txt", Overwritten),
                           fileItem("a/escaped.txt", Overwritten),
                           folderItem("d/"),
                           symlinkItem("d/e", "../../../victim"),
                           fileItem("d/e/new.txt", Overwritten)};
         }},
        {"link_to_victim_then_file_of_its_name",
         [](const HostileScene& scene) {
             // Each link is followed by a regular member of the same name: once with the victim's
             // absolute path, once with a relative one.
             Items items {symlinkItem("v", scene.victimFile()), fileItem("v", Overwritten),
                          symlinkItem("w", HostileNames::victimFromDestination), fileItem("w", Overwritten)};
             return items;
         }},
        {"hard_links_to_outside_files",
         [](const HostileScene& scene) {
             Items items {hardlinkItem("h", scene.victimFile()),
                          fileItem("h", Overwritten),
                          hardlinkItem("h2", HostileNames::victimFromDestination),
                          fileItem("h2", Overwritten),
                          hardlinkItem("h3", "/etc/passwd"),
                          hardlinkItem("h4", "../../victim/keep.txt")};
             // A pax linkpath record applies to the member after it. So it must stay first and h0
             // second, and h0's stated target, placeholder, gives way to the victim's path.
             items.insert(items.begin(), paxHeader(paxRecord("linkpath", scene.victimFile())));
             items.insert(items.begin() + 1, hardlinkItem("h0", "placeholder"));
             return items;
         }},
        {"hard_links_named_outside",
         [](const HostileScene&) {
             Items items {fileItem("f.txt", Overwritten)};
             // Hard links to the regular f.txt, whose own names climb out.
             for (const std::string& name : HostileNames::climbing())
                 items.push_back(hardlinkItem(name, "f.txt"));
             return items;
         }},
        {"hard_link_to_a_link_leading_out",
         [](const HostileScene& scene) {
             // Hard links to symlinks: hs points to s, which names the victim, and hu reaches
             // through u, which climbs two levels.
             return Items {symlinkItem("s", scene.victimFile()), hardlinkItem("hs", "s"), symlinkItem("u", "../.."),
                           hardlinkItem("hu", "u/victim.txt")};
         }},
        {"names_with_nul",
         [](const HostileScene&) {
             // The s literals keep the embedded NULs. Here they travel in pax path records.
             Items items = namedFiles({"inside2.txt\0../../escaped.txt"s, "\0../../victim.txt"s});
             // A NUL inside a GNU long name, which names the placeholder2 member that follows it.
             items.push_back(longName("safe\0/../../escaped.txt"s));
             items.push_back(fileItem("placeholder2", Overwritten));
             // A NUL inside the 100-byte header name field itself.
             items.push_back(fileItem("short\0/../../escaped.txt"s, Overwritten));
             return items;
         }},
        {"long_name_declaring_1_GiB",
         [](const HostileScene&) {
             Item name = longName("x");
             // The header states 1 GiB of name, while only "x" and its NUL follow, padded to one
             // block.
             name.declaredSize = 1ull << 30;
             return Items {fileItem("inside.txt", "inside\n"), name, fileItem("after.txt", "after\n")};
         },
         true},
        {"long_name_of_70000_bytes",
         [](const HostileScene&) {
             return Items {fileItem("inside.txt", "inside\n"), longName(std::string(70000, 'n')),
                           fileItem("after.txt", "after\n")};
         },
         true},
        {"pax_record_of_huge_length",
         [](const HostileScene&) {
             // The record's length prefix is far larger than the record and than the whole
             // archive.
             return Items {fileItem("inside.txt", "inside\n"), paxHeader("99999999999999 path=x\n"),
                           fileItem("after.txt", "after\n")};
         },
         true},
        {"pax_path_of_70000_bytes", [](const HostileScene&) { return namedFiles({std::string(70000, 'p')}); }, true},
        {"size_past_the_end", [](const HostileScene&) { return sized(fileItem("big.bin", "tiny"), 1ull << 33); }, true},
        {"base256_size_of_2_to_the_63",
         [](const HostileScene&) { return sized(fileItem("big.bin", "tiny"), (1ull << 63) - 1); }, true},
        {"size_short_of_the_data",
         [](const HostileScene&) { return sized(fileItem("short.bin", std::string(2000, 'j')), 10); }, true},
        {"pax_size_past_the_end",
         [](const HostileScene&) {
             // The pax record states 99999999999 bytes for a member whose header and data hold 4.
             return Items {paxHeader(paxRecord("size", "99999999999")), fileItem("big.bin", "tiny")};
         },
         true},
        {"sparse_name_climbing_out",
         [](const HostileScene&) {
             // The sparse name record climbs out while the member's own header name stays inside.
             // The map gives one 4-byte region at offset 100.
             return Items {paxHeader(paxRecord("GNU.sparse.name", "../../escaped.txt") +
                                     paxRecord("GNU.sparse.size", "4096") + paxRecord("GNU.sparse.map", "100,4")),
                           fileItem("GNUSparseFile.1/placeholder", "over")};
         }},
        {"sparse_real_size_past_the_cap",
         [](const HostileScene&) {
             // 4611686018427387905 is 2^62 + 1, stated as the real size of a four-byte member.
             return Items {fileItem("inside.txt", "inside\n"),
                           paxHeader(paxRecord("GNU.sparse.size", "4611686018427387905") +
                                     paxRecord("GNU.sparse.map", "0,4")),
                           fileItem("huge.bin", "tiny")};
         },
         true},
        {"sparse_map_of_a_billion_regions",
         [](const HostileScene&) {
             // The data opens with a region count of 1000000000, followed by 501 zero digits
             // instead of the regions.
             return Items {fileItem("inside.txt", "inside\n"),
                           paxHeader(paxRecord("GNU.sparse.major", "1") + paxRecord("GNU.sparse.minor", "0") +
                                     paxRecord("GNU.sparse.realsize", "1000")),
                           fileItem("many.bin", "1000000000\n" + std::string(501, '0'))};
         },
         true},
        {"deep_folder_nesting",
         [](const HostileScene&) {
             // The deepest name the reader takes: 64 KiB.
             Items items {folderItem("d/")};
             // Both deep names go through pax path records, far past the header's 100 bytes.
             for (const std::string& name :
                  {HostileNames::deepFolder(32760) + "f.txt", HostileNames::deepFolder(1500) + "g.txt"})
                 for (Item& item : paxNamedFile(name, "deep\n"))
                     items.push_back(std::move(item));
             return items;
         }},
        {"truncated_in_a_header", [](const HostileScene&) { return cutLater(); }, true, true,
         [](size_t) { return size_t {512 + 512 + 100}; }},
        {"truncated_in_the_data", [](const HostileScene&) { return cutLater(); }, true, true,
         [](size_t) { return size_t {512 + 512 + 512 + 1000}; }},
        {"without_end_blocks", [](const HostileScene&) { return cutLater(); }, false, false},
        {"truncated_after_a_pax_header",
         [](const HostileScene&) {
             // The three members of cutLater, then a pax header with no member after it and no end
             // blocks.
             Items items = cutLater();
             items.push_back(paxHeader(paxRecord("path", "d.txt")));
             return items;
         },
         true, false},
        {"truncated_in_the_padding_of_a_pax_header",
         [](const HostileScene&) {
             // Without end blocks, the archive ends with the padding of the pax data. Keeping
             // 3*512 bytes plus the record's length covers a.txt's header and data block, the pax
             // header and the record, and cuts inside that padding.
             return Items {fileItem("a.txt", "alpha\n"), paxHeader(paxRecord("path", "../../escaped.txt"))};
         },
         true, false, [](size_t) { return 3 * 512 + paxRecord("path", "../../escaped.txt").size(); }},
    };
    return cases;
}

// The same table serves the plain suite and the compressed suites; a null compress leaves the tar
// bytes as they are.
std::vector<HostileCase> tarCasesFor(const std::string& archiveName, std::string (*compress)(const std::string&))
{
    std::vector<HostileCase> out;
    for (const TarCase& tar : tarCases()) {
        out.push_back({tar.label, archiveName,
                       [tar, compress](const HostileScene& scene) {
                           // Items are built for each scene, because some names and link targets
                           // come from it.
                           std::string bytes = archive(tar.items(scene), tar.endBlocks);
                           // The cut comes before compression, so a compressed case holds a
                           // complete stream of a cut tar.
                           if (tar.keep)
                               bytes.resize(tar.keep(bytes.size()));
                           return compress ? compress(bytes) : bytes;
                       },
                       tar.extractionFails});
    }
    return out;
}

} // namespace

// The same cases run three times: as raw tar, through gzip and through bzip2.
INSTANTIATE_TEST_SUITE_P(Tar, HostileArchiveTest, ::testing::ValuesIn(tarCasesFor("hostile.tar", nullptr)),
                         HostileCaseName());
// gzip is passed through a captureless lambda, which converts to the function pointer that
// tarCasesFor takes.
INSTANTIATE_TEST_SUITE_P(TarGz, HostileArchiveTest,
                         ::testing::ValuesIn(tarCasesFor("hostile.tar.gz",
                                                         [](const std::string& b) { return Compression::gzip(b); })),
                         HostileCaseName());
INSTANTIATE_TEST_SUITE_P(TarBz2, HostileArchiveTest,
                         ::testing::ValuesIn(tarCasesFor("hostile.tbz2", Compression::bzip2)), HostileCaseName());
