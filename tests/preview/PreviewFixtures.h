#pragma once
// Items and files for the preview tests: archive entries made from a
// listing record, and real pictures written by Qt's own image writers.

#include <cstdint>
#include <memory>
#include <string>

#include <QImage>
#include <QImageWriter>

#include "Archive/core/ZipEntry.h"
#include "support/TempDir.h"

namespace previewtest {

// A listed file of that path and sizes, as an archive engine lists it.
inline std::shared_ptr<ZipEntry> entry(const std::string& path, uint64_t size, uint64_t packed = 0)
{
    return std::make_shared<ZipEntry>(
        ZipEntry::Record {.path = path, .compressedSize = packed, .uncompressedSize = size});
}

// A picture of that size in the format ("png", "tiff"); its path, or ""
// when Qt could not write it.
inline std::string writePicture(const testsupport::TempDir& temp, const std::string& name, QSize size,
                                const char* format)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const std::string path = temp / name;
    return picture.save(QString::fromStdString(path), format) ? path : std::string();
}

inline bool hasTiffPlugin()
{
    return QImageWriter::supportedImageFormats().contains("tiff");
}

inline const char* const missingTiffPlugin =
    "Qt's tiff image plugin is missing: install qt6-image-formats-plugins (scripts/bootstrap)";

} // namespace previewtest
