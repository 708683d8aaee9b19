#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Math/Sphere.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Images/PixelFormat.h"
#include "ZylGraphics/Render/DisplayMode.h"
#include "ZylGraphics/Render/LightParams.h"
#include "ZylGraphics/Render/Material.h"
#include "ZylGraphics/Render/RenderOp.h"
#include "ZylGraphics/Render/VertexBuffer.h"
#include "ZylGraphics/Render/VertexDeclaration.h"

namespace ZylGraphics {

class DepthBuffer;
class Image;
class IndexBuffer;
class Program;
class RenderState;
class SamplerState;
class SceneEnvironmentSettings;
class Texture;

enum TechniqueQuality : int32_t {
    TechniqueQualityLow = 0,
    TechniqueQualityMedium = 1,
    TechniqueQualityHigh = 2,
};

enum ShaderProfile : int32_t {
    ShaderProfileNone = 0,
    ShaderProfile1_1 = 1,
    ShaderProfile2_0 = 2,
    ShaderProfile2_a = 3,
    ShaderProfile3_0 = 4,
    ShaderProfile4_0 = 5,
};

/// Indexes the renderer's transform table. Projection, view and model are set by callers; the
/// others are derived from them by `setTransform`, or written by the shadow stage.
enum TransformType : int32_t {
    TransformProjection = 0,
    TransformView = 1,
    TransformInverseView = 2,
    TransformModel = 3,
    TransformInverseModel = 4,
    TransformModelView = 5,
    TransformInverseModelView = 6,
    TransformUnused7 = 7,
    TransformModelViewProjection = 8,
    TransformViewProjection = 9,
    TransformShadowLight0 = 14,
    TransformShadowLight1 = 15,
    TransformShadowLight2 = 16,
    TransformShadowLight3 = 17,
    TransformCount = 18,
};

enum ClearFlags : int32_t {
    ClearColor = 1,
    ClearDepth = 2,
    ClearStencil = 4,
};

/// The abstract device renderer. A back-end implements the virtual operations; the shared
/// drawing state below is written by the render core and read by the program parameter
/// providers. The last constructed renderer is the one `Get` answers.
class Renderer : public ZylEngine::Base::RefCounted {
public:
    static constexpr int MaxLights = 8;
    static constexpr int MaxPaletteMatrices = 128;
    static constexpr int MaxRenderTargets = 4;
    static constexpr int MaxShadowMaps = 4;

    Renderer();
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// The renderer recorded by the last constructor (null before any).
    static Renderer* Get();

    // Window, device and capabilities
    virtual void update(float delta) {}
    virtual void onWindowResized(int width, int height) {}
    virtual PixelFormat getSuitableTextureFormat(PixelFormat format) { return format; }
    virtual void getDisplayModeList(std::vector<DisplayMode>& modes) {}
    virtual bool getDynamicModeChangeSupported() { return false; }
    virtual bool getMultiSampleSupported(int samples, bool fullscreen) { return false; }
    virtual bool getNonPowerOf2TexturesSupported() { return false; }
    virtual int getMaxAnisotropyLevel() { return 0; }
    virtual bool getCompressedTextureSupport(PixelFormat format) { return false; }
    virtual std::string getDeviceName() { return std::string(); }
    virtual ShaderProfile getShaderProfile() { return ShaderProfileNone; }
    virtual void setAnisotropyLevel(int level) {}
    virtual float getTexelXOffset() { return 0.0f; }
    virtual float getTexelYOffset() { return 0.0f; }
    virtual bool getRightHandedCoordinates() { return true; }
    virtual void setNonPowerOf2TexturesDisabled(bool disabled) { mNonPowerOf2TexturesDisabled = disabled; }
    virtual void setWindowTitle(const std::string& title) {}
    virtual void setBrightness(float brightness) {}

