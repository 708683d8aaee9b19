#pragma once

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Scene/Renderable.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylPagedTerrain/TerrainPage.h"

namespace ZylPagedTerrain {

/// The sea of one page: the page's buffers drawn a second time with the sea material in the
/// translucent pass.
class TerrainPageSeaRenderable : public ZylGraphics::Renderable {
public:
    explicit TerrainPageSeaRenderable(TerrainPage* page);
    ~TerrainPageSeaRenderable() override;

    void render(ZylGraphics::Renderer& renderer, ZylGraphics::Camera& camera) override;
    /// The page's bounds; throws without a page.
    const ZylEngine::Math::AABB& getBounds() const override;
    bool isReady() const override { return true; }

    void setTerrainPage(TerrainPage* page) { mPage = page; }
    TerrainPage* getTerrainPage() const { return mPage.get(); }
    void setMaterial(ZylGraphics::Material* material) { mMaterial = material; }
    ZylGraphics::Material* getMaterial() const { return mMaterial.get(); }

private:
    ZylEngine::Tools::RefPointer<TerrainPage> mPage;
    ZylEngine::Tools::RefPointer<ZylGraphics::Material> mMaterial;
};

} // namespace ZylPagedTerrain
