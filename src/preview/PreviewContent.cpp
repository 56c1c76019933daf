#include "preview/PreviewContent.h"

#include "Archive/core/IFileEntry.h"
#include "base/text/EncodingUtil.h"
#include "base/files/FileUtil.h"
#include "filetypes/PreviewRules.h"

#include <QFile>
#include <QImageReader>

namespace {

PreviewContent decodeImage(const IFileEntry& item, const std::string& path)
{
    PreviewContent content;
    content.kind = PreviewContent::Kind::Image;
    // Qt's allocation limit stays on: a small file that claims a huge
    // picture is refused instead of taking the memory it asks for.
    QImageReader reader(QFile::decodeName(path.c_str()));
    if (!reader.read(&content.image)) {
        content.image = QImage();
        return content;
    }
    content.name = QString::fromStdString(item.name()) + QStringLiteral("  ") + pixelSizeText(content.image.size());
    return content;
}

PreviewContent readText(const std::string& path)
{
    PreviewContent content;
    content.kind = PreviewContent::Kind::Text;
    content.text = QString::fromStdString(EncodingUtil::getFileContent(path).value_or(std::string()));
    return content;
}

} // namespace

QString pixelSizeText(const QSize& size)
{
    return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height());
}

PreviewContent readPreviewContent(const IFileEntry& item, const std::string& path)
{
    return readPreviewContent(item, path, [](const std::string& p) { return FileUtil::getMimeType(p); });
}

PreviewContent readPreviewContent(const IFileEntry& item, const std::string& path, const MimeLookup& mimeType)
{
    if (path.empty())
        return {.kind = PreviewContent::Kind::Icon};
    // Every view hears the request to show a file; only the one whose item
    // it is answers. A size that differs is a stale extracted copy, or a
    // file changed since it was listed.
    if (FileUtil::getFileName(path) != item.name() || FileUtil::getFileSize(path) != item.size())
        return {};
    // A FIFO (an archive's, made by extraction) would hold its reader until
    // something writes to it; a device is no picture or text either.
    if (!FileUtil::isReguralFileURL(path))
        return {.kind = PreviewContent::Kind::Icon};
    // "tiff" is in both the image and the text table: a picture shows as one.
    if (PreviewRules::isImagePreview(path))
        return decodeImage(item, path);
    if (PreviewRules::isCanView(path, mimeType))
        return readText(path);
    return {.kind = PreviewContent::Kind::Icon};
}