    // State binding
    virtual void setCamera(const ZylEngine::Math::Rectangle& rectangle) {}
    virtual void setClippingRectangle(const ZylEngine::Math::Rectangle& rectangle) {}
    virtual void setVertexDeclaration(VertexDeclaration* declaration) {}
    virtual void setVertexBuffer(VertexBuffer* buffer) {}
    virtual void setInstanceBuffer(VertexBuffer* buffer) {}
    virtual void setInstanceCount(int count) {}
    virtual void setRenderIteration(int iteration) { mRenderIteration = iteration; }
    virtual int getRenderIteration() { return mRenderIteration; }
    virtual void setIndexBuffer(IndexBuffer* buffer) {}
    virtual void setClearColor(const ZylEngine::Math::Color& color) {}
    virtual void setDepthBuffer(DepthBuffer* buffer) {}
    /// Records the texture for `getRenderTarget`; with unbindOthers every other index 0..3 is
    /// set to null through this same operation. A back-end calls the base.
    virtual void setRenderTarget(int index, Texture* texture, int surface, bool unbindOthers);
    virtual Texture* getRenderTarget(int index);
    virtual void setRenderState(RenderState* state) {}
    virtual void setProgram(Program* program) {}
    virtual void setSceneSettings(ZylEngine::Tools::ValueMap* settings) { mSceneSettings = settings; }

    // Cursor
    virtual void setCursorVisible(bool visible) {}
    virtual void setCaptureCursor(bool capture) {}
    virtual void setCursorPosition(int x, int y) {}
    virtual void setCursor(int hotX, int hotY, Image& image) {}

    // Window and frame
    virtual void open(const DisplayMode& mode, const std::string& title, void* icon, bool create,
                      const ZylEngine::Math::Vector2& position, bool flag1, bool flag2)
    {
        mDisplayMode = mode;
    }
    virtual void close() {}
    virtual void saveScreenshot(const std::string& path, bool flag) {}
    virtual void copyDirect(DepthBuffer* from, DepthBuffer* to) {}
    virtual void copyDirect(Texture* from, Texture* to) {}
    virtual void renderQuad();
    virtual void clear(int flags) {}
    /// Starts a frame: clears the lights. A back-end calls the base first.
    virtual void begin() { clearLights(); }
    virtual void end() {}
    virtual void present() {}
    virtual void render(const RenderOp& op) {}
    virtual void* getWindowHandle() { return nullptr; }
    virtual void setWindowSize(const ZylEngine::Math::Vector2& size) {}
    virtual void getRenderTextureData(Texture* texture, Image& image) {}

    // Device objects, returned without a reference
    virtual VertexBuffer* createVertexBuffer() { return nullptr; }
    virtual IndexBuffer* createIndexBuffer() { return nullptr; }
    virtual VertexDeclaration* createVertexDeclaration() { return nullptr; }
    virtual Program* createProgram() { return nullptr; }
    virtual Texture* createTexture() { return nullptr; }
    virtual DepthBuffer* createDepthBuffer() { return nullptr; }
    virtual RenderState* createRenderState() { return nullptr; }
    virtual SamplerState* createSamplerState() { return nullptr; }

    /// Makes the material current, then draws the record.
    void render(const RenderOp& op, Material* material);
    /// The drawing walk every back-end's `render(op)` follows: the current material (else the
    /// graphics service's default one), its sub-material when the record's index names one, its
    /// cache, its technique for the technique override; then for every pass and each of its
    /// iterations `setRenderIteration`, the pass's `activate` and `draw`. Nothing is drawn
    /// without a material or technique.
    void renderPasses(const RenderOp& op, const std::function<void()>& draw);
    /// Declaration, instance buffer, vertex buffer, index buffer, in that order.
    void setBufferConfiguration(VertexDeclaration* declaration, VertexBuffer* vertices, IndexBuffer* indices,
                                VertexBuffer* instances);
    /// The viewport at (0, 0) with the display mode's size.
    void resetCamera();

    /// Stores the matrix and updates the products derived from it.
    void setTransform(const ZylEngine::Math::Matrix& matrix, TransformType type);
    const ZylEngine::Math::Matrix& getTransform(TransformType type) const;

    /// Copies count matrices, from index first of the array, to palette entries 0 ..
    /// count - 1; the palette length becomes count. At most 128 matrices are taken.
    void setMatrixPalette(int first, int count, const ZylEngine::Math::Matrix* matrices);
    const ZylEngine::Math::Matrix* getMatrixPalette() const { return mMatrixPalette; }
    int getMatrixPaletteLength() const { return mPaletteLength; }
    void resetMatrixPalette();

