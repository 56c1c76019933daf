#pragma once
// One row of the parser factory's tables: which scanner class to make and
// which syntax definition file it reads.

#include <cstdint>
#include <string>

class CodeConfigItem {
public:
    // Where a row comes from.
    enum ConfigType : int64_t {
        kBuiltInExtension = 0,
        kUserExtension = 1,
        kUserFileName = 2,
        kBuiltInFileName = 4,
    };

    CodeConfigItem() = default;
    CodeConfigItem(std::string cls, std::string extension, std::string stxFilePath, int64_t configType)
        : cls_(std::move(cls)), extension_(std::move(extension)), stxFilePath_(std::move(stxFilePath)),
          configType_(configType) {}

    // A row whose extension is the syntax file's name without its last
    // extension ("redis.conf" for "redis.conf.stx").
    static CodeConfigItem instanceWithStxFile(std::string cls, std::string stxFilePath, int64_t configType);

    // Name of the scanner class ("CommonFormatParser"); the factory turns it
    // into a scanner through its table of makers.
    const std::string& cls() const { return cls_; }
    void setCls(std::string cls) { cls_ = std::move(cls); }
    // The syntax file's name without its extension ("js" for "js.stx").
    const std::string& extension() const { return extension_; }
    void setExtension(std::string extension) { extension_ = std::move(extension); }
    // The syntax file's name ("js.stx"); "" for a row with no file of its own.
    const std::string& stxFilePath() const { return stxFilePath_; }
    void setStxFilePath(std::string path) { stxFilePath_ = std::move(path); }
    int64_t configType() const { return configType_; }
    void setConfigType(int64_t type) { configType_ = type; }

    // "<CodeConfigItem:0x...>class:C,stx:S,extension:E,type:T".
    std::string description() const;

    bool operator==(const CodeConfigItem& other) const
    {
        return cls_ == other.cls_ && extension_ == other.extension_ && stxFilePath_ == other.stxFilePath_
               && configType_ == other.configType_;
    }

private:
    std::string cls_;
    std::string extension_;
    std::string stxFilePath_;
    int64_t configType_ = kBuiltInExtension;
};
