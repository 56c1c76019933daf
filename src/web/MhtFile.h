#pragma once
// One leaf part of a web archive: its MIME attributes, its body, and the
// bytes that body stands for once its transfer encoding is undone.
//
// Bodies are views into the archive's bytes, which the record keeps alive;
// a quoted-printable or base64 body's decoded bytes are the record's own.
// Where the part goes on disk (fileName, folderPath, basePath) is filled by
// the unpacking that follows reading.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class MhtFile {
public:
    // Transfer encodings (`encoding`).
    static constexpr int64_t EncodingOther = 0;
    static constexpr int64_t EncodingQuotedPrintable = 1;
    static constexpr int64_t EncodingBase64 = 2;
    static constexpr int64_t Encoding7Bit = 3;

    MhtFile() = default;
    MhtFile(const MhtFile&) = delete;
    MhtFile& operator=(const MhtFile&) = delete;

    static std::shared_ptr<MhtFile> instance() { return std::make_shared<MhtFile>(); }

    // IANA name of the bytes' charset: declared, else "UTF-8".
    const std::string& charset() const { return charset_; }
    void setCharset(std::string charset) { charset_ = std::move(charset); }
    // The MIME type; empty for a multipart entity whose type names none.
    const std::string& filetype() const { return filetype_; }
    void setFiletype(std::string filetype) { filetype_ = std::move(filetype); }
    // "cid:" + Content-ID, or "".
    const std::string& cid() const { return cid_; }
    void setCid(std::string cid) { cid_ = std::move(cid); }
    // Content-Location; "link.html" for an HTML part without one.
    const std::string& location() const { return location_; }
    void setLocation(std::string location) { location_ = std::move(location); }
    const std::string& leafName() const { return leafName_; }
    void setLeafName(std::string leafName) { leafName_ = std::move(leafName); }
    // Trailing letters and digits of the disposition's file name.
    const std::string& extension() const { return extension_; }
    void setExtension(std::string extension) { extension_ = std::move(extension); }
    // The disposition's file name and type, or "".
    const std::string& disposition() const { return disposition_; }
    void setDisposition(std::string disposition) { disposition_ = std::move(disposition); }
    const std::string& dispositionType() const { return dispositionType_; }
    void setDispositionType(std::string type) { dispositionType_ = std::move(type); }
    int64_t encoding() const { return encoding_; }
    void setEncoding(int64_t encoding) { encoding_ = encoding; }
    int64_t size() const { return size_; }
    void setSize(int64_t size) { size_ = size; }
    const std::string& fileName() const { return fileName_; }
    void setFileName(std::string fileName) { fileName_ = std::move(fileName); }
    const std::string& folderPath() const { return folderPath_; }
    void setFolderPath(std::string folderPath) { folderPath_ = std::move(folderPath); }
    const std::string& basePath() const { return basePath_; }
    void setBasePath(std::string basePath) { basePath_ = std::move(basePath); }

    // The body as it stands in the archive; `owner` keeps those bytes alive.
    std::string_view content() const { return content_; }
    void setContent(std::string_view body, std::shared_ptr<const void> owner);

    // The decoded body: empty until decodeContent. Quoted-printable and
    // base64 bodies are decoded; any other body is its own bytes, in its
    // declared charset.
    std::string_view binContent() const { return binContent_; }
    void decodeContent();

    bool isMultipart() const;
    bool isHtmlFormat() const;
    bool isCssFormat() const;
    bool isImageFormat() const;

    std::string fullRelativePath() const;
    std::string fullPath() const;
    std::string description() const;

private:
    std::string charset_;
    std::string filetype_;
    std::string cid_;
    std::string location_;
    std::string leafName_;
    std::string extension_;
    std::string disposition_;
    std::string dispositionType_;
    int64_t encoding_ = EncodingOther;
    int64_t size_ = 0;
    std::string fileName_;
    std::string folderPath_;
    std::string basePath_;

    std::shared_ptr<const void> owner_;
    std::string_view content_;
    std::string decoded_;
    std::string_view binContent_;
};
