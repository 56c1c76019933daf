#pragma once
// What the preview column shows of one file, read and decoded away from the
// main thread: it holds no widget, only the text or the picture and how the
// name field should read, so a worker can make it and the view apply it.

#include <functional>
#include <string>

#include <QImage>
#include <QString>

class IFileEntry;

struct PreviewContent {
    enum class Kind {
        Unchanged, // the file is not the item's: the view keeps what it shows
        Icon,      // nothing to show but the item's icon
        Text,
        Image,     // `image` is null when the file did not decode
    };

    Kind kind = Kind::Unchanged;
    QString text = {};
    QImage image = {};
    // The name field's new text; empty keeps the field as it is.
    QString name = {};
};

// A path's MIME type, as PreviewRules::isCanView asks it.
using MimeLookup = std::function<std::string(const std::string&)>;

// Any thread. `path` is where `item` can be read: the file itself, or the
// extracted copy of an archive entry. A file whose name or size is not the
// item's is someone else's and changes nothing; the extension decides
// between picture, text and icon, a picture first when it is both.
PreviewContent readPreviewContent(const IFileEntry& item, const std::string& path);
PreviewContent readPreviewContent(const IFileEntry& item, const std::string& path, const MimeLookup& mimeType);

// "{640, 480}"
QString pixelSizeText(const QSize& size);
