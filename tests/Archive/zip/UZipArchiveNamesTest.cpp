// Raw entry names as their makers wrote them: the everyday zips of Windows
// users, whose names are in the local code page without the UTF-8 flag,
// beside plain names in folders. Listing, whole extraction and chosen
// entries show one name per entry, and choosing a charset reads them all
// again.

#include "Archive/zip/UZipArchive.h"

#include "Archive/core/ZipEntry.h"
#include "base/text/EncodingUtil.h"

#include "ZipTestTools.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

using namespace zipcontainer;
using namespace ziptest;
namespace fs = std::filesystem;

namespace {

using Names = std::set<std::string>;

struct NameCase {
    const char* label;
    // Raw names, each stored at the top and in the folder ab beside ab/cde.txt.
    std::vector<std::string> raw;
    bool flagged;
    // The charset the user chose from the menu after the first listing;
    // empty for none.
    const char* chosen;
    // What each raw name reads as, in the listing and on disk.
    std::vector<std::string> expected;
};

const std::vector<NameCase>& nameCases()
{
    static const std::vector<NameCase> cases {
        // Alone, a short name settles no charset: in the C locale, whose
        // language has no code page of its own, it reads as code page 437,
        // every byte a letter, until the user chooses.
        { "cp866", { "\xE2\xA5\xE1\xE2.txt" }, false, "", { "ΓÑßΓ.txt" } },
        { "cp866 chosen", { "\xE2\xA5\xE1\xE2.txt" }, false, "IBM866", { "тест.txt" } },
        { "cp437", { "f\x81r.txt", "d\x82j\x85.txt" }, false, "", { "für.txt", "déjà.txt" } },
        { "cp1251", { "\xCF\xE8\xF1\xFC\xEC\xEE.txt" }, false, "", { "╧Φ±ⁿ∞ε.txt" } },
        { "cp1251 chosen", { "\xCF\xE8\xF1\xFC\xEC\xEE.txt" }, false, "windows-1251", { "Письмо.txt" } },
        { "gbk", { "\xB2\xE2\xCA\xD4.txt" }, false, "", { "▓Γ╩╘.txt" } },
        { "gbk chosen", { "\xB2\xE2\xCA\xD4.txt" }, false, "GBK", { "测试.txt" } },
        { "shift_jis", { "\x8E\xCA\x90\x5E.jpg" }, false, "", { "Ä╩É^.jpg" } },
        { "shift_jis chosen", { "\x8E\xCA\x90\x5E.jpg" }, false, "Shift_JIS", { "写真.jpg" } },
        // Several names settle it.
        { "gbk names together",
          { "\xB2\xE2\xCA\xD4.txt", "\xD0\xC2\xBD\xA8\xCE\xC4\xBC\xFE\xBC\xD0.doc", "\xCD\xBC\xC6\xAC.png" },
          false, "", { "测试.txt", "新建文件夹.doc", "图片.png" } },
        // A charset in which ASCII is not ASCII is never taken for names.
        { "cp866 with UTF-16 chosen", { "\xE2\xA5\xE1\xE2.txt" }, false, "UTF-16LE", { "ΓÑßΓ.txt" } },
        { "flagged UTF-8", { "тест.txt" }, true, "", { "тест.txt" } },
    };
    return cases;
}

class UZipArchiveNamesTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;

    // Lists, extracts whole and extracts each top entry, and expects the
    // same names in all three.
    void expectOneNamePerEntry(const NameCase& test)
    {
        std::vector<NewEntry> entries { { "ab/cde.txt", "ascii" } };
        Names expected { "ab/cde.txt" };
        for (std::size_t i = 0; i < test.raw.size(); ++i) {
            for (const std::string folder : { "", "ab/" }) {
                entries.push_back({ folder + test.raw[i], "raw" });
                expected.insert(folder + test.expected[i]);
            }
        }
        for (NewEntry& entry : entries)
            entry.nameIsUtf8 = test.flagged;
        const std::string archive = dir / "names.zip";
        fs::remove_all(dir / "whole");
        fs::remove_all(dir / "chosen");
        ASSERT_EQ(writeArchive(archive, entries), ZipResult::Ok);

        auto root = ZipEntry::rootEntry();
        UZipArchive zip(archive, root, nullptr, "");
        zip.listFiles();
        ASSERT_FALSE(zip.archiveError());
        if (*test.chosen) {
            // As the Encoding menu does it.
            zip.setFileEncoding(EncodingUtil::convertStringToNSStringEncoding(test.chosen));
            root->clear();
            zip.listFiles();
            ASSERT_FALSE(zip.archiveError());
        }
        EXPECT_EQ(listedFiles(*root), expected);

        zip.unArchivePath(dir / "whole");
        EXPECT_FALSE(zip.archiveError());
        EXPECT_EQ(filesBelow(dir / "whole"), expected);

        for (const auto& child : root->childEntries())
            zip.unArchivePath(child.get(), dir / "chosen");
        EXPECT_FALSE(zip.archiveError());
        EXPECT_EQ(filesBelow(dir / "chosen"), expected);
    }

