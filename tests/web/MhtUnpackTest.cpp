/*
 * Unpacks MHT archives built in memory and checks the folder of files the parser writes. Helpers
 * assemble multipart/related archives from parts, re-encode text and swap line breaks; each
 * parameterised Case pairs an archive with files it must produce and texts its main page must
 * hold. unpack() hands the bytes to MhtFormatParser and returns the path of the written main page,
 * whose parent folder is treated as the run folder that writtenFiles() and expectLinksResolve()
 * read back. Standalone tests cover frame links, an empty main page, an unusable data folder, and
 * thread cancellation before and during saving.
 */
#include "web/MhtFormatParser.h"

#include "MhtArchiveBuilder.h"
#include "base/text/StringEncoding.h"
#include "base/text/StringUtil.h"
#include "platform/Thread.h"
#include "support/TempDir.h"
#include "web/MhtCoding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A PNG signature and bytes a text path would mangle: CR, LF, NUL.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\r\r\n\n=--\0\xFF", 26);

// Converts UTF-8 text into the named charset's bytes; when encoding fails it returns a marker
// text, so the mismatch surfaces in a later comparison instead of an empty value.
std::string encoded(const std::string& utf8, const char* charset)
{
    const auto bytes = StringEncoding::encode(utf8, StringEncoding::encodingForName(charset));
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(no encoding)");
}

// Minimal quoted-printable encoder: only bytes at or above 0x80 and '=' are escaped, as '=' plus
// two upper-case hex digits, e.g. 0xE9 becomes "=E9"; lines are never wrapped, so the decoder sees
// one long line.
std::string quotedPrintable(const std::string& bytes)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || c == '=') {
            out += '=';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// One part of a multipart/related archive.
std::string part(const std::string& headers, const std::string& body)
{
    // Every part uses the fixed boundary B that related() declares; the trailing CRLF ends the
    // body before the next delimiter.
    return "--B\r\n" + headers + "\r\n\r\n" + body + "\r\n";
}

std::string related(const std::vector<std::string>& parts)
{
    // The header block ends with an empty line before the first delimiter, and the closing "--B--"
    // line ends the parts.
    std::string out = "MIME-Version: 1.0\r\n"
                      "Content-Type: multipart/related; type=\"text/html\"; boundary=\"B\"\r\n\r\n";
    for (const auto& p : parts)
        out += p;
    return out + "--B--\r\n";
}

// The archive with every CRLF turned into `eol`.
std::string withLineBreak(std::string archive, const std::string& eol)
{
    std::string out;
    // Matches CRLF pairs only; a lone CR or LF is copied as it is, and ++at skips the LF of a
    // matched pair. E.g. "a\r\nb" with eol "\n" gives "a\nb".
    for (size_t at = 0; at < archive.size(); ++at) {
        if (archive.compare(at, 2, "\r\n") == 0) {
            out += eol;
            ++at;
        } else {
            out += archive[at];
        }
    }
    return out;
}

// A base64 image part holding kPng; extra is appended after Content-Location, so it must begin
// with its own CRLF.
std::string image(const std::string& location, const std::string& extra = "")
{
    return part("Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\nContent-Location: " + location + extra,
                MhtCoding::btoa(kPng));
}

std::string readFile(const fs::path& path)
{
    // Binary mode keeps the CR, LF and NUL bytes of kPng intact on read.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every file below the run folder, by relative path.
std::map<std::string, std::string> writtenFiles(const fs::path& run)
{
    std::map<std::string, std::string> files;
    // Keys are paths relative to the run folder, e.g. "img/logo.png", the same form as the keys of
    // Case::expected.
    for (const auto& entry : fs::recursive_directory_iterator(run))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), run).string()] = readFile(entry.path());
    return files;
}

// The links of a written page or style sheet that point into the run
// folder (no scheme): each must name a written file.
void expectLinksResolve(const fs::path& run, const std::map<std::string, std::string>& files)
{
    // Group 1 captures a quoted href or src value, group 2 the inside of a CSS url(); icase makes
    // HREF and SRC count too.
    static const std::regex link(R"((?:href|src)="([^"]*)\"|url\(([^)]*)\))", std::regex::icase);
    for (const auto& [relative, bytes] : files) {
        if (!relative.ends_with(".html") && !relative.ends_with(".css"))
            continue;
        for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), link); it != std::sregex_iterator(); ++it) {
            const std::string target = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
            // Empty targets and any with a colon, such as a scheme or a drive letter, are skipped;
            // only relative links must resolve.
            if (target.empty() || target.find(':') != std::string::npos)
                continue;
            // Written links are percent-escaped, so "Untitle%202" must become the file name
            // "Untitle 2"; if decoding fails the raw text is tried.
            const std::string decoded = StringUtil::decodeString(target).value_or(target);
            // Resolved from the linking file's own folder, so "../data.bin" inside s/page.html
            // lands on data.bin at the top.
            const fs::path resolved = (run / relative).parent_path() / decoded;
            EXPECT_TRUE(fs::is_regular_file(resolved)) << relative << " links to " << target;
            // The canonical path must start with the run folder, so a link climbing out through
            // ".." fails even if the file it reaches exists.
            EXPECT_EQ(fs::weakly_canonical(resolved).string().rfind(run.string(), 0), 0u) << target;
        }
    }
}

