#include "ZylGraphics/Mesh/FBXWeld.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace ZylGraphics {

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
        return size_t(h ^ (h >> 29));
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
    unique.clear();
    indices.clear();
    indices.reserve(keys.size());
    std::unordered_map<FBXCornerKey, int, KeyHash> seen;
    seen.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        // A key with a NaN equals no other, so it is always a vertex of its own.
        if (!hasNaN(keys[i])) {
            const auto [it, added] = seen.emplace(keys[i], int(unique.size()));
            if (!added) {
                indices.push_back(it->second);
                continue;
            }
        }
        unique.push_back(int(i));
        indices.push_back(int(unique.size()) - 1);
    }
}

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
