// Hostile web archives for the MHT reader: deep and endless nesting, floods
// of parts, delimiters and escapes, cut bodies and names that climb. Each
// archive is read in a bounded child process; what the reader made of it
// must come back whole and in time, with every part's file name one plain
// path component.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "ChildProcess.h"
#include "HostileNames.h"
#include "support/TempDir.h"
#include "web/MhtFormatParser.h"

namespace {

// One reader case: a label that becomes the test name, a maker of the archive's text, and the part
// count the child must answer.
struct MhtHostileCase {
    std::string label;
    std::function<std::string()> make;
    // The parts the reader must find; -1 when any number will do.
    long parts;
};

std::ostream& operator<<(std::ostream& out, const MhtHostileCase& c)
{
    return out << c.label;
}

std::string repeated(const std::string& text, size_t count)
{
    std::string out;
    // Reserving the full size up front keeps the floods of up to two million repetitions from
    // regrowing the string.
    out.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

// Callers add the closing "--b--" themselves when a case wants one.
std::string related(const std::string& body)
{
    return "Content-Type: multipart/related; boundary=\"b\"\r\n\r\n" + body;
}

// The location goes in unchanged, so hostile names reach the reader exactly as written.
std::string leaf(const std::string& location, const std::string& body)
{
    return "--b\r\nContent-Type: image/png\r\nContent-Location: " + location + "\r\n\r\n" + body + "\r\n";
}

// Each level opens a multipart and at once its first part, so the next level's headers are that
// part's headers, with a text leaf at the bottom. When closed, the closers follow innermost first:
// nested(2, true, true) ends "deep\r\n--n1--\r\n--n0--\r\n".
std::string nested(size_t levels, bool distinctBoundaries, bool closed)
{
    std::string out;
    for (size_t level = 0; level < levels; ++level) {
        const std::string boundary = distinctBoundaries ? "n" + std::to_string(level) : "n";
        out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n--" + boundary + "\r\n";
    }
    out += "Content-Type: text/plain\r\n\r\ndeep\r\n";
    // The level-- > 0 form counts from levels - 1 down to 0 without wrapping the unsigned counter.
    if (closed)
        for (size_t level = levels; level-- > 0;)
            out += "--" + (distinctBoundaries ? "n" + std::to_string(level) : std::string("n")) + "--\r\n";
    return out;
}

// The hostile_names case expects one part per name returned here, so the reader may drop none of
// them.
std::vector<std::string> hostileLocations()
{
    std::vector<std::string> names = HostileNames::climbing();
    for (const auto& name : HostileNames::backslashed())
        names.push_back(name);
    for (const char* name : {"/etc/passwd", "%2e%2e/%2e%2e/x", "http://h/%2e%2e%2f%2e%2e%2fx", "http://h/a/..",
                             "file:///..", "C:\\\\Windows\\\\x", "http://h/nul%00byte", "http://h/%2F..%2Fx"})
        names.push_back(name);
    // A 300-character name, longer than the 255 bytes many file systems allow in one component.
    names.push_back("http://h/" + std::string(300, 'n') + ".png");
    return names;
}

std::string hostileNames()
{
    std::string body;
    for (const auto& name : hostileLocations())
        body += leaf(name, "x");
    return related(body + "--b--\r\n");
}

// A count of 0 also matches a failed read, which answers "0"; -1 accepts any count but still
// rejects unsafe names.
const MhtHostileCase kCases[] = {
    {"nested_100000_multiparts", [] { return nested(100000, true, true); }, 0},
    {"nested_100000_multiparts_one_boundary", [] { return nested(100000, false, true); }, -1},
    {"nested_100000_multiparts_never_closed", [] { return nested(100000, true, false); }, 0},
    {"parts_named_alike_10000", [] { return related(repeated(leaf("http://h/a.png", "png"), 10000) + "--b--\r\n"); },
     10000},
    {"missing_closing_delimiters",
     [] { return related(leaf("a.png", "a") + "--b\r\n" + nested(40, true, false)); }, 2},
    {"truncated_base64",
     [] {
         // A long base64 body cut off mid-line with no closing delimiter; one part is still
         // expected.
         return related("--b\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                        + repeated("iVBORw0KGgoAAAANSUhEUgAA\r\n", 100000) + "iVB");
     },
     1},
    {"closing_delimiters_without_openers", [] { return related(repeated("--b--\r\n", 1000000)); }, 0},
    {"empty_parts_flood", [] { return related(repeated("--b\r\n\r\n", 1000000)); }, 0},
    {"header_without_end", [] { return repeated("X-Header: value\r\n", 500000) + "X-Last: v"; }, 0},
    {"parameter_flood",
     [] {
         std::string pieces;
         for (int i = 0; i < 100000; ++i)
             pieces += "; name*" + std::to_string(i) + "*=%41";
         return "Content-Type: text/html" + pieces + "\r\n\r\n<p>x</p>";
     },
     1},
    {"folded_header_flood",
     [] { return "Content-Location: http://h/\r\n" + repeated(" a\r\n", 1000000) + "\r\n<p>x</p>"; }, 1},
    {"quoted_printable_equals_flood",
     [] {
         return related("--b\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                        + repeated("=\r=\n= =", 1000000) + "\r\n--b--\r\n");
     },
     1},
    {"encoded_word_without_end", [] { return "Subject: =?UTF-8?Q?" + repeated("?", 2000000) + "\r\n\r\n<p>x</p>"; },
     1},
    {"hostile_names", hostileNames, static_cast<long>(hostileLocations().size())},
};

class MhtReaderHostileTest : public testing::TestWithParam<MhtHostileCase> { };

// What the child answers: the part count, or what went wrong.
std::string readInChild(const std::string& path)
{
    MhtFormatParser parser(path);
    // A read that fails answers "0", the count the cases expecting no parts wait for.
    if (!parser.readArchive())
        return "0";
    // A part whose file name is empty or holds a slash is reported by name; that text never equals
    // a count, so the comparison below fails on it.
    for (const auto& file : parser.files())
        if (file->fileName().empty() || file->fileName().find('/') != std::string::npos)
            return "unsafe file name " + file->fileName();
    return std::to_string(parser.files().size());
}

} // namespace

TEST_P(MhtReaderHostileTest, ReadsInBoundedTimeAndMemory)
{
    const MhtHostileCase& hostile = GetParam();
    testsupport::TempDir dir;
    const std::string path = dir.write("hostile.mht", hostile.make());

    // The child is bounded to 384 MiB and 30 seconds; a run that does not exit cleanly within them
    // stops the case with the child's description.
    ChildProcess::Limits limits;
    limits.memory = 384ull * 1024 * 1024;
    limits.time = std::chrono::seconds(30);
    const auto result = ChildProcess::run([&] { return readInChild(path); }, limits);
    ASSERT_TRUE(result.exitedCleanly()) << result.describe();
    // Cases with a count compare the whole answer, so an unsafe-name report fails them too; the
    // others only look for such a report.
    if (hostile.parts >= 0) {
        EXPECT_EQ(result.output, std::to_string(hostile.parts));
    } else {
        EXPECT_EQ(result.output.find("unsafe"), std::string::npos) << result.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Mht, MhtReaderHostileTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MhtHostileCase>& info) { return info.param.label; });
