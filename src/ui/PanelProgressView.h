#pragma once
// The progress sheet: a dialog over the document's window with what is
// being done, a bar, the percentage and a Cancel button. It stays up until
// the job ends; closing it any other way (Escape, its close button)
// cancels the job like the button does. While it is up the window takes no
// clicks or keys, as under a window-modal dialog, but it still hears the
// desktop's request to close it, which a modal dialog would swallow: the
// window asks the user then. The window's actions given to the sheet
// (addAction(): its Close and Quit) keep their keys wherever the focus is,
// on the sheet or on the window under it.

#include <cstdint>
#include <functional>

#include <QDialog>
#include <QTimer>

#include "document/IProgressSheet.h"

class QLabel;
class QProgressBar;
class QPushButton;

class PanelProgressView : public QDialog, public IProgressSheet {
public:
    // The bar's range when it fills.
    static constexpr int barSteps = 10000;
    // The sheet shows once its job has run this long.
    static constexpr int ShowAfterMs = 300;

    // `onCancel` asks the document to stop its job (its cancelThread).
    PanelProgressView(QWidget* window, std::function<void()> onCancel);

    void begin(bool indeterminate) override;
    void setTopText(const std::string& text) override;
    void setBottomText(const std::string& text) override;
    void setProgress(uint64_t value, uint64_t total) override;
    void end(int returnCode) override;

    // Escape and the close button come here: the sheet stays until end().
    void reject() override;

    QLabel* const topField;
    QProgressBar* const indicator;
    QLabel* const bottomField;
    QPushButton* const cancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The window's input, kept from it while the sheet is up.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cancel();
    // The input goes to a widget of the window under the sheet.
    bool isForTheWindow(QObject* watched) const;
    // The key is one of the actions the sheet was given.
    bool isGivenShortcut(const QEvent* event) const;

    std::function<void()> onCancel_;
    // Shows the sheet once the job has run a while.
    QTimer* const showLater_;
};
