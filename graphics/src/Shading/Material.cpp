/*
 * Holds what one surface sets on top of a shader: its own values, its own textures, the chosen
 * technique and nested sub-materials. Lookups take the material's own entry first and fall back to
 * the shader's default. For drawing, updateCache lines the own entries up with the shader's entry
 * lists, and getCacheValue and getCacheTexture then read them by index. The shader has to be set
 * before values and textures, since changing it drops both. The stream form, also used by clone,
 * carries the sub-materials and technique name, while the value-map form holds just shader,
 * textures and values.
 */
#include "ZylGraphics/Shading/Material.h"

#include <algorithm>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Shading/Shader.h"

using ZylEngine::Exception;
using ZylEngine::Base::Stream;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace ZylGraphics {

namespace {

// Used for blocking and background loads alike.
constexpr ZylEngine::Base::TaskPriority LoadPriority = ZylEngine::Base::TaskPriorityAverage;

// Smallest stream forms, used to refuse counts that the rest of a stream cannot hold.
constexpr long MinValueBytes = 4 + 1;    // empty name, one type byte
constexpr long MinTextureBytes = 4 + 4;  // two empty strings
// The sum is 21 bytes. The older "0tam" form is the measure because it lacks the technique name;
// the 25 bytes of an empty "1tam" would refuse valid old streams.
constexpr long MinMaterialBytes = 4 + 4 + 1 + 4 + 4 + 4; // "0tam" with nothing in it

// The cast is to a reference, so a service of another type ends in std::bad_cast rather than a
// null pointer.
ZylEngine::Services::ResourceManager& resourceManager()
{
    return dynamic_cast<ZylEngine::Services::ResourceManager&>(
        *ZylEngine::Core::Get().getService("ResourceManager"));
}

// Gives null when the resource is not a Texture; setTexture then takes that null as a request to
// remove the entry.
Texture* fetchTexture(const std::string& path, bool background)
{
    return dynamic_cast<Texture*>(resourceManager().getFileResource("Texture", path, background, LoadPriority));
}

// Dividing the bytes left, instead of multiplying the count, cannot overflow. With 100 bytes left
// and a minimum of 21, 100 / 21 gives 4, so a count of 5 is refused. Zero and negative counts
// pass, and the reading loops then do not run.
void checkCount(const Stream& stream, int count, long minimumBytes, const char* what)
{
    if (count > 0 && long(count) > stream.getBytesLeft() / minimumBytes)
        throw Exception(std::string("Invalid ") + what + " count in material stream");
}

} // namespace

Material::Material() = default;

// Runs the default constructor first, so the members are in their initial state before the
// assignment clears and fills them.
Material::Material(const Material& other) : Material()
{
    *this = other;
}

// Shader and textures are shared with the source, but sub-materials are copied recursively, so
// changing a sub-material of the copy leaves the source alone.
Material& Material::operator=(const Material& other)
{
    // Without this test, clear() would empty the source before it is copied.
    if (this == &other)
        return *this;
    clear();
    mName = other.mName;
    mShader = other.mShader;
    mActiveTechnique = other.mActiveTechnique;
    mTextures = other.mTextures;
    mValues = other.mValues;
    for (const auto& sub : other.mSubMaterials)
        mSubMaterials.emplace_back(new Material(*sub));
    // The caches hold addresses inside this material's own maps, so they are rebuilt here and not
    // copied from the other material.
    mCacheDirty = true;
    // Mended: the index chosen for the old shader stayed when the new shader had not loaded
    // yet, so once it loaded no technique was found. The index is chosen again from the name.
    flagTechniqueIndexDirty();
    updateTechniqueIndex();
    return *this;
}

Material::~Material() = default;

void* Material::factory(const ValueMap&)
{
    return new Material();
}

// Copies by writing the stream form and reading it back, so shader and textures are looked up
// again by resource ID and a texture with an empty ID is dropped. The caller owns the returned
// material.
Material* Material::clone() const
{
    ZylEngine::IO::MemoryStream stream;
    writeStream(stream);
    // Writing leaves the position at the end; reading has to start at the header.
    stream.seek(0);
    auto* copy = new Material();
    try {
        copy->readStream(stream);
    } catch (...) {
        // The new material has no owner yet, so a failed read must free it before the exception
        // goes on.
        delete copy;
        throw;
    }
    return copy;
}

// Name, active technique and technique index keep their values. The caches are emptied along with
// the maps because they point into them.
void Material::clear()
{
    mValues.clear();
    mTextures.clear();
    mValueCache.clear();
    mTextureCache.clear();
    mSubMaterials.clear();
    mShader = nullptr;
    mCacheDirty = true;
}

// Shader and technique

void Material::setShader(const std::string& resourceId)
{
    // An empty ID means no shader. The cast picks the pointer overload, as a bare nullptr could
    // also match the string one.
    if (resourceId.empty()) {
        setShader(static_cast<Shader*>(nullptr));
        return;
    }
    auto& manager = resourceManager();
    // The ID is tried as a file first and then as a named resource. If neither is a Shader the
    // call throws, and the present shader and values stay as they were.
    auto* shader = dynamic_cast<Shader*>(manager.getFileResource("Shader", resourceId, false, LoadPriority));
    if (!shader)
        shader = dynamic_cast<Shader*>(manager.getResource("Shader", resourceId, true, false, LoadPriority));
    if (!shader)
        throw Exception("Unable to find shader " + resourceId);
    setShader(shader);
}

void Material::setShader(Shader* shader)
{
    // Setting the same shader again keeps the values and textures; a different one drops them,
    // because their names belong to the old shader's entries.
    if (mShader.get() == shader)
        return;
    mValueCache.clear();
    mTextureCache.clear();
    mTextures.clear();
    mValues.clear();
    mShader = shader;
    mCacheDirty = true;
    flagTechniqueIndexDirty();
}

void Material::setActiveTechnique(const std::string& name)
{
    mActiveTechnique = name;
    flagTechniqueIndexDirty();
}

// Index -1 makes getRenderTechnique return null until updateTechniqueIndex has succeeded.
void Material::flagTechniqueIndexDirty()
{
    mTechniqueDirty = true;
    mTechniqueIndex = -1;
}

// Returns false while the shader is still loading and leaves the dirty flag set, so that
// getRenderTechnique tries again later. The choice is made once per flagging, so later changes of
// renderer quality do not alter it by themselves.
bool Material::updateTechniqueIndex()
{
    if (!mShader) {
        mTechniqueIndex = 0;
        return true;
    }
    if (!mShader->isLoaded())
        return false;
    if (mActiveTechnique.empty()) {
        mTechniqueIndex = 0;
    } else {
        Renderer* renderer = Renderer::Get();
        // Without a renderer the choice assumes high quality but no shader profile.
        const TechniqueQuality quality = renderer ? renderer->getShaderTechniqueQuality() : TechniqueQualityHigh;
        const ShaderProfile profile = renderer ? renderer->getShaderProfile() : ShaderProfileNone;
        // A search that finds nothing gives -1, and max(0, -1) turns that into 0, the shader's
        // first technique.
        mTechniqueIndex = std::max(0, mShader->findSuitableTechnique(mActiveTechnique, quality, profile));
    }
    mTechniqueDirty = false;
    return true;
}

// The active technique uses the remembered index and falls back to the first technique. An
// override is searched for on every call, leaves the remembered index alone and gives null when
// nothing suits.
Technique* Material::getRenderTechnique(const std::string& override)
{
    if (!mShader || !mShader->isLoaded())
        return nullptr;
    if (override.empty()) {
        if (mTechniqueDirty)
            updateTechniqueIndex();
        // Index 0 is also chosen for a shader with no techniques, so it has to be checked against
        // the count.
        if (mTechniqueIndex < 0 || unsigned(mTechniqueIndex) >= mShader->getTechniqueCount())
            return nullptr;
        return mShader->getTechnique(unsigned(mTechniqueIndex));
    }
    Renderer* renderer = Renderer::Get();
    const TechniqueQuality quality = renderer ? renderer->getShaderTechniqueQuality() : TechniqueQualityHigh;
    const ShaderProfile profile = renderer ? renderer->getShaderProfile() : ShaderProfileNone;
    const int index = mShader->findSuitableTechnique(override, quality, profile);
    return index < 0 ? nullptr : mShader->getTechnique(unsigned(index));
}

// Values and textures

void Material::setFloat(const std::string& name, float value) { setValue(name, Variant(value)); }
void Material::setInteger(const std::string& name, int value) { setValue(name, Variant(value)); }
void Material::setBool(const std::string& name, bool value) { setValue(name, Variant(value)); }
void Material::setVector2(const std::string& name, const ZylEngine::Math::Vector2& value) { setValue(name, Variant(value)); }
void Material::setVector3(const std::string& name, const ZylEngine::Math::Vector3& value) { setValue(name, Variant(value)); }
void Material::setColor(const std::string& name, const ZylEngine::Math::Color& value) { setValue(name, Variant(value)); }
void Material::setMatrix(const std::string& name, const ZylEngine::Math::Matrix& value) { setValue(name, Variant(value)); }

void Material::setVector4(const std::string& name, const ZylEngine::Math::Vector4& value)
{
    Variant variant;
    variant.setVector4(value);
    setValue(name, variant);
}

// A name that is one of the shader's textures is treated as a path and loaded at once, blocking
// the caller. That test needs the shader's entries, which is why the shader must be set first.
void Material::setValue(const std::string& name, const Variant& value)
{
    if (mShader && mShader->findTextureEntry(name) >= 0) {
        setTexture(name, fetchTexture(value.getAsString(), false));
        return;
    }
    auto it = mValues.find(name);
    if (it != mValues.end()) {
        // Assigning in place keeps the address that updateCache stored, so the cache stays valid;
        // a new name has no slot yet and marks it dirty.
        it->second = value;
        return;
    }
    mValues.emplace(name, value);
    mCacheDirty = true;
}

// For a texture name the result is a resource ID: the own texture's, then the default texture's,
// then a plain value stored under that name. Other names give the own value, then the parameter's
// default. An unknown name gives an empty string, not an error.
Variant Material::getValue(const std::string& name) const
{
    if (mShader) {
        const int textureIndex = mShader->findTextureEntry(name);
        if (textureIndex >= 0) {
            auto own = mTextures.find(name);
            if (own != mTextures.end())
                return Variant(own->second->getResourceID());
            const ShaderTextureEntry& entry = mShader->getTextureEntry(unsigned(textureIndex));
            if (entry.defaultTexture)
                return Variant(entry.defaultTexture->getResourceID());
            auto value = mValues.find(name);
            return value != mValues.end() ? value->second : Variant(std::string());
        }
    }
    auto value = mValues.find(name);
    if (value != mValues.end())
        return value->second;
    if (mShader) {
        const int parameterIndex = mShader->findParameterEntry(name);
        if (parameterIndex >= 0)
            return mShader->getParameterEntry(unsigned(parameterIndex)).defaultValue;
    }
    return Variant(std::string());
}

// Appends to the list without emptying it, and takes just the entries the shader marks as
// editable.
void Material::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    if (!mShader)
        return;
    for (const ShaderParameterEntry& parameter : mShader->getParameterEntryList()) {
        if (parameter.editable)
            entries.emplace_back(parameter.name, parameter.options, parameter.title, "Attributes");
    }
    for (const ShaderTextureEntry& texture : mShader->getTextureEntryList()) {
        if (texture.editable)
            entries.emplace_back(texture.name, "resource|jpg;png;dds", texture.title, "Textures");
    }
}

