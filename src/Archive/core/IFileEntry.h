#pragma once
// What the browser and the preview read from an item, whether it is an entry
// of an opened archive or a file on disk.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class IFileEntry {
public:
    virtual ~IFileEntry() = default;

    virtual std::string name() const = 0;
    virtual std::string path() const = 0;
    virtual std::string modifiedString() const = 0;
    virtual std::string filesizeString() const = 0;
    virtual std::string createdString() const = 0;
    virtual std::string compressedString() const = 0;
    virtual uint64_t size() const = 0;
    // Empty for a file.
    virtual std::vector<std::shared_ptr<IFileEntry>> children() const = 0;
    virtual bool isLeaf() const = 0;
    // A freedesktop icon name: "folder" for folders, for files a name chosen
    // by the extension ("image-x-generic", "package-x-generic", ...).
    virtual std::string icon() const = 0;

    // The icon name for an item of that file name; shared by every kind of entry.
    static std::string iconName(std::string_view fileName, bool isFolder);
};