struct Case {
    std::string label;
    std::string archive;
    // Relative path -> bytes, for the files the case is about.
    std::map<std::string, std::string> expected;
    // Texts the main page must hold after rewriting.
    std::vector<std::string> pageHolds;
};

// A page as a browser saves it: quoted-printable HTML, two images of which one is also reachable
// by Content-ID, a frame part located by its cid, and a second page.
std::string browserSavedPage(const std::string& page)
{
    return related({part("Content-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n"
                         "Content-Location: https://example.com/menu",
                         quotedPrintable(page)),
                    image("https://example.com/img/cid.png", "\r\nContent-ID: <logo@x>"),
                    image("https://example.com/img/logo.png"),
                    part("Content-Type: text/html\r\nContent-ID: <frame@x>\r\nContent-Location: cid:frame@x",
                         "<p>frame <a href=\"https://example.com/menu\">back</a></p>"),
                    part("Content-Type: text/html\r\nContent-Location: https://example.com/next.html",
                         "<p>next</p>")});
}

// Expected files are compared byte for byte. Clashing names get a counted suffix, such as "photo
// 2.png" or "INDEX 2.HTML" beside index.html; a drive colon becomes an underscore, so
// "C:\name.png" is written as "C_/name.png"; hosts become folders such as "example" and "cdn"; and
// pages keep their declared or actual charset instead of being converted.
std::vector<Case> cases()
{
    // The base element is expected to be dropped, leaving "<head></head>", and absolute links that
    // name a part become relative.
    const std::string page = "<html><head><base href=\"https://example.com/\"></head><body>"
                             "<img src=\"cid:logo@x\"><img src=\"https://example.com/img/logo.png\">"
                             "<img src=\"https://example.com/img/cid.png\"><iframe src=\"cid:frame@x\"></iframe>"
                             "<a href=\"https://example.com/next.html\">n</a>"
                             "</body></html>";
    const std::string mixed = "\xE4\xB8\xAD\xE6\x96\x87 \xE6\x97\xA5\xE6\x9C\xAC"; // 中文 日本
    return {
        {"browser_saved_page", browserSavedPage(page),
         {{"img/cid.png", kPng}, {"img/logo.png", kPng}, {"next.html", "<p>next</p>"}},
         // A part with a content id is found by its "cid:" only.
         {"<img src=\"img/cid.png\"><img src=\"img/logo.png\"><img src=\"https://example.com/img/cid.png\">",
          "<head></head>", "<iframe src=\"frame@x.html\">", "href=\"next.html\""}},
        {"lf_only", withLineBreak(browserSavedPage(page), "\n"), {{"img/cid.png", kPng}, {"img/logo.png", kPng}},
         {"<img src=\"img/cid.png\"><img src=\"img/logo.png\">"}},
        {"lone_cr", withLineBreak(browserSavedPage(page), "\r"), {{"img/cid.png", kPng}, {"img/logo.png", kPng}},
         {"<img src=\"img/cid.png\"><img src=\"img/logo.png\">"}},
        {"bare_document",
         "Content-Type: text/html; charset=windows-1252\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
         "<html>caf=E9</html>",
         {{"index.html", "<html>caf\xE9</html>"}},
         {}},
        {"alternative_inside_related_and_unnamed_parts",
         related({"--B\r\nContent-Type: multipart/alternative; boundary=\"A\"\r\n\r\n"
                  "--A\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
                  "--A\r\nContent-Type: text/html\r\nContent-Location: pages/main.html\r\n\r\n"
                  "<a href=\"pages/data.bin\"><img src=\"cid:n@x\">\r\n--A--\r\n",
                  part("Content-Type: image/png\r\nContent-ID: <n@x>\r\n"
                       "Content-Disposition: inline; filename*0*=UTF-8''%E6%97%A5%E6%9C%AC; filename*1=\".png\"",
                       "png"),
                  part("Content-Type: application/octet-stream\r\nContent-Location: pages/data.bin", "<not a page>"),
                  part("Content-Type: application/octet-stream\r\nContent-Location: pages/s/page.php",
                       "<!DOCTYPE html>\r\n<html><a href=\"pages/data.bin\"></html>")}),
         // Parts without a location are named "Untitle", counted on; the
         // page sniffed from an octet stream is a page, its links rewritten.
         {{"Untitle", "plain"}, {"Untitle 2", "png"}, {"data.bin", "<not a page>"},
          {"s/page.html", "<!DOCTYPE html>\r\n<html><a href=\"../data.bin\"></html>"}},
         {"<a href=\"data.bin\"><img src=\"Untitle%202\">"}},
        {"base64_lines_broken_by_lf_in_a_crlf_archive",
         related({part("Content-Type: text/html\r\nContent-Location: http://h/", "<img src=\"http://h/a.png\">"),
                   part("Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n"
                        "Content-Location: http://h/a.png",
                        MhtCoding::btoa(kPng).insert(12, "\n").insert(24, " \n"))}),
         {{"a.png", kPng}, {"index.html", "<img src=\"a.png\">"}},
         {}},
        {"style_sheet_locations_prefixing_others",
         related({part("Content-Type: text/html\r\nContent-Location: http://h/p/index.html",
                       "<link href=\"http://h/css/s.css\"><base href=\"http://h/a.png\">"),
                  part("Content-Type: text/css\r\nContent-Location: http://h/css/s.css",
                       "a{b:url(http://h/a.png)} c{d:url(http://h/a.png.webp)} e{f:url(http://h/a.pn)}"),
                  image("http://h/a.png"), image("http://h/a.png.webp")}),
         {{"css/s.css", "a{b:url(../a.png)} c{d:url(../a.png.webp)} e{f:url(http://h/a.pn)}"},
          {"index.html", "<link href=\"css/s.css\">"}},
         {}},
        {"file_page_with_images_on_hosts",
         "This is a preamble.\r\n"
             + related({part("Content-Type: text/html; charset=windows-1252\r\n"
                             "Content-Transfer-Encoding: quoted-printable\r\n"
                             "Content-Location: file:///C:/Users/Ann/page.htm",
                             "<p>caf=E9<img src=3D\"http://www.example.com/images/a%20b.png\"></p>"),
                        image("http://www.example.com/images/a%20b.png"),
                        part("Content-Type: text/css\r\nContent-Location: http://cdn.net/s/site.css",
                             "p { background: url(http://www.example.com/images/a%20b.png) }")}),
         {{"index.html", "<p>caf\xE9<img src=\"example/images/a%20b.png\"></p>"},
          {"example/images/a b.png", kPng},
          {"cdn/s/site.css", "p { background: url(../../example/images/a%20b.png) }"}},
         {}},
        {"pages_in_three_charsets",
         related({part("Content-Type: text/html; charset=GBK\r\nContent-Transfer-Encoding: quoted-printable\r\n"
                       "Content-Location: http://h/a/gbk.html",
                       quotedPrintable(encoded("<p>" + mixed.substr(0, 6) + "</p><a href=\"sjis.html\">", "GBK"))),
                  part("Content-Type: text/html; charset=Shift_JIS\r\nContent-Transfer-Encoding: 8bit\r\n"
                       "Content-Location: http://h/a/sjis.html",
                       encoded("<p>" + mixed.substr(7) + "</p>", "Shift_JIS")),
                  part("Content-Type: text/html; charset=GB2312\r\nContent-Transfer-Encoding: base64\r\n"
                       "Content-Location: http://h/a/b/gb.html",
                       MhtCoding::btoa(encoded("<p>" + mixed.substr(0, 6) + "</p>", "GB2312")))}),
         {{"index.html", encoded("<p>" + mixed.substr(0, 6) + "</p><a href=\"sjis.html\">", "GBK")},
          {"sjis.html", encoded("<p>" + mixed.substr(7) + "</p>", "Shift_JIS")},
          {"b/gb.html", encoded("<p>" + mixed.substr(0, 6) + "</p>", "GB2312")}},
         {}},
        {"page_not_in_its_declared_charset",
         related({part("Content-Type: text/html; charset=utf-8\r\nContent-Location: http://h/index.html",
                       "<p>caf\xE9 cr\xE8" "me br\xFBl\xE9" "e \xE0 la fran\xE7" "aise</p>"
                       "<img src=\"http://h/a.png\">"),
                  image("http://h/a.png")}),
         {{"index.html", "<p>caf\xE9 cr\xE8" "me br\xFBl\xE9" "e \xE0 la fran\xE7" "aise</p><img src=\"a.png\">"}},
         {}},
        {"names_clashing_by_case",
         related({part("Content-Type: text/html\r\nContent-Location: http://h/index.html",
                       "<img src=\"http://h/Photo.png\"><img src=\"http://h/photo.png\"><img src=\"http://h/x/\">"),
                  image("http://h/Photo.png"), image("http://h/photo.png"), image("http://h/photo.png?2"),
                  image("http://h/INDEX.HTML")}),
         {{"Photo.png", kPng}, {"photo 2.png", kPng}, {"photo 3.png", kPng}, {"INDEX 2.HTML", kPng}},
         // A link goes to the part it names exactly, else to the first
         // part whose location differs from it in letter case alone.
         {"<img src=\"Photo.png\"><img src=\"photo%202.png\">"}},
        {"locations_differing_in_case_only",
         related({part("Content-Type: text/html\r\nContent-Location: http://h/index.html",
                       "<img src=\"http://h/dir/I.PNG\"><img src=\"http://h/dir/i.png\">"
                       "<img src=\"http://h/DIR/i.PNG\">"),
                  image("http://h/dir/i.png"), image("http://h/dir/I.PNG")}),
         {{"dir/i.png", kPng}, {"dir/I 2.PNG", kPng}},
         {"<img src=\"dir/I%202.PNG\"><img src=\"dir/i.png\"><img src=\"dir/i.png\">"}},
        {"locations_as_windows_paths",
         related({part("Content-Type: text/html\r\nContent-Location: http://h/index.html",
                       "<img src=\"C:\\name.png\"><img src=\"file:///C:/pics/b.png\">"
                       "<img src=\"img\\c.png\"><img src=\"file://D:\\d.png\">"),
                  image("C:\\name.png"), image("file:///C:/pics/b.png"), image("img\\c.png"),
                  image("file://D:\\d.png")}),
         {{"C_/name.png", kPng}, {"C_/pics/b.png", kPng}, {"img/c.png", kPng}, {"D_/d.png", kPng}},
         {"<img src=\"C_/name.png\"><img src=\"C_/pics/b.png\"><img src=\"img/c.png\"><img src=\"D_/d.png\">"}},
        {"page_saved_from_a_windows_folder",
         related({part("Content-Type: text/html\r\nContent-Location: C:\\Users\\Ann\\page.htm",
                       "<img src=\"C:\\Users\\Ann\\img\\a.png\"><img src=\"http://www.example.com/b.png\">"),
                  image("C:\\Users\\Ann\\img\\a.png"), image("http://www.example.com/b.png")}),
         {{"img/a.png", kPng}, {"example/b.png", kPng}},
         {"<img src=\"img/a.png\"><img src=\"example/b.png\">"}},
    };
}

