/*
 * Draws a terrain page's own geometry a second time with a separate sea material, flagged as
 * translucent. It holds no buffers, so it shows whatever the page last uploaded. Without a page,
 * render quietly does nothing but getBounds throws.
 */
#include "ZylPagedTerrain/TerrainPageSeaRenderable.h"

#include "ZylEngine/Exception.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylPagedTerrain {

TerrainPageSeaRenderable::TerrainPageSeaRenderable(TerrainPage* page) : ZylGraphics::Renderable(""), mPage(page)
{
    addRenderFlag("geometry");
    addRenderFlag("translucent");
}

TerrainPageSeaRenderable::~TerrainPageSeaRenderable()
{
    mMaterial.release();
    mPage.release();
}

void TerrainPageSeaRenderable::render(ZylGraphics::Renderer& renderer, ZylGraphics::Camera&)
{
    if (!getVisible() || !mPage)
        return;
    // A page whose load never produced buffers has nothing to draw under its sea either.
    if (!mPage->getVertexBuffer() || !mPage->getIndexBuffer())
        return;
    renderer.setBufferConfiguration(mPage->getVertexDeclaration(), mPage->getVertexBuffer(), mPage->getIndexBuffer(),
                                    nullptr);
    renderer.render(mPage->getRenderOp(), mMaterial.get());
}

const ZylEngine::Math::AABB& TerrainPageSeaRenderable::getBounds() const
{
    if (!mPage)
        throw ZylEngine::Exception("TerrainSeaPage::getBounds was called without a TerrainPage.");
    // The qualified call names the base version directly, bypassing any override in TerrainPage,
    // and so gives the bounds that TerrainPage::updateVertexBuffer gathers.
    return mPage->ZylGraphics::SimpleRenderable::getBounds();
}

} // namespace ZylPagedTerrain
