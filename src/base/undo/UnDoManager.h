#pragma once
// Owns a text and every change made to it: each change is applied in place
// and its inverse recorded, so that undo and redo can walk the history.
// Ranges count UTF-16 units. Changes can be grouped so that one undo takes
// back the whole group.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/undo/Stack.h"
#include "base/undo/UnDoManagerItem.h"

class UnDoManager {
public:
    explicit UnDoManager(std::u16string sourceString);
    // A manager with a history, as an archive restores it; no group is open.
    UnDoManager(std::u16string sourceString, std::shared_ptr<Stack> undoStack, std::shared_ptr<Stack> redoStack);
    UnDoManager(const UnDoManager&) = delete;
    UnDoManager& operator=(const UnDoManager&) = delete;

    static std::shared_ptr<UnDoManager> instanceWithString(std::u16string sourceString)
    {
        return std::make_shared<UnDoManager>(std::move(sourceString));
    }

    const std::u16string& sourceString() const { return sourceString_; }
    const Stack& undoStack() const { return *undoStack_; }
    const Stack& redoStack() const { return *redoStack_; }

    // Applies the change and records its inverse. A range that is not inside
    // the text is refused: false, and nothing changes or is recorded.
    [[nodiscard]] bool addUndoItem(uint64_t location, uint64_t length, std::u16string_view replaceString);

    // Apply a change and return the change that restores the text, without
    // recording anything; null when the range is not inside the text. The
    // redo-named twins do the same.
    [[nodiscard]] std::shared_ptr<UnDoManagerItem> getUnDoManagerItem(uint64_t location, uint64_t length,
                                                                      std::u16string_view replaceString);
    [[nodiscard]] std::shared_ptr<UnDoManagerItem> getUnDoManagerItem(const UnDoManagerItem& item);
    [[nodiscard]] std::shared_ptr<UnDoManagerItem> getReDoManagerItem(uint64_t location, uint64_t length,
                                                                      std::u16string_view replaceString);
    [[nodiscard]] std::shared_ptr<UnDoManagerItem> getReDoManagerItem(const UnDoManagerItem& item);

    // Apply every change of a group, its top first, emptying it; the result
    // replays the inverses in the opposite order. A group that holds anything
    // but changes, or a change that does not fit the text as it then is,
    // applies not at all: null, and the text and the group are as they were.
    [[nodiscard]] std::shared_ptr<Stack> getStackFromStack(Stack& group);
    [[nodiscard]] std::shared_ptr<Stack> getReDoStackFromStack(Stack& group);

    // Records an already applied change's inverse on the open group, else on
    // the undo stack, and forgets what could be redone. Null is ignored.
    void addUndoItem(std::shared_ptr<UnDoManagerItem> item);
    // Null entries are ignored.
    void addRedoItem(Stack::Entry entry);

    // Both close an open group first. False when there is nothing to do or
    // the top entry does not fit the text; such an entry stays where it was.
    bool undo();
    bool redo();
    bool isCanUndo() const;
    bool isCanRedo() const { return !redoStack_->isEmpty(); }
    // Entries on the undo stack plus the changes of the open group.
    size_t undoStackSize() const;
    size_t redoStackSize() const { return redoStack_->size(); }

    // Groups do not nest: opening one while one is open does nothing. An
    // empty group leaves no entry.
    void startGrouping();
    void stopGrouping();
    bool isGrouping() const { return isGrouping_; }
    // The changes of the open group; null when none is open.
    const Stack* openGroup() const { return isGrouping_ ? tempGroupStack_.get() : nullptr; }

    // Writes nothing: the text belongs to the caller, who saves it.
    [[nodiscard]] bool writeToFile(const std::string& path) const;

private:
    std::shared_ptr<UnDoManagerItem> applyChange(uint64_t location, uint64_t length, std::u16string_view replaceString);
    std::shared_ptr<Stack> applyGroup(Stack& group);
    std::optional<Stack::Entry> applyEntry(const Stack::Entry& entry);
    bool replay(Stack& from, Stack& to);

    std::u16string sourceString_;
    std::shared_ptr<Stack> undoStack_;
    std::shared_ptr<Stack> redoStack_;
    std::atomic<bool> isGrouping_ = false;
    std::shared_ptr<Stack> tempGroupStack_;
    std::mutex groupingLock_;
};
