#pragma once
// Trees of items for the browser's tests, built in memory: each folder
// counts how often its children were asked for.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Archive/core/IFileEntry.h"

namespace uitest {

class FakeEntry : public IFileEntry {
public:
    FakeEntry(std::string name, bool leaf) : name_(std::move(name)), leaf_(leaf) {}

    std::string name() const override { return name_; }
    std::string path() const override { return "/" + name_; }
    std::string modifiedString() const override { return ""; }
    std::string filesizeString() const override { return ""; }
    std::string createdString() const override { return ""; }
    std::string compressedString() const override { return ""; }
    uint64_t size() const override { return 0; }
    // A new vector each time, as every real item builds one.
    std::vector<std::shared_ptr<IFileEntry>> children() const override
    {
        ++childrenCalls;
        return std::vector<std::shared_ptr<IFileEntry>>(kids.begin(), kids.end());
    }
    bool isLeaf() const override { return leaf_; }
    std::string icon() const override { return IFileEntry::iconName(name_, !leaf_); }

    std::vector<std::shared_ptr<FakeEntry>> kids;
    mutable int childrenCalls = 0;

private:
    std::string name_;
    bool leaf_;
};

inline std::shared_ptr<FakeEntry> file(std::string name)
{
    return std::make_shared<FakeEntry>(std::move(name), true);
}

inline std::shared_ptr<FakeEntry> folder(std::string name, std::vector<std::shared_ptr<FakeEntry>> kids = {})
{
    auto made = std::make_shared<FakeEntry>(std::move(name), false);
    made->kids = std::move(kids);
    return made;
}

} // namespace uitest