    void addLight(const LightParams& light) { mLights.push_back(light); }
    /// Empties the light list (keeping its room) and disables the 8 slots.
    void clearLights();
    const std::vector<LightParams>& getLights() const { return mLights; }
    /// Sorts the light list by distance key and fills the slots with the lights whose range
    /// reaches the sphere.
    void sortLightsObject(const ZylEngine::Math::Sphere& sphere);
    /// Sorts the light list by distance key and fills the slots with the nearest lights.
    void sortLightsPosition(const ZylEngine::Math::Vector3& position);

    const ZylEngine::Math::Vector3* getLightPosArray() const { return mLightPositions; }
    const ZylEngine::Math::Vector3* getLightDiffuseArray() const { return mLightDiffuse; }
    const ZylEngine::Math::Vector3* getLightAmbientArray() const { return mLightAmbient; }
    const int32_t* getLightEnabledArray() const { return mLightEnabled; }
    const float* getLightRangeArray() const { return mLightRange; }

    void setGlobalLightDirection(const ZylEngine::Math::Vector3& direction) { mGlobalLightDirection = direction; }
    const ZylEngine::Math::Vector3& getGlobalLightDirection() const { return mGlobalLightDirection; }
    void setGlobalLightAmbient(const ZylEngine::Math::Color& color) { mGlobalLightAmbient = color; }
    const ZylEngine::Math::Color& getGlobalLightAmbient() const { return mGlobalLightAmbient; }
    void setGlobalLightDiffuse(const ZylEngine::Math::Color& color) { mGlobalLightDiffuse = color; }
    const ZylEngine::Math::Color& getGlobalLightDiffuse() const { return mGlobalLightDiffuse; }
    void setFogColor(const ZylEngine::Math::Color& color) { mFogColor = color; }
    const ZylEngine::Math::Color& getFogColor() const { return mFogColor; }
    void setFogDistance(float distance) { mFogDistance = distance; }
    float getFogDistance() const { return mFogDistance; }
    void setWaterFogColor(const ZylEngine::Math::Color& color) { mWaterFogColor = color; }
    const ZylEngine::Math::Color& getWaterFogColor() const { return mWaterFogColor; }
    void setWaterFogDistance(float distance) { mWaterFogDistance = distance; }
    float getWaterFogDistance() const { return mWaterFogDistance; }
    void setWaterHeight(float height) { mWaterHeight = height; }
    float getWaterHeight() const { return mWaterHeight; }
    void setWind(float wind) { mWind = wind; }
    /// Copies a scene's global light, fog, water and wind into the renderer; null changes nothing.
    void setEnvironmentSettings(const SceneEnvironmentSettings* settings);
    float getWind() const { return mWind; }
    void setOpacity(float opacity) { mOpacity = opacity; }
    float getOpacity() const { return mOpacity; }
    void setLightingEnabled(bool enabled) { mLightingEnabled = enabled; }
    bool getLightingEnabled() const { return mLightingEnabled; }
    void setMirrorMode(bool enabled) { mMirrorMode = enabled; }
    bool getMirrorMode() const { return mMirrorMode; }
    void setMirrorUpperClip(float height) { mMirrorUpperClip = height; }
    float getMirrorUpperClip() const { return mMirrorUpperClip; }
    void setMirrorLowerClip(float height) { mMirrorLowerClip = height; }
    float getMirrorLowerClip() const { return mMirrorLowerClip; }
    void setMaterial(Material* material) { mCurrentMaterial = material; }
    Material* getMaterial() const { return mCurrentMaterial.get(); }
    void setTechniqueOverride(const std::string& name) { mTechniqueOverride = name; }
    const std::string& getTechniqueOverride() const { return mTechniqueOverride; }
    void setShaderTechniqueQuality(TechniqueQuality quality) { mTechniqueQuality = quality; }
    TechniqueQuality getShaderTechniqueQuality() const { return mTechniqueQuality; }
    void setOriginalEyePosition(const ZylEngine::Math::Vector3& position) { mOriginalEyePosition = position; }
    const ZylEngine::Math::Vector3& getOriginalEyePosition() const { return mOriginalEyePosition; }
    ZylEngine::Tools::ValueMap* getSceneSettings() const { return mSceneSettings; }
    const DisplayMode& getDisplayMode() const { return mDisplayMode; }
    bool getNonPowerOf2TexturesDisabled() const { return mNonPowerOf2TexturesDisabled; }

