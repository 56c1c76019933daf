#include "base/settings/UserDefaultUtils.h"

#include "base/settings/AESCrypt.h"
#include "platform/UserDefaults.h"

#include <mutex>

namespace UserDefaultUtils {

namespace {

using platform::UserDefaults;

// Made once for this program; changing it makes every stored password
// unreadable. Only its first 32 bytes key the cipher.
constexpr std::string_view kStoreKey = "83A01427-F6AC-4660-8080-9DC1382ADA38";

std::mutex& storeMutex()
{
    static std::mutex mutex;
    return mutex;
}

// After each write the shared store forgets what it read, so the next read
// sees the file, and a change whose write failed is not kept in memory.
bool finish(bool written)
{
    UserDefaults::standardUserDefaults().reload();
    return written;
}

const nlohmann::json* recordIn(const nlohmann::json& records, const std::string& key)
{
    const auto found = records.find(key);
    return found != records.end() && found->is_object() ? &*found : nullptr;
}

// The field's text; "" when it is missing or not text.
std::string textField(const nlohmann::json& record, const char* name)
{
    const auto field = record.find(name);
    return field != record.end() && field->is_string() ? field->get<std::string>() : std::string();
}

} // namespace

std::optional<std::string> encrypt(std::string_view text)
{
    if (text.empty())
        return std::string();
    return AESCrypt::encryptString(text, kStoreKey);
}

std::optional<std::string> decrypt(std::string_view text)
{
    if (text.empty())
        return std::string();
    return AESCrypt::decryptString(text, kStoreKey);
}

bool saveCommonInfo(const nlohmann::json& record, const std::string& userDefaultsKey, const std::string& key,
                    const std::string& oldKey)
{
    if (userDefaultsKey.empty() || key.empty() || !record.is_object())
        return false;
    nlohmann::json copy = record;
    const auto sealed = encrypt(textField(record, "password"));
    if (!sealed)
        return false;
    copy["password"] = *sealed;

    std::lock_guard lock(storeMutex());
    nlohmann::json records = getCommonInfos(userDefaultsKey).value_or(nlohmann::json::object());
    const nlohmann::json* existing = recordIn(records, key);
    if (existing) {
        // A new record never replaces one. An update or a rename replaces
        // only a record that names itself as the old key (an update also
        // one that names itself not at all): a record that is nobody's
        // under another name is never lost to a rename.
        if (oldKey.empty())
            return false;
        const std::string displayName = textField(*existing, "displayName");
        const bool namesOldKey = displayName == oldKey;
        if (key == oldKey ? !displayName.empty() && !namesOldKey : !namesOldKey)
            return false;
    }
    if (!oldKey.empty())
        records.erase(oldKey);
    records[key] = std::move(copy);
    return finish(UserDefaults::standardUserDefaults().setObject(userDefaultsKey, std::move(records)));
}

std::optional<nlohmann::json> getCommonInfo(const std::string& key, const std::string& userDefaultsKey)
{
    const auto records = getCommonInfos(userDefaultsKey);
    if (!records)
        return std::nullopt;
    const nlohmann::json* record = recordIn(*records, key);
    return record ? getDecryptInfo(*record) : std::nullopt;
}

std::optional<nlohmann::json> getCommonInfos(const std::string& userDefaultsKey)
{
    if (userDefaultsKey.empty())
        return std::nullopt;
    auto records = UserDefaults::standardUserDefaults().objectForKey(userDefaultsKey);
    if (!records || !records->is_object())
        return std::nullopt;
    return records;
}

std::optional<nlohmann::json> getDecryptInfo(const nlohmann::json& record)
{
    if (!record.is_object())
        return std::nullopt;
    nlohmann::json copy = record;
    const auto password = record.find("password");
    if (password == record.end()) {
        copy["password"] = "";
        return copy;
    }
    const auto opened = password->is_string() ? decrypt(password->get_ref<const std::string&>()) : std::nullopt;
    if (opened)
        copy["password"] = *opened;
    else
        copy.erase("password");
    return copy;
}

bool isExistsServer(const std::string& key, const std::string& userDefaultsKey)
{
    if (key.empty())
        return false;
    const auto record = getCommonInfo(key, userDefaultsKey);
    return record && !record->empty();
}

bool removeCommonInfo(const std::string& key, const std::string& userDefaultsKey)
{
    std::lock_guard lock(storeMutex());
    auto records = getCommonInfos(userDefaultsKey);
    if (!records || !recordIn(*records, key))
        return false;
    records->erase(key);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    return finish(records->empty() ? defaults.removeObjectForKey(userDefaultsKey)
                                   : defaults.setObject(userDefaultsKey, std::move(*records)));
}

} // namespace UserDefaultUtils
