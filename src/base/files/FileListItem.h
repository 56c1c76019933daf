#pragma once
// A file or folder with its size and type read once, owning its children.

#include "base/core/ModelObject.h"

class FileListItem : public ModelObject {
public:
    explicit FileListItem(std::string path);
    // An item whose size and type a listing has read already.
    FileListItem(std::string path, uint64_t totalBytes, bool isDirectory)
        : path_(std::move(path)), totalBytes_(totalBytes), isDirectory_(isDirectory)
    {
    }
    static std::shared_ptr<FileListItem> instanceWithPath(std::string path)
    {
        return std::make_shared<FileListItem>(std::move(path));
    }

    uint64_t totalBytes() const override { return totalBytes_; }
    std::string filename() const override;
    const std::string& path() const override { return path_; }
    std::optional<DateTime> lastModifiedDate() const override;
    std::string URL() const override;
    // A symbolic link is not a folder, wherever it points.
    bool isDirectory() const override { return isDirectory_; }
    const std::vector<std::shared_ptr<ModelObject>>& childrens() const override { return childrens_; }
    void addChild(std::shared_ptr<ModelObject> child) override;
    void setParent(ModelObject* parent) override { parent_ = parent; }
    void removeAllChildrens() override { childrens_.clear(); }
    ModelObject* parent() const override { return parent_; }
    void setIdentifier(std::string identifier) override { identifier_ = std::move(identifier); }
    const std::string& identifier() const override { return identifier_; }
    const std::string& fullpath() const override { return path_; }
    // Orders by file name.
    int compare(const ModelObject& other) const override;
    bool isShared() const override { return false; }
    std::string accessUsers() const override { return std::string(); }

    bool operator==(const FileListItem& other) const { return path_ == other.path_; }

private:
    std::string path_;
    uint64_t totalBytes_ = 0;
    bool isDirectory_ = false;
    std::vector<std::shared_ptr<ModelObject>> childrens_;
    ModelObject* parent_ = nullptr;
    std::string identifier_;
};
