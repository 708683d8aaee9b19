#pragma once

#include <vector>

#include "ZylEngine/Base/Resource.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Math/Sphere.h"
#include "ZylEngine/Math/Triangle.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylPhysics/PhysicsMesh.h"
#include "ZylTrees/TreeGenerator.h"
#include "ZylTrees/TreeGeometry.h"
#include "ZylTrees/TreeStandin.h"

namespace ZylTrees {

/// One level of detail of a baked tree.
class TreeLODLevel {
public:
    TreeLODLevel();
    // Copies the reference pointers, not what they point to, so both levels then share the same
    // geometry and leaves.
    TreeLODLevel(const TreeLODLevel& other) = default;
    TreeLODLevel& operator=(const TreeLODLevel& other) = default;

    ZylEngine::Tools::RefPointer<TreeGeometry> geometry;
    ZylEngine::Tools::RefPointer<LeafGeometry> leaves;
};

/// The version of the baked tree file.
constexpr uint32_t BakedTreeVersion = 1;

/// A baked procedural tree: two levels of detail, bounds, and a billboard stand-in.
class Tree : public ZylEngine::Base::Resource {
public:
    Tree();
    Tree(const Tree& other);
    Tree& operator=(const Tree& other);
    ~Tree() override;

    static void* factory(const ZylEngine::Tools::ValueMap& values);

    std::string getClassName() const override { return "Tree"; }
    // Does nothing: the stream is passed to _finalize as well.
    void _loadStream(ZylEngine::Base::Stream* stream, void* userData, bool background) override {}
    void _saveStream(ZylEngine::Base::Stream* stream) override;
    void restore() {}
    void _finalize(ZylEngine::Base::Stream* stream, void* userData) override;

    virtual void render(ZylGraphics::Renderer& renderer, int lod, float opacity);
    virtual std::string getType() const { return "Tree"; }

    void initialize(TreeGenerator& generator, bool full, int seed);

    const ZylEngine::Math::AABB& getBoundingBox() const { return mBounds; }
    const ZylEngine::Math::Sphere& getBoundingSphere() const { return mSphere; }
    // n must be 0 or 1, the two entries of mLods. The reference is to the tree's own level, so
    // changes made through it change the tree.
    TreeLODLevel& getLOD(int n) { return mLods[n]; }
    // The tree keeps its reference; a caller that outlives it needs one of its own.
    ZylGraphics::Texture* getShadowTexture() const { return mShadowTexture.get(); }
    TreeStandin& getStandin() { return mStandin; }

    void renderBillboard(ZylGraphics::Renderer& renderer, ZylGraphics::Texture* target);
    void exportGeometry(ZylEngine::Base::Stream& out, TreeGenerator& generator, int seed);
    bool rayIntersect(const ZylEngine::Math::Matrix& world, const ZylEngine::Math::Ray& ray,
                      ZylEngine::Math::Vector3& point, ZylEngine::Math::Vector3& normal, float& distance);
    void generatePhysicsMesh(ZylPhysics::PhysicsMesh* mesh);

protected:
    void buildCollisionTriangleCache();

private:
    ZylEngine::Math::AABB mBounds;
    ZylEngine::Math::Sphere mSphere;
    TreeLODLevel mLods[2];
    TreeStandin mStandin;
    ZylEngine::Tools::RefPointer<ZylGraphics::Texture> mShadowTexture;
    std::vector<ZylEngine::Math::Triangle> mCollisionTriangles;
};

} // namespace ZylTrees