// Null removes the entry. Replacing a texture needs no cache rebuild, because the cache points at
// the map's reference and so sees the new one.
void Material::setTexture(const std::string& name, Texture* texture)
{
    auto it = mTextures.find(name);
    if (texture) {
        if (it != mTextures.end()) {
            it->second = texture;
        } else {
            mTextures.emplace(name, texture);
            mCacheDirty = true;
        }
    } else if (it != mTextures.end()) {
        mTextures.erase(it);
        mCacheDirty = true;
    }
}

Texture* Material::getTexture(const std::string& name) const
{
    auto it = mTextures.find(name);
    if (it != mTextures.end())
        return it->second.get();
    if (mShader) {
        const int index = mShader->findTextureEntry(name);
        if (index >= 0)
            return mShader->getTextureEntry(unsigned(index)).defaultTexture.get();
    }
    return nullptr;
}

// Slot i belongs to entry i of the shader's list, and null marks an entry the material does not
// set. With parameters a and b and a value for b alone, the cache is null, then the address of b's
// value. The getters below do not refresh it, so this must run after changes and before a pass
// reads the material.
void Material::updateCache()
{
    if (!mCacheDirty)
        return;
    mValueCache.clear();
    mTextureCache.clear();
    if (mShader) {
        for (const ShaderParameterEntry& parameter : mShader->getParameterEntryList()) {
            auto it = mValues.find(parameter.name);
            mValueCache.push_back(it != mValues.end() ? &it->second : nullptr);
        }
        for (const ShaderTextureEntry& texture : mShader->getTextureEntryList()) {
            auto it = mTextures.find(texture.name);
            mTextureCache.push_back(it != mTextures.end() ? &it->second : nullptr);
        }
    }
    mCacheDirty = false;
}

