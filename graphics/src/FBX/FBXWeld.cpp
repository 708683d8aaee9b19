/*
 * Welds corners with equal keys into shared vertices. Two lists come out: unique holds the first
 * corner of each vertex, and indices holds a vertex number for each corner, so keys A, B, A, C
 * give unique 0, 1, 3 and indices 0, 1, 0, 2. The hash only narrows the search; the exact key
 * comparison decides a match, so a hash collision cannot join different corners.
 */
#include "ZylGraphics/Mesh/FBXWeld.h"

#include <cmath>
#include <cstring>

namespace ZylGraphics {

// Only the first count values take part, so whatever lies behind them in the array is ignored.
bool FBXCornerKey::operator==(const FBXCornerKey& other) const
{
    if (count != other.count)
        return false;
    for (int i = 0; i < count; ++i)
        if (!(values[i] == other.values[i]))
            return false;
    return true;
}

namespace {

struct KeyHash {
    size_t operator()(const FBXCornerKey& key) const
    {
        uint64_t h = 1469598103934665603ull;
        for (int i = 0; i < key.count; ++i) {
            // +0 and −0 compare equal, so they hash alike.
            const float v = key.values[i] == 0.0f ? 0.0f : key.values[i];
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            h = (h ^ bits) * 1099511628211ull;
        }
        h ^= h >> 29;
        h *= 0xbf58476d1ce4e5b9ull;
        return size_t(h ^ (h >> 31));
    }
};

bool hasNaN(const FBXCornerKey& key)
{
    for (int i = 0; i < key.count; ++i)
        if (std::isnan(key.values[i]))
            return true;
    return false;
}

} // namespace

void weldByHash(const std::vector<FBXCornerKey>& keys, std::vector<int>& unique, std::vector<int>& indices)
{
    weldByHash(
        int(keys.size()), [&keys](int i, FBXCornerKey& key) { key = keys[size_t(i)]; }, unique, indices);
}

void weldByHash(int count, const std::function<void(int, FBXCornerKey&)>& keyOf, std::vector<int>& unique,
                std::vector<int>& indices)
{
    unique.clear();
    indices.clear();
    indices.reserve(size_t(count > 0 ? count : 0));
    // Open addressing over the vertex numbers, grown with the vertices; each slot keeps the
    // key's hash beside the vertex, and the vertices' keys sit packed in their own list, so a
    // lookup touches little memory however many corners the mesh has.
    struct Slot {
        uint32_t hash = 0;
        int vertex = 0; // vertex + 1, 0 when free
    };
    size_t capacity = 1024;
    std::vector<Slot> table(capacity);
    std::vector<FBXCornerKey> vertexKeys;
    const KeyHash hash;
    // A slot stores only half of its key's hash, so the full hash is computed again to find its
    // place in the doubled table. No keys are compared, because the vertices in the table are
    // already distinct.
    auto grow = [&] {
        capacity *= 2;
        std::vector<Slot> larger(capacity);
        for (const Slot& s : table) {
            if (s.vertex == 0)
                continue;
            size_t slot = hash(vertexKeys[size_t(s.vertex - 1)]) & (capacity - 1);
            while (larger[slot].vertex != 0)
                slot = (slot + 1) & (capacity - 1);
            larger[slot] = s;
        }
        table.swap(larger);
    };
    // One key object serves all corners, so keyOf has to set count and each value below it every
    // time, or values of the previous corner remain.
    FBXCornerKey key;
    for (int i = 0; i < count; ++i) {
        keyOf(i, key);
        // A key with a NaN equals no other, so it is always a vertex of its own.
        if (hasNaN(key)) {
            unique.push_back(int(i));
            vertexKeys.push_back(key);
            indices.push_back(int(unique.size()) - 1);
            continue;
        }
        const size_t h = hash(key);
        // The tag comes from the upper half of the hash and the slot from its low bits, so most
        // different keys that meet in a slot are told apart without comparing values.
        const uint32_t tag = uint32_t(h >> 32);
        size_t slot = h & (capacity - 1);
        int found = -1;
        while (table[slot].vertex != 0) {
            const int vertex = table[slot].vertex - 1;
            if (table[slot].hash == tag && vertexKeys[size_t(vertex)] == key) {
                found = vertex;
                break;
            }
            slot = (slot + 1) & (capacity - 1);
        }
        if (found >= 0) {
            indices.push_back(found);
            continue;
        }
        unique.push_back(int(i));
        vertexKeys.push_back(key);
        table[slot] = Slot{tag, int(unique.size())};
        indices.push_back(int(unique.size()) - 1);
        // The table stays at most half full, so probing always reaches a free slot. The 513th
        // vertex takes the capacity from 1024 to 2048.
        if (unique.size() * 2 > capacity)
            grow();
    }
}

// Searches the vertices found so far in order, so the time grows with corners times vertices. A
// NaN key matches nothing and becomes its own vertex, as in weldByHash.
void weldByList(const std::vector<FBXCornerKey>& keys, std::vector<int>& unique, std::vector<int>& indices)
{
    unique.clear();
    indices.clear();
    for (size_t i = 0; i < keys.size(); ++i) {
        int found = -1;
        for (size_t j = 0; j < unique.size(); ++j)
            if (keys[size_t(unique[j])] == keys[i]) {
                found = int(j);
                break;
            }
        if (found >= 0) {
            indices.push_back(found);
            continue;
        }
        unique.push_back(int(i));
        indices.push_back(int(unique.size()) - 1);
    }
}

} // namespace ZylGraphics
