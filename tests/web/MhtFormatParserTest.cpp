/*
 * Tests MhtFormatParser by building MHT archives with MhtArchiveBuilder and checking the file
 * records the parser produces. Each builder function is paired in kCases with the expected records
 * in output order and the index of the main page. The parameterized suite reads every case twice,
 * once from an in-memory byte vector and once from a file in a temporary folder, and both runs go
 * through expectParts. The standalone tests cover the delimiter search windows, charset decoding
 * of page bodies, header values exposed on the parser and the records, the start parameter,
 * failure texts, non-UTF-8 header bytes and a cancelled thread.
 */
#include "web/MhtFormatParser.h"

#include "MhtArchiveBuilder.h"
#include "base/text/StringEncoding.h"
#include "platform/Thread.h"
#include "support/TempDir.h"
#include "web/MhtCoding.h"
#include "web/MhtHeader.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

// One expected file record; expectParts compares each field with the MhtFile accessor of the same
// name, and bytes with binContent() after transfer decoding.
struct Part {
    std::string filetype;
    std::string charset;
    std::string location;
    std::string cid;
    std::string fileName;
    int64_t encoding;
    std::string bytes;
};

// label names the instantiated test, and archive is called afresh by each of the two suite tests
// so both read the same bytes.
struct Case {
    std::string label;
    std::function<std::string()> archive;
    std::vector<Part> parts;
    // The index in `parts` of the main page.
    size_t root = 0;
};

// Converts UTF-8 text to the named charset through StringEncoding and returns the marker "(no
// encoding)" when encode yields no value.
std::string encoded(const std::string& utf8, const char* charset)
{
    const auto bytes = StringEncoding::encode(utf8, StringEncoding::encodingForName(charset));
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(no encoding)");
}

// A PNG signature and a chunk holding every byte a line-based reader
// mistreats: CR, LF, CR LF, NUL, "=" and "-".
const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\r\r\n\n=--\0\xFF", 26);

// The decoded body of the first part of browserSavedPage: "=3D" becomes "=", the soft break "=\n"
// joins the two lines, and the line break before the next delimiter is not part of the body, so no
// newline is expected at the end.
const std::string kPage = "<html><body>Caf\xC3\xA9 <img src=\"https://example.com/img/logo.png\"></body></html>";

// A browser-style archive with folded Content-Type parameters, an encoded-word Subject, a
// quoted-printable page, a base64 image, and a frame whose location is a cid: URL; the closing
// delimiter carries the trailing "--".
std::string browserSavedPage()
{
    MhtArchiveBuilder m;
    m.lines("From: <Saved by a browser>\n"
            "Snapshot-Content-Location: https://example.com/menu\n"
            "Subject: =?utf-8?Q?Caf=C3=A9_menu?=\n"
            "MIME-Version: 1.0\n"
            "Content-Type: multipart/related;\n"
            "\ttype=\"text/html\";\n"
            "\tboundary=\"----MultipartBoundary--a1b2c3----\"\n"
            "\n"
            "\n"
            "------MultipartBoundary--a1b2c3----\n"
            "Content-Type: text/html\n"
            "Content-ID: <frame-0@mhtml.blink>\n"
            "Content-Transfer-Encoding: quoted-printable\n"
            "Content-Location: https://example.com/menu\n"
            "\n"
            "<html><body>Caf=C3=A9 <img src=3D\"https://example.com/img/logo.png\">=\n"
            "</body></html>\n"
            "------MultipartBoundary--a1b2c3----\n"
            "Content-Type: image/png\n"
            "Content-Transfer-Encoding: base64\n"
            "Content-Location: https://example.com/img/logo.png\n"
            "\n");
    // The base64 text is split after 16 characters, so the decoder has to join lines before
    // decoding to get kPng back.
    const std::string encoded = MhtCoding::btoa(kPng);
    m.lines(encoded.substr(0, 16) + "\n" + encoded.substr(16) + "\n");
    m.lines("------MultipartBoundary--a1b2c3----\n"
            "Content-Type: text/html\n"
            "Content-ID: <frame-1@mhtml.blink>\n"
            "Content-Transfer-Encoding: quoted-printable\n"
            "Content-Location: cid:frame-1@mhtml.blink\n"
            "\n"
            "<p>frame</p>\n"
            "------MultipartBoundary--a1b2c3------\n");
    return m.str();
}

