/*
 * Picks one charset for all of an archive's undeclared names, trying in turn UTF-8, the user's DOS
 * page checked by script, detector candidates tested by decoding, and the engine's fallbacks. The
 * names come as one buffer with end offsets. readsAsItsScript splits that buffer into single
 * names, while detection and the decoding tests see it whole.
 */
#include "Archive/core/RawNameCharset.h"

#include "Archive/core/OemCodePage.h"
#include "base/text/DetectorCharacter.h"
#include "base/text/EncodingUtil.h"
#include "base/text/NameScript.h"
#include "base/text/StringEncoding.h"

#include <algorithm>

namespace RawNameCharset {

namespace {

// Detection wants some bytes to work on: short samples are repeated.
constexpr size_t MinimumDetectionSample = 100;

// Whether every name reads in the charset as a name of the charset's own
// script; false for a charset without one (several bytes a character).
bool readsAsItsScript(const Names& names, const std::string& charset)
{
    const uint64_t encoding = EncodingUtil::convertStringToNSStringEncoding(charset);
    const std::optional<int32_t> script = NameScript::scriptOf(encoding);
    if (!script)
        return false;
    // Each name runs from the previous end to its own, so ends {3, 7} give bytes 0 to 3 and 3 to
    // 7; with no ends the loop is skipped and the answer is true.
    size_t begin = 0;
    for (const size_t end : names.ends) {
        const std::optional<std::string> name =
            StringEncoding::decode(names.bytes.data() + begin, end - begin, encoding);
        if (!name || !NameScript::readsAs(*name, *script))
            return false;
        begin = end;
    }
    return true;
}

// The first candidate that reads the whole sample; empty when none does.
std::string firstThatDecodes(const std::vector<std::string>& candidates, const std::vector<uint8_t>& sample)
{
    return EncodingUtil::detectWithCharsetsRetrunCharset(candidates, sample);
}

} // namespace

std::vector<uint8_t> detectionSample(std::vector<uint8_t> bytes)
{
    // An empty input would never grow, so the loop below would never end.
    if (bytes.empty())
        return bytes;
    // The bytes are doubled, so 30 bytes become 60 and then 120.
    while (bytes.size() < MinimumDetectionSample) {
        const std::vector<uint8_t> copy = bytes;
        bytes.insert(bytes.end(), copy.begin(), copy.end());
    }
    return bytes;
}

std::string choose(const Names& names, const Rules& rules)
{
    // A buffer that decodes whole as UTF-8 needs no charset, and an empty one has nothing to read;
    // both give the empty answer.
    if (names.bytes.empty() || StringEncoding::decode(names.bytes, StringEncoding::kUTF8StringEncoding))
        return {};
    if (names.maybeDos) {
        const std::string page = OemCodePage::ofUserLanguage();
        if (!page.empty() && readsAsItsScript(names, page))
            return page;
    }
    std::vector<std::string> candidates;
    if (std::string dos = DetectorCharacter::detectorDosCodePage(names.bytes.data(), names.bytes.size()); !dos.empty())
        candidates.push_back(std::move(dos));
    const std::vector<uint8_t> sample = detectionSample(names.bytes);
    for (const std::string& detected : DetectorCharacter::detectorNameEvidence(
             sample.data(), std::min(sample.size(), DetectorCharacter::kSampleLength)))
        candidates.push_back(names.maybeDos && rules.forDetected ? rules.forDetected(detected) : detected);
    // Candidates are tested against the full names, not the repeated sample, and in order: the
    // page the letters show first, then the detector's guesses.
    if (std::string found = firstThatDecodes(candidates, names.bytes); !found.empty())
        return found;
    for (const std::string& fallback : rules.whenUndecided)
        if (readsAsItsScript(names, fallback))
            return fallback;
    return firstThatDecodes(rules.whenUndecided, names.bytes);
}

} // namespace RawNameCharset
