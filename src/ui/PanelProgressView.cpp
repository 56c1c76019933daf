#include "ui/PanelProgressView.h"

#include "base/core/BasicBundle.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// value/total on the bar's scale, without overflowing: byte counts pass
// what an int, and what value * barSteps in 64 bits, can hold.
int barValue(uint64_t value, uint64_t total)
{
    if (total == 0)
        return 0;
    if (value >= total)
        return PanelProgressView::barSteps;
    return static_cast<int>(static_cast<unsigned __int128>(value) * PanelProgressView::barSteps / total);
}

} // namespace

PanelProgressView::PanelProgressView(QWidget* window, std::function<void()> onCancel)
    : QDialog(window)
    , topField(new QLabel(this))
    , indicator(new QProgressBar(this))
    , bottomField(new QLabel(this))
    , cancelBtn(new QPushButton(QString::fromStdString(basicLocalizedString("Cancel")), this))
    , onCancel_(std::move(onCancel))
    , showLater_(new QTimer(this))
{
    showLater_->setSingleShot(true);
    showLater_->setInterval(ShowAfterMs);
    connect(showLater_, &QTimer::timeout, this, [this] {
        // A question the job asks (a password) stays on top: the sheet
        // waits for its answer.
        if (QApplication::activeModalWidget())
            showLater_->start();
        else
            show();
    });

    topField->setMinimumWidth(400);
    indicator->setTextVisible(false);
    indicator->setRange(0, barSteps);
    // Return must not stop a long job by accident; Escape does it on purpose.
    cancelBtn->setAutoDefault(false);
    connect(cancelBtn, &QPushButton::clicked, this, &PanelProgressView::cancel);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(cancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(topField);
    layout->addWidget(indicator);
    layout->addWidget(bottomField);
    layout->addLayout(buttonRow);
}

void PanelProgressView::begin(bool indeterminate)
{
    // A range of 0..0 is Qt's busy bar.
    indicator->setRange(0, indeterminate ? 0 : barSteps);
    indicator->setValue(0);
    // Most jobs end within moments: their sheet would only flicker, and a
    // desktop may hand its focus to a sheet after it went, leaving the
    // window's keys with a hidden button. It shows for the longer jobs.
    showLater_->start();
}

void PanelProgressView::setTopText(const std::string& text) { topField->setText(QString::fromStdString(text)); }

void PanelProgressView::setBottomText(const std::string& text)
{
    bottomField->setText(QString::fromStdString(text));
}

void PanelProgressView::setProgress(uint64_t value, uint64_t total)
{
    indicator->setValue(barValue(value, total));
}

void PanelProgressView::end(int /*returnCode*/)
{
    showLater_->stop();
    hide();
}

void PanelProgressView::reject() { cancel(); }

void PanelProgressView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    qApp->installEventFilter(this);
}

void PanelProgressView::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

bool PanelProgressView::isForTheWindow(QObject* watched) const
{
    const auto* widget = qobject_cast<const QWidget*>(watched);
    return widget && parentWidget() && widget->window() == parentWidget()->window();
}

bool PanelProgressView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
        if (!isForTheWindow(watched))
            return false;
        // A click on the window brings the sheet back to the front.
        raise();
        activateWindow();
        return true;
    case QEvent::ShortcutOverride:
        // Taken here, so that no shortcut of the window fires either, but
        // those the sheet shares.
        if (!isForTheWindow(watched) || isGivenShortcut(event))
            return false;
        event->accept();
        return true;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return isForTheWindow(watched);
    default:
        return false;
    }
}

bool PanelProgressView::isGivenShortcut(const QEvent* event) const
{
    const QKeySequence pressed(static_cast<const QKeyEvent*>(event)->keyCombination());
    for (const QAction* action : actions())
        if (action->isEnabled() && action->shortcuts().contains(pressed))
            return true;
    return false;
}

void PanelProgressView::cancel()
{
    // The sheet stays: the job's end hides it.
    if (onCancel_)
        onCancel_();
}
