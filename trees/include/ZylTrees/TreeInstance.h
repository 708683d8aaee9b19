/*
 * Declares the placement side of a baked tree: it refers to a Tree by RefPointer and keeps the
 * level and blend state for this placement itself. Several instances can therefore refer to one
 * Tree while each stands at a different level.
 */
#pragma once

#include <string>

#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Scene/Renderable.h"
#include "ZylTrees/Tree.h"

namespace ZylTrees {

/// A placed baked tree that picks its level of detail by distance and cross-fades levels.
class TreeInstance : public ZylGraphics::Renderable {
public:
    TreeInstance();
    TreeInstance(const TreeInstance& other) = default;

    void render(ZylGraphics::Renderer& renderer, ZylGraphics::Camera& camera) override;
    const ZylEngine::Math::AABB& getBounds() const override;
    // Does not look at mTree, so a true answer does not tell whether a tree has been set.
    bool isReady() const override { return true; }
    void update(float seconds) override;
    void updateLOD(const ZylGraphics::Frustum& frustum, ZylGraphics::Camera& camera, int viewDistance) override;
    bool rayIntersect(const ZylEngine::Math::Ray& ray, ZylEngine::Math::Vector3& point,
                      ZylEngine::Math::Vector3& normal, float& distance) override;

    void setTree(Tree* tree);
    void setTree(const std::string& path);
    Tree* getTree() const { return mTree.get(); }

    int getCurrentLOD() const { return mCurrentLOD; }
    int getPreviousLOD() const { return mPreviousLOD; }
    float getLODBlend() const { return mLodBlend; }

private:
    ZylEngine::Math::AABB mBounds;
    ZylEngine::Tools::RefPointer<Tree> mTree;
    int mCurrentLOD = 0;
    // -1 is outside the levels 0 and 1 that Tree::render draws.
    int mPreviousLOD = -1;
    float mLodBlend = 1.0f;
};

} // namespace ZylTrees
