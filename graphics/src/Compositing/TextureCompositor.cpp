/*
 * Draws a set of named texture layers over one another into a single output texture that the
 * compositor creates when it is constructed. A layer keeps a resource ID, colours and blend modes,
 * and prepare() turns the ID into a texture. build() sorts the layers, then renders one
 * full-target plane for each layer that is enabled and loaded, so textures must be loaded before
 * it runs. Dirty flags on the compositor and on its layers tell callers through getDirty() when
 * another build is due. Both types can also be filled from and written to value maps.
 */
#include "ZylGraphics/Compositing/TextureCompositor.h"

#include <algorithm>

#include "CompositingHelpers.h"
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Platform/Guid.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Primitives/PlanePrimitive.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Shading/Material.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using ZylEngine::Tools::getValueFromMap;

namespace ZylGraphics {

namespace {
// Indexed by the numeric BlendMode value, so the order here must match the enum. These strings are
// also what value maps store, and they must stay lower case because convertStringToBlendMode
// lowers its input before comparing.
const char* const BlendNames[8] = {"additive", "modulative", "modulative-alpha", "alpha",
                                   "keep-alpha", "none", "invert", "one"};
const char* const ColorPrefixes[8] = {"add_", "modulate_", "", "alpha_", "", "none_", "invert_", "one_"};
const char* const AlphaSuffixes[8] = {"add", "modulate", "", "", "keep", "", "", "one"};

// The names that getTechniqueName puts together must exist as techniques in this shader.
const char* const CompositeShader = "core/shaders/composite.shader";

// Guards the table lookups above; the limit of 8 must change together with the array sizes.
bool validMode(BlendMode mode) { return mode >= 0 && mode < 8; }
} // namespace

// Layer

TextureCompositeLayer::TextureCompositeLayer() = default;

// Only the ID is stored here. The texture stays unset until prepare() requests it, so isLoaded()
// is false until then.
TextureCompositeLayer::TextureCompositeLayer(const std::string& textureResourceID, const Color& color,
                                             const Color& darkColor, const Vector2& uvScale, const Vector2& uvOffset,
                                             BlendMode colorBlend, BlendMode alphaBlend, int layerOrder)
    : mTextureResourceID(textureResourceID), mColor(color), mDarkColor(darkColor), mUVScale(uvScale),
      mUVOffset(uvOffset), mColorBlend(colorBlend), mAlphaBlend(alphaBlend), mLayerOrder(layerOrder)
{
}

// A null texture is accepted: the ID becomes empty, prepare() then requests nothing, and build()
// draws nothing for the layer.
TextureCompositeLayer::TextureCompositeLayer(Texture* texture, const Color& color, const Color& darkColor,
                                             const Vector2& uvScale, const Vector2& uvOffset, BlendMode colorBlend,
                                             BlendMode alphaBlend, int layerOrder)
    : TextureCompositeLayer(texture ? texture->getResourceID() : std::string(), color, darkColor, uvScale, uvOffset,
                            colorBlend, alphaBlend, layerOrder)
{
    // Set in the body because a delegating constructor cannot initialise members of its own.
    // Holding the texture already makes prepare() skip the request.
    mTexture = texture;
}

// The base is default-constructed rather than copied, so the new object does not take over the
// source's RefCounted state.
TextureCompositeLayer::TextureCompositeLayer(const TextureCompositeLayer& other) : RefCounted() { *this = other; }

// The texture itself is not duplicated; both layers refer to the same one afterwards. The dirty
// flag is copied as it stands, not raised. A new field has to be added here by hand, and the copy
// constructor picks it up from here.
TextureCompositeLayer& TextureCompositeLayer::operator=(const TextureCompositeLayer& other)
{
    mTextureResourceID = other.mTextureResourceID;
    mTexture = other.mTexture;
    mColor = other.mColor;
    mDarkColor = other.mDarkColor;
    mUVScale = other.mUVScale;
    mUVOffset = other.mUVOffset;
    mColorBlend = other.mColorBlend;
    mAlphaBlend = other.mAlphaBlend;
    mEnabled = other.mEnabled;
    mDirty = other.mDirty;
    mLayerOrder = other.mLayerOrder;
    return *this;
}

TextureCompositeLayer::~TextureCompositeLayer() = default;

// Replaces the whole state instead of merging: a key missing from the map resets its field to the
// default given here.
void TextureCompositeLayer::readFromValueMap(const ValueMap& values)
{
    const std::string id = getValueFromMap(values, "texture", Variant(std::string())).getAsString();
    // Mended: a description naming another texture kept the loaded one, and since a held
    // texture is never requested again the layer showed the old picture for good.
    if (id != mTextureResourceID)
        mTexture = nullptr;
    mTextureResourceID = id;
    mColor = getValueFromMap(values, "color", Variant(Color(1.0f, 1.0f, 1.0f, 1.0f))).getColor();
    mDarkColor = getValueFromMap(values, "dark-color", Variant(Color(0.0f, 0.0f, 0.0f, 1.0f))).getColor();
    mUVScale = getValueFromMap(values, "uv-scale", Variant(Vector2(1.0f, 1.0f))).getVector2();
    mUVOffset = getValueFromMap(values, "uv-offset", Variant(Vector2(0.0f, 0.0f))).getVector2();
    // An unknown name becomes alpha, for the colour and the alpha blend alike. With both keys
    // missing, the modes are "alpha" and "additive", which getTechniqueName turns into
    // "alpha_add".
    mColorBlend = convertStringToBlendMode(getValueFromMap(values, "color-blend", Variant("alpha")).getAsString());
    mAlphaBlend = convertStringToBlendMode(getValueFromMap(values, "alpha-blend", Variant("additive")).getAsString());
    mEnabled = getValueFromMap(values, "enabled", Variant(true)).getAsBool();
    mLayerOrder = getValueFromMap(values, "layer-order", Variant(0)).getAsInteger();
    mDirty = true;
}

void TextureCompositeLayer::writeToValueMap(ValueMap& out) const
{
    out["texture"] = Variant(mTextureResourceID);
    out["color"] = Variant(mColor);
    out["dark-color"] = Variant(mDarkColor);
    out["uv-scale"] = Variant(mUVScale);
    out["uv-offset"] = Variant(mUVOffset);
    out["color-blend"] = Variant(convertBlendModeToString(mColorBlend));
    out["alpha-blend"] = Variant(convertBlendModeToString(mAlphaBlend));
    out["layer-order"] = Variant(mLayerOrder);
    out["enabled"] = Variant(mEnabled);
}

void TextureCompositeLayer::setTextureResourceID(const std::string& id)
{
    // Setting the same ID again keeps the loaded texture and leaves the dirty flag alone.
    if (id == mTextureResourceID)
        return;
    mTextureResourceID = id;
    // prepare() returns early while a texture is held, so the old one must be dropped for the new
    // ID to be requested.
    mTexture = nullptr;
    mDirty = true;
}

// These setters raise the dirty flag even when the value does not change, unlike
// setTextureResourceID.
void TextureCompositeLayer::setColor(const Color& color) { mColor = color; mDirty = true; }
void TextureCompositeLayer::setDarkColor(const Color& color) { mDarkColor = color; mDirty = true; }
void TextureCompositeLayer::setUVScale(const Vector2& scale) { mUVScale = scale; mDirty = true; }
void TextureCompositeLayer::setUVOffset(const Vector2& offset) { mUVOffset = offset; mDirty = true; }
void TextureCompositeLayer::setColorBlend(BlendMode mode) { mColorBlend = mode; mDirty = true; }
void TextureCompositeLayer::setAlphaBlend(BlendMode mode) { mAlphaBlend = mode; mDirty = true; }
void TextureCompositeLayer::setEnabled(bool enabled) { mEnabled = enabled; mDirty = true; }
void TextureCompositeLayer::setLayerOrder(int order) { mLayerOrder = order; mDirty = true; }

// Returns true when a request was made, which does not mean that the texture is loaded; ask
// isLoaded() for that. If the result is not a Texture, the cast leaves null and a later call
// requests it again.
bool TextureCompositeLayer::prepare()
{
    if (mTexture || mTextureResourceID.empty())
        return false;
    mTexture = dynamic_cast<Texture*>(Compositing::resourceManager().getFileResource(
        "Texture", mTextureResourceID, true, ZylEngine::Base::TaskPriorityAverage, nullptr));
    return true;
}

bool TextureCompositeLayer::isLoaded() const { return mTexture && mTexture->isLoaded(); }

// Joins a colour prefix and an alpha suffix. For example, colour mode 0 and alpha mode 4 give
// "add_" + "keep" = "add_keep". A mode outside 0 to 7 adds nothing to the name.
std::string TextureCompositeLayer::getTechniqueName(BlendMode colorBlend, BlendMode alphaBlend)
{
    std::string name;
    if (validMode(colorBlend))
        name += ColorPrefixes[colorBlend];
    if (validMode(alphaBlend))
        name += AlphaSuffixes[alphaBlend];
    return name;
}

std::string TextureCompositeLayer::convertBlendModeToString(BlendMode mode)
{
    return validMode(mode) ? BlendNames[mode] : "alpha";
}

// Ignores case and is the inverse of convertBlendModeToString for valid modes; both fall back to
// alpha for anything they do not know.
BlendMode TextureCompositeLayer::convertStringToBlendMode(const std::string& name)
{
    const std::string lower = ZylEngine::Tools::LowerString(name);
    for (int i = 0; i < 8; ++i) {
        if (lower == BlendNames[i])
            return BlendMode(i);
    }
    return BlendAlpha;
}

// Compositor

TextureCompositor::TextureCompositor(const std::string& name, const Vector2& size)
    : mName(name.empty() ? ZylEngine::Platform::Guid::generateString() : name), mSize(size)
{
    // The resource is created under mName, which is why an empty name is replaced by a generated
    // GUID first. The cast gives null if the resource is of another type, and the check below must
    // come before initializeTexture() dereferences it.
    mOutput = dynamic_cast<Texture*>(Compositing::resourceManager().createResource("Texture", mName));
    if (!mOutput)
        throw ZylEngine::Exception("Unable to create the texture " + mName);
    initializeTexture();
}

TextureCompositor::TextureCompositor(const TextureCompositor& other) : RefCounted() { *this = other; }

// A shallow copy: both compositors share the same layer objects and the same output texture.
// Building either one draws into that texture, and a layer changed through one is changed for the
// other.
TextureCompositor& TextureCompositor::operator=(const TextureCompositor& other)
{
    mName = other.mName;
    mLayers = other.mLayers;
    mOutput = other.mOutput;
    mSize = other.mSize;
    mClearOnBuild = other.mClearOnBuild;
    mDirty = other.mDirty;
    mEnabled = other.mEnabled;
    return *this;
}

TextureCompositor::~TextureCompositor() = default;

// Fractions of the size are cut off, so 300.9 becomes 300 pixels.
void TextureCompositor::initializeTexture()
{
    const int width = int(mSize.x);
    const int height = int(mSize.y);
    try {
        mOutput->initialize(width, height, 1, 5, PixelFormat::BGRA8, Texture::TextureType2D);
    } catch (...) {
        // Second attempt with the other channel order when BGRA8 is refused. An exception from
        // this call reaches the caller.
        mOutput->initialize(width, height, 1, 5, PixelFormat::RGBA8, Texture::TextureType2D);
    }
}

// Returns the name the layer is really stored under, which callers should use for later lookups. A
// layer already stored under that name is replaced. A null layer is accepted; it sorts as order 0
// and build() skips it.
std::string TextureCompositor::addLayer(TextureCompositeLayer* layer, const std::string& name)
{
    const std::string stored = Compositing::layerName(name);
    mLayers[stored] = layer;
    mDirty = true;
    return stored;
}

// Erasing an unknown name does nothing to the map, but the compositor is still marked dirty.
void TextureCompositor::removeLayer(const std::string& name)
{
    mLayers.erase(name);
    mDirty = true;
}

void TextureCompositor::clear() { mLayers.clear(); }

TextureCompositeLayer* TextureCompositor::getLayer(const std::string& name) { return Compositing::findLayer(mLayers, name); }

const TextureCompositeLayer* TextureCompositor::getLayerConst(const std::string& name) const
{
    return Compositing::findLayer(mLayers, name);
}

// Appends to out without clearing it. For example, layers a (order 1), b (order 0) and c (order 0)
// come out as b, c, a.
void TextureCompositor::getLayerOrder(std::vector<std::string>& out) const
{
    // Holds pointers to the map's keys to avoid copying strings while sorting; they stay valid
    // because the map is not changed in this function.
    std::vector<std::pair<int, const std::string*>> order;
    order.reserve(mLayers.size());
    for (const auto& [name, layer] : mLayers)
        order.emplace_back(layer ? layer->getLayerOrder() : 0, &name);
    // The map gives name order; a stable sort by layer order keeps it within a group.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : order)
        out.push_back(*entry.second);
}

// The new size must be stored first, since initializeTexture() reads mSize. The flag is raised
// because the layers have to be drawn again at that size.
void TextureCompositor::setTextureSize(const Vector2& size)
{
    mSize = size;
    mDirty = true;
    initializeTexture();
}

Texture* TextureCompositor::build()
{
    // While disabled, the output is returned as it is, and the dirty flags are kept for a later
    // build.
    if (!mEnabled)
        return mOutput.get();
    Renderer* renderer = Renderer::Get();
    if (!renderer)
        throw ZylEngine::Exception("No renderer to build the texture " + mName);

    RefPointer<Material> material(new Material());
    RefPointer<PlanePrimitive> plane(new PlanePrimitive());
    ZylEngine::Math::Quaternion rotation;
    // A quarter turn about the X axis, pi / 2 in radians.
    rotation.setRotationX(1.5707964f);
    // Converts the renderer's texel offset to clip space, which is 2 units wide. With a width of
    // 256, an offset of 0.5 gives 2 * 0.5 / 256 = 0.0039, half a pixel. Both parts of mSize must
    // be non-zero.
    const Vector3 position(2.0f * renderer->getTexelXOffset() / mSize.x, 2.0f * renderer->getTexelYOffset() / mSize.y,
                           0.0f);
    // The plane measures 2 by 2 because the identity transforms set below leave it in clip space,
    // where -1 to 1 spans the whole target.
    plane->build(2.0f, 2.0f, 1.0f, 1.0f, 1, 1, position, &rotation);

    // The target must be bound before the clear, so that the clear hits the output texture.
    renderer->setRenderTarget(0, mOutput.get(), 0, false);
    // Without this clear, the layers blend over whatever the output already holds. The clear
    // colour is fully transparent black.
    if (mClearOnBuild) {
        renderer->setClearColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
        renderer->clear(ClearColor | ClearDepth);
    }
    renderer->begin();
    const Matrix identity(true);
    renderer->setTransform(identity, TransformProjection);
    renderer->setTransform(identity, TransformView);
    renderer->setTransform(identity, TransformModel);

    RefPointer<Camera> camera(new Camera());
    std::vector<std::string> order;
    getLayerOrder(order);
    // Later layers are drawn over earlier ones, so the sorted order decides what ends up on top.
    for (const std::string& name : order) {
        TextureCompositeLayer* layer = mLayers[name].get();
        if (!layer)
            continue;
        if (layer->getEnabled() && layer->isLoaded()) {
            // One material serves all layers; clearing it keeps the previous layer's values from
            // carrying over.
            material->clear();
            material->setShader(CompositeShader);
            material->setTexture("texture", layer->getTexture());
            material->setValue("color", Variant(layer->getColor()));
            material->setValue("darkcolor", Variant(layer->getDarkColor()));
            material->setActiveTechnique(
                TextureCompositeLayer::getTechniqueName(layer->getColorBlend(), layer->getAlphaBlend()));
            plane->setMaterial(material.get());
            plane->render(*renderer, *camera);
        }
        layer->clearDirty();
    }
    renderer->end();
    mDirty = false;
    return mOutput.get();
}

// Also asks the layers, because a setter called directly on a layer raises only that layer's flag.
bool TextureCompositor::getDirty() const
{
    if (mDirty)
        return true;
    for (const auto& entry : mLayers) {
        if (entry.second && entry.second->isDirty())
            return true;
    }
    return false;
}

void TextureCompositor::loadResources() { Compositing::loadLayerResources(mLayers); }

bool TextureCompositor::getResourcesReady() const { return Compositing::layerResourcesReady(mLayers); }

void TextureCompositor::setEnabled(bool enabled)
{
    mEnabled = enabled;
    mDirty = true;
}

void TextureCompositor::flagAllLayersDirty() { Compositing::flagLayersDirty(mLayers); }

// Layers go in through addLayer, so one read under a name already stored replaces the old layer.
void TextureCompositor::readFromValueMap(const ValueMap& values)
{
    mSize = getValueFromMap(values, "size", Variant(Vector2(256.0f, 256.0f))).getVector2();
    mEnabled = getValueFromMap(values, "enabled", Variant(true)).getAsBool();
    mDirty = true;
    Compositing::readLayers<TextureCompositeLayer>(values, [this](TextureCompositeLayer* layer, const std::string& name) { addLayer(layer, name); });
}

void TextureCompositor::writeToValueMap(ValueMap& out) const
{
    out["size"] = Variant(mSize);
    Compositing::writeLayers(mLayers, out);
}

void TextureCompositor::read(const ZylEngine::Base::Stream& stream)
{
    ValueMap values;
    ZylEngine::Tools::readValueMapFromStream(stream, values, false);
    readFromValueMap(values);
}

void TextureCompositor::write(ZylEngine::Base::Stream& stream) const
{
    ValueMap values;
    writeToValueMap(values);
    // Added here because writeToValueMap does not store this flag; readFromValueMap takes true
    // when the key is missing.
    values["enabled"] = Variant(mEnabled);
    ZylEngine::Tools::writeValueMapToStream(values, stream);
}

} // namespace ZylGraphics
