/*
 * Exercises ArchiveBase's name decoding and its helpers. A name's bytes go through charToNSString,
 * which uses the chosen file encoding when one is set and otherwise the detected one, with
 * per-name handling for what neither reads. Detection is fed by appendDataToEncodingData and runs
 * in convertDetectorEncoding, which settles the encoding once and releases the collected data.
 * Other tests cover how short detection samples are padded, which paths are ignored, the date
 * bases, private temporary folders, error codes and texts, progress reporting past a byte
 * threshold, and ArchiveUtils::getTempRelative.
 */
#include "Archive/core/ArchiveBase.h"

#include "Archive/core/ArchiveUtils.h"
#include "base/text/StringEncoding.h"
#include "support/ScopedTimeZone.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace {

// Encoding identifiers used both to encode test names and as the engine's chosen file encoding.
constexpr uint64_t GBK = 0x80000631;
constexpr uint64_t UTF16BE = 0x90000100;
constexpr uint64_t IBM420 = 0x80000C03;
constexpr uint64_t IBM866 = 0x8000041B;
constexpr uint64_t CP1251 = 11;
constexpr uint64_t ShiftJIS = 8;

std::vector<uint8_t> bytesIn(const std::string& utf8, uint64_t encoding)
{
    return StringEncoding::encode(utf8, encoding).value();
}

std::vector<uint8_t> bytesOf(const std::string& raw)
{
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

// Builds an engine with no progress receiver. The default NoEncoding leaves the choice to UTF-8 or
// detection.
ArchiveBase engine(uint64_t fileEncoding = ArchiveBase::NoEncoding)
{
    return ArchiveBase("/nowhere.zip", nullptr, nullptr, "", fileEncoding);
}

} // namespace

