/*
 * Checks how the FileSystemBrowserCell delegate sizes and paints one row of a QStandardItemModel.
 * Each test paints rows into white images and reads the pixels back. Rows come from row() and are
 * painted by paint() under option(), which is built from the application's palette and font.
 * boundsOf() then finds where the red icon landed, inkedRight() tells whether anything was drawn
 * past a column, and a whole image can be compared with drawnText(), a plain drawing of the
 * expected title.
 */
#include "ui/FileSystemBrowserCell.h"

#include "ui/QtTestEnvironment.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>

namespace {

// Opaque white. Every image starts filled with it, so any pixel that differs was painted by the
// delegate or by drawText.
constexpr QRgb background = 0xffffffff;

class FileSystemBrowserCellTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        // A solid 16×16 red pixmap, so the icon's painted pixels can be found by their exact
        // colour in boundsOf.
        QPixmap red(16, 16);
        red.fill(Qt::red);
        redIcon = QIcon(red);
    }

    // A row of the model: a title, and the red icon unless told otherwise.
    QModelIndex row(const QString& title, bool withIcon = true)
    {
        // The model owns the item once it is appended. index() is only valid after appendRow,
        // which is why the index is taken last.
        auto* item = new QStandardItem(title);
        if (withIcon)
            item->setIcon(redIcon);
        model.appendRow(item);
        return item->index();
    }

    QStyleOptionViewItem option(const QRect& cell) const
    {
        QStyleOptionViewItem opt;
        opt.rect = cell;
        opt.state = QStyle::State_Enabled | QStyle::State_Active;
        opt.palette = QApplication::palette();
        opt.font = QApplication::font();
        opt.fontMetrics = QFontMetrics(opt.font);
        return opt;
    }

    // The row painted alone into a white image of the given size.
    QImage paint(const QModelIndex& index, const QRect& cell, QSize imageSize = {}) const
    {
        // Without an explicit size, the image reaches just to the cell's bottom-right corner. A
        // 190×20 cell at (10,40) gives a 200×60 image, so an offset cell still fits.
        QImage image(imageSize.isValid() ? imageSize : cell.size() + QSize(cell.x(), cell.y()), QImage::Format_RGB32);
        image.fill(background);
        QPainter painter(&image);
        cellDelegate.paint(&painter, option(cell), index);
        return image;
    }

    // What a plain drawing of that text at that place looks like.
    QImage drawnText(const QString& text, const QRect& place, QSize imageSize) const
    {
        QImage image(imageSize, QImage::Format_RGB32);
        image.fill(background);
        QPainter painter(&image);
        painter.setFont(QApplication::font());
        painter.setPen(QApplication::palette().color(QPalette::Normal, QPalette::Text));
        // The comparison in the title test is pixel for pixel, so font, pen, flags and rect here
        // must match what the delegate is expected to draw.
        painter.drawText(place, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        return image;
    }

    static QRect boundsOf(const QImage& image, QRgb color)
    {
        // Starts as a null rect and grows to the smallest rect holding every matching pixel. It
        // stays null when no pixel has the colour.
        QRect bounds;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == color)
                    bounds |= QRect(x, y, 1, 1);
        return bounds;
    }

    // Returns true at the first non-background pixel at or right of fromX on any row. A fromX of 0
    // asks whether anything was drawn at all.
    static bool inkedRight(const QImage& image, int fromX)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = fromX; x < image.width(); ++x)
                if (image.pixel(x, y) != background)
                    return true;
        return false;
    }

    QIcon redIcon;
    QStandardItemModel model;
    FileSystemBrowserCell cellDelegate;
};

TEST_F(FileSystemBrowserCellTest, RowsAre20High)
{
    // An empty, a one-letter and a 300-letter title, so the height cannot follow the title's
    // length. The streamed size names the failing case.
    for (const QString& title : {QString(), QString("a"), QString(300, 'W')})
        EXPECT_EQ(cellDelegate.sizeHint(option({}), row(title)).height(), 20) << title.size();
}

