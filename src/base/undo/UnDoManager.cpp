/*
 * Edits the owned text and keeps two stacks of inverse changes. Every edit goes through
 * applyChange, which checks the range, applies the change and builds its inverse. replay pops an
 * entry from one stack, applies it and pushes its inverse onto the other, so undo and redo are the
 * same step in opposite directions. While a group is open, new inverses collect in
 * tempGroupStack_, and stopGrouping moves them onto the undo stack as one entry.
 */
#include "base/undo/UnDoManager.h"

UnDoManager::UnDoManager(std::u16string sourceString)
    : UnDoManager(std::move(sourceString), Stack::instance(), Stack::instance())
{
}

UnDoManager::UnDoManager(std::u16string sourceString, std::shared_ptr<Stack> undoStack,
                         std::shared_ptr<Stack> redoStack)
    : sourceString_(std::move(sourceString)),
      undoStack_(undoStack ? std::move(undoStack) : Stack::instance()),
      redoStack_(redoStack ? std::move(redoStack) : Stack::instance())
{
}

std::shared_ptr<UnDoManagerItem> UnDoManager::applyChange(uint64_t location, uint64_t length,
                                                          std::u16string_view replaceString)
{
    const uint64_t size = sourceString_.size();
    // Compared without adding location and length, so a huge length cannot wrap past the check.
    if (location > size || length > size - location)
        return nullptr;
    std::u16string old = sourceString_.substr(location, length);
    sourceString_.replace(location, length, replaceString);
    // For the text "abc", location 1, length 1 and "xyz" give "axyzc" and the inverse location 1,
    // length 3, "b". The inverse's dataType is 0, whatever the change's was.
    return UnDoManagerItem::instanceWithRange(location, replaceString.size(), std::move(old));
}

bool UnDoManager::addUndoItem(uint64_t location, uint64_t length, std::u16string_view replaceString)
{
    auto inverse = applyChange(location, length, replaceString);
    if (!inverse)
        return false;
    addUndoItem(std::move(inverse));
    return true;
}

std::shared_ptr<UnDoManagerItem> UnDoManager::getUnDoManagerItem(uint64_t location, uint64_t length,
                                                                 std::u16string_view replaceString)
{
    return applyChange(location, length, replaceString);
}

std::shared_ptr<UnDoManagerItem> UnDoManager::getUnDoManagerItem(const UnDoManagerItem& item)
{
    return applyChange(item.location(), item.length(), item.replaceString());
}

std::shared_ptr<UnDoManagerItem> UnDoManager::getReDoManagerItem(uint64_t location, uint64_t length,
                                                                 std::u16string_view replaceString)
{
    return applyChange(location, length, replaceString);
}

std::shared_ptr<UnDoManagerItem> UnDoManager::getReDoManagerItem(const UnDoManagerItem& item)
{
    return applyChange(item.location(), item.length(), item.replaceString());
}

std::shared_ptr<Stack> UnDoManager::applyGroup(Stack& group)
{
    auto inverses = Stack::instance();
    const auto& changes = group.items();
    // Inverses are pushed as each change applies, so the last one applied is the result's top, and
    // replaying the result takes the changes back latest first.
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
        const auto* item = std::get_if<std::shared_ptr<UnDoManagerItem>>(&*it);
        // A group entry or a null change counts as a failure, just like a range that does not fit.
        auto inverse = item && *item ? getUnDoManagerItem(**item) : nullptr;
        if (!inverse) {
            // Take back what was applied, latest first; each inverse fits the
            // text it was made from, so this cannot fail.
            while (auto applied = inverses->pop())
                (void)getUnDoManagerItem(*std::get<std::shared_ptr<UnDoManagerItem>>(*applied));
            return nullptr;
        }
        inverses->push(std::move(inverse));
    }
    // The group is emptied only once every change has applied, so a failure leaves it whole.
    group.clear();
    return inverses;
}

std::shared_ptr<Stack> UnDoManager::getStackFromStack(Stack& group) { return applyGroup(group); }

std::shared_ptr<Stack> UnDoManager::getReDoStackFromStack(Stack& group) { return applyGroup(group); }

void UnDoManager::addUndoItem(std::shared_ptr<UnDoManagerItem> item)
{
    if (!item)
        return;
    // Any new change makes the redo history unreachable, even one that goes into an open group.
    redoStack_->clear();
    if (isGrouping_ && tempGroupStack_)
        tempGroupStack_->push(std::move(item));
    else
        undoStack_->push(std::move(item));
}

void UnDoManager::addRedoItem(Stack::Entry entry)
{
    if (std::visit([](const auto& pointer) { return pointer != nullptr; }, entry))
        redoStack_->push(std::move(entry));
}

std::optional<Stack::Entry> UnDoManager::applyEntry(const Stack::Entry& entry)
{
    if (const auto* item = std::get_if<std::shared_ptr<UnDoManagerItem>>(&entry)) {
        if (auto inverse = *item ? getUnDoManagerItem(**item) : nullptr)
            return inverse;
        return std::nullopt;
    }
    const auto& group = std::get<std::shared_ptr<Stack>>(entry);
    if (auto inverse = group ? applyGroup(*group) : nullptr)
        return inverse;
    return std::nullopt;
}

bool UnDoManager::replay(Stack& from, Stack& to)
{
    // On failure the popped entry goes back on top, so a refused undo or redo changes neither
    // stack.
    auto entry = from.pop();
    if (!entry)
        return false;
    auto inverse = applyEntry(*entry);
    if (!inverse) {
        from.push(std::move(*entry));
        return false;
    }
    to.push(std::move(*inverse));
    return true;
}

bool UnDoManager::undo()
{
    // Closing first makes the open group the top entry, so it is what gets undone.
    stopGrouping();
    return replay(*undoStack_, *redoStack_);
}

// Redo keeps the rest of the redo stack: only a new change forgets it.
bool UnDoManager::redo()
{
    stopGrouping();
    return replay(*redoStack_, *undoStack_);
}

bool UnDoManager::isCanUndo() const
{
    return !undoStack_->isEmpty() || (isGrouping_ && tempGroupStack_ && !tempGroupStack_->isEmpty());
}

size_t UnDoManager::undoStackSize() const
{
    return undoStack_->size() + (isGrouping_ && tempGroupStack_ ? tempGroupStack_->size() : 0);
}

void UnDoManager::startGrouping()
{
    if (isGrouping_)
        return;
    // The flag is tested again under the lock, so two callers racing past the first test create
    // only one group.
    std::lock_guard lock(groupingLock_);
    if (isGrouping_)
        return;
    tempGroupStack_ = Stack::instance();
    isGrouping_ = true;
}

void UnDoManager::stopGrouping()
{
    if (!isGrouping_)
        return;
    std::lock_guard lock(groupingLock_);
    if (!isGrouping_)
        return;
    isGrouping_ = false;
    if (tempGroupStack_ && !tempGroupStack_->isEmpty())
        undoStack_->push(std::move(tempGroupStack_));
    tempGroupStack_.reset();
}

bool UnDoManager::writeToFile(const std::string& /*path*/) const { return false; }
