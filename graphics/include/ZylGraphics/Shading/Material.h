#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylEngine/Tools/Variant.h"

namespace ZylGraphics {

class Shader;
class Technique;
class Texture;

/// How something is drawn: a shader, the technique of it to use, and the values and textures
/// that fill the shader's parameters and samplers. A material may hold sub-materials, which a
/// render record picks by index. Stream form: header "1tam" (older "0tam" streams are read).
class Material : public ZylEngine::Base::Object {
public:
    /// How deeply sub-materials may nest in a stream that is read.
    static constexpr int MaxStreamDepth = 8;

    Material();
    Material(const Material& other);
    Material& operator=(const Material& other);
    ~Material() override;

    static void* factory(const ZylEngine::Tools::ValueMap& values);
    std::string getClassName() const override { return "Material"; }

    /// A new material (owned by the caller) read back from this one's stream form.
    Material* clone() const;
    /// Drops values, textures, caches, sub-materials and the shader; the name and the active
    /// technique stay.
    void clear();

    // Shader and technique

    /// Fetches the "Shader" resource; an empty identifier means no shader. Throws "Unable to
    /// find shader " + identifier when no resource results.
    void setShader(const std::string& resourceId);
    /// A different shader drops the values, textures and caches.
    void setShader(Shader* shader);
    Shader* getShader() const { return mShader.get(); }
    void setActiveTechnique(const std::string& name);
    const std::string& getActiveTechnique() const { return mActiveTechnique; }
    int getTechniqueIndex() const { return mTechniqueIndex; }
    /// The technique to draw with: the active one (first technique when it is not offered),
    /// or the one named by the override (no fall-back). Null without a loaded shader.
    Technique* getRenderTechnique(const std::string& override = std::string());

    // Values and textures

    void setFloat(const std::string& name, float value);
    void setInteger(const std::string& name, int value);
    void setBool(const std::string& name, bool value);
    void setVector2(const std::string& name, const ZylEngine::Math::Vector2& value);
    void setVector3(const std::string& name, const ZylEngine::Math::Vector3& value);
    void setVector4(const std::string& name, const ZylEngine::Math::Vector4& value);
    void setColor(const std::string& name, const ZylEngine::Math::Color& value);
    void setMatrix(const std::string& name, const ZylEngine::Math::Matrix& value);

    /// A name of a shader texture loads the texture the value names; any other name stores
    /// the value.
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    const std::map<std::string, ZylEngine::Tools::Variant>& getValues() const { return mValues; }

    /// Null removes the texture of that name.
    void setTexture(const std::string& name, Texture* texture);
    /// The material's texture, else the shader's default, else null.
    Texture* getTexture(const std::string& name) const;
    const std::map<std::string, ZylEngine::Tools::RefPointer<Texture>>& getTextures() const { return mTextures; }

    /// Rebuilds the per-shader-index caches when they are stale.
    void updateCache();
    /// The value for a shader parameter index: the material's own, else the shader default;
    /// null outside the cache.
    const ZylEngine::Tools::Variant* getCacheValue(int index) const;
    /// The texture for a shader texture index: the material's own, else the shader default;
    /// null outside the cache.
    Texture* getCacheTexture(int index) const;

    // Sub-materials and name

    Material* addSubMaterial();
    Material* getSubMaterial(unsigned index) const { return mSubMaterials[index].get(); }
    unsigned getSubMaterialCount() const { return unsigned(mSubMaterials.size()); }
    void removeSubMaterial(Material* material);
    Material* findSubMaterial(const std::string& name) const;
    void setName(const std::string& name) { mName = name; }
    const std::string& getName() const { return mName; }

    /// The shader, every texture and every sub-material loaded.
    bool isLoaded() const;
    /// Same shader, same texture objects, equal values, same sub-material objects.
    bool operator==(const Material& other) const;
    bool operator!=(const Material& other) const { return !(*this == other); }

    // Stream and value-map forms

    using ZylEngine::Base::Object::readFromValueMap;
    using ZylEngine::Base::Object::writeStream;
    using ZylEngine::Base::Object::writeToValueMap;
    void writeStream(ZylEngine::Base::Stream& stream) const override;
    /// Throws "Invalid header in material stream" for an unknown header; what was read before
    /// an error stays.
    void readStream(const ZylEngine::Base::Stream& stream) override;
    void writeToValueMap(ZylEngine::Tools::ValueMap& out) const override;
    void readFromValueMap(const ZylEngine::Tools::ValueMap& values) override;

private:
    bool updateTechniqueIndex();
    void flagTechniqueIndexDirty();
    void readStream(const ZylEngine::Base::Stream& stream, int depth);

    std::vector<const ZylEngine::Tools::Variant*> mValueCache;
    std::vector<const ZylEngine::Tools::RefPointer<Texture>*> mTextureCache;
    std::vector<ZylEngine::Tools::RefPointer<Material>> mSubMaterials;
    int mTechniqueIndex = -1;
    ZylEngine::Tools::RefPointer<Shader> mShader;
    std::map<std::string, ZylEngine::Tools::Variant> mValues;
    std::map<std::string, ZylEngine::Tools::RefPointer<Texture>> mTextures;
    std::string mActiveTechnique = "Default";
    std::string mName;
    bool mCacheDirty = true;
    bool mTechniqueDirty = true;
};

} // namespace ZylGraphics