// The same three-part archive with a preamble before the first delimiter and an epilogue after the
// closing one, neither of which may become a part; the line ending varies so that one expectation
// list serves CRLF, LF and lone CR.
std::string nextPartArchive(const std::string& eol)
{
    // The builder is given the line ending that the three NextPart cases vary.
    MhtArchiveBuilder m(eol);
    m.lines("MIME-Version: 1.0\n"
            "Content-Type: multipart/related;\n"
            "\tboundary=\"----=_NextPart_000_0000_01D6A1B2.C3D4E5F0\"\n"
            "\n"
            "This is a multi-part message in MIME format.\n"
            "\n"
            "------=_NextPart_000_0000_01D6A1B2.C3D4E5F0\n"
            "Content-Type: text/html;\n"
            "\tcharset=\"windows-1252\"\n"
            "Content-Transfer-Encoding: quoted-printable\n"
            "Content-Location: file:///C:/Users/Ann/Desktop/page.htm\n"
            "\n"
            "<p>caf=E9</p>\n"
            "------=_NextPart_000_0000_01D6A1B2.C3D4E5F0\n"
            "Content-Type: image/gif\n"
            "Content-Transfer-Encoding: base64\n"
            "Content-Location: http://www.example.com/images/a%20b.gif\n"
            "\n"
            "R0lGODlh\n"
            "\n"
            "------=_NextPart_000_0000_01D6A1B2.C3D4E5F0\n"
            "Content-Type: text/css\n"
            "Content-Transfer-Encoding: 7bit\n"
            "Content-Location: http://www.example.com/style.php?v=2\n"
            "\n"
            "p { color: red }\n"
            "------=_NextPart_000_0000_01D6A1B2.C3D4E5F0--\n"
            "epilogue\n");
    return m.str();
}

// Parts without a charset parameter expect "UTF-8". "a%20b.gif" is unescaped to "a b.gif", and
// "style.php?v=2" is named after its CSS type as "style.css". The windows-1252 body keeps its raw
// 0xE9 byte instead of being converted to UTF-8.
const std::vector<Part> kNextParts = {
    {"text/html", "windows-1252", "file:///C:/Users/Ann/Desktop/page.htm", "", "page.htm", 1, "<p>caf\xE9</p>"},
    {"image/gif", "UTF-8", "http://www.example.com/images/a%20b.gif", "", "a b.gif", 2, "GIF89a"},
    {"text/css", "UTF-8", "http://www.example.com/style.php?v=2", "", "style.css", 3, "p { color: red }"},
};

// A message that is not multipart becomes a single part; with no Content-Location its location and
// file name are both expected as "link.html".
std::string bareDocument()
{
    return MhtArchiveBuilder()
        .lines("Content-Type: text/html; charset=windows-1252\n"
               "Content-Transfer-Encoding: quoted-printable\n"
               "\n"
               "<html>caf=E9</html>")
        .str();
}

// A multipart/alternative nested inside multipart/related. The inner parts are expected flattened
// in document order between the outer ones, and case index 2, the first HTML part of the
// alternative, is expected as the main page. "richer.asp" is expected to be named "richer.html".
std::string alternativeInsideRelated()
{
    return MhtArchiveBuilder()
        .lines("Content-Type: multipart/related; boundary=outer\n\n"
               "--outer\n"
               "Content-Type: text/html\n"
               "Content-Location: http://example.com/first.html\n\n"
               "<p>first</p>\n"
               "--outer\n"
               "Content-Type: multipart/alternative; boundary=inner\n\n"
               "--inner\n"
               "Content-Type: text/plain\n\n"
               "plain\n"
               "--inner\n"
               "Content-Type: text/html\n\n"
               "<p>rich</p>\n"
               "--inner\n"
               "Content-Type: text/html\n"
               "Content-Location: http://example.com/richer.asp\n\n"
               "<p>richer</p>\n"
               "--inner--\n"
               "--outer\n"
               "Content-Type: image/png\n"
               "Content-Location: http://example.com/after.png\n\n"
               "png\n"
               "--outer--\n")
        .str();
}