    static Names filesBelow(const fs::path& folder)
    {
        Names names;
        if (!fs::exists(folder))
            return names;
        for (const auto& item : fs::recursive_directory_iterator(folder))
            if (item.is_regular_file())
                names.insert(fs::relative(item.path(), folder).string());
        return names;
    }

    static Names listedFiles(const ZipEntry& root)
    {
        Names names;
        for (const auto& [path, node] : nodesByPath(root))
            if (node->isLeaf())
                names.insert(path);
        return names;
    }
};

TEST_F(UZipArchiveNamesTest, EveryViewOfAnEntryShowsTheOneNameItWasReadAs)
{
    for (const NameCase& test : nameCases()) {
        SCOPED_TRACE(test.label);
        expectOneNamePerEntry(test);
    }
}

TEST_F(UZipArchiveNamesTest, NamesNothingPlacesAreReadInTheCodePageOfTheUsersLanguage)
{
    struct LocaleCase {
        const char* lang; // null: unset
        NameCase names;
    };
    const std::string cp866 = "\xE2\xA5\xE1\xE2.txt";
    const std::vector<std::string> gbkNames { "\xB2\xE2\xCA\xD4.txt", "\xD0\xC2\xBD\xA8\xCE\xC4\xBC\xFE\xBC\xD0.doc",
                                              "\xCD\xBC\xC6\xAC.png" };
    const LocaleCase cases[] {
        { "ru_RU.UTF-8", { "cp866", { cp866 }, false, "", { "тест.txt" } } },
        { "zh_CN.UTF-8", { "gbk", { "\xB2\xE2\xCA\xD4.txt" }, false, "", { "测试.txt" } } },
        { "ja_JP.UTF-8", { "shift_jis", { "\x8E\xCA\x90\x5E.jpg" }, false, "", { "写真.jpg" } } },
        { "de_DE.UTF-8", { "cp850", { "f\x81r.txt" }, false, "", { "für.txt" } } },
        // Latin-alphabet names are read in the user's code page when it is
        // a Latin one (ø is ¢ in code page 437), else in code page 437.
        { "da_DK.UTF-8", { "cp850 for a Danish user", { "s\x9Bster.txt" }, false, "", { "søster.txt" } } },
        { "ru_RU.UTF-8", { "cp437 for a Russian user", { "r\x82sum\x82.doc", "caf\x82 cr\x8Ame.txt", "\x82t\x82 \x85 la plage.jpg" },
                           false, "", { "résumé.doc", "café crème.txt", "été à la plage.jpg" } } },
        { "C", { "cp866 in C", { cp866 }, false, "", { "ΓÑßΓ.txt" } } },
        { nullptr, { "cp866 with no locale", { cp866 }, false, "", { "ΓÑßΓ.txt" } } },
        // Names the user's code page cannot read keep apart in code page 437.
        { "ja_JP.UTF-8", { "not Shift_JIS", { "\xFF\xFE.txt", "\xFE\xFF.txt" }, false, "", { "\u00A0■.txt", "■\u00A0.txt" } } },
        // Evidence wins over the user's language, and the menu over both.
        { "ru_RU.UTF-8", { "gbk names for a Russian user", gbkNames, false, "", { "测试.txt", "新建文件夹.doc", "图片.png" } } },
        { "ru_RU.UTF-8", { "cp1251 chosen by a Russian user", { "\xCF\xE8\xF1\xFC\xEC\xEE.txt" }, false, "windows-1251",
                           { "Письмо.txt" } } },
    };
    for (const LocaleCase& test : cases) {
        SCOPED_TRACE(test.names.label);
        testsupport::ScopedEnvironment environment { { "LC_ALL", nullptr }, { "LC_CTYPE", nullptr }, { "LANG", test.lang } };
        expectOneNamePerEntry(test.names);
    }
}

TEST_F(UZipArchiveNamesTest, AWholeExtractionWithoutAListingNamesEntriesAsAListingWould)
{
    std::vector<NewEntry> entries { { "ab/cde.txt", "ascii" }, { "f\x81r.txt", "raw" }, { "ab/\xE2\xA5\xE1\xE2.txt", "raw" } };
    for (NewEntry& entry : entries)
        entry.nameIsUtf8 = false;
    ASSERT_EQ(writeArchive(dir / "names.zip", entries), ZipResult::Ok);
    UZipArchive zip(dir / "names.zip", ZipEntry::rootEntry(), nullptr, "");
    zip.unArchivePath(dir / "whole");
    EXPECT_FALSE(zip.archiveError());
    EXPECT_EQ(filesBelow(dir / "whole"), (Names { "ab/cde.txt", "für.txt", "ab/ΓÑßΓ.txt" }));
}

} // namespace
