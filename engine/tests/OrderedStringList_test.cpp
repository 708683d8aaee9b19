/*
 * Checks a list of unique strings that keeps its order and hides removed entries behind marks
 * instead of erasing them. Two views are compared throughout: getAllEntries shows the full order,
 * hidden entries included, while iteration, size and contains see the visible ones. The tests
 * place and move entries, hide and bring them back, try refused calls, and send a list through a
 * stream. Most start from the same three entries made by abc.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/OrderedStringList.h"

using namespace ZylEngine;
using namespace ZylEngine::Tools;
using Strings = std::vector<std::string>;

namespace {

// Walks with the list's own iterator, so the result leaves out removed entries and can be set
// against getAllEntries.
Strings iterated(const OrderedStringList& list)
{
    Strings out;
    for (auto it = list.begin(); it != list.end(); ++it)
        out.push_back(it.current);
    return out;
}

// Gives the message of a thrown Exception, or a marker text when nothing was thrown, so one
// comparison covers both the throw and its wording.
std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.getMessage();
    }
    return "no error";
}

OrderedStringList abc()
{
    OrderedStringList list;
    for (const char* s : {"a", "b", "c"})
        list.addBack(s);
    return list;
}

} // namespace

TEST(OrderedStringList, PlacingAndMoving)
{
    OrderedStringList list = abc();
    // Starting from a, b, c, moving c before a gives c, a, b, and moving a after b then gives c,
    // b, a.
    list.moveBefore("c", "a");
    EXPECT_EQ(list.getAllEntries(), (Strings{"c", "a", "b"}));
    list.moveAfter("a", "b");
    EXPECT_EQ(list.getAllEntries(), (Strings{"c", "b", "a"}));
    // An entry placed relative to itself stays where it is and is not an error.
    list.moveBefore("b", "b");
    EXPECT_EQ(list.getAllEntries(), (Strings{"c", "b", "a"}));
    // From c, b, a, the first move gives a, c, b and the second a, b, c.
    list.moveToFront("a");
    list.moveToBack("c");
    EXPECT_EQ(list.getAllEntries(), (Strings{"a", "b", "c"}));

    list.addBefore("x", "b");
    list.addAfter("y", "c");
    list.addFront("z");
    EXPECT_EQ(list.getAllEntries(), (Strings{"z", "a", "x", "b", "c", "y"}));

    // addFront drops empty entries; addBack of a present entry does nothing.
    OrderedStringList withEmpty(Strings{"p", "", "q"}, Strings{});
    withEmpty.addFront("n");
    EXPECT_EQ(withEmpty.getAllEntries(), (Strings{"n", "p", "q"}));
    withEmpty.addBack("p");
    EXPECT_EQ(withEmpty.getAllEntries(), (Strings{"n", "p", "q"}));
}

TEST(OrderedStringList, RefusedOperationsLeaveTheListUnchanged)
{
    struct Case {
        std::function<void(OrderedStringList&)> action;
        std::string message;
    };
    // Each action breaks one condition: a new string that is already present, a string to move
    // that is missing, or a missing neighbour. The message ends with the string at fault, which
    // for a missing neighbour is the second argument. The "A" row shows that matching is
    // case-sensitive.
    const Case cases[] = {
        {[](OrderedStringList& l) { l.addFront("a"); }, "Error in OrderedStringList::addFront - String already in list (a)"},
        {[](OrderedStringList& l) { l.addBefore("x", "q"); },
         "Error in OrderedStringList::addBefore - 'Before' entry is not in list (q)"},
        {[](OrderedStringList& l) { l.addBefore("a", "b"); },
         "Error in OrderedStringList::addBefore - String already in list (a)"},
        {[](OrderedStringList& l) { l.addAfter("x", "q"); },
         "Error in OrderedStringList::addAfter - 'After' entry is not in list (q)"},
        {[](OrderedStringList& l) { l.addAfter("b", "a"); },
         "Error in OrderedStringList::addAfter - String already in list (b)"},
        {[](OrderedStringList& l) { l.moveToFront("q"); },
         "Error in OrderedStringList::moveToFront - String is not in list (q)"},
        {[](OrderedStringList& l) { l.moveToBack("q"); },
         "Error in OrderedStringList::moveToBack - String is not in list (q)"},
        {[](OrderedStringList& l) { l.moveBefore("q", "a"); },
         "Error in OrderedStringList::moveBefore - String is not in list (q)"},
        {[](OrderedStringList& l) { l.moveBefore("a", "q"); },
         "Error in OrderedStringList::moveBefore - 'Before' entry is not in list (q)"},
        {[](OrderedStringList& l) { l.moveAfter("q", "a"); },
         "Error in OrderedStringList::moveAfter - String is not in list (q)"},
        {[](OrderedStringList& l) { l.moveAfter("a", "q"); },
         "Error in OrderedStringList::moveAfter - 'After' entry is not in list (q)"},
        {[](OrderedStringList& l) { l.moveAfter("A", "b"); },
         "Error in OrderedStringList::moveAfter - String is not in list (A)"},
    };
    for (const Case& c : cases) {
        OrderedStringList list = abc();
        // One entry is hidden first, so that the comparison after the refused call covers the
        // removal marks as well as the order.
        list.remove("c");
        EXPECT_EQ(errorOf([&] { c.action(list); }), c.message);
        EXPECT_EQ(list.getAllEntries(), (Strings{"a", "b", "c"}));
        EXPECT_EQ(list.getRemovedEntries(), (Strings{"c"}));
    }

    // A removed entry re-added before a missing entry keeps its dropped mark, stays in place.
    OrderedStringList list = abc();
    list.remove("c");
    // The mark on "c" is cleared before the missing neighbour is noticed, so after the exception
    // "c" is visible again in its old place.
    EXPECT_THROW(list.addBefore("c", "q"), Exception);
    EXPECT_EQ(list.getAllEntries(), (Strings{"a", "b", "c"}));
    EXPECT_TRUE(list.getRemovedEntries().empty());
}

TEST(OrderedStringList, RemovalMarks)
{
    OrderedStringList list = abc();
    list.remove("b");
    // Removing twice marks once, so size gives 2 and not 1.
    list.remove("b");
    EXPECT_EQ(iterated(list), (Strings{"a", "c"}));
    EXPECT_FALSE(list.contains("b"));
    EXPECT_TRUE(list.isRemoved("b"));
    EXPECT_EQ(list.size(), 2);
    // A hidden entry keeps its position in the full order, between a and c.
    EXPECT_EQ(list.getAllEntries(), (Strings{"a", "b", "c"}));
    Strings entries{"first"};
    // Both calls append to the vector and do not clear it, so "first" stays in front and the
    // reversed entries follow the forward ones.
    list.getEntries(entries);
    list.getEntriesReversed(entries);
    EXPECT_EQ(entries, (Strings{"first", "a", "c", "c", "a"}));

    // For a hidden entry addBack clears the mark and moves it to the end, whereas for a visible
    // one it does nothing.
    list.addBack("b");
    EXPECT_EQ(iterated(list), (Strings{"a", "c", "b"}));
    EXPECT_FALSE(list.isRemoved("b"));

    list.remove("c");
    // Adding a hidden entry is allowed where adding a visible one throws. It goes to the new
    // place, not the old one: c leads here, and a ends up behind b below.
    list.addFront("c");
    EXPECT_EQ(iterated(list), (Strings{"c", "a", "b"}));
    list.remove("a");
    list.addAfter("a", "b");
    EXPECT_EQ(iterated(list), (Strings{"c", "b", "a"}));

    // Removing a string that is not an entry changes nothing: size stays what iteration
    // yields, and the string added later is not hidden.
    list.remove("ghost");
    list.remove("");
    EXPECT_EQ(list.size(), 3);
    EXPECT_EQ(iterated(list).size(), 3u);
    EXPECT_FALSE(list.isRemoved("ghost"));
    EXPECT_EQ(list.getRemovedEntries(), Strings{});
    list.addBack("ghost");
    EXPECT_EQ(iterated(list), (Strings{"c", "b", "a", "ghost"}));
    EXPECT_EQ(list.size(), 4);
    // Restoring an entry that carries no mark must not raise the count.
    list.restore("ghost");
    EXPECT_EQ(list.size(), 4);
}

TEST(OrderedStringList, Iteration)
{
    OrderedStringList empty;
    EXPECT_TRUE(empty.begin() == empty.end());
    EXPECT_FALSE(empty.begin() != empty.end());

    OrderedStringList list = abc();
    for (const char* s : {"a", "b", "c"})
        list.remove(s);
    // With all three entries hidden, begin has to skip every one of them and land on the end.
    EXPECT_FALSE(list.begin() != list.end());

    list.restore("c"); // only the last entry is visible
    auto it = list.begin();
    EXPECT_EQ(it.current, "c");
    ++it;
    // An ended iterator has an empty current, but an empty string can also be an entry, so ended
    // is what tells the two apart.
    EXPECT_TRUE(it.ended);
    EXPECT_EQ(it.current, "");
    EXPECT_FALSE(it != list.end());

    auto end = list.end();
    EXPECT_EQ(errorOf([&] { ++end; }),
              "Errror in OrderedStringList::iterator::operator ++() - Cannot iterate ended iterator.");
    OrderedStringList other = abc();
    // Iterators of two lists cannot be compared: both operators throw instead of giving an answer.
    // The cast to void discards the unused result.
    EXPECT_EQ(errorOf([&] { (void)(list.begin() != other.begin()); }),
              "Error in OrderedStringList::iterator::operator !=() - Comparison of iterators with different owners.");
    EXPECT_THROW((void)(list.begin() == other.begin()), Exception);
}

TEST(OrderedStringList, StreamRoundTripKeepsMarks)
{
    // Covers an empty entry, a non-ASCII one, a hidden one, and a mark for "ghost", which is not
    // an entry.
    OrderedStringList list(Strings{"layer 1", "", "Shape\xC3\xA9", "b"}, Strings{"b", "ghost"});
    IO::MemoryStream stream;
    list.writeStream(stream);
    // u32 4, then "layer 1" as u32 7 and its bytes.
    ASSERT_GE(stream.getSize(), 15);
    // The length is passed because the literal contains zero bytes that would otherwise end the
    // string. It is 4 + 4 + 7 = 15, and the numbers are stored low byte first.
    EXPECT_EQ(std::string(stream.getData(), 15), std::string("\x04\0\0\0\x07\0\0\0layer 1", 15));

    stream.seek(0);
    // Starts with other content, so that reading is seen to replace both entries and marks and not
    // to add to them.
    OrderedStringList copy(Strings{"old"}, Strings{"old"});
    copy.readStream(stream);
    EXPECT_EQ(stream.getBytesLeft(), 0);
    EXPECT_EQ(copy.getAllEntries(), list.getAllEntries());
    EXPECT_EQ(copy.getRemovedEntries(), list.getRemovedEntries());
    EXPECT_EQ(iterated(copy), (Strings{"layer 1", "", "Shape\xC3\xA9"}));
    // The stored mark of a string that is no entry is kept but not counted.
    EXPECT_EQ(copy.size(), 3);
    // Four entries less the hidden "b" give 3. Subtracting the number of marks would give 2,
    // because "ghost" has one too.
    EXPECT_EQ(list.size(), 3);
    copy.remove("layer 1");
    EXPECT_EQ(copy.size(), 2);
    // Takes away a mark that never lowered the count, so size stays at 2.
    copy.restore("ghost");
    EXPECT_EQ(copy.size(), 2);

    // A cut stream is an error and leaves the list as it was.
    IO::MemoryStream cut(stream.getData(), 10);
    // Ten bytes hold the count, the first length and two of its seven characters, so the read
    // fails in the middle of the first entry.
    EXPECT_THROW(copy.readStream(cut), Exception);
    EXPECT_EQ(iterated(copy), (Strings{"", "Shape\xC3\xA9"}));
    EXPECT_EQ(copy.size(), 2);
    EXPECT_TRUE(copy.contains("Shape\xC3\xA9"));

    EXPECT_EQ(list.getClassName(), "ZylStudioCanvas.OrderedStringList");
    OrderedStringList* made = static_cast<OrderedStringList*>(OrderedStringList::factory(ValueMap()));
    EXPECT_EQ(made->size(), 0);
    // The factory returns a raw pointer that the caller owns, so the test deletes it.
    delete made;

    OrderedStringList assigned = list;
    // Assigning a plain vector replaces the entries and also drops the marks copied from list.
    assigned = Strings{"x", "y"};
    EXPECT_EQ(assigned.getAllEntries(), (Strings{"x", "y"}));
    EXPECT_TRUE(assigned.getRemovedEntries().empty());
}