const std::string kGbkText = "\xE4\xB8\xAD\xE6\x96\x87\xE7\xBD\x91\xE9\xA1\xB5";   // Chinese "Chinese web page"
const std::string kSjisText = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA7\xE3\x81\x99"; // Japanese

// Escapes every byte of 0x80 or above, and every "=", as "=" plus two upper-case hex digits; all
// other bytes, CR and LF included, pass through with no line-length limit or soft breaks. For
// example, 0xE9 gives 0xE9 >> 4 = 14, which is 'E', and 0xE9 & 15 = 9, so the output is "=E9".
std::string quotedPrintable(const std::string& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : bytes) {
        if (c >= 0x80 || c == '=') {
            out += '=';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Three pages in three charsets and transfer encodings: GBK as quoted-printable, Shift_JIS as raw
// 8bit bytes, and GB2312 as base64. Each part's charset is expected as spelled in its header, with
// the quotes removed.
std::string mixedCharsets()
{
    MhtArchiveBuilder m;
    m.lines("Content-Type: multipart/related; boundary=\"b\"\n\n"
            "--b\n"
            "Content-Type: text/html; charset=\"gbk\"\n"
            "Content-Transfer-Encoding: quoted-printable\n"
            "Content-Location: http://example.cn/gbk.html\n\n");
    m.lines(quotedPrintable("<p>" + encoded(kGbkText, "GBK") + "</p>") + "\n");
    m.lines("--b\n"
            "Content-Type: text/html; charset=Shift_JIS\n"
            "Content-Transfer-Encoding: 8bit\n"
            "Content-Location: http://example.jp/sjis.html\n\n");
    // raw appends the Shift_JIS bytes unchanged and without a line break, so the next chunk starts
    // with "\n" to end the body before the delimiter.
    m.raw("<p>" + encoded(kSjisText, "Shift_JIS") + "</p>");
    m.lines("\n--b\n"
            "Content-Type: text/html; charset=gb2312\n"
            "Content-Transfer-Encoding: base64\n"
            "Content-Location: http://example.cn/gb2312.html\n\n");
    m.lines(MhtCoding::btoa("<p>" + encoded(kGbkText, "GB2312") + "</p>") + "\n");
    m.lines("--b--\n");
    return m.str();
}

// A binary part whose PNG bytes contain CR, LF, NUL, "=" and "-" must come back byte for byte; the
// newline written after it belongs to the closing delimiter.
std::string binaryPart()
{
    MhtArchiveBuilder m;
    m.lines("Content-Type: multipart/related; boundary=\"bin\"\n\n"
            "--bin\n"
            "Content-Type: image/png\n"
            "Content-Transfer-Encoding: binary\n"
            "Content-Location: pictures/raw.png\n\n");
    m.raw(kPng);
    m.lines("\n--bin--\n");
    return m.str();
}

// Base64 lines in a CRLF archive that end in bare LF, with one trailing space, which the decoder
// must skip to return kPng.
std::string lfBase64InCrlfArchive()
{
    const std::string encoded = MhtCoding::btoa(kPng);
    MhtArchiveBuilder m;
    m.lines("Content-Type: multipart/related; boundary=\"b\"\n\n"
            "--b\n"
            "Content-Type: image/png\n"
            "Content-Transfer-Encoding: base64\n"
            "Content-Location: ../images/lf.png\n\n");
    // The pieces are 10 characters, 7 characters plus a space, and the rest; raw keeps the LF
    // endings unconverted.
    m.raw(encoded.substr(0, 10) + "\n" + encoded.substr(10, 7) + " \n" + encoded.substr(17) + "\n");
    m.lines("\n--b--\n");
    return m.str();
}

// multipart/mixed with an RFC 2231 filename split into two pieces. Neither part has a
// Content-Location, so both expect an empty location and the name "Untitle" despite the
// disposition name, and "<photo@example>" is expected as "cid:photo@example".
std::string dispositionNames()
{
    return MhtArchiveBuilder()
        .lines("Content-Type: multipart/mixed; boundary=\"d\"\n\n"
               "--d\n"
               "Content-Type: text/plain; charset=utf-8\n"
               "Content-Disposition: attachment;\n"
               " filename*0*=UTF-8''%E6%97%A5%E6%9C%AC;\n"
               " filename*1=\".txt\"\n\n"
               "body\n"
               "--d\n"
               "Content-Type: image/jpeg\n"
               "Content-ID: <photo@example>\n"
               "Content-Disposition: inline\n\n"
               "jpeg\n"
               "--d--\n")
        .str();
}

// Two application/octet-stream parts: the one whose body starts with "<!DOCTYPE html>" is expected
// as text/html named "page.html", while the other keeps its type. The expected body shows that the
// builder turned the inner "\n" into "\r\n".
std::string sniffedOctetStream()
{
    return MhtArchiveBuilder()
        .lines("Content-Type: multipart/related; boundary=\"o\"\n\n"
               "--o\n"
               "Content-Type: image/png\n"
               "Content-Location: http://example.com/first.png\n\n"
               "png\n"
               "--o\n"
               "Content-Type: application/octet-stream\n"
               "Content-Location: http://example.com/page.php\n\n"
               "<!DOCTYPE html>\n<HTML><body>x</body></HTML>\n"
               "--o\n"
               "Content-Type: application/octet-stream\n"
               "Content-Location: http://example.com/data.bin\n\n"
               "<not a page>\n"
               "--o--\n")
        .str();
}

// Two locations that differ only by letter case are both expected, each under its own name; the
// third part, whose body is empty, is expected to yield no file.
std::string namesClashingByCase()
{
    return MhtArchiveBuilder()
        .lines("Content-Type: multipart/related; boundary=\"c\"\n\n"
               "--c\n"
               "Content-Type: image/png\n"
               "Content-Location: http://example.com/Logo.png\n\n"
               "one\n"
               "--c\n"
               "Content-Type: image/png\n"
               "Content-Location: http://example.com/logo.PNG\n\n"
               "two\n"
               "--c\n"
               "Content-Type: image/png\n"
               "Content-Location: http://example.com/empty.png\n\n"
               "\n"
               "--c--\n")
        .str();
}

// The archive ends inside the last part with no line break and no closing delimiter, and that part
// is still expected with body "p {}".
std::string missingClosingDelimiter()
{
    return MhtArchiveBuilder()
        .lines("Content-Type: multipart/related; boundary=\"m\"\n\n"
               "--m\n"
               "Content-Type: text/html\n\n"
               "<p>page</p>\n"
               "--m\n"
               "Content-Type: text/css\n"
               "Content-Location: cut.css\n\n"
               "p {}")
        .str();
}

// A part without a type is a page; one without any header line starts
// with its empty line.
std::string untypedParts()
{
    // The location "about" has no extension and is expected to be named "about.html".
    return MhtArchiveBuilder()
        .lines("Content-Type: multipart/related; boundary=\"u\"\n\n"
               "--u\n"
               "Content-Location: http://example.com/about\n\n"
               "<p>about</p>\n"
               "--u\n"
               "\n"
               "<p>headless</p>\n"
               "--u--\n")
        .str();
}

// A top page followed by MaxNesting + 5 nested multipart/mixed levels, each opening its own
// delimiter, then a text part, then the closing delimiters. Only the top page is expected, so
// parts past the limit are dropped while reading still succeeds.
std::string nestedPastTheLimit()
{
    MhtArchiveBuilder m;
    m.lines("Content-Type: multipart/related; boundary=\"top\"\n\n"
            "--top\n"
            "Content-Type: text/html\n\n"
            "<p>top</p>\n"
            "--top\n");
    const size_t levels = MhtFormatParser::MaxNesting + 5;
    for (size_t level = 0; level < levels; ++level)
        m.lines("Content-Type: multipart/mixed; boundary=\"n" + std::to_string(level) + "\"\n\n--n"
                + std::to_string(level) + "\n");
    m.lines("Content-Type: text/plain\n\ndeep\n");
    // The post-decrement runs level from levels - 1 down to 0, closing the innermost boundary
    // first.
    for (size_t level = levels; level-- > 0;)
        m.lines("--n" + std::to_string(level) + "--\n");
    m.lines("--top--\n");
    return m.str();
}

// Each entry gives a label, a builder, the expected records, and the main page index, which is 0
// when omitted.
const Case kCases[] = {
    {"BrowserSavedPage",
     browserSavedPage,
     {{"text/html", "UTF-8", "https://example.com/menu", "cid:frame-0@mhtml.blink", "menu.html", 1, kPage},
      {"image/png", "UTF-8", "https://example.com/img/logo.png", "", "logo.png", 2, kPng},
      {"text/html", "UTF-8", "cid:frame-1@mhtml.blink", "cid:frame-1@mhtml.blink", "frame-1@mhtml.html", 1,
       "<p>frame</p>"}}},
    {"NextPartWithPreambleCrlf", [] { return nextPartArchive("\r\n"); }, kNextParts},
    {"NextPartWithPreambleLf", [] { return nextPartArchive("\n"); }, kNextParts},
    {"NextPartWithPreambleLoneCr", [] { return nextPartArchive("\r"); }, kNextParts},
    {"BareHtmlDocument",
     bareDocument,
     {{"text/html", "windows-1252", "link.html", "", "link.html", 1, "<html>caf\xE9</html>"}}},
    {"AlternativeInsideRelated",
     alternativeInsideRelated,
     {{"text/html", "UTF-8", "http://example.com/first.html", "", "first.html", 0, "<p>first</p>"},
      {"text/plain", "UTF-8", "", "", "Untitle", 0, "plain"},
      {"text/html", "UTF-8", "link.html", "", "link.html", 0, "<p>rich</p>"},
      {"text/html", "UTF-8", "http://example.com/richer.asp", "", "richer.html", 0, "<p>richer</p>"},
      {"image/png", "UTF-8", "http://example.com/after.png", "", "after.png", 0, "png"}},
     2},
    {"PagesInThreeChineseAndJapaneseCharsets",
     mixedCharsets,
     {{"text/html", "gbk", "http://example.cn/gbk.html", "", "gbk.html", 1, "<p>" + encoded(kGbkText, "GBK") + "</p>"},
      {"text/html", "Shift_JIS", "http://example.jp/sjis.html", "", "sjis.html", 0,
       "<p>" + encoded(kSjisText, "Shift_JIS") + "</p>"},
      {"text/html", "gb2312", "http://example.cn/gb2312.html", "", "gb2312.html", 2,
       "<p>" + encoded(kGbkText, "GB2312") + "</p>"}}},
    {"BinaryPngKeepsItsBytes",
     binaryPart,
     {{"image/png", "UTF-8", "pictures/raw.png", "", "raw.png", 0, kPng}}},
    {"LfBase64LinesInCrlfArchive",
     lfBase64InCrlfArchive,
     {{"image/png", "UTF-8", "../images/lf.png", "", "lf.png", 2, kPng}}},
    {"DispositionNames",
     dispositionNames,
     {{"text/plain", "utf-8", "", "", "Untitle", 0, "body"},
      {"image/jpeg", "UTF-8", "", "cid:photo@example", "Untitle", 0, "jpeg"}}},
    {"OctetStreamSniffing",
     sniffedOctetStream,
     {{"image/png", "UTF-8", "http://example.com/first.png", "", "first.png", 0, "png"},
      {"text/html", "UTF-8", "http://example.com/page.php", "", "page.html", 0,
       "<!DOCTYPE html>\r\n<HTML><body>x</body></HTML>"},
      {"application/octet-stream", "UTF-8", "http://example.com/data.bin", "", "data.bin", 0, "<not a page>"}}},
    {"NamesClashingByCaseAreAllKept",
     namesClashingByCase,
     {{"image/png", "UTF-8", "http://example.com/Logo.png", "", "Logo.png", 0, "one"},
      {"image/png", "UTF-8", "http://example.com/logo.PNG", "", "logo.PNG", 0, "two"}}},
    {"MissingClosingDelimiterKeepsTheLastPart",
     missingClosingDelimiter,
     {{"text/html", "UTF-8", "link.html", "", "link.html", 0, "<p>page</p>"},
      {"text/css", "UTF-8", "cut.css", "", "cut.css", 0, "p {}"}}},
    {"PartsWithoutTypeOrHeader",
     untypedParts,
     {{"text/html", "UTF-8", "http://example.com/about", "", "about.html", 0, "<p>about</p>"},
      {"text/html", "UTF-8", "link.html", "", "link.html", 0, "<p>headless</p>"}}},
    {"NestingPastTheLimitIsSkipped",
     nestedPastTheLimit,
     {{"text/html", "UTF-8", "link.html", "", "link.html", 0, "<p>top</p>"}}},
};

class MhtFormatParserCases : public testing::TestWithParam<Case> { };

// Besides the per-part fields, requires the root to be the very same record as files[c.root] and
// its folderPath to be "/". The boundary and the boundary stack must be empty after reading, even
// for the truncated and the over-nested cases.
void expectParts(MhtFormatParser& parser, const Case& c)
{
    ASSERT_TRUE(parser.readArchive());
    const auto& files = parser.files();
    // Asserting the count first keeps c.parts[i] in range in the loop.
    ASSERT_EQ(files.size(), c.parts.size());
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE("part " + std::to_string(i));
        const MhtFile& file = *files[i];
        const Part& part = c.parts[i];
        EXPECT_EQ(file.filetype(), part.filetype);
        EXPECT_EQ(file.charset(), part.charset);
        EXPECT_EQ(file.location(), part.location);
        EXPECT_EQ(file.cid(), part.cid);
        EXPECT_EQ(file.fileName(), part.fileName);
        EXPECT_EQ(file.encoding(), part.encoding);
        EXPECT_EQ(std::string(file.binContent()), part.bytes);
    }
    EXPECT_EQ(parser.rootFile(), files[c.root]);
    EXPECT_EQ(parser.rootFile()->folderPath(), "/");
    EXPECT_TRUE(parser.boundary().empty());
    EXPECT_TRUE(parser.boundaryStack().empty());
}

} // namespace