TEST(ArchiveBaseNames, DecodingFollowsChosenThenDetectedThenPerName)
{
    const std::vector<uint8_t> gbk = bytesIn("中文目录/说明.txt", GBK);
    std::vector<uint8_t> gbkWithNul = gbk;
    // A final NUL means the name ends at its first NUL, so the trailing xy is dropped.
    gbkWithNul.insert(gbkWithNul.end(), {0, 'x', 'y', 0});

    // The cases cover a chosen encoding, NUL handling, the UTF-8 default, bytes that no encoding
    // decodes, pure ASCII under charsets whose byte values differ from ASCII, and an empty name.
    struct Case {
        const char* what;
        uint64_t fileEncoding;
        std::vector<uint8_t> bytes;
        std::string expected;
    } cases[] = {
        {"chosen encoding", GBK, gbk, "中文目录/说明.txt"},
        {"final NUL ends the name at the first NUL", GBK, gbkWithNul, "中文目录/说明.txt"},
        {"UTF-8 when nothing is chosen", ArchiveBase::NoEncoding, bytesOf("caf\xC3\xA9/a.txt"), "café/a.txt"},
        {"a NUL that is not last stays", ArchiveBase::NoEncoding, bytesOf(std::string("a\0b", 3)),
         std::string("a\0b", 3)},
        {"what nothing decodes keeps its name with U+FFFD", GBK, bytesOf("\xC3\xA9\xC3"), "é\xEF\xBF\xBD"},
        {"ASCII is ASCII even in a chosen UTF-16", UTF16BE, bytesOf("ab/cde.txt"), "ab/cde.txt"},
        {"ASCII is ASCII even in a chosen EBCDIC page", IBM420, bytesOf("ab/cde.txt"), "ab/cde.txt"},
        {"an empty name", ArchiveBase::NoEncoding, {}, ""},
    };
    for (const Case& c : cases) {
        const ArchiveBase base = engine(c.fileEncoding);
        const auto decoded = base.charToNSString(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(decoded, c.expected) << c.what;
    }
}

TEST(ArchiveBaseNames, InvalidUtf8WithoutChoiceIsDecodedByDetection)
{
    // Shift_JIS bytes are not valid UTF-8, so with nothing chosen the result must differ from the
    // raw bytes and contain no U+FFFD.
    const std::vector<uint8_t> sjis = bytesIn("日本語のファイル名.txt", 8);
    const ArchiveBase base = engine();
    const std::string decoded = base.charToNSString(sjis.data(), sjis.size());
    EXPECT_NE(decoded, std::string(sjis.begin(), sjis.end()));
    EXPECT_EQ(decoded.find("\xEF\xBF\xBD"), std::string::npos);
}

// A few short legacy names settle no charset; whatever is then guessed, a
// charset in which ASCII is not ASCII never reads them, so their folders and
// extensions stay.
TEST(ArchiveBaseNames, ShortLegacyNamesKeepTheirAsciiParts)
{
    const std::pair<const char*, uint64_t> names[] = {
        {"тест", IBM866}, {"für", 0x80000400}, {"Письмо", CP1251}, {"测试", GBK}, {"写真", ShiftJIS},
    };
    for (const auto& [text, encoding] : names) {
        // Each name is tried with nothing chosen and with two charsets whose ASCII range differs,
        // and the ab/ prefix and .txt suffix must survive every combination.
        for (uint64_t chosen : {ArchiveBase::NoEncoding, UTF16BE, IBM420}) {
            SCOPED_TRACE(std::string(text) + " chosen " + std::to_string(chosen));
            std::vector<uint8_t> raw = bytesIn(std::string("ab/") + text + ".txt", encoding);
            ArchiveBase base = engine(chosen);
            // Names are collected and detection is run before decoding, so the decode sees
            // whatever the detector settled on.
            base.appendDataToEncodingData(raw.data(), raw.size());
            base.convertDetectorEncoding();
            const std::string decoded = base.charToNSString(raw.data(), raw.size());
            EXPECT_EQ(decoded.substr(0, 3), "ab/");
            EXPECT_EQ(decoded.substr(decoded.size() - 4), ".txt");
        }
    }
}

TEST(ArchiveBaseNames, DetectionOverCollectedNamesRunsOnce)
{
    ArchiveBase base = engine();
    for (const char* name : {"报告/第一季度.xlsx", "报告/第二季度总结.docx", "照片/春节聚会.jpg", "说明文件.txt"}) {
        const auto raw = bytesIn(name, GBK);
        base.appendDataToEncodingData(raw.data(), raw.size());
    }
    // After detection an encoding name is set and the collected buffer is released, as
    // encodingData returning null shows.
    base.convertDetectorEncoding();
    ASSERT_TRUE(base.encodingName().has_value());
    EXPECT_EQ(base.encodingData(), nullptr);
    const auto raw = bytesIn("报告/第一季度.xlsx", GBK);
    EXPECT_EQ(base.charToNSString(raw.data(), raw.size()), "报告/第一季度.xlsx");

    // Later collections are ignored: the first answer stays.
    const uint64_t chosen = base.encoding();
    const auto latin = bytesOf("plain ascii names only");
    base.appendDataToEncodingData(latin.data(), latin.size());
    base.convertDetectorEncoding();
    EXPECT_EQ(base.encoding(), chosen);

    // Names that are all ASCII, or no names at all, settle on utf-8.
    ArchiveBase asciiNames = engine();
    for (const char* name : {"a.txt", "sub/b", "readme"}) {
        const auto ascii = bytesOf(name);
        asciiNames.appendDataToEncodingData(ascii.data(), ascii.size());
    }
    asciiNames.convertDetectorEncoding();
    EXPECT_EQ(asciiNames.encodingName(), "utf-8");
    EXPECT_EQ(asciiNames.encoding(), 4u);

    ArchiveBase nothingCollected = engine();
    nothingCollected.convertDetectorEncoding();
    EXPECT_EQ(nothingCollected.encodingName(), "utf-8");
    EXPECT_EQ(nothingCollected.encoding(), 4u);
}

TEST(ArchiveBaseNames, ShortSamplesAreRepeatedToAtLeastAHundredBytes)
{
    // Short samples are doubled until they reach at least 100 bytes: 2 grows through 4, 8, 16, 32
    // and 64 to 128, and 99 doubles once to 198. Samples of 100 bytes or more stay as they are,
    // and an empty sample stays empty.
    const std::pair<size_t, size_t> cases[] = {{0, 0}, {2, 128}, {8, 128}, {99, 198}, {100, 100}, {150, 150}};
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(ArchiveBase::detectionSample(std::vector<uint8_t>(given, 'a')).size(), expected) << given;
}

TEST(ArchiveBase, IgnoreRule)
{
    // Matching is case-sensitive and works on whole path components. __MACOSX counts only when
    // followed by a slash, and .DS_Store and Thumbs.db count only with exact case.
    const std::pair<const char*, bool> cases[] = {
        {"dir/.DS_Store", true},     {".DS_Store", true},  {"Thumbs.db", true},     {"a/Thumbs.db", true},
        {"x/__MACOSX/y", true},      {"__MACOSX/", true},  {"x/__MACOSX", false},   {"thumbs.db", false},
        {"dir/.ds_store", false},    {"a/b.txt", false},
    };
    for (const auto& [path, ignored] : cases)
        EXPECT_EQ(ArchiveBase::isIgnore(path), ignored) << path;
}

TEST(ArchiveBase, DateBases)
{
    // The 1980 base depends on the local zone, so a fixed zone eight hours east of UTC makes the
    // expected instant exact; the 1970 base is not shifted.
    testsupport::ScopedTimeZone zone("Asia/Shanghai");
    const ArchiveBase base = engine();
    using std::chrono::system_clock;
    EXPECT_EQ(ArchiveBase::dateFor1980(), system_clock::from_time_t(315532800 - 8 * 3600));
    EXPECT_EQ(ArchiveBase::dateFor1970(), system_clock::from_time_t(0));
    // An interval of zero yields no date, while an interval of 1 yields relativeDate plus one
    // second.
    EXPECT_EQ(base.getDateWithInterval(0), std::nullopt);
    EXPECT_EQ(base.getDateWithInterval(1), base.relativeDate() + std::chrono::seconds(1));
}

TEST(ArchiveBase, TemporaryItemFoldersAreFreshAndPrivate)
{
    // Each call makes a new folder under tempRootDirectory with no group or other permission bits.
    const std::string a = ArchiveBase::tempItemDirectory();
    const std::string b = ArchiveBase::tempItemDirectory();
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    for (const std::string& item : {a, b}) {
        struct stat st {};
        ASSERT_EQ(::stat(item.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 077, 0u);
        EXPECT_EQ(std::filesystem::path(item).parent_path(), ArchiveBase::tempRootDirectory());
    }
    EXPECT_NE(ArchiveBase::tempRootDirectory().find("org.coffer.Coffer"), std::string::npos);
}

TEST(ArchiveBase, ErrorsCarryTheirCodesAndTexts)
{
    ArchiveBase base = engine();
    EXPECT_FALSE(base.archiveError().has_value());
    // Each raising method replaces the stored error, and each is checked for its domain, code and
    // text. The open failure's text ends with the system's description of a missing file.
    const std::pair<void (ArchiveBase::*)(), std::pair<int64_t, const char*>> cases[] = {
        {&ArchiveBase::errorFailedOpenFile, {1, "Failed to open archive file: No such file or directory"}},
        {&ArchiveBase::errorFailedOpenFirstFile, {2, "Failed to open first file in archive file"}},
        {&ArchiveBase::errorParameter, {3, "Parameter error"}},
        {&ArchiveBase::errorArchive, {4, "Archive issues"}},
        {&ArchiveBase::errorCancelOpertion, {100, "The operation is canceled"}},
    };
    for (const auto& [raise, expected] : cases) {
        (base.*raise)();
        ASSERT_TRUE(base.archiveError().has_value());
        EXPECT_EQ(base.archiveError()->domain(), "ArchiveErrorDomain");
        EXPECT_EQ(base.archiveError()->code(), expected.first);
        EXPECT_EQ(base.archiveError()->localizedDescription(), expected.second);
    }
    // The create-file error puts the given name into its text and uses code 5.
    base.errorFailedToCreateFile("a.txt");
    EXPECT_EQ(base.archiveError()->code(), 5);
    EXPECT_EQ(base.archiveError()->localizedDescription(), "Failed to create file a.txt");
}

TEST(ArchiveBase, ProgressIsReportedPastTheThreshold)
{
    struct Receiver : IActionProgress {
        std::vector<uint64_t> reports;
        void progressFinished(uint64_t bytes) override { reports.push_back(bytes); }
    } receiver;
    ArchiveBase base("/a.zip", nullptr, &receiver, "");
    // The first 4048000 bytes stay unreported. One more byte passes the threshold, so the whole
    // 4048001 is reported at once and the pending count drops to 0.
    base.addProgress(4048000);
    EXPECT_TRUE(receiver.reports.empty());
    base.addProgress(1);
    EXPECT_EQ(receiver.reports, std::vector<uint64_t>{4048001});
    EXPECT_EQ(base.progressSize(), 0u);
}

TEST(ArchiveUtils, TempRelative)
{
    // An empty base returns the path unchanged. A path under the base keeps its leading slash once
    // the base is cut off, and a path outside the base gives an empty string.
    EXPECT_EQ(ArchiveUtils::getTempRelative("", "/x/y"), "/x/y");
    EXPECT_EQ(ArchiveUtils::getTempRelative("/tmp/item", "/tmp/item/a/b.txt"), "/a/b.txt");
    EXPECT_EQ(ArchiveUtils::getTempRelative("/tmp/item", "/elsewhere"), "");
}
