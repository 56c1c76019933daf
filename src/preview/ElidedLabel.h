#pragma once
// A one-line label that shortens its text with an ellipsis where the
// column is too narrow for it, instead of cutting it through a letter; the
// whole text stays its text() and its tool tip.

#include <QLabel>

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);
    void setText(const QString& text);
    // The text as drawn at the label's width now.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