TEST_P(MhtFormatParserCases, ReadsThePartsFromBytes)
{
    const Case& c = GetParam();
    const std::string archive = c.archive();
    // The archive's characters are copied into a byte vector for the in-memory constructor.
    MhtFormatParser parser(std::vector<uint8_t>(archive.begin(), archive.end()));
    expectParts(parser, c);
}

TEST_P(MhtFormatParserCases, ReadsThePartsFromAFile)
{
    const Case& c = GetParam();
    testsupport::TempDir dir;
    // TempDir::write returns the path it wrote to, and instanceWithFileURL reads the same bytes
    // from disk; it returns a pointer, hence the dereference.
    auto parser = MhtFormatParser::instanceWithFileURL(dir.write("page.mht", c.archive()));
    expectParts(*parser, c);
}

// The test names come from the labels, so each label has to be unique and made only of letters,
// digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Archives, MhtFormatParserCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.label; });

TEST(MhtFormatParser, FindsEveryDelimiterWhateverItsDistance)
{
    // Bodies of every length around the ends of the first two windows the
    // delimiter is searched in (4 KiB and 12 KiB past the one before), made
    // of "-", which could begin a delimiter at every byte.
    std::vector<size_t> lengths;
    // 200 lengths around each window end give 400 parts in all.
    for (size_t length = 4000; length < 4200; ++length)
        lengths.push_back(length);
    for (size_t length = 12150; length < 12350; ++length)
        lengths.push_back(length);
    MhtArchiveBuilder m;
    m.lines("Content-Type: multipart/related; boundary=\"w\"\n\n");
    // raw writes the dashes unchanged, and the newline after them ends the body before the next
    // delimiter.
    for (size_t i = 0; i < lengths.size(); ++i)
        m.lines("--w\nContent-Type: text/plain\nContent-Location: part" + std::to_string(i) + ".txt\n\n")
            .raw(std::string(lengths[i], '-'))
            .lines("\n");
    m.lines("--w--\n");

    MhtFormatParser parser(m.bytes());
    ASSERT_TRUE(parser.readArchive());
    ASSERT_EQ(parser.files().size(), lengths.size());
    // A delimiter found too early or missed at a window edge would show up as a wrong body length
    // in that part.
    for (size_t i = 0; i < lengths.size(); ++i)
        EXPECT_EQ(std::string(parser.files()[i]->binContent()), std::string(lengths[i], '-')) << "part " << i;
}

