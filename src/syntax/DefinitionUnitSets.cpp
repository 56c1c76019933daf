/*
 * Builds, caches and hands out one DefinitionUnitSets per syntax definition. make copies the
 * comment markers through usableMarker and fills the delimiter, opener and keyword-initial bit
 * tables from the definition. forDefinition keeps the results in a map keyed by definition address
 * and guarded by a mutex. Each entry holds only a weak link, so a cached table never keeps its
 * definition alive.
 */
#include "syntax/DefinitionUnitSets.h"

#include "syntax/CodeFormatParser.h"
#include "syntax/StxParser.h"

#include <unicode/utf16.h>

#include <map>
#include <mutex>
#include <string>

namespace {

void addFirstUnit(DefinitionUnitSets::UnitSet& set, const std::u16string& sign)
{
    // Only the first unit is marked; an empty sign, or one starting with a surrogate, marks
    // nothing, since the table is indexed by single units.
    if (!sign.empty() && !U16_IS_SURROGATE(sign.front()))
        set.set(sign.front());
}

// A marker that could match half a surrogate pair is no marker.
std::u16string usableMarker(const std::u16string& marker)
{
    // A marker starting with a low surrogate or ending with a high one would be split mid-pair, so
    // it becomes empty and matches nothing.
    if (!marker.empty() && (U16_IS_TRAIL(marker.front()) || U16_IS_LEAD(marker.back())))
        return {};
    return marker;
}

std::shared_ptr<const DefinitionUnitSets> make(const StxParser& stx)
{
    auto sets = std::make_shared<DefinitionUnitSets>();
    sets->lineComment = usableMarker(stx.lineComment());
    sets->lineComment2 = usableMarker(stx.lineComment2());
    sets->commentOn = usableMarker(stx.commentOn());
    sets->commentOff = usableMarker(stx.commentOff());
    sets->commentOn2 = usableMarker(stx.commentOn2());
    sets->commentOff2 = usableMarker(stx.commentOff2());
    // Blanks and line ends delimit words whatever the definition lists.
    sets->delimiters = CodeFormatParser::emptyCharsSet();
    for (const char16_t c : stx.delimiter())
        if (!U16_IS_SURROGATE(c))
            sets->delimiters.set(c);

    for (const std::u16string* sign : {&stx.commentOn(), &stx.commentOn2(), &stx.lineComment(), &stx.lineComment2()})
        addFirstUnit(sets->openers, *sign);
    // A zero quote means none and is skipped.
    for (const char16_t quote : {stx.quotetion1(), stx.quotetion2()})
        if (quote && !U16_IS_SURROGATE(quote))
            sets->openers.set(quote);

    for (const auto& entry : stx.allKeywords()) {
        const std::u16string& keyword = entry.first;
        const char16_t first = keyword.empty() ? 0 : keyword.front();
        // Keywords beginning at 0x80 or above set nothing: the table covers ASCII only.
        if (first >= 0x80)
            continue;
        sets->keywordFirstUnits.set(first);
        // Without CASE the table holds lower-case forms of any-case words.
        if (!stx.caseSensive() && first >= u'a' && first <= u'z')
            sets->keywordFirstUnits.set(first - u'a' + u'A');
    }
    return sets;
}

} // namespace

std::shared_ptr<const DefinitionUnitSets>
DefinitionUnitSets::forDefinition(const std::shared_ptr<const StxParser>& definition)
{
    // A null definition gets one shared, all-empty set of tables: no markers and no bits.
    static const auto none = std::make_shared<const DefinitionUnitSets>();
    if (!definition)
        return none;

    struct Entry {
        std::weak_ptr<const StxParser> definition;
        std::shared_ptr<const DefinitionUnitSets> sets;
    };
    static std::mutex mutex;
    // Keyed by raw address; the weak pointer tells a live entry from one whose definition has
    // gone.
    static std::map<const StxParser*, Entry> made;

    const std::lock_guard lock(mutex);
    const auto found = made.find(definition.get());
    // An expired entry may name a new definition at the same address.
    if (found != made.end() && found->second.definition.lock() == definition)
        return found->second.sets;
    // Expired entries are swept only when a new table is built, so right after a build the map
    // holds live definitions alone.
    std::erase_if(made, [](const auto& item) { return item.second.definition.expired(); });
    auto sets = make(*definition);
    // Also overwrites an expired entry left at the same address.
    made[definition.get()] = Entry{definition, sets};
    return sets;
}
