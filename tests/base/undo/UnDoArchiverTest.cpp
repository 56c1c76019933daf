/*
 * Round-trips undo data through UnDoArchiver's JSON form: single items, stacks with nested groups,
 * and whole managers whose restored copy must undo and redo to the same texts as the archived one.
 * Texts include a lone surrogate, so the archive has to carry UTF-16 that cannot become UTF-8. The
 * last test feeds hand-written JSON that breaks one rule at a time. Each such archive must be
 * refused with a null result and an error in UnDoArchiver's error domain that carries a message.
 */
#include "base/undo/UnDoArchiver.h"

#include <gtest/gtest.h>

namespace {

// A trail surrogate with no lead: it is invalid UTF-16 on its own and is used to check texts that
// UTF-8 cannot hold.
const std::u16string loneSurrogate(1, char16_t(0xDC01));

} // namespace

TEST(UnDoArchiver, AnItemKeepsItsTextRangeAndTag)
{
    // The three texts are a plain one, an empty one, and a lone surrogate between "x" and a valid
    // surrogate pair.
    for (const std::u16string& text : {std::u16string(u"hello"), std::u16string(), u"x" + loneSurrogate + u"\U0001F600"}) {
        // Location 3 and length 7 need not match the text's size, and the negative dataType checks
        // that the sign is kept.
        const UnDoManagerItem original(3, 7, text, -7);
        platform::Error error;
        // The JSON is dumped to text and parsed again, so the serialised form is tested and not
        // only the in-memory value.
        const auto restored = UnDoArchiver::decodeItem(nlohmann::json::parse(UnDoArchiver::encode(original).dump()), error);
        ASSERT_NE(restored, nullptr) << error.localizedDescription();
        EXPECT_EQ(*restored, original);
    }
}

TEST(UnDoArchiver, AStackKeepsItsOrderAndGroups)
{
    Stack stack;
    auto group = Stack::instance();
    group->push(UnDoManagerItem::instanceWithRange(1, 0, u"g1"));
    group->push(UnDoManagerItem::instanceWithRange(2, 0, u"g2"));
    stack.push(UnDoManagerItem::instanceWithRange(0, 1, u"bottom"));
    stack.push(group);
    stack.push(UnDoManagerItem::instanceWithRange(5, 2, u"top"));
    platform::Error error;
    const auto restored = UnDoArchiver::decodeStack(UnDoArchiver::encode(stack), error);
    ASSERT_NE(restored, nullptr) << error.localizedDescription();
    // Equal descriptions show that order and nesting survived, and equal re-encodings show that
    // nothing else changed.
    EXPECT_EQ(restored->description(), stack.description());
    EXPECT_EQ(UnDoArchiver::encode(*restored), UnDoArchiver::encode(stack));
}

// A restored manager must behave as the archived one: same text at every
// step of undoing everything and redoing it again.
TEST(UnDoArchiver, ARestoredManagerUndoesAndRedoesAsTheArchivedOne)
{
    // The text is 5 UTF-16 units: "a", a surrogate pair, "b" and a lone surrogate.
    UnDoManager original(u"a\U0001D400b" + loneSurrogate);
    // This change replaces the pair at units 1-2 with a different pair.
    ASSERT_TRUE(original.addUndoItem(1, 2, u"\U0001F600"));
    original.startGrouping();
    ASSERT_TRUE(original.addUndoItem(0, 1, loneSurrogate + u"Z"));
    ASSERT_TRUE(original.addUndoItem(5, 0, u"\u00e9"));
    original.stopGrouping();
    ASSERT_TRUE(original.addUndoItem(0, 0, u"<"));
    // This undo puts one entry on the redo stack, which the change in the group opened next then
    // clears.
    ASSERT_TRUE(original.undo());
    original.startGrouping(); // archived as if closed
    ASSERT_TRUE(original.addUndoItem(0, 1, u"open"));

    platform::Error error;
    // archivedData produces the archive text, and unarchiveManager parses it and validates it.
    const auto restored = UnDoArchiver::unarchiveManager(UnDoArchiver::archivedData(original), error);
    ASSERT_NE(restored, nullptr) << error.localizedDescription();
    // The restored manager has no open group.
    EXPECT_FALSE(restored->isGrouping());
    EXPECT_EQ(restored->sourceString(), original.sourceString());
    EXPECT_EQ(restored->undoStackSize(), original.undoStackSize());
    EXPECT_EQ(restored->redoStackSize(), 0u); // the open group's change forgot it
    ASSERT_TRUE(original.undo()); // closes the group, as archiving pretended
    ASSERT_TRUE(restored->undo());
    EXPECT_EQ(restored->sourceString(), original.sourceString());
    // After each single undo step, the two texts must match.
    while (original.undo()) {
        ASSERT_TRUE(restored->undo());
        ASSERT_EQ(restored->sourceString(), original.sourceString());
    }
    EXPECT_FALSE(restored->undo());
    // Once everything is undone, the original text comes back, including its lone surrogate.
    EXPECT_EQ(restored->sourceString(), u"a\U0001D400b" + loneSurrogate);
    while (original.redo()) {
        ASSERT_TRUE(restored->redo());
        ASSERT_EQ(restored->sourceString(), original.sourceString());
    }
    EXPECT_FALSE(restored->redo());
}

