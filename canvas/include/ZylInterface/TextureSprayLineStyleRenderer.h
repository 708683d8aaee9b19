#pragma once

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylInterface/LineStyle.h"

namespace ZylInterface {

/// A trail of textured square stamps, one every "frequency" units of the stroke's length (on
/// across joints), each sized and coloured between its neighbouring points, offset and turned
/// at random. The generator starts from seed 0 at every build, so a stroke always gives the
/// same trail.
class TextureSprayLineStyleRenderer : public LineStyleRenderer {
public:
    /// Mended: a frequency of 0 or less never left a segment that had a stamp, so a build
    /// (from a document, say) never ended. Frequencies below this (and NaN) are raised to it
    /// when set or read, and a build stops after (stroke length / this) + 1 stamps.
    static constexpr float MinimumFrequency = 0.1f;
    /// Mended: the limit above grows with the stroke, so a document whose points lay millions
    /// of units apart built millions of stamps (gigabytes, a frame hung for seconds). No build
    /// makes more stamps than this, far more than any stroke on a screen needs; the renderer
    /// logs a warning the first time one of its builds stops there.
    static constexpr double MaximumStamps = 65536.0;

    TextureSprayLineStyleRenderer() = default;
    TextureSprayLineStyleRenderer(const TextureSprayLineStyleRenderer& other) = default;
    TextureSprayLineStyleRenderer& operator=(const TextureSprayLineStyleRenderer& other) = default;
    ~TextureSprayLineStyleRenderer() override = default;

    static std::string getClassNameStatic() { return "ZylInterface.TextureSprayLineStyleRenderer"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);
    std::string getTitle() const override { return "Texture Spray"; }

    /// Stores the ID and lets go of the texture held; the next build loads it again.
    void setTextureResourceID(const std::string& id);
    const std::string& getTextureResourceID() const { return mTextureResourceID; }
    ZylGraphics::Texture* getTexture() const { return mTexture.get(); }
    void setFrequency(float frequency);
    float getFrequency() const { return mFrequency; }
    void setPositionVariation(float value) { mPositionVariation = value; }
    float getPositionVariation() const { return mPositionVariation; }
    void setOrientToStroke(bool value) { mOrientToStroke = value; }
    bool getOrientToStroke() const { return mOrientToStroke; }
    void setOrientation(float radians) { mOrientation = radians; }
    float getOrientation() const { return mOrientation; }
    void setOrientationVariation(float radians) { mOrientationVariation = radians; }
    float getOrientationVariation() const { return mOrientationVariation; }
    void setRotation(float radians) { mRotation = radians; }
    float getRotation() const { return mRotation; }
    void setRotationVariation(float radians) { mRotationVariation = radians; }
    float getRotationVariation() const { return mRotationVariation; }

protected:
    void onGetValueList(std::vector<ObjectValueEntry>& entries) const override;
    void onSetValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant onGetValue(const std::string& name) const override;
    void onBuildRenderOperations(const std::vector<Point2D>& points, bool closed, bool skipStartCap, bool skipEndCap,
                                 RenderOperationList& out, std::vector<ZylEngine::Math::Triangle>* collision,
                                 ZylEngine::Math::Rectangle* bounds) const override;
    void onWriteToValueMap(ZylEngine::Tools::ValueMap& out) const override;
    void onReadFromValueMap(const ZylEngine::Tools::ValueMap& values) override;

    mutable ZylEngine::Tools::RefPointer<ZylGraphics::Texture> mTexture;
    mutable bool mStampBudgetLogged = false;
    std::string mTextureResourceID;
    float mFrequency = 2.0f;
    float mPositionVariation = 0.0f;
    bool mOrientToStroke = false;
    float mOrientation = 0.0f;
    float mOrientationVariation = 0.0f;
    float mRotation = 0.0f;
    float mRotationVariation = 0.0f;
};

} // namespace ZylInterface
