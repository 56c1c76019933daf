/*
 * Tests UnDoManager, which edits a UTF-16 text by replacing ranges and keeps an undo stack and a
 * redo stack of inverse changes. Each added change stores the change that restores the old text;
 * undo applies it and pushes the reverse onto the redo stack, and redo does the opposite. Changes
 * made between startGrouping and stopGrouping go into one group entry that is undone and redone as
 * a whole. Other cases cover range checks, all-or-nothing groups, and a seeded random history
 * replayed in both directions.
 */
#include "base/undo/UnDoManager.h"

#include <filesystem>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

// Assumes the entry at the given index is an item and not a group.
const UnDoManagerItem& itemAt(const Stack& stack, size_t index)
{
    return *std::get<std::shared_ptr<UnDoManagerItem>>(stack.items().at(index));
}

} // namespace

TEST(UnDoManager, UndoRestoresAndRedoReappliesAChange)
{
    UnDoManager manager(u"hello");
    // Replacing the 5 units of "hello" with "bye" records the inverse: range {0, 3} over the new
    // text, with "hello" to put back.
    ASSERT_TRUE(manager.addUndoItem(0, 5, u"bye"));
    EXPECT_EQ(manager.sourceString(), u"bye");
    ASSERT_EQ(manager.undoStackSize(), 1u);
    EXPECT_EQ(itemAt(manager.undoStack(), 0), UnDoManagerItem(0, 3, u"hello"));

    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(manager.sourceString(), u"hello");
    EXPECT_FALSE(manager.isCanUndo());
    ASSERT_EQ(manager.redoStackSize(), 1u);
    // Undo pushes the reverse change: the 5 restored units are to be replaced with "bye" again.
    EXPECT_EQ(itemAt(manager.redoStack(), 0), UnDoManagerItem(0, 5, u"bye"));

    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(manager.sourceString(), u"bye");
    EXPECT_FALSE(manager.isCanRedo());
    EXPECT_TRUE(manager.isCanUndo());
    // Redo with an empty redo stack returns false.
    EXPECT_FALSE(manager.redo());
}

TEST(UnDoManager, AGroupIsUndoneAndRedoneAsOne)
{
    UnDoManager manager(u"abc");
    manager.startGrouping();
    ASSERT_TRUE(manager.addUndoItem(0, 1, u"x"));
    ASSERT_TRUE(manager.addUndoItem(1, 1, u"y"));
    EXPECT_EQ(manager.sourceString(), u"xyc");
    // While the group is open its changes are held apart: undoStack() is still empty, but
    // undoStackSize counts them.
    EXPECT_EQ(manager.undoStack().size(), 0u);
    EXPECT_EQ(manager.undoStackSize(), 2u); // the open group's changes count
    EXPECT_TRUE(manager.isCanUndo());
    manager.stopGrouping();
    // stopGrouping packs both changes into a single entry.
    EXPECT_EQ(manager.undoStackSize(), 1u);

    ASSERT_TRUE(manager.undo());
    // Undoing the group reverts both "x" and "y".
    EXPECT_EQ(manager.sourceString(), u"abc");
    EXPECT_EQ(manager.redoStackSize(), 1u);
    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(manager.sourceString(), u"xyc");
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(manager.sourceString(), u"abc");
}

TEST(UnDoManager, EmptyGroupLeavesNoEntryAndGroupsDoNotNest)
{
    UnDoManager manager(u"abc");
    manager.startGrouping();
    manager.stopGrouping();
    // A group with no changes leaves no entry.
    EXPECT_EQ(manager.undoStackSize(), 0u);
    EXPECT_FALSE(manager.isCanUndo());

    manager.startGrouping();
    ASSERT_TRUE(manager.addUndoItem(0, 0, u"1"));
    manager.startGrouping(); // the open group goes on
    ASSERT_TRUE(manager.addUndoItem(0, 0, u"2"));
    // A single stopGrouping closes the group, so both insertions form one entry.
    manager.stopGrouping();
    EXPECT_FALSE(manager.isGrouping());
    EXPECT_EQ(manager.undoStackSize(), 1u);
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(manager.sourceString(), u"abc");
}