// The archive goes in as raw bytes; parser() returns the main page's path, or an empty string when
// nothing was written, as several tests below expect.
std::string unpack(const std::string& archive)
{
    MhtFormatParser reader(std::vector<uint8_t>(archive.begin(), archive.end()));
    return reader.parser();
}

class MhtUnpackTest : public testing::TestWithParam<Case> { };

} // namespace

TEST_P(MhtUnpackTest, WritesEveryPartWithLinksToWrittenFiles)
{
    const Case& c = GetParam();
    // The main page's folder is the run folder, and every file the archive produced must lie
    // inside it.
    const std::string main = unpack(c.archive);
    ASSERT_FALSE(main.empty());
    const fs::path run = fs::path(main).parent_path();
    EXPECT_EQ(fs::path(main).filename(), "index.html");
    const auto files = writtenFiles(run);
    // Only files a case names are compared exactly; the rest are checked through the links that
    // point at them.
    for (const auto& [relative, bytes] : c.expected) {
        const auto found = files.find(relative);
        ASSERT_NE(found, files.end()) << relative;
        EXPECT_EQ(found->second, bytes) << relative;
    }
    const std::string page = readFile(main);
    for (const auto& text : c.pageHolds)
        EXPECT_NE(page.find(text), std::string::npos) << text << " not in " << page;
    // Runs for every case, so every relative link in any written page or style sheet must resolve,
    // not only the ones listed.
    expectLinksResolve(run, files);
}

