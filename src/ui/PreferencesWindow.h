#pragma once
// The Preferences window, one for the whole program: a General tab of
// check boxes, each showing its stored choice whenever the window shows and
// saving it the moment it is clicked. Nothing waits for an Apply.

#include <QWidget>

class QTabWidget;

class PreferencesWindow : public QWidget {
    Q_OBJECT
public:
    // The window, made on first use; closing it deletes it and the next
    // use makes it again.
    static PreferencesWindow& instance();
    // Brings the window up with the stored values.
    static void showWindow();

    QTabWidget* const tabs;

protected:
    void showEvent(QShowEvent* event) override;

private:
    PreferencesWindow();
    // Every box from its stored value.
    void refresh();
};
