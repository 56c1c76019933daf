#pragma once
// Reads an MHT web archive: a MIME message, usually a multipart tree of an
// HTML page and what the page uses. The archive's bytes are held once (read
// into memory or mapped) and split where they lie, entity by entity along
// the boundaries; every leaf entity becomes an MhtFile whose body is a view
// into those bytes, decoded from quoted-printable or base64 on demand.
//
// Nothing is reported as an error: an archive that yields no part leaves
// `files` empty. Runs on the caller's thread and stops early when its
// platform::Thread is cancelled.
//
// `parser` then unpacks the parts into a fresh run folder below the
// library's temporary folder, with the links between them rewritten to
// relative paths (MhtFormatParserUnpack.cpp, MhtFormatParserLinks.cpp).

#include "web/MhtFile.h"
#include "web/MhtFindObject.h"
#include "web/MhtHeader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class MhtFormatParser {
public:
    // Multipart entities nested deeper than this are skipped, not split.
    static constexpr size_t MaxNesting = 64;

    explicit MhtFormatParser(std::string fileURL);
    explicit MhtFormatParser(std::vector<uint8_t> data);
    MhtFormatParser(const MhtFormatParser&) = delete;
    MhtFormatParser& operator=(const MhtFormatParser&) = delete;

    static std::unique_ptr<MhtFormatParser> instanceWithFileURL(std::string fileURL);
    static std::unique_ptr<MhtFormatParser> instanceWithData(std::vector<uint8_t> data);

    // Reads the archive, splits it into parts, drops the empty ones and
    // decodes the rest: true when parts remain. False as well when the
    // archive cannot be read, has no line break, or the thread was cancelled.
    [[nodiscard]] bool readArchive();
    // readArchive without decoding: unpacking decodes a binary part only
    // while writing it, so the decoded archive is never held whole.
    [[nodiscard]] bool splitArchive();

    // The steps of readArchive, for callers that drive them one by one.
    // Sets returnCode and returnCode2 from the first line break of the bytes.
    void findReturnCode();
    // Splits one MIME entity, recursively; `depth` counts the multipart
    // entities around it.
    void parserText(std::string_view entity, size_t depth = 0);
    // The record a header describes: a leaf (appended to `files`), a
    // multipart entity (not appended, its boundary made current), or
    // nothing for a multipart entity without a boundary.
    std::shared_ptr<MhtFile> parseHeader(const MhtHeader::HeaderMap& header);
    // Drops the parts with an empty body; true.
    bool deleteEmptyFile();
    // Decodes every part's body; false when the thread was cancelled first.
    bool decodeContent();

    // --- unpacking -------------------------------------------------------------

    // Pending replacements, per part.
    using ReplacementSet = std::unordered_map<MhtFile*, std::vector<MhtFindObject>>;

    // Reads the archive and writes its parts below a new run folder: the
    // main page's path ("<run folder>/index.html" for a page), or "" when
    // nothing could be read, no run folder could be made, or the thread was
    // cancelled (the parts written before then stay).
    std::string parser();

    // The temporary folder's "Mht" folder; nothing when there is no
    // temporary folder.
    static std::optional<std::string> mhtTempDirectory();
    // A new run folder in it, made before it is returned.
    static std::optional<std::string> tempRootFolder();

    // The ranges where the page's href and src values name the target: by
    // its "cid:" when it has one, else by its location.
    static std::vector<platform::Range> findLocation(const MhtFile& target, const MhtFile& page);

    static void addFindObjects(const std::vector<platform::Range>& ranges, MhtFile& file,
                               const std::u16string& replaceString, ReplacementSet& set);
    // Keeps one replacement per stretch of text (the longest, then the one
    // added first) and orders each part's by descending start.
    static void orderedFindObjects(ReplacementSet& set);
    static void replaceFileFindObjects(ReplacementSet& set);

    // Why the last reading or unpacking gave nothing (the file cannot be
    // read, is no MIME message, holds no part, nests too deep, was
    // cancelled...); empty after a success.
    const std::string& failure() const { return failure_; }

    bool alternative() const { return alternative_; }
    int32_t mode() const { return mode_; }
    void setMode(int32_t mode) { mode_ = mode; }
    const std::vector<std::shared_ptr<MhtFile>>& files() const { return files_; }
    const std::shared_ptr<MhtFile>& rootFile() const { return rootFile_; }
    // The archive file; "" when reading from bytes.
    const std::string& fileURL() const { return fileURL_; }
    // The archive's line break: "\r\n", "\n" or "\r"; "" before it is found.
    const std::string& returnCode() const { return returnCode_; }
    const std::string& returnCode2() const { return returnCode2_; }
    // The charset detected over the archive's first bytes; header bytes that
    // are not UTF-8 are read in it.
    const std::string& encodingName() const { return encodingName_; }
    const std::string& start() const { return start_; }
    const std::string& subject() const { return subject_; }
    const std::string& boundary() const { return boundary_; }
    const std::string& originalURISpec() const { return originalURISpec_; }
    const std::vector<std::string>& boundaryStack() const { return boundaryStack_; }
    // The archive's bytes once read (the buffer given, or the mapped file).
    std::string_view data() const { return bytes_; }

private:
    bool loadBytes();
    // Notes the reason and answers false.
    bool failWith(std::string reason);
    void chooseRoot();
    // Where a page's link may lead: each reference's first part, and its
    // place among the pages (pages.size() for a part that is no page).
    struct LinkTarget {
        MhtFile* part;
        size_t pageIndex;
    };
    struct LinkTargets {
        std::unordered_map<std::u16string, LinkTarget> exact;
        std::unordered_map<std::u16string, LinkTarget> folded; // keys lower-cased
        const LinkTarget* find(const std::u16string& reference) const;
    };
    LinkTargets pageLinkTargets(const std::vector<MhtFile*>& pages) const;
    void addPageLinks(size_t index, MhtFile& page, const LinkTargets& targets, ReplacementSet& set) const;
    void addStyleSheetLinks(const std::vector<MhtFile*>& styleSheets, const std::vector<MhtFile*>& images,
                            ReplacementSet& set) const;
    std::string headerText(std::string_view header) const;
    void walkMultipart(std::string_view body, size_t depth);
    void popBoundary();
    void sniffOctetStream(MhtFile& file) const;

    bool alternative_ = false;
    int32_t mode_ = 0;
    std::vector<std::shared_ptr<MhtFile>> files_;
    std::shared_ptr<MhtFile> rootFile_;
    std::string fileURL_;
    std::string returnCode_;
    std::string returnCode2_;
    std::string encodingName_;
    std::string start_;
    std::string subject_;
    std::string boundary_;
    std::string originalURISpec_;
    std::vector<std::string> boundaryStack_;
    std::string failure_;
    bool tooDeep_ = false; // a multipart entity was skipped for its depth

    // What holds the bytes (a buffer or a mapping); the parts share it.
    std::shared_ptr<const void> owner_;
    std::string_view bytes_;
    std::vector<uint8_t> pendingData_;
};
