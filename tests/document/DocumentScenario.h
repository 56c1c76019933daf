#pragma once
// A document wired to fakes of its window, sheet, folder panel, shell and
// alerts, with the main queue drained by the test's own thread, and the
// archives the scenarios open, made at test time with the tools.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "document/ZipDocument.h"
#include "support/DocumentFakes.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace doctest {

using namespace testsupport;

// A zip made by python3 (a test fails when it cannot be made).
void makeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);
// Names that begin with ".": staging folders left behind.
std::vector<std::string> hiddenIn(const std::string& folder);

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new document wired to the fakes.
    std::shared_ptr<ZipDocument> makeDocument();
    // Opens the archive and lets every job and what follows run.
    void open(const std::string& path);
    // Runs the main queue until no job runs and nothing waits.
    void settle();
    // The top-level entries' names.
    std::vector<std::string> listedNames() const;
    std::shared_ptr<ZipEntry> entry(const std::string& name) const;
    // Selects items in a column of the fake browser.
    template <typename Item>
    void select(int column, const std::vector<std::shared_ptr<Item>>& items)
    {
        window.column = column;
        window.selection[column].assign(items.begin(), items.end());
    }

    testsupport::TempDir dir;
    FakeWindow window;
    FakeSheet sheet;
    FakePanel panel;
    FakeShell shell;
    FakeAlerts alerts;
    std::shared_ptr<ZipDocument> doc;
};

} // namespace doctest
