#pragma once

#include <map>
#include <string>

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/VertexBuffer.h"
#include "ZylGraphics/Scene/Renderable.h"

namespace ZylGraphics {

class Material;
class Mesh;
class MeshLOD;
class Skeleton;

/// Draws one mesh on a scene node: one of its first two levels of detail, chosen by distance,
/// skinned by the instance's skeleton, morphed into the instance's own vertex copies, each
/// submesh with the matching sub-material of the instance's material.
class MeshInstance : public Renderable {
public:
    MeshInstance();
    ~MeshInstance() override;
    MeshInstance(const MeshInstance&) = delete;
    MeshInstance& operator=(const MeshInstance&) = delete;

    void render(Renderer& renderer, Camera& camera) override;
    /// The bounds of the level in use; throws without a mesh or with a level the mesh lacks.
    const ZylEngine::Math::AABB& getBounds() const override;
    /// A mesh is set, loaded and has at least one level.
    bool isReady() const override;
    void updateLOD(const Frustum& frustum, Camera& camera, int levelDistance) override;
    float getBoundingRadius() const override;
    /// The ray in the instance's model space.
    bool rayIntersect(const ZylEngine::Math::Ray& ray, ZylEngine::Math::Vector3& hit,
                      ZylEngine::Math::Vector3& normal, float& distance) override;
    /// True with a skeleton: the instance moves, so its shadow must be redrawn.
    virtual bool getShadowsDynamic() const;

    /// Holds the mesh. Morphed copies of the former mesh are dropped and level 0 is in use.
    void setMesh(Mesh* mesh);
    /// Loads the "Mesh" file resource in the foreground and holds it.
    void setMesh(const std::string& id);
    Mesh* getMesh() const;
    void setMaterial(Material* material);
    Material* getMaterial() const;
    void setSkeleton(Skeleton* skeleton);
    Skeleton* getSkeleton() const;
    void setBoundingRadiusBias(float bias) { mBoundingRadiusBias = bias; }
    float getBoundingRadiusBias() const { return mBoundingRadiusBias; }
    /// The level of detail in use (0 or 1).
    int getLevel() const { return mLevel; }
    /// The morphed vertex copy of level 0 or 1, null when there is none.
    VertexBuffer* getMorphBuffer(int level) const;

    /// Rebuilds the skeleton's matrix palette; needs a skeleton.
    void updateSkin();
    /// Rebuilds the morphed copies of levels 0 and 1 from their plain vertices with the
    /// weights (absolute, by morph name); names a level lacks are ignored.
    void applyMorphs(const std::map<std::string, float>& weights);

private:
    /// The level in use, the last level when the index is beyond the mesh's levels.
    MeshLOD* getCurrentLOD() const;
    void morphLevel(int index, MeshLOD& lod, const std::map<std::string, float>& weights);

    ZylEngine::Tools::RefPointer<Material> mMaterial;
    ZylEngine::Tools::RefPointer<VertexBuffer> mMorphBuffers[2];
    ZylEngine::Tools::RefPointer<Mesh> mMesh;
    float mBoundingRadiusBias = 0.0f;
    int mLevel = 0;
    ZylEngine::Tools::RefPointer<Skeleton> mSkeleton;
    bool mPaletteWarned = false;
};

} // namespace ZylGraphics
