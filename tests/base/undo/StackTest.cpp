/*
 * Checks Stack, the last-in-first-out container of undo entries, and the text form of those
 * entries. An entry is either an UnDoManagerItem or a nested Stack that acts as a group. The
 * helpers build items and read the location of a popped or peeked item. The description tests pin
 * down the exact layout: entries from top to bottom, separated by commas, with each nested group
 * indented four more spaces.
 */
#include "base/undo/Stack.h"

#include <gtest/gtest.h>

#include "base/undo/UnDoManagerItem.h"

namespace {

// The item's length is the text's size in UTF-16 code units, so each item covers as many units as
// its replacement text.
std::shared_ptr<UnDoManagerItem> item(uint64_t location, std::u16string text)
{
    const uint64_t length = text.size();
    return UnDoManagerItem::instanceWithRange(location, length, std::move(text));
}

// Needs an entry that is present and holds an item; value() throws std::bad_optional_access on an
// empty optional, which fails the test.
uint64_t locationOf(const std::optional<Stack::Entry>& entry)
{
    return std::get<std::shared_ptr<UnDoManagerItem>>(entry.value())->location();
}

} // namespace

TEST(Stack, PopsAndPeeksTheLastPushedFirst)
{
    Stack stack;
    EXPECT_TRUE(stack.isEmpty());
    // Popping or peeking an empty stack gives an empty optional instead of failing.
    EXPECT_FALSE(stack.pop().has_value());
    EXPECT_FALSE(stack.peek().has_value());

    stack.push(item(1, u"a"));
    stack.push(item(2, u"b"));
    EXPECT_EQ(stack.size(), 2u);
    EXPECT_EQ(locationOf(stack.peek()), 2u);
    // Peeking leaves the size unchanged.
    EXPECT_EQ(stack.size(), 2u);
    EXPECT_EQ(locationOf(stack.pop()), 2u);
    EXPECT_EQ(locationOf(stack.pop()), 1u);
    EXPECT_TRUE(stack.isEmpty());

    stack.push(item(3, u"c"));
    stack.clear();
    EXPECT_TRUE(stack.isEmpty());
}

TEST(Stack, DescribesEntriesFromTopToBottomWithGroupsNested)
{
    auto group = Stack::instance();
    group->push(item(5, u"x"));
    Stack stack;
    // An empty stack is described as an opening parenthesis, a newline and a closing parenthesis.
    EXPECT_EQ(stack.description(), "(\n)");
    stack.push(item(0, u"hello"));
    stack.push(group);
    // é is one UTF-16 unit, so its length is 1, and the description shows it as UTF-8 text.
    stack.push(item(7, u"\u00e9"));
    EXPECT_EQ(stack.description(), "(\n"
                                   "    location=7,length=1,replaceString=\u00e9,\n"
                                   "    (\n"
                                   "        location=5,length=1,replaceString=x\n"
                                   "    ),\n"
                                   "    location=0,length=5,replaceString=hello\n"
                                   ")");
}

TEST(UnDoManagerItem, DescribesRangeAndText)
{
    UnDoManagerItem change(0, 3, u"hello");
    // When no dataType argument is given, the item's dataType is 0.
    EXPECT_EQ(change.dataType(), 0);
    // The description shows the given length 3, not the size of "hello".
    EXPECT_EQ(change.description(), "location=0,length=3,replaceString=hello");
    // An unpaired surrogate cannot be shown; it is replaced, not dropped.
    EXPECT_EQ(UnDoManagerItem(1, 2, std::u16string(1, char16_t(0xD800)), 9).description(),
              "location=1,length=2,replaceString=\uFFFD");
}
