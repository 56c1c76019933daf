#include "preview/TextPlainView.h"

#include "Archive/core/IFileEntry.h"
#include "Archive/core/ZipEntry.h"
#include "base/core/BasicBundle.h"
#include "platform/MainThread.h"
#include "filetypes/PreviewRules.h"
#include "preview/ElidedLabel.h"

#include <QEvent>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QVBoxLayout>

namespace {

constexpr int LabelWidth = 100;
constexpr int RowHeight = 24;
// Four rows and a little air: the scroll area has the rest of the height.
constexpr int InfoPanelHeight = 100;
constexpr int IconSide = 256;
constexpr int TextInset = 5;

QString qt(const std::string& text) { return QString::fromStdString(text); }

QLabel* makeLabel(const char* objectName, const char* key)
{
    auto* label = new QLabel(qt(basicLocalizedString(key)));
    label->setObjectName(objectName);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFixedSize(LabelWidth, RowHeight);
    return label;
}

template <typename Label = QLabel>
Label* makeField(const char* objectName, const std::string& text)
{
    auto* field = new Label(qt(text));
    field->setObjectName(objectName);
    field->setFixedHeight(RowHeight);
    // A long name is shortened at the column's edge rather than widening it.
    field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return field;
}

QTextEdit* makeTextView(const QString& text)
{
    auto* view = new QTextEdit;
    view->setObjectName("textView");
    view->setReadOnly(true);
    view->setUndoRedoEnabled(false);
    view->setFrameShape(QFrame::NoFrame);
    view->setLineWrapMode(QTextEdit::WidgetWidth);
    // A line without blanks (a log's long token) wraps too: nothing scrolls sideways.
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setPlainText(text);
    // Setting the text gives the document a fresh root frame, so the inset
    // is set after it.
    QTextFrameFormat inset = view->document()->rootFrame()->frameFormat();
    inset.setLeftMargin(TextInset);
    inset.setRightMargin(TextInset);
    inset.setTopMargin(0);
    inset.setBottomMargin(0);
    view->document()->rootFrame()->setFrameFormat(inset);
    return view;
}

QLabel* makeImageView()
{
    auto* view = new QLabel;
    view->setObjectName("imageView");
    view->setAlignment(Qt::AlignCenter);
    return view;
}

} // namespace

TextPlainView::TextPlainView(std::shared_ptr<IFileEntry> item, QWidget* parent)
    : QWidget(parent)
    , item_(std::move(item))
    , scroll_(new QScrollArea)
{
    scroll_->setObjectName("scrollview");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    // The picture is fitted whenever the space it has changes, whoever changed it.
    scroll_->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll_, 1);
    layout->addWidget(makeInfoPanel());

    // The handler may run on any thread; the guard is made here, on the
    // main thread, and only copied there.
    const QPointer<TextPlainView> self(this);
    observer_ = platform::NotificationCenter::defaultCenter().addObserver(
        notificationName, nullptr, [self](const platform::Notification& note) {
            std::string path = note.object ? *static_cast<const std::string*>(note.object) : std::string();
            platform::performOnMainThread([self, path = std::move(path)] {
                if (self)
                    self->viewFile(path);
            });
        });

    if (isZip())
        setCurrentIcon();
    else
        viewFile(item_->path());
}

TextPlainView::~TextPlainView()
{
    platform::NotificationCenter::defaultCenter().removeObserver(observer_);
    scroll_->viewport()->removeEventFilter(this);
}

QWidget* TextPlainView::makeInfoPanel()
{
    auto* panel = new QWidget;
    panel->setFixedHeight(InfoPanelHeight);
    auto* grid = new QGridLayout(panel);
    const int air = (InfoPanelHeight - 4 * RowHeight) / 2;
    grid->setContentsMargins(0, air, 4, air);
    grid->setVerticalSpacing(0);

    nameField_ = makeField<ElidedLabel>("nameField", item_->name());
    grid->addWidget(makeLabel("nameLabel", "Name"), 0, 0);
    grid->addWidget(nameField_, 0, 1);
    grid->addWidget(makeLabel("sizeLabel", "Size"), 1, 0);
    grid->addWidget(makeField("sizeField", item_->filesizeString()), 1, 1);
    grid->addWidget(makeLabel("createdLabel", "Created"), 2, 0);
    grid->addWidget(makeField("createdField", item_->createdString()), 2, 1);
    // An archive keeps one date, so its row tells the packed size instead.
    if (isZip()) {
        grid->addWidget(makeLabel("storedLabel", "Stored Size"), 3, 0);
        grid->addWidget(makeField("storedField", item_->compressedString()), 3, 1);
    } else {
        grid->addWidget(makeLabel("modifiedLabel", "Modified"), 3, 0);
        grid->addWidget(makeField("modifiedField", item_->modifiedString()), 3, 1);
    }
    grid->setColumnStretch(1, 1);
    return panel;
}

