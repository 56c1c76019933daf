#pragma once
// Alerts, text questions and two-button choices as Qt dialogs, run modally on the main thread.
// The dialogs are built by public functions so they can be looked at
// without running them.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>

#include "appcore/AlertUtils.h"

class QLineEdit;
class QMessageBox;
class QPushButton;
class QWidget;

// The question's window: its title as a label over one line of text, OK and
// Cancel.
class QuestionDialog : public QDialog {
public:
    QuestionDialog(const AlertQuestion& question, QWidget* parent);

    QLineEdit* field() const { return field_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    // After the dialog has finished: the text on OK (maybe empty), nothing
    // on Cancel.
    std::optional<std::string> answer() const;

private:
    QLineEdit* field_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

class QtAlertPresenter : public AlertPresenter {
public:
    // The window an owner's alerts stand on; nullptr when it has none.
    using WindowFinder = std::function<QWidget*(AlertOwner)>;

    // Boxes are centred on their owner's window; without one, on `parent`;
    // without that, on the active window.
    explicit QtAlertPresenter(QWidget* parent = nullptr);

    void setParent(QWidget* parent);
    void setWindowFinder(WindowFinder finder) { findWindow_ = std::move(finder); }

    void showMessage(const AlertMessage& message) override;
    std::optional<std::string> askText(const AlertQuestion& question) override;
    bool confirm(const AlertChoice& choice) override;
    void withdrawChoices(AlertOwner owner) override;

    static std::unique_ptr<QMessageBox> makeMessageBox(const AlertMessage& message, QWidget* parent);
    static std::unique_ptr<QuestionDialog> makeQuestionDialog(const AlertQuestion& question, QWidget* parent);
    // The confirming button accepts, Cancel (the default) rejects.
    static std::unique_ptr<QMessageBox> makeChoiceBox(const AlertChoice& choice, QWidget* parent);

    // What a box or a question is centred on and stays above.
    QWidget* parentWidget(AlertOwner owner) const;
    // A box about a document blocks that document's window alone; one that
    // belongs to no window blocks every window.
    Qt::WindowModality modality(AlertOwner owner) const;

private:
    QWidget* ownerWindow(AlertOwner owner) const;

    QPointer<QWidget> parent_;
    WindowFinder findWindow_;
    // The choices up now, innermost last.
    struct OpenChoice {
        AlertOwner owner;
        QPointer<QMessageBox> box;
    };
    std::vector<OpenChoice> openChoices_;
};
