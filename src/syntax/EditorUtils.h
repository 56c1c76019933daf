#pragma once
// Where syntax definition files live: the user's two folders under the
// application-support folder ($XDG_DATA_HOME/coffer) and the built-in ones
// among the resources of Basic.bundle. Paths stand for file URLs.
//
// A syntax file name must be a plain name: not empty, no "/", not "." or
// "..". Other names locate nothing.

#include "platform/Bundle.h"

#include <optional>
#include <string>
#include <string_view>

class CodeConfigItem;

namespace EditorUtils {

bool isPlainFileName(std::string_view name);

// "<application support>/Editor/SyntaxFile" and ".../Editor/SyntaxFileOnly",
// made with any missing parents; nothing when there is no application-support
// folder or the folder cannot be made.
std::optional<std::string> defulatEditorDirectory();
std::optional<std::string> defulatEditorOnlyFileDirectory();

// The file's path in the one folder or the other (whether or not it exists).
std::optional<std::string> fullNameForSyntaxExtension(std::string_view fileName);
std::optional<std::string> fullNameForSyntaxOnlyFile(std::string_view fileName);
std::optional<std::string> fullName(std::string_view fileName, bool isOnlyFile);

// Deletes that plain file from the folder; true when nothing went wrong.
bool removeEditorSyntaxFile(std::string_view fileName);
bool removeEditorSyntaxFileOnly(std::string_view fileName);

// A built-in syntax file: "redis.conf.stx" is the resource "redis.conf" of
// type "stx". Nothing when the bundle has no such file.
std::optional<std::string> sourceURLWithName(std::string_view fileName);
std::optional<std::string> sourceURLWithName(std::string_view fileName, const platform::Bundle& bundle);
std::optional<std::string> sourceURLWithName(const std::string& name, const std::string& ext,
                                             const platform::Bundle& bundle);

// The syntax file a factory row reads: nothing for a row without one; for
// user rows the path in the user folder, for built-in rows the resource of
// the bundle (Basic.bundle when none is given).
std::optional<std::string> sourceURLWithConfigItem(const CodeConfigItem& item);
std::optional<std::string> sourceURLWithConfigItem(const CodeConfigItem& item, const platform::Bundle& bundle);

} // namespace EditorUtils
