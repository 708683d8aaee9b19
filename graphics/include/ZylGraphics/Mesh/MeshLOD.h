#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Math/Sphere.h"
#include "ZylEngine/Math/Triangle.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Math/Vector4.h"
#include "ZylEngine/Tools/Animation.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Mesh/MeshLODMorph.h"
#include "ZylGraphics/Mesh/Skeleton.h"
#include "ZylGraphics/Render/IndexBuffer.h"
#include "ZylGraphics/Render/RenderOp.h"
#include "ZylGraphics/Render/VertexBuffer.h"
#include "ZylGraphics/Render/VertexDeclaration.h"

namespace ZylEngine::Base {
class Stream;
}

namespace ZylGraphics {

class Renderer;

/// One level of detail of a mesh: device buffers and their layout, the submeshes that draw
/// them, bounds, an optional skeleton, named animations and morphs, a CPU copy of the vertex
/// bytes and a cache of model-space triangles for picking.
///
/// The section readers check every count, index and submesh range against what the section
/// holds before anything is allocated, and throw "Invalid ... in mesh stream" otherwise.
class MeshLOD : public ZylEngine::Base::RefCounted {
public:
    using AnimationMap = std::map<std::string, ZylEngine::Tools::RefPointer<ZylEngine::Tools::Animation>>;
    using MorphMap = std::map<std::string, ZylEngine::Tools::RefPointer<MeshLODMorph>>;

    MeshLOD();
    /// Memberwise: buffers, declarations, skeleton, animations and morphs are shared.
    MeshLOD(const MeshLOD& other);
    MeshLOD& operator=(const MeshLOD& other);
    ~MeshLOD() override;

    /// Holds the buffer and copies its vertices into the vertex cache; throws for null.
    void setVertexBuffer(VertexBuffer* buffer);
    void setIndexBuffer(IndexBuffer* buffer) { mIndexBuffer = buffer; }
    /// Replaces the vertex declaration only (not the instancing one).
    void setVertexDeclaration(VertexDeclaration* declaration) { mVertexDeclaration = declaration; }
    VertexBuffer* getVertexBuffer() const { return mVertexBuffer.get(); }
    IndexBuffer* getIndexBuffer() const { return mIndexBuffer.get(); }
    VertexDeclaration* getVertexDeclaration() const { return mVertexDeclaration.get(); }
    VertexDeclaration* getInstancingDeclaration() const { return mInstancingDeclaration.get(); }
    Skeleton* getSkeleton() const { return mSkeleton.get(); }
    /// Replaces the skeleton and renews the cache string.
    void setSkeleton(Skeleton* skeleton);
    ZylEngine::Tools::Buffer& getVertexCache() { return mVertexCache; }
    const ZylEngine::Tools::Buffer& getVertexCache() const { return mVertexCache; }
    AnimationMap& getAnimationMap() { return mAnimations; }
    const AnimationMap& getAnimationMap() const { return mAnimations; }
    MorphMap& getMorphMap() { return mMorphs; }
    const MorphMap& getMorphMap() const { return mMorphs; }

    void addSubmesh(const RenderOp& op) { mSubmeshes.push_back(op); }
    /// Throws "Invalid submesh index" for an index at or beyond the count.
    const RenderOp& getSubmesh(int index) const;
    unsigned getSubmeshCount() const { return unsigned(mSubmeshes.size()); }

    /// Copies the box; the sphere becomes the box centre with the half diagonal as radius.
    void setBounds(const ZylEngine::Math::AABB& bounds);
    const ZylEngine::Math::AABB& getBounds() const { return mBounds; }
    void setSphere(const ZylEngine::Math::Sphere& sphere) { mSphere = sphere; }
    const ZylEngine::Math::Sphere& getSphere() const { return mSphere; }

    /// A new identity text (32 upper-case hex digits) for the LOD's current contents.
    void resetCacheString();
    const std::string& getCacheString() const { return mCacheString; }

    /// Drops buffers, declarations, submeshes, skeleton and animations; morphs, vertex cache,
    /// collision triangles, bounds, sphere and cache string stay.
    void clear();

    /// Section readers: "MESH", "MESH2", "MESH4" and "MESH5" bodies.
    void readMesh1Section(const ZylEngine::Base::Stream& stream);
    void readMesh3Section(const ZylEngine::Base::Stream& stream);
    void readMesh4Section(const ZylEngine::Base::Stream& stream);
    void readMesh5Section(const ZylEngine::Base::Stream& stream);
    /// Writes this LOD as a "MESH5" body; needs a vertex declaration and a vertex buffer.
    virtual void writeMesh5Section(ZylEngine::Base::Stream* stream);

    /// Binds the buffers and draws every submesh; the caller has set material and transforms.
    void render(Renderer& renderer);
    /// The same with a per-instance matrix buffer; the instance count is back to 0 afterwards.
    void renderInstanced(Renderer& renderer, int instanceCount, VertexBuffer* instances);

    /// The nearest triangle the ray hits, with the LOD placed by transform.
    bool rayIntersect(const ZylEngine::Math::Matrix& transform, const ZylEngine::Math::Ray& ray,
                      ZylEngine::Math::Vector3& hit, ZylEngine::Math::Vector3& normal, float& distance);
    /// Appends three texture-space edges per triangle.
    void getUVLineList(std::vector<ZylEngine::Math::Vector4>& lines) const;

    const std::vector<ZylEngine::Math::Triangle>& getCollisionTriangles() const { return mCollisionTriangles; }

private:
    enum class Kind { Mesh1, Mesh2, Mesh4, Mesh5 };

    void readSection(const ZylEngine::Base::Stream& stream, Kind kind);
    void buildCollisionTriangleCache();
    /// The corner vertex numbers of every whole triangle, bounded by the vertex count.
    void collectTriangles(std::vector<uint32_t>& corners) const;

    ZylEngine::Tools::RefPointer<VertexDeclaration> mVertexDeclaration;
    ZylEngine::Tools::RefPointer<VertexDeclaration> mInstancingDeclaration;
    ZylEngine::Tools::RefPointer<VertexBuffer> mVertexBuffer;
    ZylEngine::Tools::RefPointer<IndexBuffer> mIndexBuffer;
    ZylEngine::Tools::RefPointer<Skeleton> mSkeleton;
    AnimationMap mAnimations;
    MorphMap mMorphs;
    ZylEngine::Tools::Buffer mVertexCache;
    std::vector<RenderOp> mSubmeshes;
    ZylEngine::Math::AABB mBounds;
    ZylEngine::Math::Sphere mSphere;
    std::string mCacheString;
    std::vector<ZylEngine::Math::Triangle> mCollisionTriangles;
};

} // namespace ZylGraphics
