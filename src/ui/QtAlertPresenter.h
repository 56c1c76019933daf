#pragma once
// Alerts and text questions as Qt dialogs, run modally on the main thread.
// The dialogs are built by public functions so they can be looked at
// without running them.

#include <memory>
#include <optional>
#include <string>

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
    // Boxes are centred on `parent`; without one, on the active window.
    explicit QtAlertPresenter(QWidget* parent = nullptr);

    void setParent(QWidget* parent);

    void showMessage(const AlertMessage& message) override;
    std::optional<std::string> askText(const AlertQuestion& question) override;

    static std::unique_ptr<QMessageBox> makeMessageBox(const AlertMessage& message, QWidget* parent);
    static std::unique_ptr<QuestionDialog> makeQuestionDialog(const AlertQuestion& question, QWidget* parent);

private:
    QWidget* parentWidget() const;

    QPointer<QWidget> parent_;
};
