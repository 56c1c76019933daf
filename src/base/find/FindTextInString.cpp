/*
 * Finds a pattern in UTF-16 text, either literally or as an ICU regular expression. Literal search
 * walks from hit to hit, letting a FindTextScanner jump to candidate starts and comparing units
 * exactly or code points after case folding, then filters by word boundaries on request. Regex
 * search compiles the pattern, reads the text in place through a UText and polls a stop check
 * between and during matches. The item functions turn hits into FindTextItem lists, giving regex
 * matches their own replacement expansions.
 */
#include "base/find/FindTextInString.h"

#include "base/find/FindTextError.h"
#include "base/find/FindTextItemMaker.h"
#include "base/find/FindTextScanner.h"
#include "base/text/Utf16Text.h"
#include "platform/Thread.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>

namespace FindTextInString {

namespace {

// Without a given check, the search stops when the thread that called it is cancelled; that thread
// is captured here.
StopCheck orThreadCancelled(const StopCheck& stop)
{
    if (stop)
        return stop;
    platform::Thread* thread = &platform::Thread::current();
    return [thread] { return thread->isCancelled(); };
}

// Word characters for whole-word matching, judged per code point.
bool isWordCharacter(UChar32 c)
{
    // Underscore and hyphen count as word characters, so "ab" in "x-ab" is not a whole word.
    constexpr uint32_t wordCategories = U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK;
    return c == u'_' || c == u'-' || (U_GET_GC_MASK(c) & wordCategories) != 0;
}

// Reads a surrogate pair as one code point; 0 stands for the start of the text.
UChar32 codePointBefore(std::u16string_view text, size_t index)
{
    if (index == 0)
        return 0;
    UChar32 c;
    U16_PREV(text.data(), 0, index, c);
    return c;
}

UChar32 codePointAt(std::u16string_view text, size_t index)
{
    if (index >= text.size())
        return 0;
    UChar32 c;
    U16_NEXT(text.data(), index, text.size(), c);
    return c;
}

// Code point 0 stands for a text edge; a NUL in the text counts the same, not being a word
// character.
bool isWholeWord(std::u16string_view text, size_t location, size_t length)
{
    const UChar32 before = codePointBefore(text, location);
    const UChar32 after = codePointAt(text, location + length);
    return (before == 0 || !isWordCharacter(before)) && (after == 0 || !isWordCharacter(after));
}

// The folded code point at index, and how many units it takes.
UChar32 foldedAt(std::u16string_view text, size_t index, size_t& units)
{
    const char16_t unit = text[index];
    // A non-surrogate unit folds through the lookup table; a pair, or a lone surrogate taken as
    // one unit, folds through ICU.
    if (!U16_IS_SURROGATE(unit)) {
        units = 1;
        return FindTextScanner::bmpFolding()[unit];
    }
    size_t next = index;
    UChar32 c;
    U16_NEXT(text.data(), next, text.size(), c);
    units = next - index;
    return u_foldCase(c, U_FOLD_CASE_DEFAULT);
}

std::vector<UChar32> foldedCodePoints(std::u16string_view pattern)
{
    std::vector<UChar32> folded;
    for (size_t i = 0, units = 0; i < pattern.size(); i += units)
        folded.push_back(foldedAt(pattern, i, units));
    return folded;
}

// The length in text units of a folded match of the pattern at index, or 0.
size_t foldedMatchAt(std::u16string_view text, size_t index, const std::vector<UChar32>& pattern)
{
    // The text is folded one code point at a time as it is compared, so the length returned is in
    // the text's own units.
    size_t at = index;
    for (const UChar32 wanted : pattern) {
        if (at >= text.size())
            return 0;
        size_t units = 0;
        if (foldedAt(text, at, units) != wanted)
            return 0;
        at += units;
    }
    return at - index;
}

bool insideSurrogatePair(std::u16string_view text, size_t index)
{
    return index > 0 && index < text.size() && U16_IS_TRAIL(text[index]) && U16_IS_LEAD(text[index - 1]);
}

struct Hit {
    size_t location;
    size_t length;
};

// The first hit at or after `from`, or a zero-length hit at the text's end.
Hit nextExact(std::u16string_view text, std::u16string_view pattern, const FindTextScanner& scanner, size_t from)
{
    // Each candidate from the scanner is compared in full; one too near the end compares short and
    // fails.
    for (size_t at = scanner.next(text, from); at != FindTextScanner::npos; at = scanner.next(text, at + 1))
        if (text.substr(at, pattern.size()) == pattern)
            return {at, pattern.size()};
    return {text.size(), 0};
}

// `scanner`, when there is one, finds the places where the first code
// point can match; without it every place is tried.
Hit nextFolded(std::u16string_view text, const std::vector<UChar32>& pattern,
               const std::optional<FindTextScanner>& scanner, size_t from)
{
    // With a scanner, i jumps to the next candidate, and after a failed try the loop's ++i moves
    // past it; without one, trail units of pairs are skipped so that tries start on code points.
    for (size_t i = from; i < text.size(); ++i) {
        if (scanner) {
            i = scanner->next(text, i);
            if (i == FindTextScanner::npos)
                break;
        } else if (insideSurrogatePair(text, i)) {
            continue;
        }
        if (const size_t length = foldedMatchAt(text, i, pattern))
            return {i, length};
    }
    return {text.size(), 0};
}

std::u16string_view groupText(std::u16string_view text, icu::RegexMatcher& match, int32_t group)
{
    UErrorCode status = U_ZERO_ERROR;
    const int64_t start = match.start64(group, status);
    const int64_t end = match.end64(group, status);
    // A group that took no part in the match has a start of -1 and becomes an empty view, as does
    // any ICU failure.
    if (U_FAILURE(status) || start < 0 || end < start)
        return {};
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

std::vector<FindTextItem> regexItems(std::u16string_view text, const FindTextOptions& options,
                                     platform::Error* error, const StopCheck& stop)
{
    // No shared replacement: with a replacement string, each item carries its own expansion.
    FindTextItemMaker items(text, {});
    const icu::UnicodeString replacement(options.replaceString.data(),
                                         static_cast<int32_t>(options.replaceString.size()));
    // appendReplacement also copies the text between the previous match and
    // this one; that prefix is dropped so that each item gets its own match's
    // expansion only.
    icu::UnicodeString expanded;
    size_t previousEnd = 0;
    const bool expands = !options.replaceString.empty();
    const bool compiled = findTextWithRegex(text, options, error, [&](icu::RegexMatcher& match) {
        UErrorCode status = U_ZERO_ERROR;
        const auto start = static_cast<size_t>(match.start64(status));
        const auto end = static_cast<size_t>(match.end64(status));
        if (!expands) {
            items.add({start, end - start});
            return;
        }
        std::u16string replaced;
        expanded.remove();
        match.appendReplacement(expanded, replacement, status);
        // The text is no longer than MaxTextLength, so the gap fits.
        const auto prefix = static_cast<int32_t>(start - previousEnd);
        if (U_SUCCESS(status) && expanded.length() >= prefix)
            replaced.assign(expanded.getBuffer() + prefix, expanded.getBuffer() + expanded.length());
        previousEnd = end;
        items.add({start, end - start}, std::move(replaced));
    }, stop);
    // A bad pattern, a text that is too long or a search that gave up drops everything found: the
    // list is empty and *error says why.
    if (!compiled)
        return {};
    return items.items();
}

// ICU asks this during long matches; answering false ends the match with
// U_REGEX_STOPPED_BY_CALLER.
UBool U_CALLCONV keepMatching(const void* context, int32_t)
{
    return !(*static_cast<const StopCheck*>(context))();
}

// ICU's limit counts the ticks of one find(), which scans the text up to
// its match: a long text gets time in proportion.
int32_t timeLimit(int32_t base, size_t textLength)
{
    constexpr size_t UnitsPerTick = 100;
    // A base of 0 or less stays 0, which ICU takes as no limit. Otherwise one tick is added per
    // 100 units: base 50 with 20,000 units gives 250.
    if (base <= 0)
        return 0;
    return static_cast<int32_t>(std::min<size_t>(INT32_MAX, static_cast<size_t>(base) + textLength / UnitsPerTick));
}

bool fail(platform::Error* error, FindTextError::Code code, std::string description)
{
    // Writes the error only when the caller gave somewhere to put it.
    if (error)
        *error = FindTextError::make(code, std::move(description));
    return false;
}

std::string givingUpReason(UErrorCode status)
{
    switch (status) {
    case U_REGEX_STACK_OVERFLOW:
        return "gave up: it ran out of backtracking memory (U_REGEX_STACK_OVERFLOW)";
    case U_REGEX_TIME_OUT:
        return "gave up: it ran out of time (U_REGEX_TIME_OUT)";
    default:
        return std::string("gave up (") + u_errorName(status) + ")";
    }
}

icu::UnicodeString unicodeString(std::u16string_view text)
{
    return icu::UnicodeString(text.data(), static_cast<int32_t>(text.size()));
}

} // namespace

// Start of the line holding range.location: one past the previous newline, or 0. In "ab", newline,
// "cd", a range at 4 gives 3.
size_t findPrevousNewLineOrFirst(std::u16string_view text, FindRange range)
{
    if (range.location == 0)
        return 0;
    const size_t newline = text.rfind(u'\n', range.location - 1);
    return newline == std::u16string_view::npos ? 0 : newline + 1;
}

size_t findNextNewLineOrEnd(std::u16string_view text, FindRange range)
{
    // Index of the first newline at or after end(), or the text's size; a range ending just before
    // a newline gives that newline's index.
    if (range.end() >= text.size())
        return text.size();
    const size_t newline = text.find(u'\n', range.end());
    return newline == std::u16string_view::npos ? text.size() : newline;
}

char16_t getPreviousChar(std::u16string_view text, size_t index)
{
    // Gives 0 at the start and past the end; an index equal to the size gives the last unit.
    return index == 0 || index > text.size() ? 0 : text[index - 1];
}

char16_t getNextChar(std::u16string_view text, size_t index)
{
    // The unit after index, not at it: in "abc", index 1 gives 'c'.
    return index + 1 < text.size() ? text[index + 1] : 0;
}

bool findText(std::u16string_view text, const FindTextOptions& options, const HitHandler& handler,
              const StopCheck& stop)
{
    // An empty text is reported as not searched; an empty pattern as searched with no hits.
    if (text.empty())
        return false;
    const std::u16string_view pattern = options.findString;
    if (pattern.empty())
        return true;
    const StopCheck stopped = orThreadCancelled(stop);
    const bool ignoreCase = options.isCaseSensitive; // true means ignore case
    const std::vector<UChar32> folded = ignoreCase ? foldedCodePoints(pattern) : std::vector<UChar32>{};
    const std::optional<FindTextScanner> scanner =
        ignoreCase ? FindTextScanner::folded(folded.front()) : FindTextScanner::exact(pattern);
    // Hits never overlap, because the search resumes after each one, even one the whole-word check
    // rejects: "ab" in "xab ab" is found at 1 and rejected, then found and kept at 4.
    for (size_t from = 0; from < text.size();) {
        const Hit hit = ignoreCase ? nextFolded(text, folded, scanner, from) : nextExact(text, pattern, *scanner, from);
        if (hit.length == 0)
            break;
        if (!options.isMatchWord || isWholeWord(text, hit.location, hit.length))
            handler(hit.location, hit.length);
        from = hit.location + hit.length;
        // Checked after each hit, so a hit already found is handled before a stop is seen.
        if (stopped())
            break;
    }
    return true;
}

bool findTextWithRegex(std::u16string_view text, const FindTextOptions& options, platform::Error* error,
                       const MatchHandler& handler, const StopCheck& stop)
{
    // Unlike findText, an empty text counts as searched with no matches.
    if (text.empty())
        return true;
    if (text.size() > MaxTextLength)
        return fail(error, FindTextError::TextTooLong,
                    "A text of " + std::to_string(text.size())
                        + " characters is longer than a regular expression search can take");
    // The added group is non-capturing, so the pattern's own group numbers stay as written.
    const std::u16string pattern =
        options.isMatchWord ? u"\\b(?:" + options.findString + u")\\b" : options.findString;
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    const uint32_t flags = options.isCaseSensitive ? UREGEX_CASE_INSENSITIVE : 0; // true means ignore case
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(unicodeString(pattern), flags, where, status));
    if (U_FAILURE(status))
        return fail(error, FindTextError::BadPattern,
                    std::string("Invalid regular expression (") + u_errorName(status) + ") at offset "
                        + std::to_string(where.offset));
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(status));
    // The matcher reads the caller's text in place.
    UText* input = utext_openUChars(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    const StopCheck stopped = orThreadCancelled(stop);
    // If the matcher or the UText could not be made, the failing status skips the loop and is
    // reported as SearchFailed.
    if (U_SUCCESS(status)) {
        matcher->reset(input);
        matcher->setMatchCallback(keepMatching, &stopped, status);
        matcher->setStackLimit(options.regexStackLimit, status);
        matcher->setTimeLimit(timeLimit(options.regexTimeLimit, text.size()), status);
    }
    // Checked before each find, and by the callback during long ones.
    while (U_SUCCESS(status) && !stopped() && matcher->find(status))
        handler(*matcher);
    // The matcher is destroyed before the UText it reads is closed, and while `stopped`, which its
    // callback points to, still lives.
    matcher.reset();
    utext_close(input);
    // A stop the caller asked for is not a failure: the matches handled so far stand.
    if (U_FAILURE(status) && status != U_REGEX_STOPPED_BY_CALLER)
        return fail(error, FindTextError::SearchFailed,
                    "The regular expression \"" + Utf16Text::toUtf8(options.findString) + "\" "
                        + givingUpReason(status));
    return true;
}

std::optional<std::vector<FindRange>> findText(std::u16string_view text, const FindTextOptions& options)
{
    std::vector<FindRange> ranges;
    // Empty only for an empty text: nullopt.
    if (!findText(text, options, [&](size_t location, size_t length) { ranges.push_back({location, length}); }))
        return std::nullopt;
    return ranges;
}

std::optional<std::vector<FindTextItem>> findTextItems(std::u16string_view text, const FindTextOptions& options,
                                                       platform::Error* error, const StopCheck& stop)
{
    // Regex items carry per-match expansions; plain hits share options.replaceString through the
    // item maker.
    if (options.isRegex)
        return regexItems(text, options, error, stop);
    FindTextItemMaker items(text, options.replaceString);
    const bool searched =
        findText(text, options, [&](size_t location, size_t length) { items.add({location, length}); }, stop);
    if (!searched)
        return std::nullopt;
    return items.items();
}

std::vector<std::u16string> findTextItems(std::u16string_view text, std::u16string_view pattern)
{
    FindTextOptions options;
    options.findString = pattern;
    options.isCaseSensitive = true; // ignore case
    std::vector<std::u16string> texts;
    platform::Error ignored;
    (void)findTextWithRegex(text, options, &ignored, [&](icu::RegexMatcher& match) {
        for (int32_t group = 0; group <= match.groupCount(); ++group)
            texts.emplace_back(groupText(text, match, group));
    });
    return texts;
}

} // namespace FindTextInString
