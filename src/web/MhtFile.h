#pragma once
// One leaf part of a web archive: its MIME attributes, its body, and the
// bytes that body stands for once its transfer encoding is undone.
//
// Bodies are views into the archive's bytes, which the record keeps alive;
// a quoted-printable or base64 body's decoded bytes are the record's own.
// Where the part goes on disk (fileName, folderPath, basePath) is filled by
// the unpacking that follows reading. Only pages and style sheets become
// text (binContentString, UTF-16 as the scanners index it), to have their
// links rewritten; every other part is written as its decoded bytes.

#include "platform/Error.h"
#include "platform/Range.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CodeFormatParser;
class ExtractionWriter;
class MhtTakenPaths;

class MhtFile {
public:
    // Transfer encodings (`encoding`).
    static constexpr int64_t EncodingOther = 0;
    static constexpr int64_t EncodingQuotedPrintable = 1;
    static constexpr int64_t EncodingBase64 = 2;
    static constexpr int64_t Encoding7Bit = 3;

    MhtFile();
    ~MhtFile();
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
    // Lets go of the decoded body; decodeContent makes it again.
    void releaseBinContent();

    bool isMultipart() const;
    bool isHtmlFormat() const;
    bool isCssFormat() const;
    bool isImageFormat() const;

    // --- unpacking (MhtFileText.cpp, MhtFileNaming.cpp) ---------------------

    // A page's or style sheet's text: binContent in its charset, else in the
    // charset detection finds (which then becomes `charset`). Other parts,
    // and bytes no charset decodes, get none.
    bool hasBinContentString() const { return hasText_; }
    const std::u16string& binContentString() const { return text_; }
    void setBinContentString(std::u16string text);
    void genBinContentString();
    // The text, and for a page its scan by the "html" scanner.
    void loadFormatParser();
    // The page's scanner once loaded; null for other parts.
    CodeFormatParser* formatParser() const { return formatParser_.get(); }
    // Lets go of the text and the scan.
    void releaseText();
    // Drops the scanner and keeps the text: a page's links are taken.
    void releaseFormatParser();

    // Places the part: the main page stays at the top; any other part goes
    // to a folder made from its location and the main page's, under a name
    // no other part has taken.
    void computeFolderPath(const MhtFile& root, MhtTakenPaths& taken);
    // The ranges of the values of the scanned page's `name` attributes that
    // equal `value` (ignoring case, without quotes, URL-decoded), in order.
    std::vector<platform::Range> findAttriNameAndValue(std::u16string_view name, std::u16string_view value) const;

    // Writes the part at its place below the writer's folder: a part with
    // text in its charset (its original bytes when the text does not encode
    // back), any other its decoded bytes. A base64 body not decoded yet is
    // decoded a block at a time as it is written, never held whole.
    [[nodiscard]] std::optional<platform::Error> saveToFile(ExtractionWriter& writer) const;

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
    bool isDecoded_ = false;

    bool hasText_ = false;
    std::u16string text_;
    std::unique_ptr<CodeFormatParser> formatParser_;
};
