/*
 * Turns an undo manager into JSON and back. Encoding walks the manager's stacks through
 * encodeEntries, writing each change's fields and each group as a nested stack, and folds an open
 * group in as the top undo entry. Decoding runs through a Reader that checks every key and type
 * and stores the first problem in the caller's error. decodeManager then replays both stacks'
 * ranges over the archived text's length before it builds the manager.
 */
#include "base/undo/UnDoArchiver.h"

#include <climits>
#include <optional>

#include "base/text/Utf16Text.h"

using nlohmann::json;

namespace UnDoArchiver {

namespace {

json encodeText(const std::u16string& text)
{
    // An unpaired surrogate makes the exact conversion fail; "a" followed by a lone 0xD800 is
    // written as [97, 55296].
    if (auto utf8 = Utf16Text::toUtf8Exactly(text))
        return std::move(*utf8);
    json units = json::array();
    for (char16_t unit : text)
        units.push_back(static_cast<unsigned>(unit));
    return units;
}

json encodeEntry(const Stack::Entry& entry)
{
    // A null change or group becomes JSON null, which encodeEntries then drops.
    if (const auto* item = std::get_if<std::shared_ptr<UnDoManagerItem>>(&entry))
        return *item ? encode(**item) : json();
    const auto& group = std::get<std::shared_ptr<Stack>>(entry);
    return group ? encode(*group) : json();
}

json encodeEntries(const std::vector<Stack::Entry>& entries)
{
    json items = json::array();
    for (const auto& entry : entries)
        if (json encoded = encodeEntry(entry); !encoded.is_null())
            items.push_back(std::move(encoded));
    return {{"$class", "Stack"}, {"items", std::move(items)}};
}

// Each reader answers nothing and leaves its reason in `error`.
class Reader {
public:
    // Holds a reference, so the error must outlive the reader; each decode function builds its
    // own.
    explicit Reader(platform::Error& error) : error_(error) {}

    // Always returns false, so callers can return it directly; each call replaces the earlier
    // message and uses code 1 of errorDomain.
    bool fail(const std::string& reason)
    {
        error_ = platform::Error(errorDomain, 1, "Malformed undo archive: " + reason);
        return false;
    }

    bool isObjectOf(const json& value, const char* className)
    {
        if (!value.is_object())
            return fail(std::string("a ") + className + " is not an object");
        const auto found = value.find("$class");
        if (found == value.end() || !found->is_string() || found->get_ref<const std::string&>() != className)
            return fail(std::string("an object is not of the class ") + className);
        return true;
    }

    const json* member(const json& object, const char* key)
    {
        // The pointer refers into object and is valid only while object is.
        const auto found = object.find(key);
        if (found == object.end()) {
            fail(std::string("\"") + key + "\" is missing");
            return nullptr;
        }
        return &*found;
    }

    std::optional<uint64_t> unsignedNumber(const json& object, const char* key)
    {
        const json* value = member(object, key);
        if (!value)
            return std::nullopt;
        // The parser stores non-negative integers as unsigned, but a signed value that is not
        // negative is accepted too; floats, strings and negatives fail.
        if (value->is_number_unsigned())
            return value->get<uint64_t>();
        if (value->is_number_integer() && value->get<int64_t>() >= 0)
            return static_cast<uint64_t>(value->get<int64_t>());
        fail(std::string("\"") + key + "\" is not an unsigned integer");
        return std::nullopt;
    }

    std::optional<int32_t> int32Number(const json& object, const char* key)
    {
        const json* value = member(object, key);
        if (!value)
            return std::nullopt;
        // Both signed and unsigned forms are range-checked before narrowing, so 2147483648 or
        // -2147483649 fail instead of wrapping.
        if (value->is_number_unsigned() && value->get<uint64_t>() <= INT32_MAX)
            return static_cast<int32_t>(value->get<uint64_t>());
        if (value->is_number_integer() && !value->is_number_unsigned() && value->get<int64_t>() >= INT32_MIN &&
            value->get<int64_t>() <= INT32_MAX)
            return static_cast<int32_t>(value->get<int64_t>());
        fail(std::string("\"") + key + "\" is not a 32-bit integer");
        return std::nullopt;
    }

