/*
 * Exercises EncodingUtil, which turns charset names and locale ids into encoding numbers, picks
 * the first candidate charset that decodes a byte buffer without error, and remembers a chosen
 * encoding per file path. That memory lives in the standard user defaults under
 * SYSTEM_ENCODING_HISTORY. Test bytes are built with StringEncoding::encode, so each test knows
 * the text it should get back. The history tests share a fixture that clears the key before each
 * one. getFileEncoding, getCurrentFileEncoding and getFileContent read what saveFileEncoding wrote
 * there.
 */
#include "base/text/EncodingUtil.h"
#include "base/text/EncodingItem.h"
#include "base/text/StringEncoding.h"

#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

constexpr uint64_t kGBK = 0x80000631;

std::vector<uint8_t> encoded(const std::string& text, uint64_t encoding)
{
    // value() throws if the sample text cannot be encoded, so a bad sample stops the test instead
    // of turning into empty bytes.
    return StringEncoding::encode(text, encoding).value();
}

std::string asString(const std::vector<uint8_t>& data)
{
    return {data.begin(), data.end()};
}

} // namespace

TEST(EncodingUtil, NamesBecomeNumbersWithUtf8ForTheUnknown)
{
    // An empty name and an unknown name both fall back to 4, which encodingForStringEncoding maps
    // back to "UTF-8". The reverse lookup has no such default: an unknown number gives an empty
    // string.
    const struct {
        const char* name;
        uint64_t encoding;
    } cases[] = {
        {"", 4}, {"no-such-charset", 4}, {"utf-8", 4}, {"GBK", kGBK}, {"Shift_JIS", 8}, {"windows-1252", 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodingUtil::convertStringToNSStringEncoding(c.name), c.encoding) << c.name;
    EXPECT_EQ(EncodingUtil::encodingForStringEncoding(4), "UTF-8");
    EXPECT_EQ(EncodingUtil::encodingForStringEncoding(8), "Shift_JIS");
    EXPECT_EQ(EncodingUtil::encodingForStringEncoding(0x12345), "");
}

TEST(EncodingUtil, WindowsLocalesGiveTheirCharsets)
{
    // 1041 gives "cp932" yet number 8, the same number "Shift_JIS" gets, so the name and the
    // number are looked up separately. 1066 and 1111 get an empty name, 9999 and -1 get "UTF-8",
    // and all four come out as number 4.
    const struct {
        int64_t lcid;
        const char* charset;
        uint64_t encoding;
    } cases[] = {
        {1041, "cp932", 8},
        {2052, "GBK", kGBK},
        {4100, "GBK", kGBK},
        {1066, "", 4},
        {1111, "", 4},
        {9999, "UTF-8", 4},
        {-1, "UTF-8", 4},
        {1042, "cp949", 0x80000422},
        {1028, "BIG5", 0x80000A03},
        {1049, "cp1251", 11},
        {16385, "ISO-8859-6", 0x80000206},
        {1054, "ISO-8859-11", 0x8000020B},
        {20490, "ISO-8859-1", 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodingUtil::getCharsetFromLCID(c.lcid), c.charset) << c.lcid;
        EXPECT_EQ(EncodingUtil::getEncodingFromLCID(c.lcid), c.encoding) << c.lcid;
    }
}

TEST(EncodingUtil, CandidatesAreTriedInOrderUntilOneDecodes)
{
    // The GBK bytes fail as UTF-8 and as US-ASCII, so the search passes both and stops at GBK. It
    // never reaches ISO-8859-1, which would accept any byte; that is why the order of candidates
    // matters.
    const std::string text = "压缩文件名称";
    const std::vector<uint8_t> gbk = encoded(text, kGBK);
    const std::vector<std::string> names = {"UTF-8", "US-ASCII", "GBK", "ISO-8859-1"};

    EXPECT_EQ(EncodingUtil::detectWithCharsets(names, gbk), text);
    EXPECT_EQ(EncodingUtil::detectWithCharsetsRetrunCharset(names, gbk), "GBK");
    EXPECT_EQ(EncodingUtil::getCorrectCharset(names, gbk), "GBK");
    std::string chosen;
    EXPECT_EQ(EncodingUtil::detectWithData(gbk, &chosen, names), text);
    EXPECT_EQ(chosen, "GBK");

    const std::vector<std::string> none = {"UTF-8", "US-ASCII"};
    EXPECT_EQ(EncodingUtil::detectWithCharsets(none, gbk), std::nullopt);
    EXPECT_EQ(EncodingUtil::detectWithCharsetsRetrunCharset(none, gbk), "");
    // chosen is preset so the test can see that a failed detection leaves the out-parameter
    // unwritten.
    chosen = "untouched";
    EXPECT_EQ(EncodingUtil::detectWithData(gbk, &chosen, none), std::nullopt);
    EXPECT_EQ(chosen, "untouched");
    // An empty candidate list gives nothing to try, so no text comes back.
    EXPECT_EQ(EncodingUtil::detectWithCharsets({}, gbk), std::nullopt);
}

TEST(EncodingUtil, CStringsEndAtTheFirstNul)
{
    const std::vector<std::string> names = {"UTF-8", "GBK"};
    std::string gbk = asString(encoded("名称", kGBK));
    // GBK bytes contain no zero byte, so the NUL marks the end of the text. The c_str overloads
    // stop there, and "ignored" never reaches the decoder.
    std::string buffer = gbk + std::string(1, '\0') + "ignored";
    EXPECT_EQ(EncodingUtil::detectWithCharsets(names, buffer.c_str()), "名称");
    EXPECT_EQ(EncodingUtil::detectWithCharsetsAndChar(names, buffer.c_str()), "名称");
    // A null pointer gives no result, while an empty string through detectWithCharsetsAndChar
    // gives an empty string.
    EXPECT_EQ(EncodingUtil::detectWithCharsets(names, static_cast<const char*>(nullptr)), std::nullopt);
    EXPECT_EQ(EncodingUtil::detectWithCharsetsAndChar(names, ""), "");
}

TEST(EncodingUtil, DetectsTheCharsetOfData)
{
    const std::string text = "Übergrößenträger — naïve café, Ærøskøbing";
    std::string chosen;
    // With no candidate list given, detectWithData still reports the charset it used, here
    // "UTF-8".
    EXPECT_EQ(EncodingUtil::detectWithData(std::vector<uint8_t>(text.begin(), text.end()), &chosen), text);
    EXPECT_EQ(chosen, "UTF-8");
}

class EncodingHistory : public ::testing::Test {
protected:
    static platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }
    // The standard defaults outlive a single test, so the key is cleared first to keep entries
    // from earlier tests out.
    void SetUp() override { defaults().removeObjectForKey("SYSTEM_ENCODING_HISTORY"); }
    nlohmann::json stored() { return defaults().dictionaryForKey("SYSTEM_ENCODING_HISTORY"); }
};

