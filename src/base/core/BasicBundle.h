#pragma once
// The library's own user-visible texts: the English text is the key and,
// when no translation exists, the answer.

#include <string>

#include "platform/Bundle.h"

// The shared resource bundle "Basic.bundle" inside the main bundle, made
// once per process. When the main bundle has none, a bundle without
// resources, whose lookups answer the key.
platform::Bundle& basicBundle();

// The text for an English key in Basic.bundle's default table; the comment
// is for translators and is not read.
std::string basicLocalizedString(const std::string& key, const std::string& comment = "");
