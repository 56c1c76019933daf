#pragma once
// Widget tests over a real document wired to fakes of its ports, in one of
// the three states the window's controls tell apart: empty, composing a
// zip from local files, and an opened archive. The ui tests install no
// dispatcher of their own, so the document's continuations wait in the
// main queue, which settle() drains.

#include <memory>
#include <string>
#include <vector>

#include "Archive/core/IFileEntry.h"
#include "document/ZipDocument.h"
#include "support/DocumentFakes.h"
#include "support/TempDir.h"
#include "ui/QtTestEnvironment.h"

namespace uitest {

enum class DocumentKind { Empty, Composing, Opened };
enum class Selected { Nothing, OneLeaf, ColumnZeroRows };

const char* name(DocumentKind kind);
const char* name(Selected selected);

// Public, so that tables of cases can reach the fakes and the document.
class DocumentUiTest : public UiTest {
public:
    void SetUp() override;
    void TearDown() override;

    // Composing: dir/items/folder (holding inner.txt) and dir/items/top.txt.
    // Opened: dir/photos.zip, holding folder/a.txt and b.txt. Fails the test
    // when the zip cannot be made.
    void make(DocumentKind kind);
    // Runs the main queue until no job runs and nothing waits.
    void settle();
    // Nothing; the file inside the folder (its folder selected in column
    // 0, as the browser shows it); every row of column 0.
    void select(Selected selected);

    // A top-level row by name; nullptr when there is none.
    std::shared_ptr<IFileEntry> row(const std::string& name) const;
    std::vector<std::string> topNames() const;

    testsupport::TempDir dir;
    testsupport::FakeWindow window;
    testsupport::FakeSheet sheet;
    testsupport::FakePanel panel;
    testsupport::FakeShell shell;
    testsupport::FakeAlerts alerts;
    std::shared_ptr<ZipDocument> doc;
};

} // namespace uitest
