#pragma once
// The source editor a scanner answers while the user types. The editor
// lives outside the engine; these five messages are all a scanner sends it.

#include "platform/Range.h"

#include <cstdint>
#include <string>

class ICodeEditor {
public:
    virtual ~ICodeEditor() = default;

    // The editor (re)starts the timer after which it asks for suggestions.
    virtual void onStartTimer() {}
    // Whether the editor is to show suggestions now.
    virtual void onLoadSuggestItems(bool load) { (void)load; }
    // The editor's current selection, in UTF-16 units.
    virtual platform::Range onSelectedRange() { return {}; }
    // Replaces [startOffset, endOffset) by the text; the cursor then moves
    // by focusDiff from the end of the inserted text.
    virtual void onReplaceString(const std::u16string& text, int64_t startOffset, int64_t endOffset,
                                 int64_t focusDiff)
    {
        (void)text, (void)startOffset, (void)endOffset, (void)focusDiff;
    }
    // Inserts the text at the cursor; the cursor then moves by diff.
    virtual void onInputString(const std::u16string& text, int64_t diff) { (void)text, (void)diff; }
};
