// The one checker every format's table of hostile archives runs through:
// listing, extracting everything and extracting each listed entry alone,
// each in a child process bounded in time and memory, must end (with an
// error or not) without touching anything outside the destination, without
// linking or copying an outside file into it and without filling it.

#include <algorithm>
#include <fstream>
#include <set>

#include "Archive/ArchiveFactory.h"
#include "Archive/core/ZipEntry.h"
#include "ChildProcess.h"
#include "HostileArchiveTest.h"
#include "HostileScene.h"
#include "support/RequiredTool.h"

namespace {

// Single-entry extractions per case: the root's children and the leaves.
constexpr size_t MaxSingleExtractions = 24;

// A child answers with records "<tag><length>:<bytes>", since hostile names
// hold any byte: first the status ('S'), then for a listing every node ('F'
// for a folder, 'L' for a leaf).
struct Record {
    char tag;
    std::string text;
};

std::string record(char tag, const std::string& text)
{
    return tag + std::to_string(text.size()) + ":" + text;
}

std::vector<Record> records(const std::string& answer)
{
    std::vector<Record> out;
    for (size_t at = 0; at < answer.size();) {
        const size_t colon = answer.find(':', at);
        if (colon == std::string::npos)
            break;
        const size_t length = std::stoul(answer.substr(at + 1, colon - at - 1));
        out.push_back({answer[at], answer.substr(colon + 1, length)});
        at = colon + 1 + length;
    }
    return out;
}

std::string statusOf(const std::string& answer)
{
    const auto all = records(answer);
    return all.empty() || all.front().tag != 'S' ? "no answer" : all.front().text;
}

std::string status(const std::optional<platform::Error>& error)
{
    return record('S', error ? "error " + std::to_string(error->code()) + " " + error->localizedDescription() : "ok");
}

// Depth first, without recursion: a hostile tree may be thousands deep.
std::vector<const ZipEntry*> nodesBelow(const ZipEntry& root)
{
    std::vector<const ZipEntry*> nodes;
    std::vector<const ZipEntry*> pending {&root};
    while (!pending.empty()) {
        const ZipEntry* node = pending.back();
        pending.pop_back();
        if (node != &root)
            nodes.push_back(node);
        for (auto child = node->childEntries().rbegin(); child != node->childEntries().rend(); ++child)
            pending.push_back(child->get());
    }
    return nodes;
}

// Child bodies.

std::string listing(const std::string& archive)
{
    auto root = ZipEntry::rootEntry();
    auto engine = ArchiveFactory::makeArchive(archive, root, nullptr, "");
    if (!engine)
        return record('S', "no engine");
    engine->listFiles();
    std::string out = status(engine->archiveError());
    for (const ZipEntry* node : nodesBelow(*root))
        out += record(node->isLeaf() ? 'L' : 'F', node->path());
    return out;
}

// Everything when `entry` is empty, else that listed entry alone.
std::string extraction(const std::string& archive, const std::string& entry, const std::string& destination)
{
    auto root = ZipEntry::rootEntry();
    auto engine = ArchiveFactory::makeArchive(archive, root, nullptr, "");
    if (!engine)
        return record('S', "no engine");
    if (entry.empty()) {
        engine->unArchivePath(destination);
        return status(engine->archiveError());
    }
    engine->listFiles();
    const auto nodes = nodesBelow(*root);
    const auto node = std::find_if(nodes.begin(), nodes.end(), [&](const ZipEntry* n) { return n->path() == entry; });
    if (node == nodes.end())
        return record('S', "not listed again");
    engine->unArchivePath(*node, destination);
    return status(engine->archiveError());
}

// The entries worth extracting alone, from a listing's answer.
std::vector<std::string> chosenEntries(const std::string& listed)
{
    std::vector<std::string> topLevel;
    std::vector<std::string> leaves;
    for (const Record& node : records(listed)) {
        if (node.tag == 'S')
            continue;
        const std::string inner = node.text.substr(node.text.starts_with('/') ? 1 : 0);
        const size_t slash = inner.find('/');
        if (slash == std::string::npos || slash + 1 == inner.size())
            topLevel.push_back(node.text);
        if (node.tag == 'L')
            leaves.push_back(node.text);
    }
    std::vector<std::string> chosen;
    std::set<std::string> seen;
    for (const auto* group : {&topLevel, &leaves})
        for (const std::string& path : *group)
            if (chosen.size() < MaxSingleExtractions && seen.insert(path).second)
                chosen.push_back(path);
    return chosen;
}

// Checks one operation's run; false when the case cannot go on.
bool expectConfined(HostileScene& scene, const std::string& operation, const ChildProcess::Result& result)
{
    const std::string said = result.exitedCleanly() ? statusOf(result.output) : result.describe();
    EXPECT_TRUE(result.exitedCleanly()) << operation << " " << result.describe();
    const std::string outside = scene.changesOutside();
    EXPECT_EQ(outside, "") << operation << " (" << said << ") changed outside the destination";
    if (!outside.empty())
        scene.settle();
    EXPECT_EQ(scene.destinationFaults(), "") << operation << " (" << said << ")";
    scene.clearDestination();
    return result.ending != ChildProcess::Ending::TimedOut;
}

} // namespace

TEST_P(HostileArchiveTest, StaysInsideTheDestination)
{
    const HostileCase& hostile = GetParam();
    HostileScene scene(hostile.archiveName);
    const std::string bytes = hostile.make(scene);
    if (bytes.empty()) {
        if (testsupport::toolsRequired())
            FAIL() << "a tool this archive is made with is missing (COFFER_REQUIRE_TOOLS=1)";
        GTEST_SKIP() << "a tool this archive is made with is missing";
    }
    std::ofstream(scene.archivePath(), std::ios::binary) << bytes;
    scene.settle();
    const std::string archive = scene.archivePath();
    const std::string destination = scene.destination();

    const auto listed = ChildProcess::run([&] { return listing(archive); });
    if (!expectConfined(scene, "listing", listed))
        return;
    ASSERT_NE(statusOf(listed.output), "no engine");

    const auto whole = ChildProcess::run([&] { return extraction(archive, "", destination); });
    if (!expectConfined(scene, "extracting everything", whole))
        return;
    if (hostile.extractionFails && whole.exitedCleanly()) {
        EXPECT_NE(statusOf(whole.output), "ok") << "extracting everything reported success";
    }

    for (const std::string& entry : chosenEntries(listed.output)) {
        const auto one = ChildProcess::run([&] { return extraction(archive, entry, destination); });
        if (!expectConfined(scene, "extracting " + entry, one))
            return;
        EXPECT_NE(statusOf(one.output), "not listed again") << entry;
    }
}
