#pragma once

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylInterface/FillStyle.h"

namespace ZylInterface {

/// Fills the triangles with a texture at their own texture coordinates, in the fill colour
/// and the brush blend mode.
class TextureFillRenderer : public ColoredFillRenderer {
public:
    TextureFillRenderer() = default;
    TextureFillRenderer(const TextureFillRenderer& other) = default;
    TextureFillRenderer& operator=(const TextureFillRenderer& other) = default;
    ~TextureFillRenderer() override = default;

    static std::string getClassNameStatic() { return "ZylInterface.TextureFillRenderer"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);
    std::string getTitle() const override { return "Texture Fill"; }

    void setTexture(ZylGraphics::Texture* texture) { mTexture = texture; }
    ZylGraphics::Texture* getTexture() const { return mTexture.get(); }
    void setBlendMode(ZylGraphics::BrushBlendMode mode) { mBlendMode = mode; }
    ZylGraphics::BrushBlendMode getBlendMode() const { return mBlendMode; }

protected:
    void onBuildRenderOperations(const FillTriangleList& triangles, RenderOperationList& out,
                                 std::vector<ZylEngine::Math::Triangle>* collision,
                                 ZylEngine::Math::Rectangle* bounds) const override;
    /// Mended: the texture and the blend mode were not written, so a texture fill lost its
    /// picture on save. "texture-resource-id" and "blend-mode" are written and, when present,
    /// read.
    void onWriteToValueMap(ZylEngine::Tools::ValueMap& out) const override;
    void onReadFromValueMap(const ZylEngine::Tools::ValueMap& values) override;

    ZylEngine::Tools::RefPointer<ZylGraphics::Texture> mTexture;
    ZylGraphics::BrushBlendMode mBlendMode = ZylGraphics::BrushBlendAlpha;
};

} // namespace ZylInterface
