/*
 * Builds the archive window's toolbar from the ToolbarItems table. The constructor makes one
 * action per table entry in table order, so an item's position in the table is also its index in
 * actions_, and then shows the saved identifier list. setItemIdentifiers empties the bar, adds the
 * item actions again, and adds new separator and space fillers, which clearItems deletes before
 * the next list is shown. Enabled states come from each item's rule on the document, asked in
 * revalidate. A click runs a document member or the Open panel callback, while the encoding pop-up
 * changes the encoding only when the user activates an entry. A right click offers one
 * customisation dialog at a time, and its accepted list is shown and saved.
 */
#include "ui/DocumentToolbar.h"

#include "ui/ToolbarCustomizeDialog.h"
#include "ui/ToolbarItems.h"
#include "base/core/BasicBundle.h"
#include "document/ZipDocument.h"

#include <algorithm>

#include <QComboBox>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QWidgetAction>

namespace {

using ToolbarItems::Item;
using ToolbarItems::Target;

QString localized(const char* key) { return QString::fromStdString(basicLocalizedString(key)); }

// The program's own pictures come with it; the desktop's theme stands in
// only for one that is missing.
QIcon itemIcon(const Item& item)
{
    // An item with an empty image name gets no icon at all, not even the theme's.
    if (!*item.image)
        return {};
    // The image name picks a bundled resource, so "name" would look for ":/icons/name.svg".
    const QString own = QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(item.image));
    if (QFile::exists(own))
        return QIcon(own);
    return QIcon::fromTheme(QString::fromLatin1(item.themeIcon));
}

// A fixed space is 24 pixels wide; a flexible one expands to take whatever room the bar has left.
QWidget* makeSpace(bool flexible)
{
    auto* space = new QWidget;
    if (flexible)
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    else
        space->setFixedWidth(24);
    return space;
}

} // namespace

DocumentToolbar::DocumentToolbar(ZipDocument& document, std::function<void()> chooseArchiveToOpen, QWidget* parent)
    : QToolBar(parent),
      document_(document),
      chooseArchiveToOpen_(std::move(chooseArchiveToOpen)),
      encodings_(ZipDocument::allEncodingList()),
      encodingPopup_(new QComboBox)
{
    setObjectName(ToolbarItems::toolbarIdentifier);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // On each right click showContextMenu builds a fresh menu, in place of QToolBar's default one.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &DocumentToolbar::showContextMenu);

    encodingPopup_->setObjectName("encodingPopup");
    encodingPopup_->setFixedSize(popupWidth, popupHeight);
    for (const EncodingItem& item : encodings_)
        encodingPopup_->addItem(QString::fromStdString(item.localizedName()));
    // Only the user's choice changes the encoding: the document selects
    // the remembered one after each listing, and that must not list again.
    connect(encodingPopup_, &QComboBox::activated, this, &DocumentToolbar::chooseEncoding);
    // eventFilter handles this one object and passes everything else on to QToolBar.
    encodingPopup_->installEventFilter(this);

    // Every table entry gets an action, shown or not, and in table order, because itemAction and
    // revalidate index actions_ by table position.
    for (const Item& item : ToolbarItems::items())
        actions_.push_back(makeAction(item));
    setItemIdentifiers(ToolbarItems::savedItemIdentifiers());
    revalidate(document_.isCanUnZip());
}

DocumentToolbar::~DocumentToolbar() = default;

QAction* DocumentToolbar::makeAction(const Item& item)
{
    QAction* action = nullptr;
    // The pop-up's action only wraps the one shared combo box and has no triggered handler; a
    // choice arrives through chooseEncoding.
    if (item.target == Target::EncodingPopup) {
        auto* holder = new QWidgetAction(this);
        holder->setDefaultWidget(encodingPopup_);
        action = holder;
    } else {
        action = new QAction(itemIcon(item), localized(item.label), this);
        connect(action, &QAction::triggered, this, [this, &item] { trigger(item); });
    }
    action->setObjectName(item.identifier);
    action->setText(localized(item.label));
    // Set apart from the text, or Qt would drop the label's "...".
    action->setIconText(localized(item.label));
    action->setToolTip(localized(item.toolTip));
    return action;
}

QAction* DocumentToolbar::itemAction(const std::string& identifier) const
{
    const Item* item = ToolbarItems::findItem(identifier);
    // Pointer subtraction from the table's first element gives the item's index, so the third
    // entry maps to actions_[2]. This only works if findItem returns a pointer into that same
    // table.
    return item ? actions_[size_t(item - ToolbarItems::items().data())] : nullptr;
}