// Decoding each body with its own charset must give back the UTF-8 text it was built from; GBK and
// GB2312 both return kGbkText.
TEST(MhtFormatParser, PagesDecodeInTheirDeclaredCharsets)
{
    const std::string archive = mixedCharsets();
    MhtFormatParser parser(std::vector<uint8_t>(archive.begin(), archive.end()));
    ASSERT_TRUE(parser.readArchive());
    const std::string expected[] = {"<p>" + kGbkText + "</p>", "<p>" + kSjisText + "</p>", "<p>" + kGbkText + "</p>"};
    ASSERT_EQ(parser.files().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const MhtFile& file = *parser.files()[i];
        EXPECT_EQ(MhtHeader::decodeText(file.binContent(), file.charset()), expected[i]) << file.charset();
    }
}

// The Subject encoded word is expected decoded, and the line endings detected as CRLF, once and
// doubled. The attachment's name is expected joined from its two RFC 2231 pieces, with its
// extension taken from that name.
TEST(MhtFormatParser, HeaderDetailsReachTheParserAndTheRecords)
{
    const std::string archive = browserSavedPage();
    MhtFormatParser parser(std::vector<uint8_t>(archive.begin(), archive.end()));
    ASSERT_TRUE(parser.readArchive());
    EXPECT_EQ(parser.subject(), "Caf\xC3\xA9 menu");
    EXPECT_EQ(parser.returnCode(), "\r\n");
    EXPECT_EQ(parser.returnCode2(), "\r\n\r\n");

    const std::string named = dispositionNames();
    MhtFormatParser withNames(std::vector<uint8_t>(named.begin(), named.end()));
    ASSERT_TRUE(withNames.readArchive());
    const MhtFile& attachment = *withNames.files()[0];
    EXPECT_EQ(attachment.dispositionType(), "attachment");
    EXPECT_EQ(attachment.disposition(), "\xE6\x97\xA5\xE6\x9C\xAC.txt");
    EXPECT_EQ(attachment.extension(), "txt");
    // An inline disposition names nothing.
    EXPECT_EQ(withNames.files()[1]->disposition(), "");
}