// 4 px in from the left; vertically centred, rounding down.
TEST_F(FileSystemBrowserCellTest, IconIsPaintedFourPixelsInAndCentred)
{
    struct Case {
        QRect cell;
        QRect icon;
    };
    // Expected rects for a 16 px icon: a 20 px cell gives (20-16)/2 = 2; a 25 px cell gives 4.5,
    // rounded down to 4; a cell at (10,40) moves the icon to (14,42).
    const Case cases[] = {
        {{0, 0, 190, 20}, {4, 2, 16, 16}},
        {{0, 0, 190, 25}, {4, 4, 16, 16}},
        {{10, 40, 190, 20}, {14, 42, 16, 16}},
    };
    const QModelIndex index = row("");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cell.x()) + "," + std::to_string(c.cell.y()) + " height " +
                     std::to_string(c.cell.height()));
        EXPECT_EQ(boundsOf(paint(index, c.cell), QColor(Qt::red).rgb()), c.icon);
    }
}

// The name starts 22 px in and 1 px down; a long one loses its tail, cut
// to the column and never past it.
TEST_F(FileSystemBrowserCellTest, TitleFollowsTheIconAndIsElidedAtItsTail)
{
    const QString longTitle = "Holiday photos from the summer of twenty twenty-four, unsorted.zip";
    struct Case {
        const char* name;
        QString title;
        int width;
        QString drawn;
    };
    const QFontMetrics metrics(QApplication::font());
    const Case cases[] = {
        {"short", "notes.txt", 190, "notes.txt"},
        {"long", longTitle, 150, metrics.elidedText(longTitle, Qt::ElideRight, 150 - 22)},
    };
    const QSize imageSize(400, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards the cases themselves: the expected text is whole or ends in an ellipsis, so the
        // long case really tests tail elision.
        ASSERT_TRUE(c.drawn == c.title || c.drawn.endsWith(QChar(0x2026))) << "the case is elided at the tail";
        // No icon, so all ink is text. The 400 px image is wider than either column, so ink past
        // the column would show.
        const QImage painted = paint(row(c.title, false), QRect(0, 0, c.width, 20), imageSize);
        ASSERT_TRUE(inkedRight(painted, 22)) << "no text was drawn";
        EXPECT_FALSE(inkedRight(painted, c.width)) << "ink past the column";
        // The text rect starts 22 px in and 1 px down, and is 19 px tall inside the 20 px row.
        EXPECT_TRUE(painted == drawnText(c.drawn, QRect(22, 1, c.width - 22, 19), imageSize));
    }
}

TEST_F(FileSystemBrowserCellTest, FolderRowsShowAnArrowAtTheirRightEdge)
{
    const QModelIndex leaf = row("", false);
    const QModelIndex withChildren = row("", false);
    model.itemFromIndex(withChildren)->appendRow(new QStandardItem("inside"));
    const QRect cell(0, 0, 190, 20);
    // The arrow is looked for in the last 13 px of the 190 px column, from x = 177. The leaf, with
    // neither icon nor title, must leave the image all white.
    EXPECT_TRUE(inkedRight(paint(withChildren, cell), 190 - 13));
    EXPECT_FALSE(inkedRight(paint(leaf, cell), 0));
}

// A label colour shows through at a fifth of its strength over the row.
TEST_F(FileSystemBrowserCellTest, LabelColourTintsTheRow)
{
    const QModelIndex plain = row("", false);
    const QModelIndex labelled = row("", false);
    model.setData(labelled, QColor(Qt::blue), FileSystemBrowserCell::LabelColorRole);
    const QRect cell(0, 0, 190, 20);
    EXPECT_EQ(paint(plain, cell).pixel(100, 10), background);
    const QColor tinted = paint(labelled, cell).pixelColor(100, 10);
    // A fifth of blue over white leaves red and green at 255 - 255/5 = 204 and blue at 255. The
    // tolerance of 1 allows for rounding.
    EXPECT_NEAR(tinted.red(), 204, 1);
    EXPECT_NEAR(tinted.green(), 204, 1);
    EXPECT_EQ(tinted.blue(), 255);
}

} // namespace
