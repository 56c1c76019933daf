// The launcher entry and the file manager's service menu in data/: valid
// desktop entries whose actions run command lines Coffer accepts.

#include "appcore/CommandLine.h"
#include "support/RequiredTool.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Group = std::map<std::string, std::string>;

// Groups of key=value lines; comments and blank lines skipped. Enough for
// these two files, which use no escapes or locales.
std::map<std::string, Group> readDesktopFile(const std::string& path)
{
    std::map<std::string, Group> groups;
    std::ifstream in(path);
    std::string line;
    Group* current = nullptr;
    while (std::getline(in, line)) {
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            current = &groups[line.substr(1, line.size() - 2)];
            continue;
        }
        const size_t equals = line.find('=');
        if (current && equals != std::string::npos)
            (*current)[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return groups;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> words;
    std::stringstream in(text);
    std::string word;
    while (std::getline(in, word, separator))
        if (!word.empty())
            words.push_back(word);
    return words;
}

// The action an Exec line starts, given one file for its %F.
std::optional<RequestAction> actionOf(const std::string& exec)
{
    std::vector<std::string> words = split(exec, ' ');
    if (words.size() < 2 || words.front() != "coffer" || words.back() != "%F")
        return std::nullopt;
    std::vector<std::string> arguments(words.begin() + 1, words.end() - 1);
    arguments.push_back("/file");
    const ParsedCommandLine parsed = parseCommandLine(arguments, "/");
    if (!parsed.request || parsed.request->paths != std::vector<std::string>{"/file"})
        return std::nullopt;
    return parsed.request->action;
}

std::string dataFile(const std::string& name) { return std::string(COFFER_DATA_DIR) + "/" + name; }

struct DesktopFileCase {
    const char* name;
    std::string file;
    // The validator knows only the freedesktop types' keys. A KDE service
    // menu is Type=Service and must carry MimeType and Actions, which the
    // validator allows for applications alone: those two complaints are the
    // form's, everything else in the file is still checked.
    std::vector<std::string> tolerated;
};

void PrintTo(const DesktopFileCase& c, std::ostream* os) { *os << c.name; }

class DesktopFile : public ::testing::TestWithParam<DesktopFileCase> {};

TEST_P(DesktopFile, PassesTheValidator)
{
    COFFER_REQUIRE_TOOL("desktop-file-validate");
    const DesktopFileCase& c = GetParam();
    const std::string command = "desktop-file-validate '" + dataFile(c.file) + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        output.append(chunk, n);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));

    if (c.tolerated.empty()) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(output, ""); // not even a hint
    }
    for (const std::string& line : split(output, '\n')) {
        bool known = false;
        for (const std::string& tolerated : c.tolerated)
            known = known || line.find(tolerated) != std::string::npos;
        EXPECT_TRUE(known) << line;
    }
}

// Every action the file offers runs an action of Coffer's own, and every
// one of them is offered.
TEST_P(DesktopFile, EachActionRunsADifferentRequest)
{
    const auto groups = readDesktopFile(dataFile(GetParam().file));
    ASSERT_TRUE(groups.count("Desktop Entry"));
    const std::vector<std::string> ids = split(groups.at("Desktop Entry").at("Actions"), ';');

    std::set<RequestAction> offered;
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        const auto group = groups.find("Desktop Action " + id);
        ASSERT_NE(group, groups.end());
        EXPECT_FALSE(group->second.at("Name").empty());
        const std::optional<RequestAction> action = actionOf(group->second.at("Exec"));
        ASSERT_TRUE(action.has_value()) << group->second.at("Exec");
        EXPECT_NE(*action, RequestAction::Open);
        EXPECT_TRUE(offered.insert(*action).second) << "offered twice";
    }
    EXPECT_EQ(offered, (std::set<RequestAction>{RequestAction::CopyPaths, RequestAction::CopyNames,
                                                RequestAction::CopyURLs, RequestAction::OpenFiles,
                                                RequestAction::ExtractFiles}));
}

INSTANTIATE_TEST_SUITE_P(
    Data, DesktopFile,
    ::testing::Values(DesktopFileCase{"Launcher", "org.coffer.Coffer.desktop", {}},
                      DesktopFileCase{"ServiceMenu",
                                      "coffer-servicemenu.desktop",
                                      {"key \"MimeType\" is present in group \"Desktop Entry\", but the type is \"Service\"",
                                       "key \"Actions\" is present in group \"Desktop Entry\", but the type is \"Service\""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopFiles, TheLauncherOpensTheFilesItIsGiven)
{
    const auto groups = readDesktopFile(dataFile("org.coffer.Coffer.desktop"));
    ASSERT_TRUE(groups.count("Desktop Entry"));
    EXPECT_EQ(actionOf(groups.at("Desktop Entry").at("Exec")), RequestAction::Open);
}

// A person finds the same action under the same name on the icon and in the
// file manager.
TEST(DesktopFiles, TheServiceMenuOffersTheLaunchersActions)
{
    const auto launcher = readDesktopFile(dataFile("org.coffer.Coffer.desktop"));
    const auto menu = readDesktopFile(dataFile("coffer-servicemenu.desktop"));
    ASSERT_TRUE(launcher.count("Desktop Entry") && menu.count("Desktop Entry"));
    const std::string ids = launcher.at("Desktop Entry").at("Actions");
    ASSERT_EQ(menu.at("Desktop Entry").at("Actions"), ids);
    for (const std::string& id : split(ids, ';')) {
        SCOPED_TRACE(id);
        const std::string group = "Desktop Action " + id;
        ASSERT_TRUE(launcher.count(group) && menu.count(group));
        EXPECT_EQ(menu.at(group).at("Name"), launcher.at(group).at("Name"));
        EXPECT_EQ(menu.at(group).at("Exec"), launcher.at(group).at("Exec"));
    }
}

} // namespace
