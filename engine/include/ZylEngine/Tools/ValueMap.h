#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZylEngine/Tools/Variant.h"

namespace ZylEngine::Base {
class Stream;
}

namespace ZylEngine::Tools {

/// A growable array of values in insertion order.
class ValueList : public std::vector<Variant> {
public:
    using std::vector<Variant>::vector;
};

namespace Detail {
/// A block for one map entry, from the blocks this thread keeps or else from operator new.
void* takeMapNode(std::size_t size);
/// Gives a block from takeMapNode back: the thread keeps it for its next entries while it
/// holds less than 1 MiB of them, else it is deleted. Any thread may give back any block.
void giveMapNode(void* block, std::size_t size) noexcept;
} // namespace Detail

/// Allocates map entries one by one through the thread's kept blocks: a map filled and dropped
/// again and again (every message read from a peer) then costs no trip to the shared heap per
/// entry. All instances are equal; a block may be freed by any map on any thread.
template <class T>
class MapNodeAllocator {
public:
    using value_type = T;

    MapNodeAllocator() noexcept = default;
    template <class U>
    MapNodeAllocator(const MapNodeAllocator<U>&) noexcept {}

    T* allocate(std::size_t count)
    {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        if (count != 1)
            return std::allocator<T>().allocate(count);
        return static_cast<T*>(Detail::takeMapNode(sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept
    {
        if (count != 1)
            std::allocator<T>().deallocate(block, count);
        else
            Detail::giveMapNode(block, sizeof(T));
    }
    template <class U>
    bool operator==(const MapNodeAllocator<U>&) const noexcept
    {
        return true;
    }
};

/// Orders keys by their bytes as unsigned values, a shorter key before the longer one it begins,
/// the order of std::less<std::string>; eight bytes are compared at a time.
struct KeyOrder {
    bool operator()(const std::string& a, const std::string& b) const noexcept
    {
        const char* const left = a.data();
        const char* const right = b.data();
        const std::size_t common = a.size() < b.size() ? a.size() : b.size();
        std::size_t at = 0;
        for (; at + 8 <= common; at += 8) {
            std::uint64_t x, y;
            std::memcpy(&x, left + at, 8);
            std::memcpy(&y, right + at, 8);
            if (x != y) {
                if constexpr (std::endian::native == std::endian::little)
                    return __builtin_bswap64(x) < __builtin_bswap64(y);
                else
                    return x < y;
            }
        }
        for (; at < common; ++at) {
            if (left[at] != right[at])
                return static_cast<unsigned char>(left[at]) < static_cast<unsigned char>(right[at]);
        }
        return a.size() < b.size();
    }
};

using ValueMapBase = std::map<std::string, Variant, KeyOrder,
                              MapNodeAllocator<std::pair<const std::string, Variant>>>;

/// String keys to values, one entry per key, keys in ascending byte order; every traversal
/// and every written form follows that order.
class ValueMap : public ValueMapBase {
public:
    using ValueMapBase::ValueMapBase;
};

/// The value under name; a dotted name descends into nested maps when the whole name is not
/// a key. Throws "A value named " + name + " was not included in the VariantMap.".
const Variant& getValueFromMap(const ValueMap& map, const std::string& name);
/// The same lookup; any failure gives back defaultValue itself.
const Variant& getValueFromMap(const ValueMap& map, const std::string& name, const Variant& defaultValue);
/// Merges source into target: nested maps merge, lists append, None values are skipped.
void mergeVariantMaps(const ValueMap& source, ValueMap& target);

void convertStringListToValueList(const std::vector<std::string>& strings, ValueList& out);
ValueList convertStringListToValueList(const std::vector<std::string>& strings);
/// Each value's getAsString.
void convertValueListToStringList(const ValueList& values, std::vector<std::string>& out);
/// Each value's getString: every element must be a String.
std::vector<std::string> convertValueListToStringList(const ValueList& values);
void convertVector2ListToValueList(const std::vector<Math::Vector2>& vectors, ValueList& out);
ValueList convertVector2ListToValueList(const std::vector<Math::Vector2>& vectors);
void convertValueListToVector2List(const ValueList& values, std::vector<Math::Vector2>& out);
std::vector<Math::Vector2> convertValueListToVector2List(const ValueList& values);
void convertStringMapToValueMap(const std::map<std::string, std::string>& strings, ValueMap& out);
void convertValueMapToStringMap(const ValueMap& values, std::map<std::string, std::string>& out);

/// Binary form: u32 entry count, then key and value per entry in key order.
void writeValueMapToStream(const ValueMap& map, Base::Stream& stream);
/// Reads the binary form into map, keeping entries the stream does not name. With
/// createObjects false embedded objects are kept as bytes, never created.
void readValueMapFromStream(const Base::Stream& stream, ValueMap& map, bool createObjects = true);
/// The entries of the binary form without the count before them: count entries are read.
void readValueMapEntries(const Base::Stream& stream, ValueMap& map, int count, bool createObjects = true);
/// Reads, of the next count entries, those that are whole in the stream's block in memory and
/// hold text, stopping at the first that is not; returns how many were read (none from a
/// stream that keeps no block). Lets a reader take entries as the bytes arrive.
int readValueMapTextEntries(const Base::Stream& stream, ValueMap& map, int count);

/// Reads the entries of a map a slice at a time, and the lists and maps inside them element by
/// element, so one call does work in proportion to the values it is told to read however
/// deeply they nest. What it reads, charges and refuses is what readValueMapEntries does; until
/// it is done the target holds partly read lists and maps. Reads from streams over memory in
/// slices; from others, a value nested in an entry is read whole.
class ValueMapSliceReader {
public:
    ValueMapSliceReader(ValueMap& target, int count, bool createObjects = true);
    ValueMapSliceReader(const ValueMapSliceReader&) = delete;
    ValueMapSliceReader& operator=(const ValueMapSliceReader&) = delete;

    /// Reads up to `values` more values (entries, list elements, entries of inner maps); true
    /// once every entry is read. Throws as the other readers do.
    bool read(const Base::Stream& stream, int values);
    bool isDone() const { return mEntriesLeft <= 0 && mLevels.empty(); }

private:
    struct Level {
        Variant* container; // a list or a map being filled
        uint32_t left;
        int depth;
    };
    void readValue(Variant& slot, const Base::Stream& stream, bool createObjects, int depth);

    ValueMap* mTarget;
    int mEntriesLeft;
    bool mCreateObjects;
    std::vector<Level> mLevels;
};

/// Bounds what reading a payload from outside may build. While one lives on a thread, every
/// value the binary readers make there is charged an estimate of the memory it takes (map
/// entries, list slots, texts, blocks, objects) against bytesLeft, which the caller keeps
/// across reads of one payload; a count that would pass it is refused before anything is
/// made, with "Unable to read value: the values would take more memory than their bytes
/// allow". The work of a read is in proportion to what it is charged.
class ValueReadBudget {
public:
    explicit ValueReadBudget(long long& bytesLeft);
    ~ValueReadBudget();
    ValueReadBudget(const ValueReadBudget&) = delete;
    ValueReadBudget& operator=(const ValueReadBudget&) = delete;

    /// What the values of a payload of this many bytes may take: three times its bytes, at
    /// least 1 MiB (small messages of many small values stay readable).
    static long long forPayload(unsigned long long payloadBytes);
    /// Throws the refusal above when count more map entries would pass what is left of the
    /// budget in force (nothing is taken): a reader that reads a map in parts refuses it as
    /// soon as its count is known.
    static void checkMapEntries(long long count);

private:
    long long* mSaved;
};

/// Text form: one "key|TYPE|text" line per entry, CR LF ended. Replaces text.
void writeValueMapToString(const ValueMap& map, std::string& text);
void readValueMapFromString(const std::string& text, ValueMap& map);

} // namespace ZylEngine::Tools
