/*
 * Checks DetectorCharacter, which guesses the charset of byte texts and decodes them to UTF-8.
 * Inputs are produced with StringEncoding::encode from known texts and charsets, so each guess and
 * each decoded result can be compared with its source. Candidate lists, name candidates, name
 * evidence and the DOS code page guess are tested separately. For detection, buffers are sampled
 * over their first 8192 bytes but decoded in full. A cancelled thread, a missing file and a null
 * pointer each give nullopt and leave the caller's chosen name alone.
 */
#include "base/text/DetectorCharacter.h"
#include "base/text/StringEncoding.h"

#include "platform/Thread.h"
#include "support/TempDir.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

std::vector<uint8_t> encoded(const std::string& text, uint64_t encoding)
{
    // value() throws std::bad_optional_access if the text cannot be encoded, which fails the test
    // at once instead of feeding empty bytes to the detector.
    return StringEncoding::encode(text, encoding).value();
}

// Whole sentences give the detector enough multi-byte evidence to settle on one charset, unlike
// the short names in the later tests.
const std::string kChinese =
    "这是一个用于测试字符集检测的中文段落。压缩文件中的文件名经常使用本地编码保存，"
    "所以我们需要猜测它们的字符集，然后再把它们转换成统一的文字。";
const std::string kJapanese =
    "これは文字コードの判定を試すための日本語の文章です。圧縮ファイルの中のファイル名は、"
    "しばしば地域の文字コードで保存されているので、その文字コードを推測する必要があります。";

} // namespace

TEST(DetectorCharacter, AsciiHasCandidatesAndTheFirstDecodesIt)
{
    const std::vector<uint8_t> ascii = bytesOf("readme.txt and other plain names");
    // The first candidate must decode the ASCII unchanged, but the test does not pin which name
    // that candidate is.
    auto names = DetectorCharacter::detectorBytesEncoding(ascii.data(), ascii.size());
    ASSERT_TRUE(names);
    ASSERT_FALSE(names->empty());
    EXPECT_EQ(StringEncoding::decode(ascii, StringEncoding::encodingForName(names->front())),
              "readme.txt and other plain names");
}

TEST(DetectorCharacter, LegacyNamesDecodeToTheirText)
{
    const struct {
        const std::string& text;
        uint64_t encoding;
    } cases[] = {
        {kChinese, 0x80000631}, // GBK
        {kJapanese, 8},         // cp932
        {kChinese, 4},
    };
    // Each legacy encoding is checked through all four decoding entry points, and detectorWithData
    // must also report a non-empty charset name.
    for (const auto& c : cases) {
        const std::vector<uint8_t> data = encoded(c.text, c.encoding);
        EXPECT_EQ(DetectorCharacter::detectorForData(data), c.text) << c.encoding;
        std::string chosen;
        EXPECT_EQ(DetectorCharacter::detectorWithData(data, &chosen), c.text) << c.encoding;
        EXPECT_FALSE(chosen.empty());
        std::string raw(data.begin(), data.end());
        EXPECT_EQ(DetectorCharacter::detectorForCChar(raw.c_str(), raw.size()), c.text);
        EXPECT_EQ(DetectorCharacter::detectorForCharArray(raw.c_str(), raw.size()), c.text);
    }
}

