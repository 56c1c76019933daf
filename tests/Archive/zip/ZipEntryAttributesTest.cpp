// Kinds, modes and dates of entries made on Unix and elsewhere.

#include "Archive/zip/ZipEntryAttributes.h"

#include "support/ScopedTimeZone.h"

#include <string>

#include <gtest/gtest.h>

using namespace zipcontainer;

namespace {

// The high byte names the host the entry was made on and the low byte the version. The cases read
// a Unix mode only from hosts 3 and 19.
constexpr std::uint16_t MadeOnDos = 0 << 8 | 20;
constexpr std::uint16_t MadeOnUnix = 3 << 8 | 30;
constexpr std::uint16_t MadeOnNtfs = 10 << 8 | 20;
// The numbers other writers give NTFS and VFAT.
constexpr std::uint16_t MadeOnNtfsToo = 11 << 8 | 20;
constexpr std::uint16_t MadeOnVfat = 14 << 8 | 20;
constexpr std::uint16_t MadeOnDarwin = 19 << 8 | 20;

// One row gives an entry's made-by word, external attributes and name, with the kind and
// permission bits expected from them. A Unix mode sits in the upper 16 bits of the attributes and
// DOS bits in the low byte, where 0x10 marks a folder and 0x01 read-only.
struct AttributeCase {
    const char* label;
    std::uint16_t versionMadeBy;
    std::uint32_t externalAttributes;
    std::string name;
    ZipEntryType type;
    std::uint32_t mode;
};

// Builds the ZipFileInfo that zipEntryType and zipEntryMode read, copying the name byte by byte
// into its container.
ZipFileInfo infoOf(const AttributeCase& test)
{
    ZipFileInfo info;
    info.versionMadeBy = test.versionMadeBy;
    info.externalAttributes = test.externalAttributes;
    info.name.assign(test.name.begin(), test.name.end());
    return info;
}

// From a Unix-like host, a mode's type bits set the kind and its permission bits the mode, and a
// bare permission mode counts as a file. With no mode, the DOS bits decide: 0666 for a file, 0777
// for a folder, with the write bits dropped when read-only, so 0x11 gives 0555. From other hosts a
// mode's permission bits are not used, yet an NTFS entry typed as a link still counts as one.
TEST(ZipEntryAttributes, UnixModesOnlyFromUnixLikeHosts)
{
    const std::vector<AttributeCase> cases {
        { "unix file", MadeOnUnix, 0100640u << 16, "a.txt", ZipEntryType::File, 0640 },
        { "unix read-only file", MadeOnUnix, 0100444u << 16, "r.txt", ZipEntryType::File, 0444 },
        { "unix permissions without a type", MadeOnUnix, 0750u << 16, "run", ZipEntryType::File, 0750 },
        { "unix folder", MadeOnUnix, 040700u << 16, "d/", ZipEntryType::Folder, 0700 },
        { "unix link", MadeOnUnix, 0120777u << 16, "l", ZipEntryType::SymbolicLink, 0777 },
        { "darwin file", MadeOnDarwin, 0100600u << 16, "mac.txt", ZipEntryType::File, 0600 },
        { "unix entry with no mode", MadeOnUnix, 0, "z.txt", ZipEntryType::File, 0666 },
        { "dos file without a mode (a jar)", MadeOnDos, 0, "META-INF/MANIFEST.MF", ZipEntryType::File, 0666 },
        { "dos folder by its name", MadeOnDos, 0x10, "META-INF/", ZipEntryType::Folder, 0777 },
        { "dos read-only attribute", MadeOnDos, 0x21, "ro.txt", ZipEntryType::File, 0444 },
        { "dos folder without a slash", MadeOnDos, 0x10, "def", ZipEntryType::Folder, 0777 },
        { "dos read-only folder", MadeOnDos, 0x11, "locked", ZipEntryType::Folder, 0555 },
        { "unix entry with no mode keeps dos attributes", MadeOnUnix, 0x11, "old", ZipEntryType::Folder, 0555 },
        { "unix mode wins over dos attributes", MadeOnUnix, 0100644u << 16 | 0x11, "f", ZipEntryType::File, 0644 },
        { "dos permissions without a type", MadeOnDos, 0600u << 16, "p.txt", ZipEntryType::File, 0666 },
        { "dos with a typed mode", MadeOnDos, 0100755u << 16, "tool", ZipEntryType::File, 0666 },
        { "dos with an owner-only typed mode", MadeOnDos, 0100400u << 16, "own.txt", ZipEntryType::File, 0666 },
        { "ntfs with an owner-only typed mode", MadeOnNtfsToo, 0100400u << 16, "own.txt", ZipEntryType::File, 0666 },
        { "vfat with an owner-only typed mode", MadeOnVfat, 0100400u << 16, "own.txt", ZipEntryType::File, 0666 },
        { "dos read-only with a typed mode", MadeOnDos, 0100644u << 16 | 0x01, "ro2.txt", ZipEntryType::File, 0444 },
        { "ntfs with a typed link", MadeOnNtfs, 0120755u << 16, "l2", ZipEntryType::SymbolicLink, 0777 },
        { "ntfs folder without a mode", MadeOnNtfs, 0x10, "docs/", ZipEntryType::Folder, 0777 },
    };
    for (const AttributeCase& test : cases) {
        SCOPED_TRACE(test.label);
        ZipFileInfo info = infoOf(test);
        EXPECT_EQ(zipEntryType(info), test.type);
        EXPECT_EQ(zipEntryMode(info), test.mode);
    }
}

// DOS fields hold only even seconds and no zone, so 05:06:08 is the nearest they come to the
// modification second 09.
TEST(ZipEntryAttributes, TimestampIsOneMomentInEveryZoneAndKeepsOddSeconds)
{
    ZipFileInfo info;
    // 2021-03-04 05:06:08 as DOS fields.
    info.dosDateTime = DosDateTime::encode({ 2021, 3, 4, 5, 6, 8 });
    const std::int64_t stamped = 1614834369; // 2021-03-04 05:06:09 UTC
    for (const char* zone : { "UTC", "Asia/Tokyo", "America/New_York" }) {
        SCOPED_TRACE(zone);
        testsupport::ScopedTimeZone scoped(zone);
        info.modificationTime = stamped;
        EXPECT_EQ(zipEntryDate(info).seconds(), stamped);
    }
    // With modificationTime cleared, the DOS fields are read as local time. In Tokyo, nine hours
    // ahead of UTC, the same clock reading is 1614834368 less 9 × 3600 seconds.
    testsupport::ScopedTimeZone tokyo("Asia/Tokyo");
    info.modificationTime.reset();
    EXPECT_EQ(zipEntryDate(info).seconds(), 1614834368 - 9 * 3600);
}

} // namespace