TEST(UnDoManager, UndoClosesAnOpenGroupAndUndoesAllOfIt)
{
    UnDoManager manager(u"abc");
    ASSERT_TRUE(manager.addUndoItem(3, 0, u"d"));
    manager.startGrouping();
    ASSERT_TRUE(manager.addUndoItem(0, 1, u"x"));
    ASSERT_TRUE(manager.addUndoItem(1, 1, u"y"));
    // Undo first closes the open group, then undoes both of its changes: "abc" went to "abcd",
    // "xbcd" and "xycd", and returns to "abcd".
    ASSERT_TRUE(manager.undo());
    EXPECT_FALSE(manager.isGrouping());
    EXPECT_EQ(manager.sourceString(), u"abcd");
    EXPECT_EQ(manager.undoStackSize(), 1u);
}

TEST(UnDoManager, ANewChangeForgetsWhatCouldBeRedone)
{
    UnDoManager manager(u"ab");
    ASSERT_TRUE(manager.addUndoItem(0, 1, u"x"));
    ASSERT_TRUE(manager.addUndoItem(1, 1, u"y"));
    ASSERT_TRUE(manager.undo());
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(manager.redoStackSize(), 2u);
    // Text goes "ab", "xb", "xy"; two undos give "ab", and one redo gives "xb" with one entry left
    // to redo.
    ASSERT_TRUE(manager.redo()); // redo keeps the rest
    EXPECT_EQ(manager.redoStackSize(), 1u);
    // A new change at the end gives "xb!" and clears the redo stack.
    ASSERT_TRUE(manager.addUndoItem(2, 0, u"!"));
    EXPECT_FALSE(manager.isCanRedo());
    EXPECT_EQ(manager.sourceString(), u"xb!");
}

TEST(UnDoManager, RefusesARangeOutsideTheText)
{
    // A range fits only when location + length stays within the 5 units of "hello" without
    // wrapping around.
    const struct {
        uint64_t location, length;
        bool fits;
    } cases[] = {
        {5, 0, true},  // at the end: an insertion
        {0, 5, true},  // the whole text
        {6, 0, false}, // past the end
        {5, 1, false},
        {0, 6, false},
        {1, UINT64_MAX, false}, // location + length wraps around
        {UINT64_MAX, 1, false},
    };
    for (const auto& c : cases) {
        UnDoManager manager(u"hello");
        // Each case starts with one redo entry, so a refused change can be shown to leave it in
        // place.
        ASSERT_TRUE(manager.addUndoItem(0, 0, u">"));
        ASSERT_TRUE(manager.undo());
        EXPECT_EQ(manager.addUndoItem(c.location, c.length, u"*"), c.fits) << c.location << "," << c.length;
        // On a fresh manager, getUnDoManagerItem refuses the same ranges by returning nullptr.
        EXPECT_EQ(UnDoManager(u"hello").getUnDoManagerItem(c.location, c.length, u"") != nullptr, c.fits);
        if (c.fits)
            continue;
        EXPECT_EQ(manager.sourceString(), u"hello");
        EXPECT_EQ(manager.undoStackSize(), 0u);
        EXPECT_EQ(manager.redoStackSize(), 1u) << "a refused change forgot the redo stack";
    }
}

