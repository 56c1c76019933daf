/*
 * Supporting code for document tests. SetUp clears the stored settings that scenarios read, routes
 * alerts to the fake and builds a document wired to the fakes. open starts loading, then settles
 * until no job is executing. entry walks a slash-separated path down the entry tree. TearDown
 * settles before detaching alerts and releasing the document, then drains the main queue.
 */
#include "document/DocumentScenario.h"

#include "Archive/core/ZipEntry.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "support/SettleJobs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace doctest {

void makeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    ASSERT_TRUE(testsupport::makeZip(path, entries)) << "python3 could not make " << path;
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
    // Settling first lets running jobs finish while the presenter and document still exist.
    settle();
    AlertUtils::setPresenter(nullptr);
    doc.reset();
    // Drained last so work queued while releasing the document does not reach the next test.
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
    // Keeps running while a document exists and reports a job executing.
    testsupport::settleJobs([&] { return doc && doc->isExecuting(); });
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
    // "a/b" goes root, then a, then b; a missing part makes node null and ends the walk, and an
    // empty path answers the root.
    while (node && std::getline(parts, part, '/')) {
        std::shared_ptr<ZipEntry> next;
        for (const auto& child : node->childEntries())
            if (child->name() == part)
                next = child;
        node = next;
    }
    return node;
}

} // namespace doctest
