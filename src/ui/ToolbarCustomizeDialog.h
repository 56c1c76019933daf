#pragma once
// Edits the list of a toolbar's items: what may be added on the left (the
// allowed items not shown yet, and the fillers, which may repeat), the
// toolbar's list on the right. It changes nothing itself: whoever opened it
// reads itemIdentifiers() when it is accepted.

#include <string>
#include <vector>

#include <QDialog>

class QDialogButtonBox;
class QListWidget;
class QPushButton;

class ToolbarCustomizeDialog : public QDialog {
    Q_OBJECT
public:
    explicit ToolbarCustomizeDialog(std::vector<std::string> current, QWidget* parent = nullptr);

    // The list as edited so far.
    const std::vector<std::string>& itemIdentifiers() const { return current_; }

    // Each row keeps its identifier under this role.
    static constexpr int identifierRole = Qt::UserRole;

    QListWidget* const allowedList;
    QListWidget* const currentList;
    // Adds the allowed list's selected item after the toolbar list's
    // selected row, or at its end.
    QPushButton* const addButton;
    QPushButton* const removeButton;
    QPushButton* const upButton;
    QPushButton* const downButton;
    QPushButton* const defaultsButton;
    QDialogButtonBox* const buttons;

private:
    void add();
    void remove();
    void move(int by);
    void restoreDefaults();
    // Shows current_ with that row selected, and what may be added.
    void showLists(int selectedRow);
    void updateButtons();

    std::vector<std::string> current_;
};
