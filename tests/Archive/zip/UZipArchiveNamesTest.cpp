// Raw entry names as their makers wrote them: the everyday zips of Windows
// users, whose names are in the local code page without the UTF-8 flag,
// beside plain names in folders. Listing, whole extraction and chosen
// entries show one name per entry, and choosing a charset reads them all
// again.

#include "Archive/zip/UZipArchive.h"

#include "Archive/core/ZipEntry.h"
#include "Archive/zip/ZipFormat.h"
#include "base/text/EncodingUtil.h"
#include "base/text/StringEncoding.h"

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

// The "version made by" hosts of the fixtures.
constexpr std::uint8_t WindowsNtfs = 10;
constexpr std::uint8_t Unix = 3;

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
    // Where the archive says its entries were made.
    std::uint8_t host = WindowsNtfs;
};

// The text in a charset, as a name's raw bytes.
std::string in(const char* charset, const std::string& text)
{
    return textOf(StringEncoding::encode(text, EncodingUtil::convertStringToNSStringEncoding(charset)).value());
}

const std::vector<NameCase>& nameCases()
{
    static const std::vector<NameCase> cases {
        // Cyrillic names in their DOS code page are told by their letters,
        // in any locale, and the menu reads them otherwise.
        { "cp866", { "\xE2\xA5\xE1\xE2.txt" }, false, "", { "тест.txt" } },
        { "cp866 read as cp437", { "\xE2\xA5\xE1\xE2.txt" }, false, "IBM437", { "ΓÑßΓ.txt" } },
        // Alone, a name of one letter settles no charset: in the C locale,
        // whose language has no code page of its own, it reads as code page
        // 437, every byte a character, until the user chooses.
        { "cp866 letter", { "\x9F.txt" }, false, "", { "ƒ.txt" } },
        { "cp866 letter chosen", { "\x9F.txt" }, false, "IBM866", { "Я.txt" } },
        { "cp437", { "f\x81r.txt", "d\x82j\x85.txt" }, false, "", { "für.txt", "déjà.txt" } },
        { "cp437 micro sign", { "10\xE6" "F.txt" }, false, "", { "10µF.txt" } },
        { "cp437 micro sign chosen", { "10\xE6" "F.txt" }, false, "IBM437", { "10µF.txt" } },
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
        { "cp866 with UTF-16 chosen", { "\xE2\xA5\xE1\xE2.txt" }, false, "UTF-16LE", { "тест.txt" } },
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
        std::string bytes = readFile(archive);
        for (const std::size_t at : signatureOffsets(bytes, ZipFormat::CentralHeaderSignature))
            bytes[at + 5] = static_cast<char>(test.host);
        writeFile(archive, bytes);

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

TEST_F(UZipArchiveNamesTest, NamesFromWindowsAreReadInTheCodePageOfTheUsersLanguage)
{
    struct LocaleCase {
        const char* lang; // null: unset
        NameCase names;
    };
    const std::string cp866 = "\xE2\xA5\xE1\xE2.txt";
    const std::vector<std::string> gbkNames { "\xB2\xE2\xCA\xD4.txt", "\xD0\xC2\xBD\xA8\xCE\xC4\xBC\xFE\xBC\xD0.doc",
                                              "\xCD\xBC\xC6\xAC.png" };
    const std::string report = "Отчёт о проделанной работе за первый квартал.docx";
    const LocaleCase cases[] {
        // Explorer's own defaults, one name and one letter, capitals only:
        // names of any length.
        { "ru_RU.UTF-8", { "Explorer's names", { in("IBM866", "Новая папка/Новый текстовый документ.txt") }, false, "",
                           { "Новая папка/Новый текстовый документ.txt" } } },
        { "ru_RU.UTF-8", { "one name", { in("IBM866", "Документ.txt") }, false, "", { "Документ.txt" } } },
        { "de_DE.UTF-8", { "one name for a German user", { in("IBM866", "Документ.txt") }, false, "", { "Документ.txt" } } },
        { "ru_RU.UTF-8", { "one letter", { "\x9F.txt" }, false, "", { "Я.txt" } } },
        { "ru_RU.UTF-8", { "capitals", { in("IBM866", "ДОКУМЕНТ.TXT") }, false, "", { "ДОКУМЕНТ.TXT" } } },
        { "ru_RU.UTF-8", { "longer names",
                           { in("IBM866", report), in("IBM866", "Договор аренды №15.pdf"),
                             in("IBM866", "Фотографии с дачи/Лето.jpg"), in("IBM866", "Сводная таблица (итог).xlsx") },
                           false, "",
                           { report, "Договор аренды №15.pdf", "Фотографии с дачи/Лето.jpg", "Сводная таблица (итог).xlsx" } } },
        { "uk_UA.UTF-8", { "Ukrainian", { in("IBM866", "Нова тека/Реєстр.xlsx") }, false, "", { "Нова тека/Реєстр.xlsx" } } },
        { "be_BY.UTF-8", { "Belarusian", { in("IBM866", "Новая тэчка/Дакумент.txt") }, false, "",
                           { "Новая тэчка/Дакумент.txt" } } },
        { "ru_RU.UTF-8", { "cp866", { cp866 }, false, "", { "тест.txt" } } },
        // The same rule for the other one-byte DOS code pages.
        { "el_GR.UTF-8", { "Greek", { in("ibm-737", "Νέος φάκελος/Έγγραφο κειμένου.txt") }, false, "",
                           { "Νέος φάκελος/Έγγραφο κειμένου.txt" } } },
        { "tr_TR.UTF-8", { "Turkish", { in("ibm-857", "Yeni klasör/Türkçe belge şöyle.txt") }, false, "",
                           { "Yeni klasör/Türkçe belge şöyle.txt" } } },
        { "he_IL.UTF-8", { "Hebrew", { in("ibm-862", "מסמך חדש.txt") }, false, "", { "מסמך חדש.txt" } } },
        { "de_DE.UTF-8", { "cp850", { in("ibm-850", "Übersicht Größe.txt"), "f\x81r.txt" }, false, "",
                           { "Übersicht Größe.txt", "für.txt" } } },
        { "fr_FR.UTF-8", { "cp437 and cp850", { in("ibm-437", "été.doc"), in("ibm-850", "déjà vu.txt") }, false, "",
                           { "été.doc", "déjà vu.txt" } } },
        // Latin-alphabet names are read in the user's code page when it is
        // a Latin one (ø is ¢ in code page 437), else in code page 437.
        { "da_DK.UTF-8", { "cp850 for a Danish user", { "s\x9Bster.txt" }, false, "", { "søster.txt" } } },
        { "ru_RU.UTF-8", { "cp437 for a Russian user", { "r\x82sum\x82.doc", "caf\x82 cr\x8Ame.txt", "\x82t\x82 \x85 la plage.jpg" },
                           false, "", { "résumé.doc", "café crème.txt", "été à la plage.jpg" } } },
        { "ru_RU.UTF-8", { "a short cp437 name for a Russian user", { "f\x81r.txt" }, false, "", { "für.txt" } } },
        { "zh_CN.UTF-8", { "gbk", { "\xB2\xE2\xCA\xD4.txt" }, false, "", { "测试.txt" } } },
        { "ja_JP.UTF-8", { "shift_jis", { "\x8E\xCA\x90\x5E.jpg" }, false, "", { "写真.jpg" } } },
        // Names made on Unix are in the charset of their system, which only
        // detection tells; made on Windows, in the DOS code page.
        { "de_DE.UTF-8", { "Latin-1 from Unix", { in("ISO-8859-1", "naïve résumé.txt") }, false, "",
                           { "naïve résumé.txt" }, Unix } },
        { "de_DE.UTF-8", { "cp850 from Windows", { in("ibm-850", "naïve résumé.txt") }, false, "",
                           { "naïve résumé.txt" } } },
        // Without a language, detection, then code page 437.
        { "C", { "cp866 in C", { cp866 }, false, "", { "тест.txt" } } },
        { "C", { "one letter in C", { "\x9F.txt" }, false, "", { "ƒ.txt" } } },
        { nullptr, { "one letter with no locale", { "\x9F.txt" }, false, "", { "ƒ.txt" } } },
        { "C", { "shift_jis names together", { in("Shift_JIS", "写真.jpg"), in("Shift_JIS", "新しいフォルダー/資料.xls") }, false, "",
                 { "写真.jpg", "新しいフォルダー/資料.xls" } } },
        // Names the user's code page cannot read keep apart in code page 437.
        { "ja_JP.UTF-8", { "not Shift_JIS", { "\xFF\xFE.txt", "\xFE\xFF.txt" }, false, "", { "\u00A0■.txt", "■\u00A0.txt" } } },
        // Evidence wins over a reading that is not the language's, and the
        // menu over both.
        { "ru_RU.UTF-8", { "gbk names for a Russian user", gbkNames, false, "", { "测试.txt", "新建文件夹.doc", "图片.png" } } },
        { "ru_RU.UTF-8", { "enough cp1251", { in("windows-1251", report) }, false, "", { report } } },
        { "ru_RU.UTF-8", { "cp1251 chosen by a Russian user", { "\xCF\xE8\xF1\xFC\xEC\xEE.txt" }, false, "windows-1251",
                           { "Письмо.txt" } } },
        { "ru_RU.UTF-8", { "cp866 read as cp437 by a Russian user", { cp866 }, false, "IBM437", { "ΓÑßΓ.txt" } } },
    };
    for (const LocaleCase& test : cases) {
        SCOPED_TRACE(test.names.label);
        testsupport::ScopedEnvironment environment { { "LC_ALL", nullptr }, { "LC_CTYPE", nullptr }, { "LANG", test.lang } };
        expectOneNamePerEntry(test.names);
    }
}

TEST_F(UZipArchiveNamesTest, AWholeExtractionWithoutAListingNamesEntriesAsAListingWould)
{
    // A name of one letter, which alone reads as code page 437, beside one
    // whose letters tell code page 866: the charset is the one of all names.
    std::vector<NewEntry> entries { { "ab/cde.txt", "ascii" }, { "\x9F.txt", "raw" },
                                    { "ab/" + in("IBM866", "Документ.txt"), "raw" } };
    for (NewEntry& entry : entries)
        entry.nameIsUtf8 = false;
    ASSERT_EQ(writeArchive(dir / "names.zip", entries), ZipResult::Ok);
    UZipArchive zip(dir / "names.zip", ZipEntry::rootEntry(), nullptr, "");
    zip.unArchivePath(dir / "whole");
    EXPECT_FALSE(zip.archiveError());
    EXPECT_EQ(filesBelow(dir / "whole"), (Names { "ab/cde.txt", "Я.txt", "ab/Документ.txt" }));
}

} // namespace