// start names a Content-ID with angle brackets; start() is expected without them, and the root is
// the second page although the first is HTML too.
TEST(MhtFormatParser, StartParameterChoosesTheMainPage)
{
    const std::string archive = MhtArchiveBuilder()
                                    .lines("Content-Type: multipart/related; start=\"<second@x>\"; boundary=s\n\n"
                                           "--s\nContent-Type: text/html\nContent-ID: <first@x>\n\n<p>1</p>\n"
                                           "--s\nContent-Type: text/html\nContent-ID: <second@x>\n\n<p>2</p>\n"
                                           "--s--\n")
                                    .str();
    MhtFormatParser parser(std::vector<uint8_t>(archive.begin(), archive.end()));
    ASSERT_TRUE(parser.readArchive());
    EXPECT_EQ(parser.start(), "second@x");
    EXPECT_EQ(parser.rootFile(), parser.files()[1]);
}

// With MaxNesting + 1 levels and no top page, every part lies past the limit, so reading fails
// with "nested deeper", unlike nestedPastTheLimit where the top page survives.
TEST(MhtFormatParser, ArchivesThatYieldNothingSayWhy)
{
    MhtArchiveBuilder deep;
    const size_t levels = MhtFormatParser::MaxNesting + 1;
    for (size_t level = 0; level < levels; ++level)
        deep.lines("Content-Type: multipart/mixed; boundary=\"n" + std::to_string(level) + "\"\n\n--n"
                   + std::to_string(level) + "\n");
    deep.lines("Content-Type: text/html\n\n<p>deep</p>\n");
    // A multipart type without a boundary parameter, a single part with an empty body, and a bare
    // header all fail with "no part".
    const std::pair<std::string, std::string> cases[] = {
        {"", "empty"},
        {"no line break at all", "no line break"},
        {"Content-Type: multipart/related\r\n\r\n--x\r\nContent-Type: text/html\r\n\r\n<p></p>\r\n--x--\r\n",
         "no part"},
        {"Content-Type: text/html\r\n\r\n", "no part"},
        {"Subject: only a header\r\n", "no part"},
        {deep.str(), "nested deeper"},
    };
    for (const auto& [archive, reason] : cases) {
        MhtFormatParser parser(std::vector<uint8_t>(archive.begin(), archive.end()));
        EXPECT_FALSE(parser.readArchive()) << archive;
        EXPECT_NE(parser.failure().find(reason), std::string::npos) << parser.failure();
    }

    // Files that are no archive, a FIFO among them: it is refused, not
    // waited on for a writer.
    testsupport::TempDir dir;
    // mkfifo must succeed for the FIFO case to mean anything; a FIFO opened for reading with no
    // writer would block, so the parser has to refuse it first.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::pair<std::string, std::string> files[] = {
        {dir / "missing.mht", "No such file"},
        {dir.path(), "folder"},
        {"/dev/zero", "not a regular file"},
        {dir / "fifo", "not a regular file"},
        {dir.write("empty.mht", ""), "empty"},
    };
    for (const auto& [path, reason] : files) {
        // Each path is refused by the path constructor itself: parser() is expected empty and
        // failure() must contain the reason.
        MhtFormatParser parser(path);
        EXPECT_EQ(parser.parser(), "") << path;
        EXPECT_NE(parser.failure().find(reason), std::string::npos) << path << ": " << parser.failure();
    }
}

