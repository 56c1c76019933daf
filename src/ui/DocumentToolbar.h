#pragma once
// The archive window's toolbar: one action per item of ToolbarItems, each
// running its document action and enabled by its rule, the encoding pop-up,
// and the customisation offered on a right click, whose list is saved for
// every window made afterwards.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <QPointer>
#include <QToolBar>

#include "base/text/EncodingItem.h"

class QComboBox;
class QMenu;
class ToolbarCustomizeDialog;
class ZipDocument;

namespace ToolbarItems {
struct Item;
}

class DocumentToolbar : public QToolBar {
    Q_OBJECT
public:
    static constexpr int popupWidth = 150;
    static constexpr int popupHeight = 30;

    // `chooseArchiveToOpen` is the window's Open panel. The items shown are
    // the saved list, or the default one.
    DocumentToolbar(ZipDocument& document, std::function<void()> chooseArchiveToOpen, QWidget* parent = nullptr);
    ~DocumentToolbar() override;

    // The item's action, whether shown or not; nullptr for a filler or an
    // unknown identifier.
    QAction* itemAction(const std::string& identifier) const;
    QComboBox* encodingPopup() const { return encodingPopup_; }

    // What the toolbar shows, fillers included.
    const std::vector<std::string>& itemIdentifiers() const { return shown_; }
    // Shows these, less the identifiers not allowed and repeated items.
    void setItemIdentifiers(const std::vector<std::string>& identifiers);

    // Selects an entry of ZipDocument::allEncodingList() without changing
    // the document's encoding.
    void setEncodingSelected(size_t index);
    // The pop-up's enabled state, and every action's from its rule.
    void revalidate(bool encodingEnabled);
    // The item's rule asked now; false for an unknown identifier.
    bool validateToolbarItem(const std::string& identifier) const;

    // The menu of a right click on the toolbar; the caller owns it.
    QMenu* makeContextMenu();
    // The customisation, made when none is up; on OK the toolbar shows its
    // list and saves it.
    ToolbarCustomizeDialog* customizeDialog();

protected:
    // The pop-up's keys and wheel only open its list: an encoding is
    // chosen by a pick in the list, never by a key that steps through it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* makeAction(const ToolbarItems::Item& item);
    void trigger(const ToolbarItems::Item& item);
    void chooseEncoding(int index);
    void showContextMenu(const QPoint& position);
    void clearItems();
    bool isEnabled(const ToolbarItems::Item& item) const;

    ZipDocument& document_;
    std::function<void()> chooseArchiveToOpen_;
    const std::vector<EncodingItem> encodings_;
    QComboBox* const encodingPopup_;
    // In the order of ToolbarItems::items().
    std::vector<QAction*> actions_;
    std::vector<std::string> shown_;
    // Separators and spaces: made for each list shown, deleted with it.
    std::vector<QAction*> fillers_;
    QPointer<ToolbarCustomizeDialog> dialog_;
};
