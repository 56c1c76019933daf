#pragma once
// Archives of the undo manager, its stacks and its changes as JSON objects
// keyed as the manager's fields, each with "$class" ("UnDoManager", "Stack",
// "UnDoManagerItem") so that a stack's changes and groups tell apart. A text
// is a JSON string, or, when it holds an unpaired surrogate that UTF-8 cannot
// carry, an array of its UTF-16 units.
//
// Decoding trusts nothing: a wrong type, a missing key, a group inside a
// group, or a history that does not replay over the archived text gives a
// null object and an error, never an exception.

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/undo/Stack.h"
#include "base/undo/UnDoManager.h"
#include "base/undo/UnDoManagerItem.h"
#include "platform/Error.h"

namespace UnDoArchiver {

inline constexpr const char* errorDomain = "UnDoArchiveErrorDomain";

nlohmann::json encode(const UnDoManagerItem& item);
// Null entries are left out.
nlohmann::json encode(const Stack& stack);
// An open group is archived as if closed, so the restored manager can undo it.
nlohmann::json encode(const UnDoManager& manager);
std::string archivedData(const UnDoManager& manager);

[[nodiscard]] std::shared_ptr<UnDoManagerItem> decodeItem(const nlohmann::json& archive, platform::Error& error);
// Entries are changes and groups of changes, as on the manager's stacks.
[[nodiscard]] std::shared_ptr<Stack> decodeStack(const nlohmann::json& archive, platform::Error& error);
// Every change on both stacks must fit the text it will apply to.
[[nodiscard]] std::shared_ptr<UnDoManager> decodeManager(const nlohmann::json& archive, platform::Error& error);
[[nodiscard]] std::shared_ptr<UnDoManager> unarchiveManager(std::string_view data, platform::Error& error);

} // namespace UnDoArchiver
