/*
 * A model node backed by a path. Size and type are read from the file system once, at
 * construction, while the name and modification date are read afresh on each call.
 */
#include "base/files/FileListItem.h"

#include "base/files/FileUtil.h"

FileListItem::FileListItem(std::string path) : path_(std::move(path))
{
    totalBytes_ = FileUtil::getFileSize(path_);
    isDirectory_ = FileUtil::isDirectoryFileType(path_);
}

std::string FileListItem::filename() const
{
    return FileUtil::getFileName(path_);
}

std::optional<DateTime> FileListItem::lastModifiedDate() const
{
    return FileUtil::getFileMidified(path_);
}

std::string FileListItem::URL() const
{
    return "file://" + path_;
}

void FileListItem::addChild(std::shared_ptr<ModelObject> child)
{
    // The child only points back, and ownership runs from parent to children.
    child->setParent(this);
    childrens_.push_back(std::move(child));
}

int FileListItem::compare(const ModelObject& other) const
{
    // A byte-wise, case-sensitive comparison, whose result may be any negative or positive number
    // rather than only -1 or 1.
    return filename().compare(other.filename());
}
