#pragma once
// What a search or replace run looks for, and how. A run keeps its options
// alive through a shared pointer; texts are UTF-16 with UTF-16 indexes.

#include "base/find/FindTextTag.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FindTextOptions {
    // Despite its name, true makes matching IGNORE case (plain search folds
    // case, a regex gets the case-insensitive flag); false, the default,
    // matches case exactly. The name is kept for the callers that set it.
    bool isCaseSensitive = false;
    // Read by FindTextInString::findTextItems only.
    bool isRegex = false;
    bool isMatchWord = false;
    // Carried for the caller; nothing here reads them.
    bool isLoop = false;
    bool isAutoEncoding = false;
    int64_t findInType = 0;
    std::string encodingName;

    // How far a regex search may go before it gives up with an error
    // instead of running on: the backtracking memory in bytes, and the time
    // in ICU's match-engine ticks (each roughly a millisecond), to which a
    // tick per 100 units of the text is added so that a long text searched
    // in linear time is never cut short. 0 sets no limit.
    int32_t regexStackLimit = 128 << 20;
    int32_t regexTimeLimit = 2000;

    std::u16string findString;
    // For a regex: an ICU template ("$1" names a group, "\$" a dollar).
    std::u16string replaceString;

    // A multi-text run's texts, with one identifier and one location each,
    // index for index.
    std::vector<std::u16string> sourceObjects;
    std::vector<FindTextTag> sourceObjectsId;
    std::vector<std::string> sourceURLs;

    static std::shared_ptr<FindTextOptions> instanceWithString(std::u16string findString);
};