// Each label becomes the instance name, so labels must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Archives, MhtUnpackTest, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.label; });

TEST(MhtUnpack, AFramePageKeepsItsLinkBackToTheMainPage)
{
    // The main page's link to the frame is rewritten, while the frame page keeps its absolute link
    // back to the main page untouched.
    const std::string main = unpack(related({
        part("Content-Type: text/html\r\nContent-Location: http://h/p/main.html",
             "<a href=\"http://h/p/f/frame.html\">"),
        part("Content-Type: text/html\r\nContent-Location: http://h/p/f/frame.html",
             "<a href=\"http://h/p/main.html\">"),
    }));
    ASSERT_FALSE(main.empty());
    EXPECT_EQ(readFile(main), "<a href=\"f/frame.html\">");
    EXPECT_EQ(readFile(fs::path(main).parent_path() / "f/frame.html"), "<a href=\"http://h/p/main.html\">");
}

TEST(MhtUnpack, AnEmptyMainPageGivesWayToTheNextPage)
{
    // The first HTML part is empty, so the second HTML part becomes the main page, with its image
    // link rewritten as usual.
    const std::string main = unpack(related({
        part("Content-Type: text/html\r\nContent-Location: http://h/empty.html", ""),
        image("http://h/a.png"),
        part("Content-Type: text/html\r\nContent-Location: http://h/second.html", "<img src=\"http://h/a.png\">"),
    }));
    ASSERT_FALSE(main.empty());
    EXPECT_EQ(readFile(main), "<img src=\"a.png\">");
}

