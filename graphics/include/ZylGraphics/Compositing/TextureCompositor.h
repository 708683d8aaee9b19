#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Compositing/CompositorQueue.h"
#include "ZylGraphics/Render/RenderEnums.h"

namespace ZylEngine::Base {
class Stream;
}

namespace ZylGraphics {

class Texture;

/// One layer of a texture compositor: a texture tinted between a dark colour and a colour,
/// blended onto the layers below by one blend mode for the colour and one for the alpha.
class TextureCompositeLayer : public ZylEngine::Base::RefCounted {
public:
    TextureCompositeLayer();
    TextureCompositeLayer(const std::string& textureResourceID, const ZylEngine::Math::Color& color,
                          const ZylEngine::Math::Color& darkColor, const ZylEngine::Math::Vector2& uvScale,
                          const ZylEngine::Math::Vector2& uvOffset, BlendMode colorBlend, BlendMode alphaBlend,
                          int layerOrder);
    TextureCompositeLayer(Texture* texture, const ZylEngine::Math::Color& color,
                          const ZylEngine::Math::Color& darkColor, const ZylEngine::Math::Vector2& uvScale,
                          const ZylEngine::Math::Vector2& uvOffset, BlendMode colorBlend, BlendMode alphaBlend,
                          int layerOrder);
    TextureCompositeLayer(const TextureCompositeLayer& other);
    TextureCompositeLayer& operator=(const TextureCompositeLayer& other);
    ~TextureCompositeLayer() override;

    /// Reads "texture", "color", "dark-color", "uv-scale", "uv-offset", "color-blend",
    /// "alpha-blend", "enabled" and "layer-order"; a new texture ID lets go of the held texture.
    void readFromValueMap(const ZylEngine::Tools::ValueMap& values);
    void writeToValueMap(ZylEngine::Tools::ValueMap& out) const;

    /// A different ID lets go of the held texture.
    void setTextureResourceID(const std::string& id);
    const std::string& getTextureResourceID() const { return mTextureResourceID; }
    Texture* getTexture() const { return mTexture.get(); }

    void setColor(const ZylEngine::Math::Color& color);
    const ZylEngine::Math::Color& getColor() const { return mColor; }
    void setDarkColor(const ZylEngine::Math::Color& color);
    const ZylEngine::Math::Color& getDarkColor() const { return mDarkColor; }
    void setUVScale(const ZylEngine::Math::Vector2& scale);
    const ZylEngine::Math::Vector2& getUVScale() const { return mUVScale; }
    void setUVOffset(const ZylEngine::Math::Vector2& offset);
    const ZylEngine::Math::Vector2& getUVOffset() const { return mUVOffset; }
    void setColorBlend(BlendMode mode);
    BlendMode getColorBlend() const { return mColorBlend; }
    void setAlphaBlend(BlendMode mode);
    BlendMode getAlphaBlend() const { return mAlphaBlend; }
    void setEnabled(bool enabled);
    bool getEnabled() const { return mEnabled; }
    void setLayerOrder(int order);
    int getLayerOrder() const { return mLayerOrder; }

    void flagDirty() { mDirty = true; }
    void clearDirty() { mDirty = false; }
    bool isDirty() const { return mDirty; }

    /// Requests the texture in the background; false when it is held already or there is no ID.
    bool prepare();
    bool isPrepared() const { return mTexture.isValid(); }
    bool isLoaded() const;

