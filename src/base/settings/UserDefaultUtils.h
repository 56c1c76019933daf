#pragma once
// Named records (server accounts and the like) kept in the user's settings:
// under a caller-chosen settings key, one JSON object of record key ->
// record. A record's "password" is stored encrypted (AESCrypt, with a key
// built into the program, so this keeps it from a casual look only); its
// optional "displayName" guards against one record overwriting another.
//
// Every change is one read-modify-write of the settings under a
// process-wide lock, so concurrent saves and removals lose nothing.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace UserDefaultUtils {

// With the store's key. Empty text gives "" both ways; nullopt when
// encryption fails or the text does not decrypt.
std::optional<std::string> encrypt(std::string_view text);
std::optional<std::string> decrypt(std::string_view text);

// Stores a copy of the record under `key`, its password encrypted (a
// missing one stored as ""). With an empty oldKey the record is new and a
// record already under `key` refuses it. Otherwise it replaces the record
// under oldKey. A rename onto a record that exists is taken only when that
// record's "displayName" is oldKey; an update is refused when the record
// carries a "displayName" other than oldKey. Also false for an
// empty key, a record that is not an object, or when encryption or the
// settings write fails; nothing is changed then.
[[nodiscard]] bool saveCommonInfo(const nlohmann::json& record, const std::string& userDefaultsKey,
                                  const std::string& key, const std::string& oldKey);

// The record with its password decrypted (getDecryptInfo); nullopt when
// there is none.
std::optional<nlohmann::json> getCommonInfo(const std::string& key, const std::string& userDefaultsKey);
// Every record as stored (passwords encrypted); nullopt when there are none.
std::optional<nlohmann::json> getCommonInfos(const std::string& userDefaultsKey);
// A copy whose "password" is decrypted ("" when it had none). A password
// that does not decrypt is left out rather than handed on as ciphertext.
// nullopt when the record is not an object.
std::optional<nlohmann::json> getDecryptInfo(const nlohmann::json& record);

// Whether a record with at least one field is stored under the key.
bool isExistsServer(const std::string& key, const std::string& userDefaultsKey);

// Removes the record, and the settings key itself with its last record.
// False when there is no such record or the settings write fails.
[[nodiscard]] bool removeCommonInfo(const std::string& key, const std::string& userDefaultsKey);

} // namespace UserDefaultUtils