bool TextPlainView::isZip() const
{
    return dynamic_cast<const ZipEntry*>(item_.get()) != nullptr;
}

void TextPlainView::viewFile(const std::string& path)
{
    apply(prepare(item_, path));
}

TextPlainView::Prepared TextPlainView::prepare(const std::shared_ptr<IFileEntry>& item, const std::string& path)
{
    return item ? readPreviewContent(*item, path) : Prepared {};
}

TextPlainView::Prepared TextPlainView::prepare(const std::shared_ptr<IFileEntry>& item, const std::string& path,
                                               const MimeLookup& mimeType)
{
    return item ? readPreviewContent(*item, path, mimeType) : Prepared {};
}

void TextPlainView::apply(const Prepared& prepared)
{
    switch (prepared.kind) {
    case Prepared::Kind::Unchanged:
        return;
    case Prepared::Kind::Icon:
        setCurrentIcon();
        return;
    case Prepared::Kind::Text:
        showText(prepared.text);
        return;
    case Prepared::Kind::Image:
        showPicture(prepared.image);
        if (!prepared.name.isEmpty())
            nameField_->setText(prepared.name);
        return;
    }
}

void TextPlainView::showText(const QString& text)
{
    picture_ = QPixmap();
    QTextEdit* view = makeTextView(text);
    // The text scrolls itself; the area around it would add a second bar.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(view);
    scroll_->verticalScrollBar()->setValue(0);
    // A text opens at its first line, whatever moved the cursor meanwhile.
    view->moveCursor(QTextCursor::Start);
    view->verticalScrollBar()->setValue(0);
}

void TextPlainView::showPicture(const QImage& image)
{
    picture_ = QPixmap::fromImage(image);
    QLabel* view = makeImageView();
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The picture follows the scroll area's size, so it never asks for more.
    view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    scroll_->setWidget(view);
    fitPicture();
}

void TextPlainView::setCurrentIcon()
{
    picture_ = QPixmap();
    QIcon icon = QIcon::fromTheme(qt(item_->icon()));
    // Without an icon theme (a bare desktop, the offscreen platform) the
    // style's file icon stands in.
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_FileIcon);
    const qreal ratio = devicePixelRatioF();
    const QSize side(IconSide, IconSide);
    QPixmap pixmap = icon.pixmap(side, ratio);
    // A theme without a large size answers its largest; it is drawn at 256 all the same.
    if (pixmap.deviceIndependentSize().toSize() != side) {
        pixmap = pixmap.scaled(side * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(ratio);
    }
    QLabel* view = makeImageView();
    view->setPixmap(pixmap);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setWidget(view);
}

void TextPlainView::fitPicture()
{
    auto* view = qobject_cast<QLabel*>(scroll_->widget());
    if (!view || picture_.isNull())
        return;
    const QSize space = scroll_->viewport()->size();
    const bool tooLarge = picture_.width() > space.width() || picture_.height() > space.height();
    if (tooLarge && !space.isEmpty())
        view->setPixmap(picture_.scaled(space, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        view->setPixmap(picture_);
}

void TextPlainView::windowSizeChange()
{
    if (QLayout* own = layout())
        own->activate();
    fitPicture();
}

bool TextPlainView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
        fitPicture();
    return QWidget::eventFilter(watched, event);
}

bool TextPlainView::isCanPreview(const IFileEntry& item)
{
    return PreviewRules::isCanPreview(item.name(), item.size());
}

bool TextPlainView::isCanView(const std::string& path)
{
    return PreviewRules::isCanView(path);
}

bool TextPlainView::isImagePreview(const std::string& path)
{
    return PreviewRules::isImagePreview(path);
}