void DocumentToolbar::setItemIdentifiers(const std::vector<std::string>& identifiers)
{
    // Item actions are only taken off the bar, not deleted, so each can be added again.
    clearItems();
    // The filtered list is kept, so itemIdentifiers and a new customisation start from what is
    // actually shown.
    shown_ = ToolbarItems::usableItemIdentifiers(identifiers);
    for (const std::string& identifier : shown_) {
        if (QAction* action = itemAction(identifier)) {
            addAction(action);
            continue;
        }
        QAction* filler = nullptr;
        // Any identifier that is not an item and not the separator becomes a space; only
        // flexibleSpace makes it expand.
        if (identifier == ToolbarItems::separator) {
            filler = new QAction(this);
            filler->setSeparator(true);
        } else {
            auto* space = new QWidgetAction(this);
            space->setDefaultWidget(makeSpace(identifier == ToolbarItems::flexibleSpace));
            filler = space;
        }
        filler->setObjectName(QString::fromStdString(identifier));
        fillers_.push_back(filler);
        addAction(filler);
    }
}

void DocumentToolbar::clearItems()
{
    // clear() removes every action from the bar without deleting any; the fillers are the only
    // ones deleted here.
    clear();
    qDeleteAll(fillers_);
    fillers_.clear();
}

void DocumentToolbar::setEncodingSelected(size_t index)
{
    // An index past the list, such as 5 when there are five encodings, is ignored and the
    // selection stays as it was.
    if (index < encodings_.size())
        encodingPopup_->setCurrentIndex(int(index));
}

void DocumentToolbar::revalidate(bool encodingEnabled)
{
    const auto items = ToolbarItems::items();
    // Every item is checked, including those not shown, so an item added later by customisation
    // already has the right state.
    for (size_t i = 0; i < items.size(); ++i)
        actions_[i]->setEnabled(isEnabled(items[i]));
    // After the actions: a change of the pop-up's action would pass its own
    // state on to the pop-up.
    encodingPopup_->setEnabled(encodingEnabled);
}

bool DocumentToolbar::validateToolbarItem(const std::string& identifier) const
{
    const Item* item = ToolbarItems::findItem(identifier);
    return item && isEnabled(*item);
}

bool DocumentToolbar::isEnabled(const Item& item) const
{
    // An item without a rule is always enabled; otherwise its rule is a ZipDocument member
    // function called on this window's document.
    return !item.enabledWhen || (document_.*item.enabledWhen)();
}

void DocumentToolbar::trigger(const Item& item)
{
    switch (item.target) {
    case Target::Document:
        (document_.*item.action)();
        break;
    case Target::OpenPanel:
        if (chooseArchiveToOpen_)
            chooseArchiveToOpen_();
        break;
    case Target::EncodingPopup:
        // This case is not reached from a click, because the pop-up's action is never connected to
        // trigger.
        break;
    }
}

bool DocumentToolbar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != encodingPopup_)
        return QToolBar::eventFilter(watched, event);
    // The wheel is swallowed, so scrolling over the pop-up never steps through the encodings.
    if (event->type() == QEvent::Wheel)
        return true;
    // Only key presses are filtered; mouse, focus and other events go through.
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Focus moves and shortcuts go on as they would.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Escape ||
        (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    // Keys that would step the selection or open the list only open the list. Every other plain
    // key is swallowed, including letters that would jump to a matching entry.
    static constexpr int opening[] = {Qt::Key_Up,     Qt::Key_Down,  Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home,
                                      Qt::Key_End,    Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter,    Qt::Key_F4,
                                      Qt::Key_Select};
    if (std::find(std::begin(opening), std::end(opening), key->key()) != std::end(opening))
        encodingPopup_->showPopup();
    return true;
}

void DocumentToolbar::chooseEncoding(int index)
{
    // An index outside the list, such as -1, changes nothing.
    if (index >= 0 && size_t(index) < encodings_.size())
        document_.changeEncoding(encodings_[size_t(index)]);
}

QMenu* DocumentToolbar::makeContextMenu()
{
    // The menu is parented to the toolbar. showContextMenu deletes it on close; any other caller
    // owns it.
    auto* menu = new QMenu(this);
    QAction* customize = menu->addAction(localized("Customize Toolbar..."));
    customize->setObjectName("customizeToolbar");
    // Raising and activating brings a dialog that is already up to the front, since
    // customizeDialog returns that same dialog.
    connect(customize, &QAction::triggered, this, [this] {
        ToolbarCustomizeDialog* dialog = customizeDialog();
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    });
    return menu;
}

void DocumentToolbar::showContextMenu(const QPoint& position)
{
    QMenu* menu = makeContextMenu();
    // Each right click makes a new menu, so each one is deleted once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(position));
}

ToolbarCustomizeDialog* DocumentToolbar::customizeDialog()
{
    if (dialog_)
        return dialog_;
    // The dialog starts from the list shown now.
    auto* dialog = new ToolbarCustomizeDialog(shown_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // The list that is saved is shown_, already filtered by setItemIdentifiers, not the
        // dialog's raw list.
        setItemIdentifiers(dialog->itemIdentifiers());
        ToolbarItems::saveItemIdentifiers(shown_);
    });
    // A dialog that has finished is on its way out: the next customisation
    // starts from the toolbar as it is then.
    connect(dialog, &QDialog::finished, this, [this] { dialog_ = nullptr; });
    // Being a QPointer, dialog_ also becomes null if the dialog is destroyed without finishing.
    dialog_ = dialog;
    return dialog;
}