TEST_F(EncodingHistory, RemembersOneNamePerPath)
{
    EncodingUtil::saveFileEncoding("/archives/第一.zip", "GBK");
    EncodingUtil::saveFileEncoding("/archives/second.zip", "Shift_JIS");
    EXPECT_EQ(EncodingUtil::getFileEncoding("/archives/第一.zip"), "GBK");
    EXPECT_EQ(EncodingUtil::getFileEncoding("/archives/second.zip"), "Shift_JIS");

    EncodingUtil::saveFileEncoding("/archives/第一.zip", "Big5");
    EXPECT_EQ(EncodingUtil::getFileEncoding("/archives/第一.zip"), "Big5");
    // Saving a path again replaces its entry rather than adding one, so two distinct paths leave
    // exactly two entries.
    EXPECT_EQ(stored().size(), 2u);
}

TEST_F(EncodingHistory, CurrentEncodingIsNoneUnlessANameWasChosen)
{
    // "Automatic" and the empty name both read back as no encoding. "no-such-charset" reads back
    // as 4, as an unknown name does in convertStringToNSStringEncoding.
    EncodingUtil::saveFileEncoding("/a.zip", "Automatic");
    EncodingUtil::saveFileEncoding("/b.zip", "");
    EncodingUtil::saveFileEncoding("/c.zip", "GBK");
    EncodingUtil::saveFileEncoding("/d.zip", "no-such-charset");
    EXPECT_EQ(EncodingUtil::getCurrentFileEncoding("/never-saved.zip"), StringEncoding::kNoStringEncoding);
    EXPECT_EQ(EncodingUtil::getCurrentFileEncoding("/a.zip"), StringEncoding::kNoStringEncoding);
    EXPECT_EQ(EncodingUtil::getCurrentFileEncoding("/b.zip"), StringEncoding::kNoStringEncoding);
    EXPECT_EQ(EncodingUtil::getCurrentFileEncoding("/c.zip"), kGBK);
    EXPECT_EQ(EncodingUtil::getCurrentFileEncoding("/d.zip"), 4u);
}

