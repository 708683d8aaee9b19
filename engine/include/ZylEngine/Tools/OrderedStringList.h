#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "ZylEngine/Base/Serializable.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylEngine::Tools {

/// An ordered list of unique strings with removal marks: a removed entry keeps its place and
/// can be restored, but iteration, contains and size skip it. Comparisons are case-sensitive.
/// Entries and marks are indexed by their text, so finding one (contains, isRemoved, addBack,
/// iteration) does not walk the list.
class OrderedStringList : public Base::Serializable {
public:
    /// Forward iterator over the entries that have no removal mark; `current` holds the text.
    class iterator {
    public:
        using Position = std::vector<std::string>::const_iterator;

        /// An ended iterator with those positions and an empty text.
        iterator(const OrderedStringList* owner, Position position, Position end);
        iterator(const iterator& other) = default;
        iterator& operator=(const iterator& other) = default;
        ~iterator() = default;

        /// Moves to the next entry without a mark; throws on an ended iterator.
        iterator& operator++();
        /// Throws for iterators of different lists.
        bool operator!=(iterator other) const;
        bool operator==(iterator other) const;

        bool ended = true;
        std::string current;
        const OrderedStringList* owner = nullptr;
        Position position;
        Position end;

    private:
        friend class OrderedStringList;
        void settle();
    };

    OrderedStringList() = default;
    OrderedStringList(const std::vector<std::string>& entries, const std::vector<std::string>& removed);
    OrderedStringList(const OrderedStringList& other);
    OrderedStringList& operator=(const OrderedStringList& other);
    /// The entries become the strings; the marks are emptied.
    OrderedStringList& operator=(const std::vector<std::string>& entries);
    ~OrderedStringList() override = default;

    static std::string getClassNameStatic() { return "ZylStudioCanvas.OrderedStringList"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    /// A new empty list (for the class factory; the values are not read).
    static void* factory(const ValueMap& values);

    /// u32 entry count and the entries, then u32 mark count and the marks (u32-prefixed strings).
    void writeStream(Base::Stream& stream) const override;
    void readStream(const Base::Stream& stream) override;

    /// A new string goes first; a removed entry is restored and moved first; an entry that is
    /// present throws. Empty strings among the previous entries are dropped.
    void addFront(const std::string& text);
    /// A new string goes last; a removed entry is restored and moved last; a present entry stays.
    void addBack(const std::string& text);
    void addBefore(const std::string& text, const std::string& before);
    void addAfter(const std::string& text, const std::string& after);

    void moveToFront(const std::string& text);
    void moveToBack(const std::string& text);
    void moveBefore(const std::string& text, const std::string& before);
    void moveAfter(const std::string& text, const std::string& after);

    /// Marks the entry removed. Mended: a string that is not an entry was marked too, and
    /// size counted that mark, so after removing strings it never held the list reported
    /// fewer entries than it iterates (a spline with three handles called itself degenerate
    /// with two left). Removing a string that is not an entry now changes nothing.
    void remove(const std::string& text);
    void restore(const std::string& text);
    bool contains(const std::string& text) const;
    bool isRemoved(const std::string& text) const;
    void clear();
    /// The entries without a mark: the number iteration yields. Marks of strings that are not
    /// entries (a stream or the constructor may hold them) do not count.
    int size() const;
    /// Appends the entries without marks, in order (or reversed); out is not emptied first.
    void getEntries(std::vector<std::string>& out) const;
    void getEntriesReversed(std::vector<std::string>& out) const;
    const std::vector<std::string>& getAllEntries() const { return mEntries; }
    const std::vector<std::string>& getRemovedEntries() const { return mRemoved; }

    iterator begin() const;
    iterator end() const;

private:
    using List = std::vector<std::string>;

    using Index = std::unordered_map<std::string, int>; // text to how often the list holds it

    static List::iterator findInList(List& list, const std::string& text);
    static List::const_iterator findInList(const List& list, const std::string& text);
    static void copyToStringList(List::const_iterator first, List::const_iterator last, List& out,
                                 const std::string& excluded);
    static void copyToStringList(const List& list, List& out, const std::string& excluded);
    static int countOf(const Index& index, const std::string& text);
    bool isEntry(const std::string& text) const { return countOf(mEntryIndex, text) > 0; }
    /// Indexes both lists again and counts the marked entries.
    void reindex();

    List mEntries;
    List mRemoved;
    Index mEntryIndex;
    Index mRemovedIndex;
    int mMarkedEntries = 0; // entries (with repeats) that carry a mark
};

} // namespace ZylEngine::Tools