// The result points into this material or into the shader's entry, so it must not be kept across
// changes to either. An index outside the cache gives null.
const Variant* Material::getCacheValue(int index) const
{
    if (index < 0 || size_t(index) >= mValueCache.size())
        return nullptr;
    if (mValueCache[size_t(index)])
        return mValueCache[size_t(index)];
    return mShader ? &mShader->getParameterEntry(unsigned(index)).defaultValue : nullptr;
}

Texture* Material::getCacheTexture(int index) const
{
    if (index < 0 || size_t(index) >= mTextureCache.size())
        return nullptr;
    if (mTextureCache[size_t(index)])
        return mTextureCache[size_t(index)]->get();
    return mShader ? mShader->getTextureEntry(unsigned(index)).defaultTexture.get() : nullptr;
}

// Sub-materials

Material* Material::addSubMaterial()
{
    mSubMaterials.emplace_back(new Material());
    return mSubMaterials.back().get();
}

// Looks at direct children only; a pointer that is not among them is ignored.
void Material::removeSubMaterial(Material* material)
{
    auto it = std::find_if(mSubMaterials.begin(), mSubMaterials.end(),
                           [material](const RefPointer<Material>& sub) { return sub.get() == material; });
    if (it != mSubMaterials.end())
        mSubMaterials.erase(it);
}

