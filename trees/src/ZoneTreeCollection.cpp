/*
 * Keeps the trees of one zone in order of distance from the viewer and packs their matrices into
 * two instance buffers by level of detail. The entries, sorted near to far, feed the buffers in
 * that order, so sorting belongs before rendering. The levels must be set again before each
 * render, because rendering resets them to -1.
 */
#include "ZylTrees/ZoneTreeCollection.h"

#include <algorithm>
#include <cfloat>

#include "ZylGraphics/Render/BufferManager.h"

namespace ZylTrees {

using ZylEngine::Math::Vector3;

ZoneTreeEntry::ZoneTreeEntry(Tree* tree, const ZylEngine::Math::Matrix& matrix) { setup(tree, matrix); }

void ZoneTreeEntry::setup(Tree* tree, const ZylEngine::Math::Matrix& matrix)
{
    mTree = tree;
    mMatrix = matrix;
    // A null tree gets a default box, left untransformed; otherwise the tree's own box is moved by
    // the matrix.
    mBounds = tree ? tree->getBoundingBox() : ZylEngine::Math::AABB();
    if (tree)
        mBounds.transform(matrix);
    mLod = -1;
}

// FLT_MAX exceeds the sorting threshold, so the first sort call orders the entries however little
// the view moved.
ZoneTreeCollection::ZoneTreeCollection() : mAccumulatedMovement(FLT_MAX)
{
    auto& manager = ZylGraphics::BufferManager::Get();
    mInstancesLOD0 = manager.createVertexBuffer(64, ZoneInstanceCapacity, 6);
    mInstancesLOD1 = manager.createVertexBuffer(64, ZoneInstanceCapacity, 6);
}

void ZoneTreeCollection::sort(ZylGraphics::Frustum& frustum, const ZylEngine::Math::Matrix& zoneMatrix)
{
    const Vector3 view = frustum.getViewPos();
    const Vector3 step = view - mLastViewPosition;
    // Sums squared step lengths: one step of 15 units adds 225 and triggers a sort, twenty steps
    // of 1 unit add just 20.
    mAccumulatedMovement += step.x * step.x + step.y * step.y + step.z * step.z;
    if (mAccumulatedMovement > 200.0f) {
        const Vector3 zone = zoneMatrix.getPosition();
        auto key = [&](const ZoneTreeEntry* entry) {
            const Vector3 d = view - (entry->getMatrix().getPosition() + zone);
            return d.x * d.x + d.y * d.y + d.z * d.z;
        };
        std::sort(mEntries.begin(), mEntries.end(),
                  [&](const ZoneTreeEntry* a, const ZoneTreeEntry* b) { return key(a) < key(b); });
        mAccumulatedMovement = 0.0f;
    }
    mLastViewPosition = view;
}

int ZoneTreeCollection::render(ZylGraphics::Renderer&, Tree*)
{
    mCountLOD0 = 0;
    mCountLOD1 = 0;
    mInstancesLOD0->lockStream(ZylGraphics::LockDiscard);
    mInstancesLOD1->lockStream(ZylGraphics::LockDiscard);
    for (ZoneTreeEntry* entry : mEntries) {
        const int lod = entry->getLOD();
        // Mended: matrices past the buffers' 100 were written beyond them; they are left out.
        if (lod == 0 && mCountLOD0 < ZoneInstanceCapacity) {
            mInstancesLOD0->writeMatrix(entry->getMatrix());
            ++mCountLOD0;
        } else if ((lod == 1 || lod == 2) && mCountLOD1 < ZoneInstanceCapacity) {
            mInstancesLOD1->writeMatrix(entry->getMatrix());
            ++mCountLOD1;
        }
        entry->setLOD(-1);
    }
    mInstancesLOD0->unlock();
    mInstancesLOD1->unlock();
    return mCountLOD0 + mCountLOD1;
}

} // namespace ZylTrees