TEST_F(EncodingHistory, ANonTextEntryIsTreatedAsUnsaved)
{
    // A stored number in place of a name must read as if nothing was saved, not as an error.
    platform::UserDefaults::standardUserDefaults().setObject("SYSTEM_ENCODING_HISTORY", {{"/x.zip", 42}});
    EXPECT_EQ(EncodingUtil::getFileEncoding("/x.zip"), "");
    EXPECT_EQ(EncodingUtil::getCurrentFileEncoding("/x.zip"), StringEncoding::kNoStringEncoding);
}

TEST_F(EncodingHistory, PruningDropsOnlyArchivesThatAreGone)
{
    testsupport::TempDir dir;
    // write creates the file and returns its path, while dir / "gone.zip" only builds a path, so
    // only kept exists on disk.
    const std::string kept = dir.write("保留.zip", "PK");
    const std::string gone = dir / "gone.zip";
    EncodingUtil::saveFileEncoding(kept, "GBK");
    EncodingUtil::saveFileEncoding(gone, "Big5");

    // With no path argument, removeFileEncoding drops entries whose file is missing and reports
    // true because it dropped one.
    EXPECT_TRUE(EncodingUtil::removeFileEncoding());
    // The pruned store was written out, not only changed in memory.
    platform::UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(EncodingUtil::getFileEncoding(kept), "GBK");
    EXPECT_EQ(EncodingUtil::getFileEncoding(gone), "");

    const nlohmann::json before = stored();
    // Nothing is left to prune, so the call reports false and the stored dictionary stays exactly
    // as it was.
    EXPECT_FALSE(EncodingUtil::removeFileEncoding());
    EXPECT_EQ(stored(), before);
}

TEST_F(EncodingHistory, ForgettingOnePathUsesTheFullPath)
{
    EncodingUtil::saveFileEncoding("/home/user/Documents/a.zip", "GBK");
    EncodingUtil::saveFileEncoding("/home/user/Documents/b.zip", "Big5");
    // Removal matches the full path; b.zip in the same folder keeps its entry.
    EncodingUtil::removeFileEncoding("/home/user/Documents/a.zip");
    EXPECT_EQ(EncodingUtil::getFileEncoding("/home/user/Documents/a.zip"), "");
    EXPECT_EQ(EncodingUtil::getFileEncoding("/home/user/Documents/b.zip"), "Big5");
}

TEST_F(EncodingHistory, FileContentUsesTheRememberedEncodingThenDetection)
{
    testsupport::TempDir dir;
    const std::string text = "中文说明文件，这是一个测试。";
    const std::string gbkFile = dir.write("说明.txt", asString(encoded(text, kGBK)));
    EncodingUtil::saveFileEncoding(gbkFile, "GBK");
    EXPECT_EQ(EncodingUtil::getFileContent(gbkFile), text);

    // A remembered encoding that cannot decode the file gives way to detection.
    const std::string utf8File = dir.write("readme.txt", "Grüße aus Köln, schöne Tage.");
    EncodingUtil::saveFileEncoding(utf8File, "US-ASCII");
    EXPECT_EQ(EncodingUtil::getFileContent(utf8File), "Grüße aus Köln, schöne Tage.");

    // A missing file, a directory and an empty file all read as the empty string.
    EXPECT_EQ(EncodingUtil::getFileContent(dir / "missing.txt"), "");
    EXPECT_EQ(EncodingUtil::getFileContent(dir.path()), "");
    EXPECT_EQ(EncodingUtil::getFileContent(dir.write("empty.txt", "")), "");
}

TEST(EncodingUtil, MenuListsEveryEncodingWithAName)
{
    const std::vector<EncodingItem> items = EncodingUtil::allAvailableStringEncodings();
    ASSERT_EQ(items.size(), StringEncoding::table().size());
    EXPECT_EQ(items.front().encoding(), StringEncoding::table().front().encoding);
    // UTF-8's item shows the table's localized name, not the IANA name it is stored under.
    auto utf8 = std::find_if(items.begin(), items.end(), [](const EncodingItem& i) { return i.encoding() == 4; });
    ASSERT_NE(utf8, items.end());
    EXPECT_EQ(utf8->name(), "UTF-8");
    EXPECT_EQ(utf8->localizedName(), "Unicode (UTF-8)");

    const std::vector<EncodingItem> ordered = EncodingUtil::allAvailableStringEncodingsOrdered();
    ASSERT_EQ(ordered.size(), items.size());
    // The ordered list is sorted by shown name using std::string's operator<, which compares
    // bytes.
    EXPECT_TRUE(std::is_sorted(ordered.begin(), ordered.end(), [](const EncodingItem& a, const EncodingItem& b) {
        return a.localizedName() < b.localizedName();
    }));
}
