#pragma once

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylInterface/BandLineStyleRenderer.h"

namespace ZylInterface {

/// The pen's band with a texture laid along it: u runs with the stroke's length, one repeat
/// every "frequency" units and on across joints; v spans the band's width. The texture is the
/// "Texture" resource of the texture resource ID, loaded at the first build that needs it.
class TexturePenLineStyleRenderer : public BandLineStyleRenderer {
public:
    /// Mended: a repeat frequency of 0 (the old default) divided the length by zero, so u was
    /// infinite or NaN. Frequencies below this (and NaN) are raised to it when set or read.
    static constexpr float MinimumFrequency = 0.1f;

    TexturePenLineStyleRenderer() = default;
    TexturePenLineStyleRenderer(const TexturePenLineStyleRenderer& other) = default;
    TexturePenLineStyleRenderer& operator=(const TexturePenLineStyleRenderer& other) = default;
    ~TexturePenLineStyleRenderer() override = default;

    static std::string getClassNameStatic() { return "ZylInterface.TexturePenLineStyleRenderer"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);
    std::string getTitle() const override { return "Texture Pen"; }

    /// Stores the ID and lets go of the texture held; the next build loads it again.
    void setTextureResourceID(const std::string& id);
    const std::string& getTextureResourceID() const { return mTextureResourceID; }
    void setTextureRepeatFrequency(float frequency);
    float getTextureRepeatFrequency() const { return mTextureRepeatFrequency; }
    ZylGraphics::Texture* getTexture() const { return mTexture.get(); }

protected:
    void onGetValueList(std::vector<ObjectValueEntry>& entries) const override;
    void onSetValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant onGetValue(const std::string& name) const override;
    void onBuildRenderOperations(const std::vector<Point2D>& points, bool closed, bool skipStartCap, bool skipEndCap,
                                 RenderOperationList& out, std::vector<ZylEngine::Math::Triangle>* collision,
                                 ZylEngine::Math::Rectangle* bounds) const override;
    void onWriteToValueMap(ZylEngine::Tools::ValueMap& out) const override;
    void onReadFromValueMap(const ZylEngine::Tools::ValueMap& values) override;

    std::string mTextureResourceID;
    float mTextureRepeatFrequency = 1.0f;
    mutable ZylEngine::Tools::RefPointer<ZylGraphics::Texture> mTexture;
};

} // namespace ZylInterface
