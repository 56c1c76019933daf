// The text of a page or style sheet, its scan, and writing a part.
#include "web/MhtFile.h"

#include "confined/ExtractionWriter.h"
#include "base/text/EncodingUtil.h"
#include "base/text/StringEncoding.h"
#include "base/text/Utf16Text.h"
#include "platform/TextStorage.h"
#include "syntax/CodeElement.h"
#include "syntax/CodeFactory.h"
#include "syntax/CodeFormatParser.h"
#include "web/MhtCoding.h"

#include <algorithm>
#include <memory>

namespace {

// Gives the text of `bytes` in the named charset, converted through UTF-8; nothing when
// StringEncoding does not know the name or the bytes do not decode in it.
std::optional<std::u16string> decoded(std::string_view bytes, const std::string& charset)
{
    const uint64_t encoding = StringEncoding::encodingForName(charset);
    if (encoding == StringEncoding::kNoStringEncoding)
        return std::nullopt;
    const auto utf8 = StringEncoding::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), encoding);
    return utf8 ? Utf16Text::fromUtf8(*utf8) : std::nullopt;
}

// Encoded text decoded per block: a part of any size costs one block.
std::optional<platform::Error> writeBase64(std::string_view encoded, ExtractionFile& file)
{
    // Each pass decodes one mebibyte of encoded text: a 2.5 MiB body takes passes at 0, 1 and 2
    // MiB, and the last pass is 0.5 MiB long.
    constexpr size_t Block = 1 << 20;
    MhtCoding::Base64Decoder decoder;
    // Left uninitialised and no larger than the part needs: most parts are
    // small, and clearing a block for each would cost more than decoding.
    const auto out = std::make_unique_for_overwrite<char[]>(
        MhtCoding::Base64Decoder::maxDecodedLength(std::min(Block, encoded.size())));
    // One decoder is kept across passes, and finish writes what it still holds after the last one;
    // an empty body runs no pass, so only finish writes.
    for (size_t at = 0; at < encoded.size(); at += Block) {
        const size_t length = decoder.decode(encoded.substr(at, Block), out.get());
        if (auto error = file.write(out.get(), length))
            return error;
    }
    const size_t last = decoder.finish(out.get());
    return file.write(out.get(), last);
}

} // namespace

// Marks the part as having text even when that text is empty, and saveToFile then writes the text
// rather than the bytes.
void MhtFile::setBinContentString(std::u16string text)
{
    text_ = std::move(text);
    hasText_ = true;
}

void MhtFile::genBinContentString()
{
    if (!isHtmlFormat() && !isCssFormat())
        return;
    // An empty result from non-empty bytes counts as a failure and falls through to detection; an
    // empty body gives empty text.
    if (auto text = decoded(binContent_, charset_); text && (!text->empty() || binContent_.empty())) {
        setBinContentString(std::move(*text));
        return;
    }
    std::string detected;
    // Detection runs over a copy of the bytes. Its charset name replaces charset_ only once the
    // detected UTF-8 also converts to UTF-16, so saveToFile encodes the text back in that charset.
    const std::vector<uint8_t> bytes(binContent_.begin(), binContent_.end());
    const auto utf8 = EncodingUtil::detectWithData(bytes, &detected);
    if (!utf8 || detected.empty())
        return;
    if (auto text = Utf16Text::fromUtf8(*utf8)) {
        charset_ = detected;
        setBinContentString(std::move(*text));
    }
}

void MhtFile::loadFormatParser()
{
    // The text is made again on each call; only a page with text is scanned, and its scanner is
    // created once and then reused.
    genBinContentString();
    if (!isHtmlFormat() || !hasText_)
        return;
    if (!formatParser_)
        formatParser_ = CodeFactory::singleInstance().codeFormatParserWithExtension("html");
    if (!formatParser_)
        return;
    auto storage = std::make_shared<platform::TextStorage>(text_);
    // The scan covers the whole text, with indexes counted in UTF-16 units.
    formatParser_->parserValueWithTextStorage(storage, 0, static_cast<int64_t>(text_.size()));
}

void MhtFile::releaseFormatParser()
{
    formatParser_.reset();
}

void MhtFile::releaseText()
{
    formatParser_.reset();
    // Swapping with an empty string frees the text's capacity, which clear would keep.
    std::u16string().swap(text_);
    hasText_ = false;
}

std::vector<platform::Range> MhtFile::findAttriNameAndValue(std::u16string_view name, std::u16string_view value) const
{
    std::vector<platform::Range> ranges;
    if (!formatParser_)
        return ranges;
    const std::u16string_view text = formatParser_->text();
    for (const auto& element : formatParser_->elementItems()) {
        // A zero-length range means the element has no match, so each element adds at most one
        // range.
        const platform::Range range = element->findRangeWithAttriNameAndValue(name, value, text);
        if (range.length > 0)
            ranges.push_back(range);
    }
    return ranges;
}

std::optional<platform::Error> MhtFile::saveToFile(ExtractionWriter& writer) const
{
    // This stays empty, and the decoded bytes are written instead, when there is no text, the text
    // has no exact UTF-8 form, the charset is unknown, or encode gives nothing.
    std::optional<std::vector<uint8_t>> encoded;
    if (hasText_) {
        const uint64_t encoding = StringEncoding::encodingForName(charset_);
        if (const auto utf8 = Utf16Text::toUtf8Exactly(text_); utf8 && encoding != StringEncoding::kNoStringEncoding)
            encoded = StringEncoding::encode(*utf8, encoding);
    }
    const std::string relative = fullRelativePath();
    ExtractionFile file = writer.createFile(relative);
    if (file.error())
        return file.error();
    std::optional<platform::Error> written;
    if (encoded)
        written = file.write(encoded->data(), encoded->size());
    else if (!isDecoded_ && encoding_ == EncodingBase64)
        written = writeBase64(content_, file);
    else
        written = file.write(binContent_.data(), binContent_.size());
    // A failed write returns at once, without calling finish.
    if (written)
        return written;
    return file.finish();
}
