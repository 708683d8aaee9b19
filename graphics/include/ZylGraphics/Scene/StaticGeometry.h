/*
 * Spreads many unmoving mesh copies over a square grid, so that visibility is kept per cell and
 * not per copy. An instance goes from StaticGeometry to the leaf its position falls in, and there
 * to the renderable for its mesh and material, which holds the transform and bakes it. The factory
 * given to the constructor decides which kind of renderable that is, so the grid works alike with
 * baked and instanced forms. flagVisible and render share state through the visible flag that each
 * leaf carries.
 */
#pragma once

#include <list>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Transform.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Scene/Renderable.h"
#include "ZylGraphics/Scene/StaticGeometryRenderable.h"

namespace ZylEngine::IO {
class MemoryStream;
}

namespace ZylGraphics {

class Frustum;
class Mesh;

/// Makes the renderable that bakes one mesh and material of a leaf.
using StaticGeometryRenderableFactory = void* (*)(const ZylEngine::Tools::ValueMap& values);

/// One cell of a static geometry's grid with a renderable per mesh and material.
class StaticGeometryLeaf : public ZylEngine::Base::RefCounted {
public:
    using RenderableList = std::list<ZylEngine::Tools::RefPointer<StaticGeometryRenderable>>;

    StaticGeometryLeaf(const ZylEngine::Math::AABB& box, StaticGeometryRenderableFactory factory);

    void addInstance(const ZylEngine::Math::Transform& transform, Mesh* mesh, Material* material);
    // Either stream may be null. Indices are offset by the positions already in the stream: after
    // a mesh of 4 vertices, the next one's index 0 is written as 4. They are 16-bit, so one shared
    // stream can address positions 0 to 65535.
    void bakeInstances(ZylEngine::IO::MemoryStream* positions, ZylEngine::IO::MemoryStream* indices);
    void setRenderDensity(float density);
    // Drops the renderables together with their instance lists, unlike
    // StaticGeometryRenderable::clear, which keeps the instances for another bake.
    void clear() { mRenderables.clear(); }
    const ZylEngine::Math::AABB& getBox() const { return mBox; }
    const ZylEngine::Math::AABB& getBounds() const { return mBounds; }
    float getRadius() const { return mRadius; }
    bool getVisible() const { return mVisible; }
    const RenderableList& getRenderables() const { return mRenderables; }

    void flagVisible(const Frustum& frustum, const ZylEngine::Math::Matrix& matrix, float distance);
    void render(Renderer& renderer, Camera& camera, const ZylEngine::Math::Matrix& matrix);

    void writeStream(ZylEngine::Base::Stream& stream) const;
    void readStream(const ZylEngine::Base::Stream& stream);
    void writeStreamCompressed(ZylEngine::Base::Stream& stream, float min, float max) const;
    void readStreamCompressed(const ZylEngine::Base::Stream& stream, float min, float max);

private:
    StaticGeometryRenderable* createRenderable(Mesh* mesh, Material* material);
    void readRenderables(const ZylEngine::Base::Stream& stream, bool compressed, float min, float max);
    void writeRenderables(ZylEngine::Base::Stream& stream, bool compressed, float min, float max) const;

    ZylEngine::Math::AABB mBox;
    // Kept apart from mBox because an instance is filed by its position alone, so its mesh can
    // reach past the edge of the cell.
    ZylEngine::Math::AABB mBounds;
    float mRadius = 0.0f;
    // Starts true, so a new leaf counts as visible until flagVisible has judged it.
    bool mVisible = true;
    RenderableList mRenderables;
    // Returns an untyped void*, so the compiler cannot check that the object made is a
    // StaticGeometryRenderable; the factory must see to that.
    StaticGeometryRenderableFactory mFactory;
};

/// Many unmoving copies of a few meshes drawn as one renderable: the box is cut into n × n
/// cells over X and Z, each instance is filed into the cell of its position, and each cell bakes
/// its copies of one mesh and material into one draw.
class StaticGeometry : public Renderable {
public:
    using LeafList = std::vector<ZylEngine::Tools::RefPointer<StaticGeometryLeaf>>;

    StaticGeometry(const ZylEngine::Math::AABB& bounds, int subdivisions, StaticGeometryRenderableFactory factory,
                   const std::string& activeTechniqueName);

    void render(Renderer& renderer, Camera& camera) override;
    const ZylEngine::Math::AABB& getBounds() const override;
    bool isReady() const override { return true; }
    void updateLOD(const Frustum& frustum, Camera& camera, int levelDistance) override;
    virtual void render(Renderer& renderer, Camera& camera, const ZylEngine::Math::Matrix& matrix);

    void addInstance(const ZylEngine::Math::Transform& transform, Mesh* mesh, Material* material);
    void clear();
    void setRenderingDistance(float distance) { mRenderingDistance = distance; }
    float getRenderingDistance() const { return mRenderingDistance; }
    void setRenderDensity(float density);
    float getRenderingDensity() const { return mRenderingDensity; }
    /// Bakes every leaf; always false.
    bool bakeInstances(ZylEngine::IO::MemoryStream* positions, ZylEngine::IO::MemoryStream* indices);
    void flagVisible(const Frustum& frustum, const ZylEngine::Math::Matrix& matrix);
    const LeafList& getLeaves() const { return mLeaves; }
    int getSubdivisions() const { return mSubdivisions; }

    void writeStream(ZylEngine::Base::Stream& stream) const;
    /// Throws on a damaged stream; the leaves read so far stay.
    void readStream(const ZylEngine::Base::Stream& stream);
    // The range is an argument here and again on reading, so the caller has to keep the pair it
    // wrote with.
    void writeStreamCompressed(ZylEngine::Base::Stream& stream, float min, float max) const;
    void readStreamCompressed(const ZylEngine::Base::Stream& stream, float min, float max);

private:
    void createLeaves(int subdivisions);
    // Leaves mSubdivisions as it was, so the two agree again only once the leaves are rebuilt.
    void clearLeaves() { mLeaves.clear(); }
    void readHeader(const ZylEngine::Base::Stream& stream, long leafRecordMinimum);
    void placementMatrix(const Camera& camera, ZylEngine::Math::Matrix& out) const;

    StaticGeometryRenderableFactory mFactory;
    std::string mActiveTechniqueName;
    ZylEngine::Math::AABB mBounds;
    // Mutable so that the const getBounds can refresh it and still return a reference.
    mutable ZylEngine::Math::AABB mTotalBounds;
    float mRenderingDensity = 1.0f;
    float mRenderingDistance = 100.0f;
    LeafList mLeaves;
    // Cells along each of X and Z, so the leaf count grows with the square: 8 gives 64 leaves, 16
    // gives 256.
    int mSubdivisions = 0;
};

} // namespace ZylGraphics
