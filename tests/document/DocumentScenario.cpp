#include "document/DocumentScenario.h"

#include "Archive/ZipEntry.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace doctest {

void FakePanel::pickDirectory(const FolderPanelRequest& request,
                              std::function<void(std::optional<std::string>)> done)
{
    requests.push_back(request);
    platform::performOnMainThread([done = std::move(done), chosen = answer] { done(chosen); });
}

void FakePanel::pickFilesAndFolders(const FolderPanelRequest& request,
                                    std::function<void(std::vector<std::string>)> done)
{
    requests.push_back(request);
    platform::performOnMainThread([done = std::move(done), chosen = items] { done(chosen); });
}

void FakePanel::pickArchives(std::function<void(std::vector<std::string>)> done)
{
    platform::performOnMainThread([done = std::move(done), chosen = items] { done(chosen); });
}

int run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

std::string quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

std::string pythonBytes(const std::string& bytes)
{
    std::string literal = "b'";
    char hex[8];
    for (unsigned char c : bytes) {
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        literal += hex;
    }
    return literal + "'";
}

} // namespace

void makeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string program = "import zipfile\nz = zipfile.ZipFile(" + pythonBytes(path) +
                          ".decode(), 'w', zipfile.ZIP_DEFLATED)\n";
    for (const auto& [name, data] : entries)
        program += "z.writestr(" + pythonBytes(name) + ".decode(), " + pythonBytes(data) + ")\n";
    program += "z.close()\n";
    const std::string script = path + ".py";
    std::ofstream(script) << program;
    ASSERT_EQ(run("python3 " + quote(script)), 0) << program;
    std::filesystem::remove(script);
}

std::vector<std::string> listFolder(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(folder, ec))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> hiddenIn(const std::string& folder)
{
    std::vector<std::string> hidden;
    for (const auto& name : listFolder(folder))
        if (name[0] == '.')
            hidden.push_back(name);
    return hidden;
}

void DocumentTest::SetUp()
{
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    for (const char* key : {"isCloseWindowExtractByApp", "isAutoExtractFileArchive", "SYSTEM_ENCODING_HISTORY",
                            "SandBoxBookMarkURLS"})
        defaults.removeObjectForKey(key);
    AlertUtils::setPresenter(&alerts);
    doc = makeDocument();
}

void DocumentTest::TearDown()
{
    settle();
    AlertUtils::setPresenter(nullptr);
    doc.reset();
    platform::mainQueue().drain();
}

std::shared_ptr<ZipDocument> DocumentTest::makeDocument()
{
    auto made = std::make_shared<ZipDocument>();
    made->setWindow(&window);
    made->setProgressSheet(&sheet);
    made->setFolderPanel(&panel);
    made->setShell(&shell);
    return made;
}

void DocumentTest::open(const std::string& path)
{
    doc->loadFileStart(path);
    settle();
}

void DocumentTest::settle()
{
    auto& queue = platform::mainQueue();
    for (int round = 0; round < 100; ++round) {
        ASSERT_TRUE(queue.runUntil([&] { return !doc || !doc->isExecuting(); })) << "a job never ended";
        queue.drain();
        if (!doc || !doc->isExecuting())
            return;
    }
}

std::vector<std::string> DocumentTest::listedNames() const
{
    std::vector<std::string> names;
    for (const auto& child : doc->rootEntry()->childEntries())
        names.push_back(child->name());
    return names;
}

std::shared_ptr<ZipEntry> DocumentTest::entry(const std::string& path) const
{
    std::shared_ptr<ZipEntry> node = doc->rootEntry();
    std::stringstream parts(path);
    std::string part;
    while (node && std::getline(parts, part, '/')) {
        std::shared_ptr<ZipEntry> next;
        for (const auto& child : node->childEntries())
            if (child->name() == part)
                next = child;
        node = next;
    }
    return node;
}

void DocumentTest::select(int column, const std::vector<std::shared_ptr<ZipEntry>>& entries)
{
    window.column = column;
    window.selection[column].assign(entries.begin(), entries.end());
}

} // namespace doctest