    /// The technique of the composite shader for the two modes: the colour's prefix, then the
    /// alpha's suffix (empty for colour keep-alpha over alpha invert, the shader's default).
    static std::string getTechniqueName(BlendMode colorBlend, BlendMode alphaBlend);
    static std::string convertBlendModeToString(BlendMode mode);
    /// Letter case is ignored; an unknown name is "alpha".
    static BlendMode convertStringToBlendMode(const std::string& name);

private:
    std::string mTextureResourceID;
    ZylEngine::Tools::RefPointer<Texture> mTexture;
    ZylEngine::Math::Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    ZylEngine::Math::Color mDarkColor{0.0f, 0.0f, 0.0f, 1.0f};
    ZylEngine::Math::Vector2 mUVScale{1.0f, 1.0f};
    ZylEngine::Math::Vector2 mUVOffset{0.0f, 0.0f};
    BlendMode mColorBlend = BlendAlpha;
    BlendMode mAlphaBlend = BlendAdditive;
    bool mEnabled = true;
    bool mDirty = true;
    int mLayerOrder = 0;
};

/// Renders a stack of layers into one texture resource registered under the compositor's
/// name. A rebuild draws into the same texture.
class TextureCompositor : public ZylEngine::Base::RefCounted {
public:
    using LayerMap = std::map<std::string, ZylEngine::Tools::RefPointer<TextureCompositeLayer>>;

    /// An empty name becomes a new GUID. The texture is a render target of the size, asked as
    /// BGRA8 first and as RGBA8 when the device refuses that.
    explicit TextureCompositor(const std::string& name = "",
                               const ZylEngine::Math::Vector2& size = ZylEngine::Math::Vector2(512.0f, 512.0f));
    TextureCompositor(const TextureCompositor& other);
    TextureCompositor& operator=(const TextureCompositor& other);
    ~TextureCompositor() override;

    /// Stores the layer (replacing one of that name; an empty name becomes a new GUID) and
    /// answers the name used.
    std::string addLayer(TextureCompositeLayer* layer, const std::string& name);
    void removeLayer(const std::string& name);
    void clear();
    /// Throws std::out_of_range "invalid map<K, T> key" for a name that is not stored.
    TextureCompositeLayer* getLayer(const std::string& name);
    const TextureCompositeLayer* getLayerConst(const std::string& name) const;
    const LayerMap& getLayers() const { return mLayers; }
    /// Appends every layer name in drawing order: by layer order, then by name.
    void getLayerOrder(std::vector<std::string>& out) const;

    void setTextureSize(const ZylEngine::Math::Vector2& size);
    const ZylEngine::Math::Vector2& getTextureSize() const { return mSize; }
    Texture* getOutputTexture() const { return mOutput.get(); }
    const std::string& getName() const { return mName; }

    /// Draws the enabled layers whose textures have loaded, one quad each, into the output.
    Texture* build();

    bool getDirty() const;
    /// Requests at most one layer texture per call.
    void loadResources();
    bool getResourcesReady() const;
    void setEnabled(bool enabled);
    bool getEnabled() const { return mEnabled; }
    void setClearOnBuild(bool clear) { mClearOnBuild = clear; }
    bool getCleaerOnBuild() const { return mClearOnBuild; }
    void flagAllLayersDirty();

    /// Reads "size", "enabled" and "layers"; the layers read before an error stay added.
    void readFromValueMap(const ZylEngine::Tools::ValueMap& values);
    /// Writes "size" and "layers".
    void writeToValueMap(ZylEngine::Tools::ValueMap& out) const;
    /// The value-map form in the engine's binary value-map layout, plus "enabled".
    void read(const ZylEngine::Base::Stream& stream);
    void write(ZylEngine::Base::Stream& stream) const;

private:
    void initializeTexture();

    std::string mName;
    LayerMap mLayers;
    ZylEngine::Tools::RefPointer<Texture> mOutput;
    ZylEngine::Math::Vector2 mSize;
    bool mClearOnBuild = true;
    bool mDirty = true;
    bool mEnabled = true;
};

/// Builds queued texture compositors, at most one per frame, once their textures have loaded.
class TextureCompositorService : public CompositorService<TextureCompositor> {
public:
    static std::string getClassNameStatic() { return "ZylGraphics.TextureCompositorService"; }
    std::string getClassName() const override { return getClassNameStatic(); }
};

} // namespace ZylGraphics
