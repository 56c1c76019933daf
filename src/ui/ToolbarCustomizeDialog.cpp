/*
 * Keeps the edited list in current_ and rebuilds both list widgets from it after every change, so
 * the widgets are only a view of it. add, remove, move and restoreDefaults each edit current_ and
 * then call showLists with the row to select, which also decides which buttons are enabled. The
 * starting list goes through usableItemIdentifiers, so unknown identifiers and second copies of an
 * item never appear. Each row carries its identifier under identifierRole, and add reads it back
 * from the chosen row.
 */
#include "ui/ToolbarCustomizeDialog.h"

#include "ui/CloseKeys.h"
#include "ui/ToolbarItems.h"
#include "base/core/BasicBundle.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString localized(const char* key) { return QString::fromStdString(basicLocalizedString(key)); }

// The row belongs to the list it is made in; its text is the localized label, and the identifier
// stored beside it is what add inserts into current_.
void addRow(QListWidget& list, const std::string& identifier)
{
    auto* row = new QListWidgetItem(QString::fromStdString(ToolbarItems::paletteLabel(identifier)), &list);
    row->setData(ToolbarCustomizeDialog::identifierRole, QString::fromStdString(identifier));
}

} // namespace

ToolbarCustomizeDialog::ToolbarCustomizeDialog(std::vector<std::string> current, QWidget* parent)
    : QDialog(parent),
      allowedList(new QListWidget(this)),
      currentList(new QListWidget(this)),
      addButton(new QPushButton(localized("Add"), this)),
      removeButton(new QPushButton(localized("Remove"), this)),
      upButton(new QPushButton(localized("Move Up"), this)),
      downButton(new QPushButton(localized("Move Down"), this)),
      defaultsButton(new QPushButton(localized("Restore Defaults"), this)),
      buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)),
      current_(ToolbarItems::usableItemIdentifiers(current))
{
    setWindowTitle(localized("Customize Toolbar"));
    CloseKeys::install(*this);
    allowedList->setObjectName("allowedList");
    currentList->setObjectName("currentList");

    connect(addButton, &QPushButton::clicked, this, &ToolbarCustomizeDialog::add);
    connect(removeButton, &QPushButton::clicked, this, &ToolbarCustomizeDialog::remove);
    connect(upButton, &QPushButton::clicked, this, [this] { move(-1); });
    connect(downButton, &QPushButton::clicked, this, [this] { move(1); });
    connect(defaultsButton, &QPushButton::clicked, this, &ToolbarCustomizeDialog::restoreDefaults);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(allowedList, &QListWidget::currentRowChanged, this, &ToolbarCustomizeDialog::updateButtons);
    // A change of row in either list changes what the buttons may do: Add follows the left list,
    // the rest the right one.
    connect(currentList, &QListWidget::currentRowChanged, this, &ToolbarCustomizeDialog::updateButtons);

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    for (QPushButton* button : {addButton, removeButton, upButton, downButton})
        middle->addWidget(button);
    middle->addStretch();

    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(localized("Available items"), this), 0, 0);
    lists->addWidget(new QLabel(localized("Toolbar items"), this), 0, 2);
    lists->addWidget(allowedList, 1, 0);
    lists->addLayout(middle, 1, 1);
    lists->addWidget(currentList, 1, 2);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(defaultsButton);
    bottom->addStretch();
    bottom->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(bottom);

    // -1 leaves the toolbar list with no row selected, so Remove, Move Up and Move Down start
    // disabled.
    showLists(-1);
}

void ToolbarCustomizeDialog::showLists(int selectedRow)
{
    allowedList->clear();
    for (const std::string& identifier : ToolbarItems::allowedItemIdentifiers()) {
        // A filler stays on offer however often it is on the toolbar; any other item leaves the
        // left list once it is on the right, which keeps each item on the toolbar once.
        const bool shown = std::find(current_.begin(), current_.end(), identifier) != current_.end();
        if (ToolbarItems::isFiller(identifier) || !shown)
            addRow(*allowedList, identifier);
    }
    currentList->clear();
    for (const std::string& identifier : current_)
        addRow(*currentList, identifier);
    // The row may not change (for example -1 after clear), and then no signal refreshes the
    // buttons: they are refreshed explicitly.
    currentList->setCurrentRow(selectedRow);
    updateButtons();
}

void ToolbarCustomizeDialog::updateButtons()
{
    const int row = currentList->currentRow();
    addButton->setEnabled(allowedList->currentItem() != nullptr);
    removeButton->setEnabled(row >= 0);
    upButton->setEnabled(row > 0);
    // Move Down needs a row after this one: with 3 rows, row 2 cannot go down.
    downButton->setEnabled(row >= 0 && row + 1 < currentList->count());
}

void ToolbarCustomizeDialog::add()
{
    const QListWidgetItem* chosen = allowedList->currentItem();
    if (!chosen)
        return;
    const int row = currentList->currentRow();
    // With 4 items and row 1 selected the new item goes in at 2 and is selected; with no row
    // selected it goes in at 4, the end.
    const int at = row >= 0 ? row + 1 : int(current_.size());
    current_.insert(current_.begin() + at, chosen->data(identifierRole).toString().toStdString());
    showLists(at);
}

void ToolbarCustomizeDialog::remove()
{
    const int row = currentList->currentRow();
    if (row < 0)
        return;
    current_.erase(current_.begin() + row);
    // The same row stays selected, now holding the next item; removing row 2 of 3 selects row 1,
    // and removing the only item gives -1, no selection.
    showLists(std::min(row, int(current_.size()) - 1));
}

void ToolbarCustomizeDialog::move(int by)
{
    const int row = currentList->currentRow();
    const int to = row + by;
    // Move Up on row 0 or Move Down on the last row does nothing; the buttons are disabled there
    // as well.
    if (row < 0 || to < 0 || to >= int(current_.size()))
        return;
    // One step either way, so a swap with the neighbour is the whole move.
    std::swap(current_[size_t(row)], current_[size_t(to)]);
    showLists(to);
}

void ToolbarCustomizeDialog::restoreDefaults()
{
    // Every default identifier is in the allowed list and appears once except the fillers, so the
    // defaults need no filtering.
    current_ = ToolbarItems::defaultItemIdentifiers();
    showLists(-1);
}
