#include "base/text/DetectorCharacter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>

#include <uchardet/uchardet.h>
#include <unicode/ucsdet.h>

#include "base/text/EncodingUtil.h"
#include "base/text/StringEncoding.h"
#include "platform/Thread.h"

namespace DetectorCharacter {

namespace {

struct DetectorCloser {
    void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

// At most `limit` bytes from the start of the file; nullopt when it cannot
// be opened or read.
std::optional<std::vector<uint8_t>> readFile(const std::string& path, size_t limit = SIZE_MAX)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return std::nullopt;
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    while (data.size() < limit) {
        size_t wanted = std::min(sizeof chunk, limit - data.size());
        size_t got = std::fread(chunk, 1, wanted, file.get());
        data.insert(data.end(), chunk, chunk + got);
        if (got < wanted)
            break;
    }
    if (std::ferror(file.get()))
        return std::nullopt;
    return data;
}

std::vector<std::string> orUtf8(std::optional<std::vector<std::string>> names)
{
    return names ? std::move(*names) : std::vector<std::string>{"UTF-8"};
}

// The bytes up to the first NUL inside `length`, NUL-terminated, so the
// decoding never reads past the caller's buffer.
std::string boundedCString(const char* bytes, uint64_t length)
{
    const size_t size = static_cast<size_t>(std::min<uint64_t>(length, SIZE_MAX));
    const void* nul = std::memchr(bytes, 0, size);
    return std::string(bytes, nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : size);
}

struct Match {
    std::string name;
    int32_t confidence = 0;
};

// ICU's matches in its order; nullopt when it reports none.
std::optional<std::vector<Match>> matches(const uint8_t* bytes, uint64_t length)
{
    if (!bytes && length > 0)
        return std::nullopt;
    static const char kEmpty[] = "";
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    if (U_FAILURE(status) || !detector)
        return std::nullopt;
    // ICU counts in 32 bits: a longer buffer is judged by its first 2 GiB
    // rather than by a wrapped, possibly negative, count.
    const auto count = static_cast<int32_t>(std::min<uint64_t>(length, INT32_MAX));
    ucsdet_setText(detector.get(), bytes ? reinterpret_cast<const char*>(bytes) : kEmpty, count, &status);
    int32_t matchCount = 0;
    const UCharsetMatch** found = ucsdet_detectAll(detector.get(), &matchCount, &status);
    if (U_FAILURE(status) || !found || matchCount < 1)
        return std::nullopt;
    std::vector<Match> result;
    result.reserve(static_cast<size_t>(matchCount));
    // The status is deliberately not reset: after a failed lookup ICU's later
    // answers are not to be trusted.
    for (int32_t i = 0; i < matchCount; ++i) {
        const char* name = ucsdet_getName(found[i], &status);
        const int32_t confidence = ucsdet_getConfidence(found[i], &status);
        if (U_FAILURE(status) || !name)
            break;
        result.push_back({name, confidence});
    }
    return result;
}

// What ICU gives a charset whose rules the bytes merely do not break: every
// multibyte charset and UTF-16 for a few bytes of anything that pairs up.
constexpr int32_t kNoEvidence = 10;

// ICU's matches of at least that confidence in which ASCII stays ASCII.
std::vector<std::string> nameCharsets(const uint8_t* bytes, uint64_t length, int32_t minimumConfidence)
{
    std::vector<std::string> names;
    for (Match& match : matches(bytes, length).value_or(std::vector<Match>{}))
        if (match.confidence >= minimumConfidence &&
            StringEncoding::readsAsciiAsAscii(EncodingUtil::convertStringToNSStringEncoding(match.name)))
            names.push_back(std::move(match.name));
    return names;
}

struct UchardetCloser {
    void operator()(uchardet_t detector) const { uchardet_delete(detector); }
};

// uchardet's answers that ICU's detector cannot give and that hold up on
// names: it takes Western and Central European names in code pages 437 and
// 850 for code page 852 now and then, but Cyrillic ones only for what they
// are.
constexpr const char* kDosCodePagesToldApart[] = {"IBM866"};

} // namespace

std::string detectorDosCodePage(const uint8_t* bytes, uint64_t length)
{
    if (!bytes || length == 0)
        return {};
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, UchardetCloser> detector(uchardet_new());
    if (!detector)
        return {};
    const auto sample = static_cast<size_t>(std::min<uint64_t>(length, kSampleLength));
    if (uchardet_handle_data(detector.get(), reinterpret_cast<const char*>(bytes), sample) != 0)
        return {};
    uchardet_data_end(detector.get());
    const char* found = uchardet_get_charset(detector.get());
    for (const char* name : kDosCodePagesToldApart)
        if (found && std::strcmp(found, name) == 0)
            return name;
    return {};
}

std::optional<std::vector<std::string>> detectorBytesEncoding(const uint8_t* bytes, uint64_t length)
{
    std::optional<std::vector<Match>> found = matches(bytes, length);
    if (!found)
        return std::nullopt;
    std::vector<std::string> names;
    names.reserve(found->size());
    for (Match& match : *found)
        names.push_back(std::move(match.name));
    return names;
}

std::vector<std::string> detectorNameEncoding(const uint8_t* bytes, uint64_t length)
{
    std::vector<std::string> names = nameCharsets(bytes, length, 0);
    if (std::string dos = detectorDosCodePage(bytes, length); !dos.empty())
        names.insert(names.begin(), std::move(dos));
    return names;
}

std::vector<std::string> detectorNameEvidence(const uint8_t* bytes, uint64_t length)
{
    return nameCharsets(bytes, length, kNoEvidence + 1);
}

std::optional<std::vector<std::string>> detectorDataEncoding(const std::vector<uint8_t>& data)
{
    return detectorBytesEncoding(data.data(), std::min(data.size(), kSampleLength));
}

std::optional<std::vector<std::string>> detectorFileEncoding(const std::string& path)
{
    std::optional<std::vector<uint8_t>> sample = readFile(path, kSampleLength);
    if (!sample)
        return std::nullopt;
    return detectorBytesEncoding(sample->data(), sample->size());
}

std::optional<std::string> detectorFile(const std::string& path)
{
    std::optional<std::vector<uint8_t>> data = readFile(path);
    if (!data)
        return std::nullopt;
    return EncodingUtil::detectWithCharsets(orUtf8(detectorDataEncoding(*data)), *data);
}

std::optional<std::string> detectorForData(const std::vector<uint8_t>& data)
{
    return EncodingUtil::detectWithCharsets(orUtf8(detectorBytesEncoding(data.data(), data.size())), data);
}

std::optional<std::string> detectorWithData(const std::vector<uint8_t>& data, std::string* outEncoding)
{
    std::optional<std::vector<std::string>> names = detectorDataEncoding(data);
    if (!names)
        return std::nullopt;
    for (const std::string& name : *names) {
        if (platform::Thread::current().isCancelled())
            return std::nullopt;
        std::optional<std::string> text =
            StringEncoding::decode(data, EncodingUtil::convertStringToNSStringEncoding(name));
        if (text) {
            if (outEncoding)
                *outEncoding = name;
            return text;
        }
    }
    return std::nullopt;
}

std::optional<std::string> detectorWithFilePath(const std::string& path, std::string* outEncoding)
{
    std::optional<std::vector<uint8_t>> data = readFile(path);
    if (!data)
        return std::nullopt;
    return detectorWithData(*data, outEncoding);
}

std::optional<std::string> detectorForCChar(const char* bytes, uint64_t length)
{
    if (!bytes)
        return std::nullopt;
    std::vector<std::string> names =
        orUtf8(detectorBytesEncoding(reinterpret_cast<const uint8_t*>(bytes), length));
    return EncodingUtil::detectWithCharsetsAndChar(names, boundedCString(bytes, length).c_str());
}

std::optional<std::string> detectorForCharArray(const char* bytes, uint64_t length)
{
    if (!bytes)
        return std::nullopt;
    std::vector<std::string> names =
        orUtf8(detectorBytesEncoding(reinterpret_cast<const uint8_t*>(bytes), length));
    return EncodingUtil::detectWithCharsets(names, boundedCString(bytes, length).c_str());
}

} // namespace DetectorCharacter
