#pragma once
// The preview column's view of one item: its text, its picture or its icon
// in a scroll area, above its name, size and dates.
//
// A file on disk is shown as soon as the view is made; an archive entry
// shows its icon until the document has extracted it and hands the view
// what it read (prepare() on the document's worker, apply() here). Anyone
// may also ask every view to show a file by posting
// TextPlainViewNotification with a pointer to the path as its object.

#include <memory>
#include <string>

#include <QPixmap>
#include <QWidget>

#include "platform/NotificationCenter.h"
#include "preview/PreviewContent.h"

class IFileEntry;
class ElidedLabel;
class QLabel;
class QScrollArea;

class TextPlainView : public QWidget {
    Q_OBJECT

public:
    using Prepared = PreviewContent;

    // Its object, when set, is a `const std::string*`: the path to show.
    static constexpr const char* notificationName = "TextPlainViewNotification";

    // `item` must not be null.
    explicit TextPlainView(std::shared_ptr<IFileEntry> item, QWidget* parent = nullptr);
    ~TextPlainView() override;

    const std::shared_ptr<IFileEntry>& item() const { return item_; }
    // The item is an entry of an opened archive.
    bool isZip() const;

    // Main thread: reads the file here and shows it. Fine for the user's
    // own local files; archive entries go through prepare() on a worker.
    void viewFile(const std::string& path);
    // Any thread; touches no widget.
    static Prepared prepare(const std::shared_ptr<IFileEntry>& item, const std::string& path);
    static Prepared prepare(const std::shared_ptr<IFileEntry>& item, const std::string& path,
                            const MimeLookup& mimeType);
    // Main thread.
    void apply(const Prepared& prepared);
    // The item's icon alone, 256 by 256.
    void setCurrentIcon();
    // After the window changed size: lays out again and fits the picture.
    void windowSizeChange();

    static bool isCanPreview(const IFileEntry& item);
    static bool isCanView(const std::string& path);
    static bool isImagePreview(const std::string& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeInfoPanel();
    void showText(const QString& text);
    void showPicture(const QImage& image);
    // The picture, scaled down to the scroll area when it is larger.
    void fitPicture();

    const std::shared_ptr<IFileEntry> item_;
    QScrollArea* const scroll_;
    ElidedLabel* nameField_ = nullptr;
    // The shown picture at its own size; null while text or the icon shows.
    QPixmap picture_;
    platform::NotificationCenter::ObserverId observer_ = 0;
};
