#pragma once

#include <vector>

#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/VertexBuffer.h"
#include "ZylGraphics/Scene/Frustum.h"
#include "ZylTrees/Tree.h"

namespace ZylTrees {

/// One tree placed in a zone.
class ZoneTreeEntry {
public:
    ZoneTreeEntry(Tree* tree, const ZylEngine::Math::Matrix& matrix);

    void setup(Tree* tree, const ZylEngine::Math::Matrix& matrix);
    const ZylEngine::Math::Matrix& getMatrix() const { return mMatrix; }
    ZylEngine::Math::AABB& getBounds() { return mBounds; }
    void setLOD(int lod) { mLod = lod; }
    int getLOD() const { return mLod; }
    Tree* getTree() const { return mTree.get(); }

private:
    ZylEngine::Math::Matrix mMatrix{true};
    ZylEngine::Math::AABB mBounds;
    ZylEngine::Tools::RefPointer<Tree> mTree;
    int mLod = -1;
};

/// Matrices each instance buffer of a zone collection holds.
constexpr int ZoneInstanceCapacity = 100;

/// The trees of one zone, sorted from the camera outwards, collected into instance buffers.
class ZoneTreeCollection {
public:
    ZoneTreeCollection();

    void addEntry(ZoneTreeEntry* entry) { mEntries.push_back(entry); }
    void clear() { mEntries.clear(); }
    void sort(ZylGraphics::Frustum& frustum, const ZylEngine::Math::Matrix& zoneMatrix);
    /// Collects the matrices of the entries whose level is set; returns how many were collected.
    int render(ZylGraphics::Renderer& renderer, Tree* tree);

    const std::vector<ZoneTreeEntry*>& getEntries() const { return mEntries; }
    ZylGraphics::VertexBuffer* getInstances(int level) const
    {
        return level == 0 ? mInstancesLOD0.get() : mInstancesLOD1.get();
    }
    int getCount(int level) const { return level == 0 ? mCountLOD0 : mCountLOD1; }

private:
    std::vector<ZoneTreeEntry*> mEntries;
    ZylEngine::Tools::RefPointer<ZylGraphics::VertexBuffer> mInstancesLOD0;
    ZylEngine::Tools::RefPointer<ZylGraphics::VertexBuffer> mInstancesLOD1;
    int mCountLOD0 = 0;
    int mCountLOD1 = 0;
    ZylEngine::Math::Vector3 mLastViewPosition{0.0f, 0.0f, 0.0f};
    float mAccumulatedMovement;
};

} // namespace ZylTrees