Material* Material::findSubMaterial(const std::string& name) const
{
    for (const auto& sub : mSubMaterials) {
        if (sub->getName() == name)
            return sub.get();
    }
    return nullptr;
}

// Covers the shader, the own textures and, recursively, the sub-materials. A material with none of
// these counts as loaded.
bool Material::isLoaded() const
{
    if (mShader && !mShader->isLoaded())
        return false;
    for (const auto& texture : mTextures) {
        if (!texture.second->isLoaded())
            return false;
    }
    for (const auto& sub : mSubMaterials) {
        if (!sub->isLoaded())
            return false;
    }
    return true;
}

bool Material::operator==(const Material& other) const
{
    if (mShader != other.mShader || mTextures.size() != other.mTextures.size() ||
        mValues.size() != other.mValues.size() || mSubMaterials.size() != other.mSubMaterials.size())
        return false;
    // Both maps are walked in step, which works because the sizes were found equal above. Name and
    // active technique take no part in the comparison.
    for (auto a = mTextures.begin(), b = other.mTextures.begin(); a != mTextures.end(); ++a, ++b) {
        if (a->first != b->first || a->second != b->second)
            return false;
    }
    for (auto a = mValues.begin(), b = other.mValues.begin(); a != mValues.end(); ++a, ++b) {
        if (a->first != b->first || !(a->second == b->second))
            return false;
    }
    for (size_t i = 0; i < mSubMaterials.size(); ++i) {
        if (mSubMaterials[i] != other.mSubMaterials[i])
            return false;
    }
    return true;
}

// Stream and value-map forms

void Material::writeStream(Stream& stream) const
{
    // The leading digit tells readStream which layout follows: "1tam" has the technique name after
    // the shader, "0tam" does not.
    stream.writeData("1tam", 4);
    ZylEngine::WriteStream(stream, mName);
    const bool hasShader = mShader.isValid();
    ZylEngine::WriteStream(stream, hasShader);
    if (hasShader)
        ZylEngine::WriteStream(stream, mShader->getResourceID());
    ZylEngine::WriteStream(stream, mActiveTechnique);

    ZylEngine::WriteStream(stream, int(mValues.size()));
    for (const auto& value : mValues) {
        ZylEngine::WriteStream(stream, value.first);
        value.second.write(stream);
    }
    ZylEngine::WriteStream(stream, int(mTextures.size()));
    for (const auto& texture : mTextures) {
        ZylEngine::WriteStream(stream, texture.first);
        ZylEngine::WriteStream(stream, texture.second->getResourceID());
    }
    // Every sub-material is written in full, with its own header, so readStream can read it by
    // calling itself.
    ZylEngine::WriteStream(stream, int(mSubMaterials.size()));
    for (const auto& sub : mSubMaterials)
        sub->writeStream(stream);
}

namespace {

// How deeply the material being read on this thread is nested, so a material held embedded in
// another one's values counts on from its holder instead of starting again at 0.
thread_local int tMaterialDepth = 0;

} // namespace

// Starts at 0 for an outermost material, or at the holder's depth plus one when reading a value
// leads back here.
void Material::readStream(const Stream& stream)
{
    readStream(stream, tMaterialDepth);
}

