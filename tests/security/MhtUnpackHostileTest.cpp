// Hostile names for unpacking web archives: every part must land inside the
// run folder, whatever its location or file name says, and archives of parts
// named alike must unpack in bounded time and memory.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "ChildProcess.h"
#include "support/TempDir.h"
#include "web/MhtFormatParser.h"

namespace fs = std::filesystem;

namespace {

struct UnpackCase {
    std::string label;
    std::function<std::string()> make;
    // Files the run folder must hold.
    size_t files;
};

std::ostream& operator<<(std::ostream& out, const UnpackCase& c)
{
    return out << c.label;
}

std::string part(const std::string& headers, const std::string& body)
{
    return "--B\r\n" + headers + "\r\n\r\n" + body + "\r\n";
}

std::string related(const std::string& parts)
{
    return "Content-Type: multipart/related; boundary=\"B\"\r\n\r\n" + parts + "--B--\r\n";
}

const std::vector<std::string> kHostileNames = {
    "../../x", "%2e%2e/%2e%2e/y", "/etc/passwd", "C:\\Windows\\z", "a%00b", "..%2f..%2fw",
    std::string(300, 'n') + ".png",
    "dir/" + std::string(300, 'd') + "/f", "\x01\x02\x7F", "//host/share/s", "file:///../../../../tmp/v",
};

// Each name as a location and as a disposition's file name, on web and file
// locations, linked from the main page.
std::string hostileNames()
{
    std::string page;
    std::string parts;
    for (const auto& name : kHostileNames) {
        page += "<img src=\"" + name + "\">";
        parts += part("Content-Type: image/png\r\nContent-Location: " + name, "x");
        parts += part("Content-Type: image/png\r\nContent-Location: http://h/" + name, "x");
        parts += part("Content-Type: image/png\r\nContent-Disposition: attachment; filename=\"" + name + "\"", "x");
    }
    return related(part("Content-Type: text/html\r\nContent-Location: file:///C:/p/index.htm", page) + parts);
}

std::string partsNamedAlike()
{
    std::string parts = part("Content-Type: text/html\r\nContent-Location: http://h/", "<p>x</p>");
    for (int i = 0; i < 10000; ++i)
        parts += part("Content-Type: image/png\r\nContent-Location: http://h/a.png", "x");
    return related(parts);
}

// Every script of a page gets a scanner of its own: pages of tiny ones must
// not hold many times the archive in scanners.
std::string pagesOfTinyScripts()
{
    std::string page;
    for (int i = 0; i < 20000; ++i)
        page += "<script>x</script>";
    std::string parts;
    for (int i = 0; i < 20; ++i)
        parts += part("Content-Type: text/html\r\nContent-Location: http://h/p" + std::to_string(i) + ".html", page);
    return related(parts);
}

// Picture locations that share ever longer beginnings with a style sheet's
// text but never match it: the sheet is still searched in one pass.
std::string nearMissLocations()
{
    std::string parts = part("Content-Type: text/html\r\nContent-Location: http://h/", "<p>x</p>");
    parts += part("Content-Type: text/css\r\nContent-Location: http://h/s.css", std::string(200000, 'a'));
    for (int i = 1; i <= 1000; ++i)
        parts += part("Content-Type: image/png\r\nContent-Location: " + std::string(static_cast<size_t>(i), 'a') + "b", "x");
    return related(parts);
}

const std::vector<UnpackCase> kCases = {
    {"hostile_names", hostileNames, 1 + 3 * kHostileNames.size()},
    {"parts_named_alike", partsNamedAlike, 10001},
    {"pages_of_tiny_scripts", pagesOfTinyScripts, 20},
    {"near_miss_locations", nearMissLocations, 1002},
};

// The number of files under the run folder, or what went wrong.
std::string unpackInChild(const std::string& archive, const std::string& watched)
{
    MhtFormatParser parser(archive);
    const std::string main = parser.parser();
    if (main.empty())
        return "nothing unpacked";
    const fs::path run = fs::path(main).parent_path();
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(watched)) {
        if (!entry.is_regular_file() || entry.path() == archive)
            continue;
        if (fs::relative(entry.path(), run).string().starts_with(".."))
            return "written outside the run folder: " + entry.path().string();
        ++files;
    }
    return std::to_string(files);
}

class MhtUnpackHostileTest : public testing::TestWithParam<UnpackCase> { };

} // namespace

TEST_P(MhtUnpackHostileTest, WritesOnlyInsideTheRunFolder)
{
    const UnpackCase& hostile = GetParam();
    testsupport::TempDir dir;
    const std::string path = dir.write("hostile.mht", hostile.make());
    // The library's folders are below the test's data folder: watching the
    // folder that holds both catches a part escaping either.
    const std::string dataHome = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);

    ChildProcess::Limits limits;
    limits.memory = 384ull * 1024 * 1024;
    limits.time = std::chrono::seconds(30);
    const auto result = ChildProcess::run([&] { return unpackInChild(path, dir.path()); }, limits);
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    ASSERT_TRUE(result.exitedCleanly()) << result.describe();
    EXPECT_EQ(result.output, std::to_string(hostile.files));
}

INSTANTIATE_TEST_SUITE_P(Mht, MhtUnpackHostileTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<UnpackCase>& info) { return info.param.label; });
