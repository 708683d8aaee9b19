#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Mesh/Bone.h"
#include "ZylGraphics/Render/Material.h"
#include "ZylGraphics/Render/RenderOp.h"
#include "ZylGraphics/Render/VertexBuffer.h"
#include "ZylGraphics/Render/VertexDeclaration.h"
#include "ZylGraphics/Scene/Renderable.h"

namespace ZylEngine::Base {
class Stream;
}

namespace ZylGraphics {

/// A bone hierarchy (bone i has id i, parents before children) with the matrix palette that
/// skinned drawing uploads: palette entry i is bone i's skin matrix. Drawn, it shows its
/// bones as line shapes.
class Skeleton : public Renderable {
public:
    Skeleton();
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;
    ~Skeleton() override;

    void render(Renderer& renderer, Camera& camera) override;
    const ZylEngine::Math::AABB& getBounds() const override { return mBounds; }
    bool isReady() const override { return true; }
    void update(float delta) override { buildMatrixPalette(); }
    void renderOverlay(Renderer& renderer, Camera& camera, Brush& brush) override {}
    void updateLOD(const Frustum& frustum, Camera& camera, int levelDistance) override {}

    /// Drops every bone and the palette and makes room for count bones.
    void begin(unsigned count);
    void end() {}
    void clear();

    /// Appends a bone; a parent index of 0 or more must name an earlier bone ("Parent bone
    /// must be added first"), a negative one makes a root.
    void addBone(int parentIndex, const std::string& name, const ZylEngine::Math::Vector3& position,
                 const ZylEngine::Math::Quaternion& orientation, const ZylEngine::Math::Vector3& scale,
                 float length);
    /// The first bone of that exact name, or null.
    Bone* findBone(const std::string& name) const;
    /// Throws "Invalid bone index" for an index at or beyond the count.
    Bone& getBone(unsigned index) const;
    unsigned getBoneCount() const { return unsigned(mBones.size()); }

    void readStream(const ZylEngine::Base::Stream& stream);
    void writeStream(ZylEngine::Base::Stream& stream) const;
    /// Makes target a copy of this skeleton in the bind pose, sharing the material.
    void clone(Skeleton& target) const;

    void buildMatrixPalette();
    /// The first palette matrix, null when there are no bones.
    const ZylEngine::Math::Matrix* getMatrixPalette() const;
    void flagChildBonesSkinMatrixDirty(int parentID);
    /// Returns every bone's skin transform to identity.
    void resetPose();

    void buildRenderOp();
    void setMaterial(Material* material) { mMaterial = material; }
    Material* getMaterial() const { return mMaterial.get(); }
    const RenderOp& getRenderOp() const { return mRenderOp; }
    VertexBuffer* getVertexBuffer() const { return mVertexBuffer.get(); }
    VertexDeclaration* getVertexDeclaration() const { return mVertexDeclaration.get(); }

protected:
    void buildVertexDeclaration();
    void addBoneToRenderOp(Bone& bone, VertexBuffer* buffer);

private:
    std::vector<ZylEngine::Tools::RefPointer<Bone>> mBones;
    std::vector<ZylEngine::Math::Matrix> mMatrixPalette;
    ZylEngine::Tools::RefPointer<VertexDeclaration> mVertexDeclaration;
    ZylEngine::Tools::RefPointer<VertexBuffer> mVertexBuffer;
    ZylEngine::Tools::RefPointer<Material> mMaterial;
    RenderOp mRenderOp;
    ZylEngine::Math::AABB mBounds;
};

} // namespace ZylGraphics
