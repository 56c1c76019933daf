/*
 * Draws one row of the column view itself. The style paints only the row's background and
 * selection; the delegate then paints an optional label tint, the icon, the elided name, and the
 * style's column arrow for rows with children. Rows that the onPath_ callback reports, but that
 * are not selected, are drawn selected and inactive, so they take the inactive highlight. sizeHint
 * uses the same title inset and arrow width as paint.
 */
#include "ui/FileSystemBrowserCell.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QPainter>

namespace {

bool hasArrow(const QModelIndex& index)
{
    // A row has an arrow whenever the model says it has children, whether or not they have been
    // loaded.
    return index.isValid() && index.model()->hasChildren(index);
}

QPalette::ColorGroup colorGroup(const QStyleOptionViewItem& option)
{
    // A disabled row uses the Disabled group whether or not its window is active.
    if (!(option.state & QStyle::State_Enabled))
        return QPalette::Disabled;
    return option.state & QStyle::State_Active ? QPalette::Normal : QPalette::Inactive;
}

} // namespace

FileSystemBrowserCell::FileSystemBrowserCell(QObject* parent) : QStyledItemDelegate(parent) {}

QRect FileSystemBrowserCell::iconRect(const QRect& cell)
{
    // The icon is centred vertically: with a 16-pixel icon in a 22-pixel row it would start 3
    // pixels down.
    return {cell.left() + IconInset, cell.top() + (cell.height() - IconSize) / 2, IconSize, IconSize};
}

// One pixel down: the name sits on the icon's baseline better than centred.
QRect FileSystemBrowserCell::titleRect(const QRect& cell, bool withArrow)
{
    return cell.adjusted(TitleInset, 1, withArrow ? -arrowWidth(cell) : 0, 0);
}

// As wide as the column view's own arrow.
int FileSystemBrowserCell::arrowWidth(const QRect& cell)
{
    // Integer division rounds down: a 24-pixel row gives 16, a 20-pixel row gives 13.
    return cell.height() * 2 / 3;
}

void FileSystemBrowserCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // The text and icon are kept here because opt's own copies are cleared before the style draws.
    const QString title = opt.text;
    const QIcon icon = opt.icon;
    const bool arrow = hasArrow(index);
    // Clearing Active makes the path rows take the inactive highlight and, through colorGroup, the
    // inactive text colour.
    if (!(opt.state & QStyle::State_Selected) && onPath_ && onPath_(index)) {
        opt.state |= QStyle::State_Selected;
        opt.state &= ~QStyle::State_Active;
    }

    // The style's background and selection only: the icon and the name
    // are laid out here.
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    // save and restore keep the opacity, font and pen from reaching the arrow and the caller's
    // painter.
    painter->save();
    const QVariant label = index.data(LabelColorRole);
    // A tint is laid over the whole row only when the label role holds a valid colour; opacity
    // goes back to 1 before the icon.
    if (label.canConvert<QColor>() && label.value<QColor>().isValid()) {
        painter->setOpacity(LabelTintOpacity);
        painter->fillRect(opt.rect, label.value<QColor>());
        painter->setOpacity(1.0);
    }

    // This counts path rows as selected too, so they get the selected icon and text colour.
    const bool selected = opt.state & QStyle::State_Selected;
    const QIcon::Mode mode = !(opt.state & QStyle::State_Enabled) ? QIcon::Disabled
                             : selected                          ? QIcon::Selected
                                                                 : QIcon::Normal;
    icon.paint(painter, iconRect(opt.rect), Qt::AlignCenter, mode);

    const QRect titleArea = titleRect(opt.rect, arrow);
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(colorGroup(opt), selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(titleArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      opt.fontMetrics.elidedText(title, Qt::ElideRight, titleArea.width()));
    painter->restore();

    if (arrow) {
        QStyleOptionViewItem arrowOption = opt;
        const int width = arrowWidth(opt.rect);
        // right() is the last pixel, so right()+1-width puts the arrow flush against the edge: a
        // cell from 0 to 199 with a 16-pixel arrow gets 184 to 199.
        arrowOption.rect = QRect(opt.rect.right() + 1 - width, opt.rect.top(), width, opt.rect.height());
        style->drawPrimitive(QStyle::PE_IndicatorColumnViewArrow, &arrowOption, painter, widget);
    }
}

QSize FileSystemBrowserCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString title = index.data(Qt::DisplayRole).toString();
    // A zero-width cell of RowHeight exists only to give arrowWidth the same height rule that
    // paint uses.
    const QRect cell(0, 0, 0, RowHeight);
    return {TitleInset + option.fontMetrics.horizontalAdvance(title) + (hasArrow(index) ? arrowWidth(cell) : 0),
            RowHeight};
}