void Material::readStream(const Stream& stream, int depth)
{
    // Mended: a material embedded in another one's values started counting again at 0, so such
    // materials nested without limit.
    if (depth > MaxStreamDepth)
        throw Exception("Materials nested too deeply in material stream");
    // Publishes the depth for materials read inside this one and restores the old one on return or
    // throw. An outermost read at depth 0 sets 1, so a material embedded in its values starts at
    // 1; afterwards the thread is back at 0.
    struct DepthScope {
        int saved;
        explicit DepthScope(int depth) : saved(tMaterialDepth) { tMaterialDepth = depth; }
        ~DepthScope() { tMaterialDepth = saved; }
    } scope(depth + 1);

    // The old content goes before the header is checked, so a failed read leaves the material
    // empty or partly filled.
    clear();

    char header[4] = {};
    const long got = stream.readData(header, 4);
    const std::string text(header, 4);
    if (got != 4 || (text != "1tam" && text != "0tam"))
        throw Exception("Invalid header in material stream");

    std::string word;
    ZylEngine::ReadStream(stream, mName);
    bool hasShader = false;
    ZylEngine::ReadStream(stream, hasShader);
    // Must come before the values and textures: setShader empties both maps, and setValue asks the
    // shader which names are textures.
    if (hasShader)
        setShader(ZylEngine::ReadStream(stream, word));
    if (text == "1tam")
        ZylEngine::ReadStream(stream, mActiveTechnique);

    int count = 0;
    ZylEngine::ReadStream(stream, count);
    checkCount(stream, count, MinValueBytes, "value");
    for (int i = 0; i < count; ++i) {
        std::string name;
        ZylEngine::ReadStream(stream, name);
        Variant value;
        value.read(stream);
        setValue(name, value);
    }

    ZylEngine::ReadStream(stream, count);
    checkCount(stream, count, MinTextureBytes, "texture");
    for (int i = 0; i < count; ++i) {
        std::string name;
        std::string id;
        ZylEngine::ReadStream(stream, name);
        ZylEngine::ReadStream(stream, id);
        // Both strings have been consumed by now, so skipping the entry keeps the stream in step.
        if (id.empty())
            continue;
        auto& manager = resourceManager();
        auto* texture = dynamic_cast<Texture*>(manager.getFileResource("Texture", id, false, LoadPriority));
        if (!texture)
            texture = dynamic_cast<Texture*>(manager.getResource("Texture", id, true, false, LoadPriority));
        if (texture)
            mTextures[name] = texture;
    }

    ZylEngine::ReadStream(stream, count);
    checkCount(stream, count, MinMaterialBytes, "sub-material");
    // At the depth limit a material may still be read, but it may not have children; this refuses
    // them before one is created.
    if (count > 0 && depth >= MaxStreamDepth)
        throw Exception("Sub-materials nested too deeply in material stream");
    for (int i = 0; i < count; ++i) {
        // The reference pointer owns the child while it is being read, so a throw does not leak
        // it.
        RefPointer<Material> sub = new Material();
        sub->readStream(stream, depth + 1);
        mSubMaterials.push_back(sub);
    }

    // Shader and technique name are both known by now, so the index can be chosen; if the shader
    // is still loading, the dirty flag leaves it for later.
    updateTechniqueIndex();
    mCacheDirty = true;
}

void Material::writeToValueMap(ValueMap& out) const
{
    out["shader"] = Variant(mShader ? mShader->getResourceID() : std::string());
    ValueMap textures;
    for (const auto& texture : mTextures) {
        // Textures that do not come from a file are left out, since readFromValueMap fetches
        // textures by path.
        if (texture.second->isFile())
            textures[texture.first] = Variant(texture.second->getResourceID());
    }
    out["textures"] = Variant(std::move(textures));
    ValueMap values;
    for (const auto& value : mValues)
        values[value.first] = value.second;
    out["values"] = Variant(std::move(values));
}

// The shader comes first because a change of shader would drop entries set before it. With the
// same shader the map is merged: names it does not mention keep their present values.
void Material::readFromValueMap(const ValueMap& values)
{
    setShader(ZylEngine::Tools::getValueFromMap(values, "shader").getAsString());
    auto textures = values.find("textures");
    if (textures != values.end() && textures->second.getType() == Variant::ValueType::Map) {
        for (const auto& entry : textures->second.getMap()) {
            const std::string path = entry.second.getAsString();
            // These textures load in the background, unlike those that setValue fetches.
            if (!path.empty())
                setTexture(entry.first, fetchTexture(path, true));
        }
    }
    auto entries = values.find("values");
    if (entries != values.end() && entries->second.getType() == Variant::ValueType::Map) {
        for (const auto& entry : entries->second.getMap())
            setValue(entry.first, entry.second);
    }
}

} // namespace ZylGraphics
