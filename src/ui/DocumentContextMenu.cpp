#include "ui/DocumentContextMenu.h"

#include "base/core/BasicBundle.h"
#include "document/ZipDocument.h"

#include <array>

namespace {

// What the rules look at, asked once per showing.
struct Selection {
    bool canExtractSelected;
    bool canView;
    bool canSaveZip;
    bool canDeleteFiles;
    int column;
};

struct MenuItem {
    const char* field;
    const char* title;
    void (ZipDocument::*action)();
    bool (*shown)(const Selection&);
};

// Delete removes column 0's selection from a composition: it is offered
// only while that column is the one clicked, so it never removes rows the
// user is not looking at. The reveal item's key is older than the
// platform's name for the file manager; the English table shows the latter.
constexpr std::array<MenuItem, 5> menuItems{{
    {"extractSelected", "Extract selected files", &ZipDocument::unArchiveSelectedItem,
     [](const Selection& s) { return s.canExtractSelected; }},
    {"extractSelectedTo", "Extract selected files As...", &ZipDocument::unArchiveSelectedItemAs,
     [](const Selection& s) { return s.canExtractSelected; }},
    {"viewSelected", "View", &ZipDocument::viewFile, [](const Selection& s) { return s.canView; }},
    {"deleteSelected", "Delete", &ZipDocument::deleteItems,
     [](const Selection& s) { return !s.canExtractSelected && s.canSaveZip && s.canDeleteFiles && s.column == 0; }},
    {"revealInFinder", "Reveal in Finder", &ZipDocument::revindInFinder,
     [](const Selection& s) { return s.canExtractSelected || s.canSaveZip; }},
}};

} // namespace

DocumentContextMenu::DocumentContextMenu(ZipDocument& document, std::function<int()> selectedColumn,
                                         QWidget* parent)
    : QMenu(parent), document_(document), selectedColumn_(std::move(selectedColumn))
{
    connect(this, &QMenu::aboutToShow, this, &DocumentContextMenu::rebuild);
}

void DocumentContextMenu::rebuild()
{
    clear();
    const Selection selection{document_.isCanExtractSelected(), document_.isCanView(), document_.isCanSaveZip(),
                              document_.isCanDeleteFiles(), selectedColumn_ ? selectedColumn_() : -1};
    for (const MenuItem& item : menuItems) {
        if (!item.shown(selection))
            continue;
        QAction* action = addAction(QString::fromStdString(basicLocalizedString(item.title)));
        action->setObjectName(item.field);
        connect(action, &QAction::triggered, this,
                [document = &document_, run = item.action] { (document->*run)(); });
    }
}
