/*
 * Keeps strings in a chosen order and lets an entry be hidden by a removal mark while it stays in
 * its place. mEntries and mRemoved hold the real data; the two count maps and mMarkedEntries are
 * derived from them, so code that changes which strings are stored or marked must adjust them in
 * step or call reindex. Adding a string that is stored but marked takes the mark off and moves the
 * old entry instead of inserting a second one. Iteration, size and the getEntries methods pass
 * over marked entries. Streams carry just the two lists, and the counts are rebuilt after loading.
 */
#include "ZylEngine/Tools/OrderedStringList.h"

#include <algorithm>

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"

namespace ZylEngine::Tools {

namespace {

const std::string ErrorPrefix = "Error in OrderedStringList::";

// Builds texts such as "Error in OrderedStringList::addFront - String already in list (a)". It
// does not return, so callers can go on after a failed check without an else branch.
[[noreturn]] void fail(const char* operation, const std::string& what, const std::string& text)
{
    throw Exception(ErrorPrefix + operation + " - " + what + " (" + text + ")");
}

void writeStrings(Base::Stream& stream, const std::vector<std::string>& list)
{
    // The count goes first because two lists follow each other in the stream, and readStrings
    // needs it to know where the first one ends.
    WriteStream<int>(stream, static_cast<int>(list.size()));
    for (const std::string& text : list)
        WriteStream<std::string>(stream, text);
}

void readStrings(const Base::Stream& stream, std::vector<std::string>& list)
{
    list.clear();
    int count = 0;
    ReadStream<int>(stream, count);
    const uint32_t n = static_cast<uint32_t>(count);
    for (uint32_t i = 0; i < n; ++i) {
        std::string text;
        ReadStream<std::string>(stream, text);
        list.push_back(std::move(text));
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Iterator

OrderedStringList::iterator::iterator(const OrderedStringList* owner, Position position, Position end)
    : owner(owner), position(position), end(end)
{
}

// Moves on from the present position to the first entry without a mark, or to the end. It has to
// run after the position changes, since it also refreshes ended and the copy of the text in
// current.
void OrderedStringList::iterator::settle()
{
    while (position != end && owner->isRemoved(*position))
        ++position;
    ended = position == end;
    current = ended ? std::string() : *position;
}

OrderedStringList::iterator& OrderedStringList::iterator::operator++()
{
    if (ended)
        throw Exception("Errror in OrderedStringList::iterator::operator ++() - Cannot iterate ended iterator.");
    ++position;
    settle();
    return *this;
}

bool OrderedStringList::iterator::operator!=(iterator other) const
{
    if (owner != other.owner)
        throw Exception("Error in OrderedStringList::iterator::operator !=() - Comparison of iterators with "
                        "different owners.");
    if (ended != other.ended)
        return true;
    return position != other.position;
}

bool OrderedStringList::iterator::operator==(iterator other) const
{
    if (owner != other.owner)
        throw Exception("Error in OrderedStringList::iterator::operator ==() - Comparison of iterators with "
                        "different owners.");
    return position == other.position;
}

OrderedStringList::iterator OrderedStringList::begin() const
{
    // Covers both an empty list and one whose entries are all marked. Otherwise settle finds the
    // first visible entry, which need not be the first stored one. The iterator points into
    // mEntries, so adding, moving or clearing entries can invalidate it.
    if (size() < 1)
        return end();
    iterator it(this, mEntries.begin(), mEntries.end());
    it.settle();
    return it;
}

OrderedStringList::iterator OrderedStringList::end() const
{
    return iterator(this, mEntries.end(), mEntries.end());
}

// ---------------------------------------------------------------------------------------------
// Construction

OrderedStringList::OrderedStringList(const std::vector<std::string>& entries, const std::vector<std::string>& removed)
    : mEntries(entries), mRemoved(removed)
{
    reindex();
}

// The RefCounted base is built afresh instead of being copied, so the new list does not take over
// the reference count of the other one. The counts can be copied as they are because they match
// the copied lists.
OrderedStringList::OrderedStringList(const OrderedStringList& other)
    : RefCounted(), Serializable(other), mEntries(other.mEntries), mRemoved(other.mRemoved),
      mEntryIndex(other.mEntryIndex), mRemovedIndex(other.mRemovedIndex), mMarkedEntries(other.mMarkedEntries)
{
}

// Assigns the list data and its counts together and leaves the RefCounted base alone, since
// holders of this object remain the same.
OrderedStringList& OrderedStringList::operator=(const OrderedStringList& other)
{
    if (this != &other) {
        mEntries = other.mEntries;
        mRemoved = other.mRemoved;
        mEntryIndex = other.mEntryIndex;
        mRemovedIndex = other.mRemovedIndex;
        mMarkedEntries = other.mMarkedEntries;
    }
    return *this;
}

// Old marks are dropped too, so each of the new entries starts out visible.
OrderedStringList& OrderedStringList::operator=(const std::vector<std::string>& entries)
{
    mEntries = entries;
    mRemoved.clear();
    reindex();
    return *this;
}

// Gives the caller a raw heap object and keeps no pointer to it. As the type is lost in void*, the
// caller must cast it back to OrderedStringList.
void* OrderedStringList::factory(const ValueMap& /*values*/)
{
    return new OrderedStringList();
}

void OrderedStringList::writeStream(Base::Stream& stream) const
{
    // readStream takes the lists in this same order: entries first, then marks.
    writeStrings(stream, mEntries);
    writeStrings(stream, mRemoved);
}

void OrderedStringList::readStream(const Base::Stream& stream)
{
    // Read aside, so that a cut stream leaves the list (and its index) as it was.
    List entries, removed;
    readStrings(stream, entries);
    readStrings(stream, removed);
    mEntries.swap(entries);
    mRemoved.swap(removed);
    // The counts are not in the stream and still describe the old lists until this call.
    reindex();
}

// ---------------------------------------------------------------------------------------------
// Helpers

OrderedStringList::List::iterator OrderedStringList::findInList(List& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text);
}

OrderedStringList::List::const_iterator OrderedStringList::findInList(const List& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text);
}

void OrderedStringList::copyToStringList(List::const_iterator first, List::const_iterator last, List& out,
                                         const std::string& excluded)
{
    for (; first != last; ++first)
        if (*first != excluded)
            out.push_back(*first);
}

void OrderedStringList::copyToStringList(const List& list, List& out, const std::string& excluded)
{
    copyToStringList(list.begin(), list.end(), out, excluded);
}

int OrderedStringList::countOf(const Index& index, const std::string& text)
{
    const auto found = index.find(text);
    return found == index.end() ? 0 : found->second;
}

// Rebuilds the counts from the two lists. For entries a, b, a with a mark on a, the entry counts
// are a=2 and b=1, and mMarkedEntries becomes 2 because both copies are hidden.
void OrderedStringList::reindex()
{
    mEntryIndex.clear();
    mRemovedIndex.clear();
    for (const std::string& text : mEntries)
        ++mEntryIndex[text];
    for (const std::string& text : mRemoved)
        ++mRemovedIndex[text];
    mMarkedEntries = 0;
    for (const auto& [text, count] : mEntryIndex)
        if (mRemovedIndex.count(text))
            mMarkedEntries += count;
}

// ---------------------------------------------------------------------------------------------
// Placing

void OrderedStringList::addFront(const std::string& text)
{
    if (!isEntry(text)) {
        List entries{text};
        // The new entry comes first and the old ones are copied behind it. The copy leaves out
        // entries equal to its last argument, so the counts are rebuilt below instead of being
        // raised by one.
        copyToStringList(mEntries, entries, std::string());
        mEntries.swap(entries);
        reindex();
        return;
    }
    if (!isRemoved(text))
        fail("addFront", "String already in list", text);
    // The string is stored but hidden: take the mark off, then move the existing entry, which
    // keeps it from appearing twice.
    restore(text);
    moveToFront(text);
}

// Unlike the other add methods, this one accepts a string that is already visible: it does nothing
// and leaves the entry where it is.
void OrderedStringList::addBack(const std::string& text)
{
    if (!isEntry(text)) {
        mEntries.push_back(text);
        ++mEntryIndex[text];
        // A mark can exist without an entry, since the constructor and readStream accept any two
        // lists. The new entry is then hidden from the start and must be counted as such, or size
        // would be too high.
        if (isRemoved(text))
            ++mMarkedEntries;
        return;
    }
    if (isRemoved(text)) {
        restore(text);
        moveToBack(text);
    }
}

void OrderedStringList::addBefore(const std::string& text, const std::string& before)
{
    if (!isEntry(text)) {
        // The search runs over stored entries, marked ones included, so a hidden entry can still
        // serve as the anchor.
        auto position = findInList(mEntries, before);
        if (position == mEntries.end())
            fail("addBefore", "'Before' entry is not in list", before);
        mEntries.insert(position, text);
        ++mEntryIndex[text];
        if (isRemoved(text))
            ++mMarkedEntries;
        return;
    }
    if (!isRemoved(text))
        fail("addBefore", "String already in list", text);
    restore(text);
    moveBefore(text, before);
}

void OrderedStringList::addAfter(const std::string& text, const std::string& after)
{
    if (!isEntry(text)) {
        auto position = findInList(mEntries, after);
        if (position == mEntries.end())
            fail("addAfter", "'After' entry is not in list", after);
        mEntries.insert(position + 1, text);
        ++mEntryIndex[text];
        if (isRemoved(text))
            ++mMarkedEntries;
        return;
    }
    if (!isRemoved(text))
        fail("addAfter", "String already in list", text);
    restore(text);
    moveAfter(text, after);
}

// ---------------------------------------------------------------------------------------------
// Moving

void OrderedStringList::moveToFront(const std::string& text)
{
    auto position = findInList(mEntries, text);
    if (position == mEntries.end())
        fail("moveToFront", "String is not in list", text);
    // Shifts the entries before the string one place back: moving c in a, b, c, d gives c, a, b,
    // d. Just the order changes, so the counts stay valid.
    std::rotate(mEntries.begin(), position, position + 1);
}

void OrderedStringList::moveToBack(const std::string& text)
{
    auto position = findInList(mEntries, text);
    if (position == mEntries.end())
        fail("moveToBack", "String is not in list", text);
    // The mirror case: moving b in a, b, c, d gives a, c, d, b.
    std::rotate(position, position + 1, mEntries.end());
}

void OrderedStringList::moveBefore(const std::string& text, const std::string& before)
{
    if (!isEntry(text))
        fail("moveBefore", "String is not in list", text);
    if (!isEntry(before))
        fail("moveBefore", "'Before' entry is not in list", before);
    // Without this, the erase could take away the anchor itself, and the insert would then land at
    // the end.
    if (text == before)
        return;
    mEntries.erase(findInList(mEntries, text));
    // The anchor is looked up after the erase because erasing shifts positions. Moving c before a
    // in a, b, c leaves a, b and then gives c, a, b.
    mEntries.insert(findInList(mEntries, before), text);
}

void OrderedStringList::moveAfter(const std::string& text, const std::string& after)
{
    if (!isEntry(text))
        fail("moveAfter", "String is not in list", text);
    if (!isEntry(after))
        fail("moveAfter", "'After' entry is not in list", after);
    // If the erase took away the anchor, the search would return the end and the + 1 below would
    // go past it.
    if (text == after)
        return;
    mEntries.erase(findInList(mEntries, text));
    mEntries.insert(findInList(mEntries, after) + 1, text);
}

// ---------------------------------------------------------------------------------------------
// Marks and queries

void OrderedStringList::remove(const std::string& text)
{
    // A second mark for the same string is refused here, so the count can be set to 1 outright.
    if (isRemoved(text) || !isEntry(text))
        return;
    mRemoved.push_back(text);
    mRemovedIndex[text] = 1;
    // A mark hides every copy of the string, so all of them are added, not just one.
    mMarkedEntries += countOf(mEntryIndex, text);
}

void OrderedStringList::restore(const std::string& text)
{
    const auto marks = mRemovedIndex.find(text);
    if (marks == mRemovedIndex.end())
        return;
    // Takes off one mark. A list that was built or read with the same mark twice stays hidden
    // until the second one goes as well, which is why the marked count drops only at zero.
    mRemoved.erase(findInList(mRemoved, text));
    if (--marks->second == 0) {
        mRemovedIndex.erase(marks);
        mMarkedEntries -= countOf(mEntryIndex, text);
    }
}

bool OrderedStringList::contains(const std::string& text) const
{
    return isEntry(text) && !isRemoved(text);
}

bool OrderedStringList::isRemoved(const std::string& text) const
{
    return countOf(mRemovedIndex, text) > 0;
}

void OrderedStringList::clear()
{
    mEntries.clear();
    mRemoved.clear();
    reindex();
}

int OrderedStringList::size() const
{
    // mMarkedEntries saves a walk over the list, but the result is right only while that number is
    // kept in step.
    return static_cast<int>(mEntries.size()) - mMarkedEntries;
}

// Appends to out without clearing it, so earlier contents stay in front.
void OrderedStringList::getEntries(std::vector<std::string>& out) const
{
    for (const std::string& text : mEntries)
        if (!isRemoved(text))
            out.push_back(text);
}

void OrderedStringList::getEntriesReversed(std::vector<std::string>& out) const
{
    for (auto it = mEntries.rbegin(); it != mEntries.rend(); ++it)
        if (!isRemoved(*it))
            out.push_back(*it);
}

} // namespace ZylEngine::Tools