    /// Shadow map state, index 0..3; other indices are ignored (getters answer the defaults).
    void setShadowMapDistance(int index, float distance);
    float getShadowMapDistance(int index) const;
    void setShadowMapEnabled(int index, bool enabled);
    bool getShadowMapEnabled(int index) const;
    void setShadowLightPosition(int index, const ZylEngine::Math::Vector3& position);
    ZylEngine::Math::Vector3 getShadowLightPosition(int index) const;
    void setShadowEyePosition(int index, const ZylEngine::Math::Vector3& position);
    ZylEngine::Math::Vector3 getShadowEyePosition(int index) const;
    void setShadowMapResolution(int resolution) { mShadowMapResolution = float(resolution); }
    float getShadowMapResolution() const { return mShadowMapResolution; }

    VertexDeclaration* getQuadDeclaration() const { return mQuadDeclaration.get(); }
    VertexBuffer* getQuadBuffer() const { return mQuadBuffer.get(); }
    const RenderOp& getQuadOperation() const { return mQuadOperation; }

protected:
    /// Builds the full-screen quad; a back-end calls it from `open` once its device exists.
    void setupQuadBuffer();
    void registerMessageHandlers();
    void onWindowResized(const std::string& message, const ZylEngine::Tools::ValueMap& values);

private:
    void sortLights(const ZylEngine::Math::Vector3& center);
    void fillLightSlots(const ZylEngine::Math::Sphere* reach);

    ZylEngine::Math::Vector3 mLightPositions[MaxLights];
    ZylEngine::Math::Vector3 mLightDiffuse[MaxLights];
    ZylEngine::Math::Vector3 mLightAmbient[MaxLights];
    ZylEngine::Math::Color mGlobalLightDiffuse;
    ZylEngine::Math::Color mGlobalLightAmbient;
    ZylEngine::Math::Vector3 mGlobalLightDirection;
    int32_t mLightEnabled[MaxLights] = {};
    float mLightRange[MaxLights] = {};
    ZylEngine::Math::Matrix mTransforms[TransformCount];
    ZylEngine::Math::Matrix mMatrixPalette[MaxPaletteMatrices];
    ZylEngine::Math::Color mWaterFogColor{0.0f, 0.0f, 1.0f, 1.0f};
    ZylEngine::Math::Color mFogColor{0.8f, 0.8f, 0.8f, 1.0f};
    float mWaterFogDistance = 5000.0f;
    float mFogDistance = 5000.0f;
    float mOpacity = 1.0f;
    float mWind = 0.2f;
    int32_t mRenderIteration = 0;
    int32_t mPaletteLength = 0;
    bool mLightingEnabled = true;
    bool mMirrorMode = false;
    float mMirrorUpperClip = 100000.0f;
    float mMirrorLowerClip = -100000.0f;
    std::vector<LightParams> mLights;
    TechniqueQuality mTechniqueQuality = TechniqueQualityHigh;
    ZylEngine::Tools::RefPointer<Material> mCurrentMaterial;
    DisplayMode mDisplayMode;
    bool mNonPowerOf2TexturesDisabled = false;
    VertexDeclarationRef mQuadDeclaration;
    ZylEngine::Tools::RefPointer<VertexBuffer> mQuadBuffer;
    RenderOp mQuadOperation;
    Texture* mRenderTargets[MaxRenderTargets] = {};
    ZylEngine::Tools::ValueMap* mSceneSettings = nullptr;
    std::string mTechniqueOverride;
    float mWaterHeight = -100000.0f;
    float mShadowMapDistance[MaxShadowMaps] = {};
    bool mShadowMapEnabled[MaxShadowMaps] = {};
    ZylEngine::Math::Vector3 mShadowLightPosition[MaxShadowMaps];
    ZylEngine::Math::Vector3 mShadowEyePosition[MaxShadowMaps];
    ZylEngine::Math::Vector3 mOriginalEyePosition;
    float mShadowMapResolution = 0.0f;
};

} // namespace ZylGraphics