// The raw 0xE9 byte in a header value is expected decoded with whatever charset the parser
// detected, read from encodingName(), so the test does not fix which charset that is.
TEST(MhtFormatParser, NonUtf8HeaderBytesAreReadInTheDetectedCharset)
{
    const std::string latin1Name = "caf\xE9.png";
    MhtArchiveBuilder m;
    m.lines("Content-Type: multipart/related; boundary=h\n\n--h\nContent-Type: image/png\nContent-Location: ");
    m.raw(latin1Name);
    m.lines("\n\npng\n--h--\n");
    MhtFormatParser parser(m.bytes());
    ASSERT_TRUE(parser.readArchive());
    EXPECT_EQ(parser.files()[0]->location(),
              MhtHeader::decodeText(latin1Name, parser.encodingName()).value_or("(undecodable)"));
}

// Cancellation is requested before the parser is built, and readArchive must then return false.
// read starts as true so that the check also fails if the body never ran.
TEST(MhtFormatParser, ACancelledThreadReadsNothing)
{
    const std::string archive = browserSavedPage();
    bool read = true;
    platform::Thread thread([&] {
        platform::Thread::current().cancel();
        MhtFormatParser parser(std::vector<uint8_t>(archive.begin(), archive.end()));
        read = parser.readArchive();
    });
    thread.start();
    thread.join();
    EXPECT_FALSE(read);
}
