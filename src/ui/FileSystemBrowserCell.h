#pragma once
// How one row of the column browser looks: a small icon, the name cut at
// its tail to the column's width, and the arrow of a folder. A row is
// tinted with its label colour when the model gives one (files on Linux
// carry none, so the browser's rows never are). A folder on the path to
// the selection is shown selected in the inactive colours, so the columns
// before the selected one read as the way to it.

#include <functional>

#include <QStyledItemDelegate>

class FileSystemBrowserCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int RowHeight = 20;
    static constexpr int IconSize = 16;
    static constexpr int IconInset = 4;
    // The icon's inset and width and 2 px between icon and name.
    static constexpr int TitleInset = IconInset + IconSize + 2;
    // A QColor; rows without one are not tinted.
    static constexpr int LabelColorRole = Qt::UserRole + 1;
    static constexpr double LabelTintOpacity = 0.2;

    explicit FileSystemBrowserCell(QObject* parent = nullptr);

    // Where the icon and the name go in a row's rectangle; the name stops
    // before a folder's arrow.
    static QRect iconRect(const QRect& cell);
    static QRect titleRect(const QRect& cell, bool withArrow);

    // Which rows lie on the path to the selection; none when unset.
    void setPathTest(std::function<bool(const QModelIndex&)> onPath) { onPath_ = std::move(onPath); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    static int arrowWidth(const QRect& cell);

    std::function<bool(const QModelIndex&)> onPath_;
};
