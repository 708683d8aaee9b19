#pragma once

#include <list>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Primitives/SimpleRenderable.h"
#include "ZylGraphics/Scene/Renderable.h"

namespace ZylEngine::IO {
class MemoryStream;
}

namespace ZylGraphics {

class Frustum;
class GizmoPrimitive;

/// The copies of one mesh and material in a clutter quadrant, baked into one draw.
class ClutterGeometry : public SimpleRenderable {
public:
    using InstanceList = std::list<ZylEngine::Math::Matrix>;

    /// Throws when the mesh cannot be baked.
    ClutterGeometry(Mesh* mesh, Material* material);

    using SimpleRenderable::render;
    virtual void render(Renderer& renderer, Camera& camera, const ZylEngine::Math::Matrix& matrix);
    void addClutter(const ZylEngine::Math::Matrix& matrix);
    void setDensity(float density);
    float getDensity() const { return mDensity; }
    Mesh* getMesh() const { return mMesh.get(); }
    Material* getMaterial() const { return material.get(); }
    bool getDirty() const { return mNeedsBaking; }
    const InstanceList& getInstances() const { return mInstances; }
    /// Drops the baked buffers; the copies stay.
    void clear();
    void bakeInstances(ZylEngine::IO::MemoryStream& positions, ZylEngine::IO::MemoryStream& indices);
    void writeStream(ZylEngine::Base::Stream& stream) const;
    /// Throws when the count does not fit in the bytes left.
    void readStream(const ZylEngine::Base::Stream& stream);

private:
    ZylEngine::Tools::RefPointer<Mesh> mMesh;
    InstanceList mInstances;
    float mDensity = 1.0f;
    bool mNeedsBaking = true;
};

/// One cell of a clutter's grid.
class ClutterQuadrant : public ZylEngine::Base::RefCounted {
public:
    using GeometryList = std::list<ZylEngine::Tools::RefPointer<ClutterGeometry>>;

    explicit ClutterQuadrant(const ZylEngine::Math::AABB& box);
    ~ClutterQuadrant() override;

    void addClutter(const ZylEngine::Math::Matrix& matrix, Mesh* mesh, Material* material, bool flag);
    void flagVisible(const Frustum& frustum, const ZylEngine::Math::Matrix& matrix, float distance);
    void render(Renderer& renderer, Camera& camera, const ZylEngine::Math::Matrix& matrix);
    void setDensity(float density);
    void bakeInstances(ZylEngine::IO::MemoryStream& positions, ZylEngine::IO::MemoryStream& indices);
    void clear() { mGeometries.clear(); }
    const ZylEngine::Math::AABB& getBox() const { return mBox; }
    const ZylEngine::Math::AABB& getBounds() const { return mBounds; }
    float getRadius() const { return mRadius; }
    bool getVisible() const { return mVisible; }
    int getMaterialGroupCount() const { return int(mGeometries.size()); }
    const GeometryList& getGeometries() const { return mGeometries; }
    /// True when the point lies in the cell; a bound that is not finite sets no limit.
    bool holds(const ZylEngine::Math::Vector3& point) const;
    void writeStream(ZylEngine::Base::Stream& stream) const;
    void readStream(const ZylEngine::Base::Stream& stream);

private:
    ZylEngine::Math::AABB mBox;
    ZylEngine::Math::AABB mBounds;
    float mRadius = 0.0f;
    bool mVisible = true;
    GeometryList mGeometries;
};

/// Many unmoving copies of small meshes drawn as one renderable: the world box is cut into
/// n × n quadrants over X and Z; in each, the copies of one mesh and material bake into one draw.
class Clutter : public Renderable {
public:
    using QuadrantList = std::vector<ZylEngine::Tools::RefPointer<ClutterQuadrant>>;

    Clutter(const ZylEngine::Math::AABB& worldBox, int divisions);

    void render(Renderer& renderer, Camera& camera) override;
    const ZylEngine::Math::AABB& getBounds() const override;
    bool isReady() const override { return true; }
    void updateLOD(const Frustum& frustum, Camera& camera, int levelDistance) override;
    virtual void render(Renderer& renderer, Camera& camera, const ZylEngine::Math::Matrix& matrix);

    void addClutter(const ZylEngine::Math::Matrix& matrix, Mesh* mesh, Material* material, bool flag);
    void clear();
    void setRenderingDistance(float distance) { mRenderingDistance = distance; }
    float getRenderingDistance() const { return mRenderingDistance; }
    float getRenderingDensity() const { return mDensity; }
    void setDensity(float density);
    int getMaterialGroupCount() const;
    /// Bakes every quadrant; always false.
    bool bakeInstances(GizmoPrimitive* primitive);
    void flagVisible(const Frustum& frustum, const ZylEngine::Math::Matrix& matrix);
    const QuadrantList& getQuadrants() const { return mQuadrants; }
    int getDivisions() const { return mDivisions; }
    const ZylEngine::Math::AABB& getWorldBox() const { return mWorldBox; }

    void writeStream(ZylEngine::Base::Stream& stream) const;
    /// Throws on a damaged stream.
    void readStream(const ZylEngine::Base::Stream& stream);

private:
    void createQuadrants(int divisions);
    void clearQuadrants() { mQuadrants.clear(); }
    void placementMatrix(const Camera& camera, ZylEngine::Math::Matrix& out) const;

    ZylEngine::Math::AABB mWorldBox;
    mutable ZylEngine::Math::AABB mBounds;
    float mDensity = 1.0f;
    float mRenderingDistance = 10000.0f;
    QuadrantList mQuadrants;
    int mDivisions = 0;
};

} // namespace ZylGraphics