TEST(MhtUnpack, WithoutARunFolderNothingIsWritten)
{
    // XDG_DATA_HOME is pointed at a regular file so no folder can be made beneath it; the parser
    // must then give an empty path.
    const std::string dataHome = std::getenv("XDG_DATA_HOME");
    testsupport::TempDir dir;
    const std::string blocker = dir.write("blocker", "a file where the folders would go");
    setenv("XDG_DATA_HOME", blocker.c_str(), 1);
    const std::string main
        = unpack(related({part("Content-Type: text/html\r\nContent-Location: http://h/", "<p>x</p>")}));
    // Restored right after the call so later tests see the original value.
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    EXPECT_EQ(main, "");
}

TEST(MhtUnpack, ACancelledThreadGetsNothingAndWritesNothing)
{
    const std::string archive = related({part("Content-Type: text/html\r\nContent-Location: http://h/", "<p>x</p>")});
    // Starts non-empty, so an empty result proves unpack ran and returned nothing.
    std::string main = "unset";
    // The thread cancels itself before unpacking, so the unpack begins already cancelled and must
    // return an empty path.
    platform::Thread thread([&] {
        platform::Thread::current().cancel();
        main = unpack(archive);
    });
    thread.start();
    thread.join();
    EXPECT_EQ(main, "");
}

TEST(MhtUnpack, CancellingWhileSavingKeepsOnlyWholePartsSavedSoFar)
{
    std::vector<std::string> parts = {part("Content-Type: text/html\r\nContent-Location: http://h/", "<p>x</p>")};
    // Twenty thousand images keep saving going long enough for the polling loop below to see it
    // begin before it ends.
    for (int i = 0; i < 20000; ++i)
        parts.push_back(image("http://h/i/" + std::to_string(i) + ".png"));
    const std::string archive = related(parts);
    const auto mht = MhtFormatParser::mhtTempDirectory();
    ASSERT_TRUE(mht);
    // Emptied first so any .png found later was written by this run.
    fs::remove_all(*mht);

    std::string main = "unset";
    std::atomic<bool> finished = false;
    platform::Thread thread([&] {
        main = unpack(archive);
        finished = true;
    });
    thread.start();
    // Cancels once saving has begun: the first image is on disk.
    bool saving = false;
    // Busy-polls the temp folder; an error from files appearing mid-walk just ends that walk and
    // starts another. finished stops the loop if unpacking ends before any image is seen.
    while (!saving && !finished) {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(*mht, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error))
            saving = saving || it->path().extension() == ".png";
    }
    // Cancelled from outside while saving; the result must still be an empty path.
    thread.cancel();
    thread.join();
    EXPECT_EQ(main, "");
    size_t images = 0;
    // Each image left on disk must equal kPng in full, so a part is written whole or not at all;
    // the count shows saving stopped partway, above none and below all.
    for (const auto& entry : fs::recursive_directory_iterator(*mht)) {
        if (entry.path().extension() != ".png")
            continue;
        ++images;
        EXPECT_EQ(readFile(entry.path()), kPng) << entry.path();
    }
    EXPECT_GT(images, 0u);
    EXPECT_LT(images, 20000u);
}
