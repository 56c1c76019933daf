/*
 * Tests three parts of the command line code. parseCommandLine turns arguments plus a current
 * folder into exactly one of a Request, a help flag or an error. The copy helpers turn paths into
 * clipboard text, and serializeRequest and deserializeRequest give a Request a one-line text form.
 * Parse cases are a table whose Outcome tells which of the three results must be set. A usage test
 * ties the help text to the parser. The wire tests check round trips, that different requests stay
 * distinct, and that any text the serializer would not write is rejected.
 */
#include "appcore/CommandLine.h"

#include "support/TempDir.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

// The action is printed as its numeric value.
void PrintTo(const Request& r, std::ostream* os)
{
    *os << "{action=" << static_cast<int>(r.action) << " paths=[";
    for (const std::string& p : r.paths)
        *os << '"' << p << "\" ";
    *os << "]}";
}

namespace {

// Which single field of ParsedCommandLine a case expects to be set.
enum class Outcome { Request, Help, Error };

// Most cases run in "/home/u" and expect a request; request stays empty for help and error cases.
struct ParseCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string currentFolder = "/home/u";
    Outcome outcome = Outcome::Request;
    Request request = {};
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, Arguments)
{
    const ParseCase& c = GetParam();
    const ParsedCommandLine parsed = parseCommandLine(c.arguments, c.currentFolder);
    // Each branch checks all three fields, so a parse that sets both a request and an error fails.
    switch (c.outcome) {
    case Outcome::Request:
        // The parser's error text is shown when a request was expected but not produced.
        ASSERT_TRUE(parsed.request.has_value()) << parsed.error;
        EXPECT_EQ(*parsed.request, c.request);
        EXPECT_FALSE(parsed.help);
        EXPECT_EQ(parsed.error, "");
        break;
    case Outcome::Help:
        EXPECT_TRUE(parsed.help);
        EXPECT_FALSE(parsed.request.has_value());
        EXPECT_EQ(parsed.error, "");
        break;
    case Outcome::Error:
        EXPECT_FALSE(parsed.request.has_value());
        EXPECT_FALSE(parsed.help);
        EXPECT_NE(parsed.error, "");
        break;
    }
}

using A = RequestAction;

