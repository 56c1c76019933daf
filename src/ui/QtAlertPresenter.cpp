/*
 * Turns alerts, text questions and two-button choices into Qt dialogs run with exec(). Each
 * request is parented to its owner's window through the finder, else to the set parent, else to
 * the active window. It is window-modal only when the owner has a window, and application-modal
 * otherwise. runModal() copes with a parent that deletes the dialog during exec(). confirm()
 * records each open choice with its owner, so that withdrawChoices() can reject an owner's choices
 * while they are still up.
 */
#include "ui/QtAlertPresenter.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Runs the dialog modally. When its parent window is closed under it, the
// parent has deleted it: the answer is then `false` and the pointer is let
// go rather than deleted twice.
template <typename Dialog>
bool runModal(std::unique_ptr<Dialog>& dialog)
{
    // The QPointer turns null if the parent deletes the dialog while exec() is still running.
    QPointer<QDialog> alive(dialog.get());
    const int result = dialog->exec();
    if (!alive) {
        (void)dialog.release();
        return false;
    }
    return result == QDialog::Accepted;
}

} // namespace

QuestionDialog::QuestionDialog(const AlertQuestion& question, QWidget* parent)
    : QDialog(parent)
    , field_(new QLineEdit(qt(question.defaultValue), this))
{
    // The question itself is the label's: a title bar would cut it.
    setWindowTitle(QGuiApplication::applicationDisplayName());

    auto* label = new QLabel(qt(question.title), this);
    label->setWordWrap(true);

    field_->setFixedSize(200, 24);
    field_->setEchoMode(question.secure ? QLineEdit::Password : QLineEdit::Normal);
    field_->setObjectName("answerField");

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(qt(question.okTitle), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(qt(question.cancelTitle), QDialogButtonBox::RejectRole);
    ok_->setDefault(true);
    // OK stays disabled while the field is empty. The first call sets it for the default value:
    // with an empty default, OK starts out disabled.
    if (question.requiresText) {
        const auto allowOk = [this] { ok_->setEnabled(!field_->text().isEmpty()); };
        connect(field_, &QLineEdit::textChanged, this, allowOk);
        allowOk();
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(field_);
    layout->addWidget(buttons);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Selecting the default text means the first key typed replaces it.
    field_->selectAll();
    field_->setFocus();
}

std::optional<std::string> QuestionDialog::answer() const
{
    if (result() != QDialog::Accepted)
        return std::nullopt;
    return field_->text().toStdString();
}

QtAlertPresenter::QtAlertPresenter(QWidget* parent)
    : parent_(parent)
{
}

void QtAlertPresenter::setParent(QWidget* parent) { parent_ = parent; }

QWidget* QtAlertPresenter::ownerWindow(AlertOwner owner) const
{
    // Without an owner or a finder there is no owner window.
    return owner && findWindow_ ? findWindow_(owner) : nullptr;
}

QWidget* QtAlertPresenter::parentWidget(AlertOwner owner) const
{
    if (QWidget* window = ownerWindow(owner))
        return window;
    // parent_ is a QPointer, so a deleted parent falls through to the active window, which may
    // itself be null.
    return parent_ ? parent_.data() : QApplication::activeWindow();
}

Qt::WindowModality QtAlertPresenter::modality(AlertOwner owner) const
{
    // This follows the owner's window, not parentWidget(): a box centred on parent_ or on the
    // active window still blocks every window.
    return ownerWindow(owner) ? Qt::WindowModal : Qt::ApplicationModal;
}

void QtAlertPresenter::showMessage(const AlertMessage& message)
{
    auto box = makeMessageBox(message, parentWidget(message.owner));
    box->setWindowModality(modality(message.owner));
    // The answer is ignored, since the message has only the one button.
    runModal(box);
}

std::optional<std::string> QtAlertPresenter::askText(const AlertQuestion& question)
{
    auto dialog = makeQuestionDialog(question, parentWidget(question.owner));
    dialog->setWindowModality(modality(question.owner));
    // Both a Cancel and a dialog deleted under exec() give nothing; in the second case the dialog
    // is never touched again.
    if (!runModal(dialog))
        return std::nullopt;
    return dialog->answer();
}

bool QtAlertPresenter::confirm(const AlertChoice& choice)
{
    auto box = makeChoiceBox(choice, parentWidget(choice.owner));
    box->setWindowModality(modality(choice.owner));
    // The box is held through a QPointer, so withdrawChoices() skips a box that has since been
    // deleted.
    openChoices_.push_back({choice.owner, box.get()});
    // A box of named buttons answers which was clicked, not accepted or
    // rejected; one whose window went under it, or that was withdrawn,
    // was not confirmed.
    (void)runModal(box);
    // Drops this box's entry and any whose box is gone; the entries of outer choices still running
    // stay.
    std::erase_if(openChoices_, [&](const OpenChoice& open) { return !open.box || open.box == box.get(); });
    // runModal() releases the box when its window deleted it, so `box` is null here and the answer
    // is false. A withdrawn box ends with no clicked button, which also gives false.
    return box && box->clickedButton() && box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole;
}

void QtAlertPresenter::withdrawChoices(AlertOwner owner)
{
    // done(Rejected) ends the box's exec() with no clicked button, so its confirm() returns false.
    for (const OpenChoice& open : openChoices_)
        if (open.owner == owner && open.box)
            open.box->done(QDialog::Rejected);
}

std::unique_ptr<QMessageBox> QtAlertPresenter::makeChoiceBox(const AlertChoice& choice, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(QMessageBox::Warning);
    box->setText(qt(choice.title));
    box->addButton(qt(choice.confirmTitle), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(qt(choice.cancelTitle), QMessageBox::RejectRole);
    // Return and Escape both land on Cancel, so only a deliberate click confirms.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

std::unique_ptr<QMessageBox> QtAlertPresenter::makeMessageBox(const AlertMessage& message, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    // Every style other than Warning shows the Information icon.
    box->setIcon(message.style == AlertStyle::Warning ? QMessageBox::Warning : QMessageBox::Information);
    box->setText(qt(message.title));
    box->setInformativeText(qt(message.information));
    box->setDefaultButton(box->addButton(qt(message.okTitle), QMessageBox::AcceptRole));
    return box;
}

std::unique_ptr<QuestionDialog> QtAlertPresenter::makeQuestionDialog(const AlertQuestion& question, QWidget* parent)
{
    return std::make_unique<QuestionDialog>(question, parent);
}