    std::optional<std::u16string> text(const json& object, const char* key)
    {
        const json* value = member(object, key);
        if (!value)
            return std::nullopt;
        // A string must be valid UTF-8; any other value must be an array of units, as encodeText
        // writes it.
        if (value->is_string()) {
            auto decoded = Utf16Text::fromUtf8(value->get_ref<const std::string&>());
            if (!decoded)
                fail(std::string("\"") + key + "\" is not UTF-8");
            return decoded;
        }
        if (!value->is_array()) {
            fail(std::string("\"") + key + "\" is not a text");
            return std::nullopt;
        }
        std::u16string units;
        units.reserve(value->size());
        for (const json& unit : *value) {
            // Negative numbers are not unsigned, so -1 fails here, along with 65536 and anything
            // that is not a number.
            if (!unit.is_number_unsigned() || unit.get<uint64_t>() > 0xFFFF) {
                fail(std::string("\"") + key + "\" holds something other than UTF-16 units");
                return std::nullopt;
            }
            units.push_back(static_cast<char16_t>(unit.get<uint64_t>()));
        }
        return units;
    }

    std::shared_ptr<UnDoManagerItem> item(const json& archive)
    {
        if (!isObjectOf(archive, "UnDoManagerItem"))
            return nullptr;
        const auto location = unsignedNumber(archive, "location");
        // Each field is read only when the one before it succeeded, so the error names the first
        // missing or wrong field and is not overwritten by a later one.
        const auto length = location ? unsignedNumber(archive, "length") : std::nullopt;
        auto replaceString = length ? text(archive, "replaceString") : std::nullopt;
        const auto dataType = replaceString ? int32Number(archive, "dataType") : std::nullopt;
        if (!dataType)
            return nullptr;
        // Written as a subtraction so the check itself cannot wrap: location UINT64_MAX with
        // length 1 is refused.
        if (*length > UINT64_MAX - *location) {
            fail("a change's range ends past the largest location");
            return nullptr;
        }
        return UnDoManagerItem::instanceWithRange(*location, *length, std::move(*replaceString), *dataType);
    }

    // Groups hold changes only, which also bounds how deep decoding goes.
    std::shared_ptr<Stack> stack(const json& archive, bool isGroup)
    {
        if (!isObjectOf(archive, "Stack"))
            return nullptr;
        const json* items = member(archive, "items");
        if (!items)
            return nullptr;
        if (!items->is_array()) {
            fail("a stack's \"items\" is not an array");
            return nullptr;
        }
        auto decoded = Stack::instance();
        for (const json& entry : *items) {
            // An object whose $class is missing or not "Stack" is decoded as a change, and a
            // non-object entry fails there as not an object.
            const bool isStack = entry.is_object() && entry.value("$class", json()) == "Stack";
            // The top-level call passes false and its nested groups pass true, so recursion stops
            // at depth two.
            if (isStack && isGroup) {
                fail("a group holds a group");
                return nullptr;
            }
            Stack::Entry next;
            if (isStack)
                next = stack(entry, true);
            else
                next = item(entry);
            // A failed entry has already set the error; the partly built stack is discarded.
            if (std::visit([](const auto& pointer) { return pointer == nullptr; }, next))
                return nullptr;
            decoded->push(std::move(next));
        }
        return decoded;
    }

private:
    platform::Error& error_;
};

// Whether the change's range lies inside a text of `length` units; if so,
// `length` becomes that of the text after the change. Only lengths decide
// whether a history fits, so the text itself is never rebuilt: replaying a
// long history over a long text would cost their product.
bool applyTo(uint64_t& length, const UnDoManagerItem& change)
{
    // Checked without adding, so nothing wraps: with length 10, location 8 and length 3 fail
    // because 3 > 10 - 8.
    if (change.location() > length || change.length() > length - change.location())
        return false;
    // With length 10, replacing 3 units with "hello" leaves 10 - 3 + 5 = 12.
    length = length - change.length() + change.replaceString().size();
    return true;
}

// Whether every entry, from the top down, fits the text that the entries
// above it leave, as undo (or redo) will apply them.
bool replays(uint64_t length, const Stack& stack)
{
    const auto& entries = stack.items();
    // Entries go top first, as undo or redo pops them, and inside a group also top first, as
    // applyGroup applies them.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (const auto* item = std::get_if<std::shared_ptr<UnDoManagerItem>>(&*entry)) {
            if (!applyTo(length, **item))
                return false;
            continue;
        }
        // Only stacks that stack() decoded reach here, so every group is non-null and holds only
        // non-null changes.
        const auto& changes = std::get<std::shared_ptr<Stack>>(*entry)->items();
        for (auto change = changes.rbegin(); change != changes.rend(); ++change)
            if (!applyTo(length, *std::get<std::shared_ptr<UnDoManagerItem>>(*change)))
                return false;
    }
    return true;
}

} // namespace