TEST(UnDoManager, AGroupAppliesWholeOrNotAtAll)
{
    UnDoManager manager(u"abc");
    Stack group;
    // The last pushed entry is applied first: "abc" becomes "abcd", then "XYbcd". The "late"
    // insertion at 9 is past the 5 units, so none of the changes is kept and the group keeps all
    // three entries.
    group.push(UnDoManagerItem::instanceWithRange(9, 0, u"late")); // applied last: does not fit
    group.push(UnDoManagerItem::instanceWithRange(0, 1, u"XY"));
    group.push(UnDoManagerItem::instanceWithRange(3, 0, u"d")); // applied first
    EXPECT_EQ(manager.getStackFromStack(group), nullptr);
    EXPECT_EQ(manager.sourceString(), u"abc");
    EXPECT_EQ(group.size(), 3u);

    Stack nested;
    nested.push(UnDoManagerItem::instanceWithRange(0, 0, u"z"));
    nested.push(Stack::instance());
    // A group nested inside a group is refused on the redo path too, with the text unchanged.
    EXPECT_EQ(manager.getReDoStackFromStack(nested), nullptr);
    EXPECT_EQ(manager.sourceString(), u"abc");

    // setItems lists entries bottom first, so "d" is applied before "XY" and gives "XYbcd"; the
    // other order would give "XYdbc".
    group.setItems({UnDoManagerItem::instanceWithRange(0, 1, u"XY"), UnDoManagerItem::instanceWithRange(3, 0, u"d")});
    auto inverse = manager.getStackFromStack(group);
    ASSERT_NE(inverse, nullptr);
    EXPECT_EQ(manager.sourceString(), u"XYbcd");
    // Applying a group consumes its entries.
    EXPECT_TRUE(group.isEmpty());
    // The returned inverse group restores "abc".
    ASSERT_NE(manager.getReDoStackFromStack(*inverse), nullptr);
    EXPECT_EQ(manager.sourceString(), u"abc");
}

TEST(UnDoManager, AnEntryThatDoesNotFitStaysAndNothingChanges)
{
    UnDoManager manager(u"abc");
    // The overload that takes an item adds it without a range check; undo then finds {2, 5} past
    // the 3-unit text, returns false and keeps the entry.
    manager.addUndoItem(UnDoManagerItem::instanceWithRange(2, 5, u"?"));
    EXPECT_FALSE(manager.undo());
    EXPECT_EQ(manager.sourceString(), u"abc");
    EXPECT_EQ(manager.undoStackSize(), 1u);
    EXPECT_EQ(manager.redoStackSize(), 0u);
}

// Random changes, some grouped, walked back and forth against the texts they
// made: catches inverses of the wrong range and groups replayed in the
// wrong order.
TEST(UnDoManager, UndoAndRedoWalkTheWholeHistory)
{
    // A fixed seed makes a failing run repeat exactly.
    std::mt19937 random(19);
    UnDoManager manager(u"the quick brown fox");
    std::vector<std::u16string> texts{manager.sourceString()};
    for (int step = 0; step < 60; ++step) {
        const bool grouped = step % 3 == 0;
        if (grouped)
            manager.startGrouping();
        for (int change = 0; change < (grouped ? 3 : 1); ++change) {
            const uint64_t size = manager.sourceString().size();
            // Location is 0 to size, and length is capped by what remains after the location, then
            // reduced mod 4 to 0-3, so every change fits.
            const uint64_t location = random() % (size + 1);
            const uint64_t length = random() % (size - location + 1) % 4;
            // The replacement text is 0 to 2 copies of one lower-case letter.
            const std::u16string text(random() % 3, char16_t(u'a' + random() % 26));
            ASSERT_TRUE(manager.addUndoItem(location, length, text));
        }
        // stopGrouping is called after every step, grouped or not, and the history still holds one
        // entry per step.
        manager.stopGrouping();
        texts.push_back(manager.sourceString());
    }
    // Undoing must walk back through the recorded texts one step at a time.
    for (size_t at = texts.size() - 1; at > 0; --at) {
        ASSERT_TRUE(manager.undo());
        ASSERT_EQ(manager.sourceString(), texts[at - 1]) << at;
    }
    EXPECT_FALSE(manager.undo());
    for (size_t at = 1; at < texts.size(); ++at) {
        ASSERT_TRUE(manager.redo());
        ASSERT_EQ(manager.sourceString(), texts[at]) << at;
    }
    EXPECT_FALSE(manager.redo());
}

TEST(UnDoManager, WriteToFileWritesNothing)
{
    testsupport::TempDir folder;
    UnDoManager manager(u"text");
    // writeToFile returns false and leaves no file behind.
    EXPECT_FALSE(manager.writeToFile(folder / "out.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "out.txt"));
}