// Short names in a legacy charset: any even run of bytes passes for UTF-16,
// and ICU ranks it first when nothing else stands out.
TEST(DetectorCharacter, NamesAreNeverWideAndOnlyEvidenceStandsOut)
{
    const struct {
        std::string text;
        uint64_t encoding;
        const char* detected; // what several such names are found to be; nullptr: nothing stands out
    } cases[] = {
        {"тест.txt", 0x8000041B, nullptr},
        {"测试.txt", 0x80000631, nullptr},
        {"写真.jpg", 8, nullptr},
        {"测试.txt新建文件夹/图片.png中文文件.txt", 0x80000631, "GB18030"},
        {"写真.jpg新しいフォルダー/資料.xls日本語.txt", 8, "Shift_JIS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<uint8_t> raw = encoded(c.text, c.encoding);
        std::vector<uint8_t> sample;
        // Repeating one name until the sample reaches 100 bytes gives the detector a long input
        // built only from that name.
        while (sample.size() < 100)
            sample.insert(sample.end(), raw.begin(), raw.end());
        const auto all = DetectorCharacter::detectorBytesEncoding(sample.data(), sample.size());
        ASSERT_TRUE(all);
        const std::string dos = DetectorCharacter::detectorDosCodePage(sample.data(), sample.size());
        // Every name candidate must read ASCII as ASCII, which keeps out wide encodings, and must
        // either come from the full candidate list or be the DOS code page.
        for (const std::string& name : DetectorCharacter::detectorNameEncoding(sample.data(), sample.size())) {
            EXPECT_TRUE(StringEncoding::readsAsciiAsAscii(StringEncoding::encodingForName(name))) << name;
            EXPECT_TRUE(name == dos || std::find(all->begin(), all->end(), name) != all->end()) << name;
        }
        const std::vector<std::string> evidence = DetectorCharacter::detectorNameEvidence(sample.data(), sample.size());
        // Repeats of a single name carry too little to stand out. Mixes of several names give
        // GB18030 or Shift_JIS as the first evidence.
        if (c.detected) {
            ASSERT_FALSE(evidence.empty());
            EXPECT_EQ(evidence.front(), c.detected);
        } else {
            // gtest builds the streamed message only when the check fails, so front() is reached
            // only when evidence is non-empty.
            EXPECT_TRUE(evidence.empty()) << evidence.front();
        }
    }
}

TEST(DetectorCharacter, OnlyCyrillicNamesAreToldInTheirDosCodePage)
{
    // Names as Windows writes them in the DOS code page of its language,
    // one after another as an archive's are collected.
    const struct {
        std::string names;
        const char* charset;
        const char* dosCodePage; // "" for none
    } cases[] = {
        {"Документ.txt", "ibm-866", "IBM866"},
        {"Новая папка/Новый текстовый документ.txt", "ibm-866", "IBM866"},
        {"Нова тека/Документ Microsoft Word.docx", "ibm-866", "IBM866"},
        {"Документ.txtНовая папка/Письмо маме.docОтчёт за квартал.xls", "ibm-866", "IBM866"},
        // Cyrillic in the Windows and Unix charsets is not.
        {"Новая папка/документ.txt", "windows-1251", ""},
        {"Новая папка/документ.txt", "KOI8-R", ""},
        // Nor are the other DOS code pages, whose letters it mistakes.
        {"déjà vu/été à Noël.docfacture réglée.pdfréunion année.txt", "ibm-437", ""},
        {"résumé.txt", "ibm-437", ""},
        {"Presentación.ppt", "ibm-850", ""},
        {"Übersicht Größe März.txtBücher für Müller.doc", "ibm-850", ""},
        {"Zażółć gęślą jaźń.txtSprawozdanie roczne.doc", "ibm-852", ""},
        {"Έγγραφο κειμένου.txtΝέος φάκελος.doc", "ibm-737", ""},
        {"מסמך חדש.txtתיקייה חדשה.doc", "ibm-862", ""},
        {"测试.txt新建文件夹/图片.png", "GBK", ""},
        {"plain.txt", "UTF-8", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names + " in " + c.charset);
        // Each row's charset name is turned into an encoding number before encoding, so rows can
        // name charsets directly.
        const std::vector<uint8_t> raw = encoded(c.names, StringEncoding::encodingForName(c.charset));
        // Only the names in ibm-866 give a code page; the other Cyrillic charsets and the other
        // DOS code pages give "".
        EXPECT_EQ(DetectorCharacter::detectorDosCodePage(raw.data(), raw.size()), c.dosCodePage);
    }
    // A null buffer of length 0 gives "".
    EXPECT_EQ(DetectorCharacter::detectorDosCodePage(nullptr, 0), "");
}

TEST(DetectorCharacter, DataIsSampledOverItsFirst8192BytesButDecodedWhole)
{
    // Plain ASCII up to the sample limit, then UTF-8 Chinese: only a look at
    // the whole buffer sees the multi-byte tail.
    std::string whole(8192, 'a');
    // Whole copies are appended until the text passes 10000 bytes, so everything past byte 8192 is
    // multi-byte UTF-8.
    while (whole.size() < 10000)
        whole += kChinese;
    const std::vector<uint8_t> data = bytesOf(whole);

    // detectorDataEncoding matches a detection over the first 8192 bytes and differs from one over
    // the whole buffer. Even so, detectorWithData decodes the whole buffer and reports UTF-8.
    auto sampled = DetectorCharacter::detectorDataEncoding(data);
    EXPECT_EQ(sampled, DetectorCharacter::detectorBytesEncoding(data.data(), 8192));
    EXPECT_NE(sampled, DetectorCharacter::detectorBytesEncoding(data.data(), data.size()));

    std::string chosen;
    EXPECT_EQ(DetectorCharacter::detectorWithData(data, &chosen), whole);
    EXPECT_EQ(chosen, "UTF-8");

    testsupport::TempDir dir;
    const std::string path = dir.write("long.txt", whole);
    // The file entry points follow the same split: the encoding guess equals the sampled one, and
    // the decoded text is the whole file.
    EXPECT_EQ(DetectorCharacter::detectorFileEncoding(path), sampled);
    EXPECT_EQ(DetectorCharacter::detectorFile(path), whole);
    EXPECT_EQ(DetectorCharacter::detectorWithFilePath(path), whole);
}

TEST(DetectorCharacter, ACancelledThreadGetsNothing)
{
    const std::vector<uint8_t> data = encoded(kChinese, 0x80000631);
    std::optional<std::string> result = "not run";
    std::string chosen = "untouched";
    platform::Thread worker([&] { result = DetectorCharacter::detectorWithData(data, &chosen); });
    // Cancelling before start makes the call inside return nullopt and leave chosen untouched; the
    // second, uncancelled thread then decodes normally.
    worker.cancel();
    worker.start();
    worker.join();
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(chosen, "untouched");

    platform::Thread live([&] { result = DetectorCharacter::detectorWithData(data, &chosen); });
    live.start();
    live.join();
    EXPECT_EQ(result, kChinese);
}

TEST(DetectorCharacter, AMissingFileGivesNothing)
{
    testsupport::TempDir dir;
    const std::string missing = dir / "missing.zip";
    EXPECT_EQ(DetectorCharacter::detectorFileEncoding(missing), std::nullopt);
    EXPECT_EQ(DetectorCharacter::detectorFile(missing), std::nullopt);
    std::string chosen = "untouched";
    // chosen keeps its old value when there is nothing to decode.
    EXPECT_EQ(DetectorCharacter::detectorWithFilePath(missing, &chosen), std::nullopt);
    EXPECT_EQ(chosen, "untouched");
}

TEST(DetectorCharacter, CStringsStopAtNulOrAtTheGivenLength)
{
    const char withNul[] = "name\0rest";
    // sizeof counts the literal's own terminator, so subtracting 1 gives 9 bytes including the
    // inner NUL. Decoding stops at that NUL, giving "name".
    EXPECT_EQ(DetectorCharacter::detectorForCChar(withNul, sizeof withNul - 1), "name");
    EXPECT_EQ(DetectorCharacter::detectorForCharArray(withNul, sizeof withNul - 1), "name");
    // No NUL inside the length: the decoding must not run past it.
    const char unterminated[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    // With no NUL in the first three bytes, the length alone ends the text.
    EXPECT_EQ(DetectorCharacter::detectorForCChar(unterminated, 3), "abc");
    EXPECT_EQ(DetectorCharacter::detectorForCharArray(unterminated, 3), "abc");
    // A null pointer gives nullopt even with a non-zero length.
    EXPECT_EQ(DetectorCharacter::detectorForCChar(nullptr, 3), std::nullopt);
    EXPECT_EQ(DetectorCharacter::detectorBytesEncoding(nullptr, 3), std::nullopt);
}
