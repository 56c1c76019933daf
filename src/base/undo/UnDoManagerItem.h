/*
 * Keeps one change as four plain fields; the manager builds these as inverses and replays them,
 * and the archiver reads and writes every field.
 */
#pragma once
// One recorded change of a text: put `replaceString` in place of the
// `length` UTF-16 units at `location`.

#include <cstdint>
#include <memory>
#include <string>

class UnDoManagerItem {
public:
    // Without a dataType the change is tagged 0, as the manager's own inverses are.
    UnDoManagerItem(uint64_t location, uint64_t length, std::u16string replaceString, int32_t dataType = 0)
        : location_(location), length_(length), replaceString_(std::move(replaceString)), dataType_(dataType) {}

    static std::shared_ptr<UnDoManagerItem> instanceWithRange(uint64_t location, uint64_t length,
                                                              std::u16string replaceString, int32_t dataType = 0)
    {
        return std::make_shared<UnDoManagerItem>(location, length, std::move(replaceString), dataType);
    }

    uint64_t location() const { return location_; }
    uint64_t length() const { return length_; }
    const std::u16string& replaceString() const { return replaceString_; }
    // The caller's tag; the manager never reads it.
    int32_t dataType() const { return dataType_; }
    // Setters check nothing: whether a location and length fit a text is tested only when the
    // manager applies the change.
    void setLocation(uint64_t location) { location_ = location; }
    void setLength(uint64_t length) { length_ = length; }
    void setReplaceString(std::u16string replaceString) { replaceString_ = std::move(replaceString); }
    void setDataType(int32_t dataType) { dataType_ = dataType; }

    // "location=0,length=3,replaceString=hello"
    std::string description() const;

    // Compares all four fields in declaration order, dataType included.
    bool operator==(const UnDoManagerItem&) const = default;

private:
    uint64_t location_;
    uint64_t length_;
    std::u16string replaceString_;
    int32_t dataType_;
};