TEST(UnDoArchiver, RefusesMalformedArchives)
{
    // A well-formed archive: "abc", an undo stack that restores "ab" and
    // then "", a redo stack of one insertion.
    const std::string valid = R"({"$class":"UnDoManager","sourceString":"abc",
        "undoStack":{"$class":"Stack","items":[
            {"$class":"UnDoManagerItem","location":0,"length":0,"replaceString":"","dataType":0},
            {"$class":"UnDoManagerItem","location":2,"length":1,"replaceString":"","dataType":0}]},
        "redoStack":{"$class":"Stack","items":[
            {"$class":"UnDoManagerItem","location":3,"length":0,"replaceString":"d","dataType":0}]}})";
    platform::Error error;
    // The well-formed archive is accepted, so each case below fails only because of its one
    // change.
    ASSERT_NE(UnDoArchiver::unarchiveManager(valid, error), nullptr) << error.localizedDescription();

    // Builds a manager over "abc" with the given undo items and an empty redo stack.
    const auto withUndo = [](const std::string& items) {
        return R"({"$class":"UnDoManager","sourceString":"abc","undoStack":{"$class":"Stack","items":[)" + items +
               R"(]},"redoStack":{"$class":"Stack","items":[]}})";
    };
    // Wraps the given fields in an UnDoManagerItem object.
    const auto item = [](const std::string& fields) { return R"({"$class":"UnDoManagerItem",)" + fields + "}"; };
    // Replaces unit 0 with "x": this fits "abc" but not an empty text.
    const std::string good = R"("location":0,"length":1,"replaceString":"x","dataType":0)";
    // sourceString may also be an array of UTF-16 units, each from 0 to 65535. Range fields must
    // be non-negative integers, and dataType must fit a signed 32-bit integer. Each range is
    // checked against the text it would meet when undone from the top, the last array element
    // being the top: {0,3} first empties "abc", which leaves {1,1} past the end of "". A group may
    // not contain another group.
    const struct {
        const char* what;
        std::string archive;
    } cases[] = {
        {"not JSON", "{\"$class\":"},
        {"not an object", "[]"},
        {"invalid UTF-8", "{\"$class\":\"UnDoManager\",\"sourceString\":\"\xff\"}"},
        {"another class", R"({"$class":"Stack","items":[]})"},
        {"no class", R"({"sourceString":"abc"})"},
        {"no text", R"({"$class":"UnDoManager","undoStack":{"$class":"Stack","items":[]},"redoStack":{"$class":"Stack","items":[]}})"},
        {"text a number", R"({"$class":"UnDoManager","sourceString":5})"},
        {"text unit too big", R"({"$class":"UnDoManager","sourceString":[97,65536]})"},
        {"text unit negative", R"({"$class":"UnDoManager","sourceString":[-1]})"},
        {"no redo stack", R"({"$class":"UnDoManager","sourceString":"","undoStack":{"$class":"Stack","items":[]}})"},
        {"stack of another class", R"({"$class":"UnDoManager","sourceString":"","undoStack":{"$class":"UnDoManagerItem","items":[]},"redoStack":{"$class":"Stack","items":[]}})"},
        {"items not an array", R"({"$class":"UnDoManager","sourceString":"","undoStack":{"$class":"Stack","items":{}},"redoStack":{"$class":"Stack","items":[]}})"},
        {"null entry", withUndo("null")},
        {"entry of no known class", withUndo(R"({"$class":"Thing"})")},
        {"no location", withUndo(item(R"("length":1,"replaceString":"x","dataType":0)"))},
        {"negative location", withUndo(item(R"("location":-1,"length":1,"replaceString":"x","dataType":0)"))},
        {"fractional length", withUndo(item(R"("location":0,"length":1.5,"replaceString":"x","dataType":0)"))},
        {"length a text", withUndo(item(R"("location":0,"length":"1","replaceString":"x","dataType":0)"))},
        {"no dataType", withUndo(item(R"("location":0,"length":1,"replaceString":"x")"))},
        {"dataType past 32 bits", withUndo(item(R"("location":0,"length":1,"replaceString":"x","dataType":2147483648)"))},
        {"replaceString an object", withUndo(item(R"("location":0,"length":1,"replaceString":{},"dataType":0)"))},
        {"range wraps around", withUndo(item(R"("location":18446744073709551615,"length":1,"replaceString":"","dataType":0)"))},
        {"range past the text", withUndo(item(R"("location":2,"length":2,"replaceString":"","dataType":0)"))},
        // Fits "abc" alone, but not the "" that the change above it leaves.
        {"range past the text left by the entry above",
         withUndo(item(R"("location":1,"length":1,"replaceString":"","dataType":0)") + "," +
                  item(R"("location":0,"length":3,"replaceString":"","dataType":0)"))},
        {"group change past the text",
         withUndo(R"({"$class":"Stack","items":[)" + item(R"("location":9,"length":0,"replaceString":"","dataType":0)") + "]}")},
        {"group inside a group",
         withUndo(R"({"$class":"Stack","items":[{"$class":"Stack","items":[)" + item(good) + "]}]}")},
        {"redo past the text",
         R"({"$class":"UnDoManager","sourceString":"","undoStack":{"$class":"Stack","items":[]},"redoStack":{"$class":"Stack","items":[)" +
             item(good) + "]}}"},
    };
    // Each case must fail with a null result, the archiver's error domain and a non-empty message.
    for (const auto& c : cases) {
        platform::Error failure;
        EXPECT_EQ(UnDoArchiver::unarchiveManager(c.archive, failure), nullptr) << c.what;
        EXPECT_EQ(failure.domain(), UnDoArchiver::errorDomain) << c.what;
        EXPECT_FALSE(failure.localizedDescription().empty()) << c.what;
    }
}