// Paths are joined to the current folder and normalised by name. With "/home/u", "../x/./b.zip"
// gives "/home/x/b.zip", "dir/" loses its slash and "." gives the folder itself. "--" ends options
// and a lone "-" is a file. Help wins over an action but not over an unknown option. Each case's
// name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Parse,
    ::testing::Values(
        ParseCase{"NothingOpensOneEmptyWindow", {}, "/home/u", Outcome::Request, {A::Open, {}}},
        ParseCase{"FilesAreOpenRequests",
                  {"a.zip", "/data/b.rar"},
                  "/home/u",
                  Outcome::Request,
                  {A::Open, {"/home/u/a.zip", "/data/b.rar"}}},
        ParseCase{"DotsAreResolvedByName",
                  {"../x/./b.zip", "/abs//y/../z.7z", "dir/", "."},
                  "/home/u",
                  Outcome::Request,
                  {A::Open, {"/home/x/b.zip", "/abs/z.7z", "/home/u/dir", "/home/u"}}},
        ParseCase{"TheCurrentFolderMayEndInASlash", {"a"}, "/home/u/", Outcome::Request, {A::Open, {"/home/u/a"}}},
        ParseCase{"CopyPaths", {"--copy-paths", "a", "b"}, "/w", Outcome::Request, {A::CopyPaths, {"/w/a", "/w/b"}}},
        ParseCase{"CopyNames", {"--copy-names", "a"}, "/w", Outcome::Request, {A::CopyNames, {"/w/a"}}},
        ParseCase{"CopyURLs", {"--copy-urls", "a"}, "/w", Outcome::Request, {A::CopyURLs, {"/w/a"}}},
        ParseCase{"OpenFiles", {"--open", "a"}, "/w", Outcome::Request, {A::OpenFiles, {"/w/a"}}},
        ParseCase{"ExtractFiles", {"--extract", "a"}, "/w", Outcome::Request, {A::ExtractFiles, {"/w/a"}}},
        ParseCase{"AnOptionMayFollowTheFiles", {"a", "--extract", "b"}, "/w", Outcome::Request,
                  {A::ExtractFiles, {"/w/a", "/w/b"}}},
        ParseCase{"TheSameOptionTwiceIsOne", {"--open", "a", "--open"}, "/w", Outcome::Request,
                  {A::OpenFiles, {"/w/a"}}},
        ParseCase{"DoubleDashEndsOptions", {"--open", "--", "--extract", "-x"}, "/w", Outcome::Request,
                  {A::OpenFiles, {"/w/--extract", "/w/-x"}}},
        ParseCase{"ALoneDashIsAFile", {"-"}, "/w", Outcome::Request, {A::Open, {"/w/-"}}},
        ParseCase{"Help", {"--help"}, "/w", Outcome::Help},
        ParseCase{"HelpWinsOverAnAction", {"--copy-paths", "--help"}, "/w", Outcome::Help},
        ParseCase{"AnUnknownOption", {"--frobnicate", "a"}, "/w", Outcome::Error},
        ParseCase{"AnUnknownShortOption", {"-x"}, "/w", Outcome::Error},
        ParseCase{"AnOptionValueIsNotAccepted", {"--open=a"}, "/w", Outcome::Error},
        ParseCase{"AnUnknownOptionEvenWithHelp", {"--help", "--frobnicate"}, "/w", Outcome::Error},
        ParseCase{"AnOptionWithoutFiles", {"--copy-paths"}, "/w", Outcome::Error},
        ParseCase{"AnOptionWithOnlyTheEndOfOptions", {"--copy-urls", "--"}, "/w", Outcome::Error},
        ParseCase{"TwoOptions", {"--open", "--extract", "a"}, "/w", Outcome::Error},
        ParseCase{"AnEmptyFileName", {"a", ""}, "/w", Outcome::Error},
        ParseCase{"ARelativeFileWithoutAnAbsoluteFolder", {"a"}, "", Outcome::Error},
        ParseCase{"AnAbsoluteFileNeedsNoFolder", {"/a"}, "", Outcome::Request, {A::Open, {"/a"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The usage text is what a person reads to type an option: each one it
// names must be one the parser takes.
TEST(CommandLineUsage, EveryOptionItNamesIsAccepted)
{
    // Reads the usage text and tries each long option it names on the parser.
    const std::string usage = usageText();
    int options = 0;
    // Each "--" word runs up to the next space or line feed; with neither, end is npos and substr
    // takes the rest of the text.
    for (size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
        const size_t end = usage.find_first_of(" \n", at);
        const std::string option = usage.substr(at, end - at);
        // The end-of-options marker and help are skipped because they yield no action request.
        if (option == "--" || option == "--help")
            continue;
        ++options;
        const ParsedCommandLine parsed = parseCommandLine({option, "a"}, "/w");
        EXPECT_TRUE(parsed.request.has_value()) << option << ": " << parsed.error;
        // value_or keeps this line from throwing when the check above has already failed.
        EXPECT_NE(parsed.request.value_or(Request{}).action, RequestAction::Open) << option;
    }
    // Five matches the five non-Open actions in the table above, so dropping or repeating an
    // option in the usage is caught.
    EXPECT_EQ(options, 5);
}

// text is one of the copy helpers, applied to paths and compared with expected.
struct CopyCase {
    const char* name;
    std::function<std::string(const std::vector<std::string>&)> text;
    std::vector<std::string> paths;
    std::string expected;
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class CopyText : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyText, Joins)
{
    const CopyCase& c = GetParam();
    EXPECT_EQ(c.text(c.paths), c.expected);
}

// None of these paths exist, so no URL gains a folder's "/".
INSTANTIATE_TEST_SUITE_P(
    CommandLine, CopyText,
    ::testing::Values(
        CopyCase{"OnePathHasNoLineFeed", copyPathsText, {"/no such/a b.zip"}, "/no such/a b.zip"},
        CopyCase{"PathsOneALine", copyPathsText, {"/n/a", "/n/b", "/n/c"}, "/n/a\n/n/b\n/n/c"},
        CopyCase{"NoPathsNoText", copyPathsText, {}, ""},
        CopyCase{"NamesOneALine", copyNamesText, {"/n/a", "/n/x/b", "/c"}, "a\nb\nc"},
        CopyCase{"OneName", copyNamesText, {"/n/x/c.tar.gz"}, "c.tar.gz"},
        CopyCase{"ASpaceIsEscaped", copyURLsText, {"/no such/x y"}, "file:///no%20such/x%20y"},
        CopyCase{"NonASCIIIsEscapedAsUTF8", copyURLsText, {"/n/\xC3\xA9t\xC3\xA9"}, "file:///n/%C3%A9t%C3%A9"},
        CopyCase{"URLDelimitersAreEscaped", copyURLsText, {"/n/a%b#c?d;e[f]\"g"},
                 "file:///n/a%25b%23c%3Fd%3Be%5Bf%5D%22g"},
        CopyCase{"PathCharactersAreKept", copyURLsText, {"/n/A-z_0.9~!$&'()*+,:=@"}, "file:///n/A-z_0.9~!$&'()*+,:=@"},
        CopyCase{"ControlBytesAreEscaped", copyURLsText, {"/n/a\nb\tc\x7F"}, "file:///n/a%0Ab%09c%7F"},
        CopyCase{"URLsOneALine", copyURLsText, {"/n/a", "/n/b"}, "file:///n/a\nfile:///n/b"}),
    [](const auto& info) { return std::string(info.param.name); });

// Real files are used here because a trailing slash is added only for an existing folder.
TEST(CopyURLs, AFolderEndsInASlash)
{
    testsupport::TempDir dir;
    const std::string file = dir.write("x y/a.zip", "zip");
    const std::string folder = dir / "x y";
    fs::create_directory_symlink(folder, dir / "link");
    // The temporary folder's own path forms the expected prefix unescaped.
    const std::string root = "file://" + dir.path();

    EXPECT_EQ(copyURLsText({folder}), root + "/x%20y/");
    EXPECT_EQ(copyURLsText({file}), root + "/x%20y/a.zip");
    // The URL names the link, as the path does, and ends as its folder's.
    EXPECT_EQ(copyURLsText({dir / "link"}), root + "/link/");
    // The root gains no second slash.
    EXPECT_EQ(copyURLsText({"/"}), "file:///");
}

// The requests cover an empty list, the root, spaces, tab and line feed, '%' and '+', raw
// non-ASCII and invalid bytes, paths that look like options, and a path holding the header text.
const std::vector<Request> wireRequests = {
    {RequestAction::Open, {}},
    {RequestAction::Open, {"/a.zip", "/"}},
    {RequestAction::CopyPaths, {"/x y/z", "/tab\there", "/line\nfeed", "/per%cent", "/plus+sign"}},
    {RequestAction::CopyNames, {"/\xC3\xA9t\xC3\xA9", "/not UTF-8 \xFF\xFE"}},
    {RequestAction::CopyURLs, {"/a b/c"}},
    {RequestAction::OpenFiles, {"/-dash", "/--open"}},
    {RequestAction::ExtractFiles, {"/coffer-request/1 open /evil"}},
};

TEST(RequestWire, RoundTripsAsOneLineOfPrintableASCII)
{
    for (const Request& request : wireRequests) {
        const std::string line = serializeRequest(request);
        SCOPED_TRACE(line);
        for (unsigned char c : line)
            ASSERT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(c);
        const std::optional<Request> back = deserializeRequest(line);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, request);
    }
}

TEST(RequestWire, DifferentRequestsDifferOnTheWire)
{
    // Compared pairwise, so no two of the requests above serialise alike.
    for (size_t i = 0; i < wireRequests.size(); ++i)
        for (size_t j = i + 1; j < wireRequests.size(); ++j)
            EXPECT_NE(serializeRequest(wireRequests[i]), serializeRequest(wireRequests[j]));
}

TEST(RequestWire, RejectsAnythingItWouldNotWrite)
{
    // The valid line is checked first, so a rejection below comes from the edit and not from a
    // broken baseline.
    const std::string valid = serializeRequest({RequestAction::OpenFiles, {"/a b"}});
    ASSERT_TRUE(deserializeRequest(valid).has_value());
    const std::string head = "coffer-request/1 ";
    // Each entry breaks one rule of the serialised form. The last one is built with an explicit
    // length of 26 so the string keeps its NUL byte, which a plain literal would end at.
    const std::vector<std::string> malformed = {
        "",
        "coffer-request/1",
        "coffer-request/2 open",
        head + "frobnicate /a",
        head + "open-files",          // an action that needs files, without
        head + "open a",              // not absolute
        head + "open /a/../b",        // not normalised
        head + "open /a/",            // a trailing slash
        head + "open  /a",            // an empty word
        head + "open /a ",            // a trailing space
        valid + "\n",                 // the socket's line feed is not part of it
        head + "open /a%2",           // a cut escape
        head + "open /a%zz",          // not hexadecimal
        head + "open /a%2fb",         // "/" escaped
        head + "open /a%3a",          // lowercase, and ":" needs no escape
        head + "open /a%00b",         // a NUL byte
        head + "open /\xC3\xA9",      // raw bytes that must be escaped
        "{\"action\":\"open\",\"paths\":[\"/a\"]}",
        std::string("coffer-request/1 open /a\0b", 26),
    };
    for (const std::string& text : malformed)
        EXPECT_FALSE(deserializeRequest(text).has_value()) << '"' << text << '"';
}

} // namespace
