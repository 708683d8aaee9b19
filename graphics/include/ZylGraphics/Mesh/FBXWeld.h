#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace ZylGraphics {

/// The float key of one triangle corner: position, normal, texture coordinate and, when the
/// geometry has colours, colour. Two corners become one vertex when their keys are equal
/// component by component (a NaN never equals anything).
struct FBXCornerKey {
    float values[12] = {};
    int count = 8;

    bool operator==(const FBXCornerKey& other) const;
};

/// Unique corners in first-seen order and, per corner, the vertex it uses.
/// `weldByHash` looks corners up in a hash map of their exact keys; `weldByList` compares each
/// corner with every vertex found so far. Both give the same lists.
void weldByHash(const std::vector<FBXCornerKey>& keys, std::vector<int>& unique, std::vector<int>& indices);
/// The same over count corners whose keys keyOf (corner, key) fills in, without a list of
/// every corner's key.
void weldByHash(int count, const std::function<void(int, FBXCornerKey&)>& keyOf, std::vector<int>& unique,
                std::vector<int>& indices);
void weldByList(const std::vector<FBXCornerKey>& keys, std::vector<int>& unique, std::vector<int>& indices);

} // namespace ZylGraphics