json encode(const UnDoManagerItem& item)
{
    return {{"$class", "UnDoManagerItem"},
            {"location", item.location()},
            {"length", item.length()},
            {"replaceString", encodeText(item.replaceString())},
            {"dataType", item.dataType()}};
}

json encode(const Stack& stack) { return encodeEntries(stack.items()); }

json encode(const UnDoManager& manager)
{
    // A copy of the entry pointers, so archiving leaves the manager's stacks as they were; the
    // open group is copied into a new stack of its own.
    std::vector<Stack::Entry> undoEntries = manager.undoStack().items();
    if (const Stack* group = manager.openGroup(); group && !group->isEmpty())
        undoEntries.push_back(std::make_shared<Stack>(*group));
    return {{"$class", "UnDoManager"},
            {"sourceString", encodeText(manager.sourceString())},
            {"undoStack", encodeEntries(undoEntries)},
            {"redoStack", encode(manager.redoStack())}};
}

// Compact JSON with no indentation.
std::string archivedData(const UnDoManager& manager) { return encode(manager).dump(); }

std::shared_ptr<UnDoManagerItem> decodeItem(const json& archive, platform::Error& error)
{
    return Reader(error).item(archive);
}

std::shared_ptr<Stack> decodeStack(const json& archive, platform::Error& error)
{
    return Reader(error).stack(archive, false);
}

std::shared_ptr<UnDoManager> decodeManager(const json& archive, platform::Error& error)
{
    Reader reader(error);
    if (!reader.isObjectOf(archive, "UnDoManager"))
        return nullptr;
    auto sourceString = reader.text(archive, "sourceString");
    if (!sourceString)
        return nullptr;
    // Both stacks are checked from the same text, because the top of either applies to the current
    // text: undo walks the undo stack and redo walks the redo stack.
    std::shared_ptr<Stack> stacks[2];
    const char* keys[2] = {"undoStack", "redoStack"};
    for (int which = 0; which < 2; ++which) {
        const json* value = reader.member(archive, keys[which]);
        stacks[which] = value ? reader.stack(*value, false) : nullptr;
        if (!stacks[which])
            return nullptr;
        if (!replays(sourceString->size(), *stacks[which])) {
            reader.fail(std::string("a change on the ") + keys[which] + " does not fit the text");
            return nullptr;
        }
    }
    return std::make_shared<UnDoManager>(std::move(*sourceString), std::move(stacks[0]), std::move(stacks[1]));
}

std::shared_ptr<UnDoManager> unarchiveManager(std::string_view data, platform::Error& error)
{
    // With exceptions turned off, a parse error yields a discarded value instead of a throw.
    const json archive = json::parse(data, nullptr, false);
    if (archive.is_discarded()) {
        Reader(error).fail("not JSON");
        return nullptr;
    }
    return decodeManager(archive, error);
}

} // namespace UnDoArchiver
