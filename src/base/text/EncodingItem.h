#pragma once
// One entry of the Encoding menu: an encoding number, its IANA name (or
// "Automatic" for the entry that asks for detection) and the shown name.

#include <cstdint>
#include <string>

class EncodingItem {
public:
    // The shown name is the translated name of the encoding, or `encodingName`
    // when the encoding has none.
    EncodingItem(uint64_t encoding, std::string encodingName);

    // The "detect the encoding" entry that heads the menu.
    static EncodingItem automatic();

    uint64_t encoding() const { return encoding_; }
    const std::string& localizedName() const { return localizedName_; }
    const std::string& name() const { return name_; }
    void setEncoding(uint64_t encoding) { encoding_ = encoding; }
    void setLocalizedName(std::string localizedName) { localizedName_ = std::move(localizedName); }
    void setName(std::string name) { name_ = std::move(name); }

    bool isAutomatic() const;
    // <0, 0 or >0 by plain byte comparison of the names / shown names.
    int compare(const EncodingItem& other) const;
    int localizedCompare(const EncodingItem& other) const;
    // "<EncodingItem:0x...>name:localizedName"
    std::string description() const;

private:
    uint64_t encoding_;
    std::string localizedName_;
    std::string name_;
};
