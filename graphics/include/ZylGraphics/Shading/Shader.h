#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/Resource.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Shading/ShaderParameterEntry.h"
#include "ZylGraphics/Shading/ShaderRenderStateEntry.h"
#include "ZylGraphics/Shading/ShaderSamplerStateEntry.h"
#include "ZylGraphics/Shading/ShaderTextureEntry.h"
#include "ZylGraphics/Shading/Technique.h"

namespace ZylEngine::IO {
class DataSection;
class DataComponent;
} // namespace ZylEngine::IO

namespace ZylGraphics {

/// The loaded form of a shader file (resource class "Shader"): the named render states,
/// sampler states, textures and parameters a family of materials can use, and the techniques
/// that draw with them. The file is read in `_finalize`, on the main thread.
class Shader : public ZylEngine::Base::Resource {
public:
    Shader() = default;
    ~Shader() override;
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    static void* factory(const ZylEngine::Tools::ValueMap& values);
    static std::string getClassNameStatic() { return "Shader"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    void _loadStream(ZylEngine::Base::Stream* stream, void* userData, bool background) override {}
    /// Reads the whole shader file; throws `ZylEngine::Exception` on a malformed file.
    void _finalize(ZylEngine::Base::Stream* stream, void* userData) override;

    const ShaderRenderStateEntry& getRenderStateEntry(unsigned index) const { return mRenderStates[index]; }
    const ShaderSamplerStateEntry& getSamplerStateEntry(unsigned index) const { return mSamplerStates[index]; }
    const ShaderTextureEntry& getTextureEntry(unsigned index) const { return mTextures[index]; }
    const ShaderParameterEntry& getParameterEntry(unsigned index) const { return mParameters[index]; }
    const std::vector<ShaderRenderStateEntry>& getRenderStateEntryList() const { return mRenderStates; }
    const std::vector<ShaderSamplerStateEntry>& getSamplerStateEntryList() const { return mSamplerStates; }
    const std::vector<ShaderTextureEntry>& getTextureEntryList() const { return mTextures; }
    const std::vector<ShaderParameterEntry>& getParameterEntryList() const { return mParameters; }

    /// Index of the first entry of exactly that name, else -1.
    int findRenderStateEntry(const std::string& name) const;
    int findSamplerStateEntry(const std::string& name) const;
    int findTextureEntry(const std::string& name) const;
    int findParameterEntry(const std::string& name) const;

    int addTextureEntry(const ShaderTextureEntry& entry);
    int addShaderParameterEntry(const ShaderParameterEntry& entry);

    /// Appends a new empty technique of this shader.
    Technique* addTechnique();
    Technique* getTechnique(unsigned index) const { return mTechniques[index].get(); }
    unsigned getTechniqueCount() const { return unsigned(mTechniques.size()); }
    const std::vector<ZylEngine::Tools::RefPointer<Technique>>& getTechniqueList() const { return mTechniques; }

    void setFriendlyName(const std::string& name) { mFriendlyName = name; }
    const std::string& getFriendlyName() const { return mFriendlyName; }
    void setGroupName(const std::string& name) { mGroupName = name; }
    const std::string& getGroupName() const { return mGroupName; }
    void setHardwareSkinningProvided(bool provided) { mHardwareSkinningProvided = provided; }
    bool getHardwareSkinningProvided() const { return mHardwareSkinningProvided; }

    /// Index of the first technique of that name whose quality and profile the caller's allow,
    /// else -1.
    int findSuitableTechnique(const std::string& name, TechniqueQuality quality, ShaderProfile profile) const;
    /// Resolves the indexes of every pass.
    void validate();
    /// Drops techniques and every entry; the names and the skinning flag stay.
    void clear();

protected:
    /// Default textures and the programs of all passes loaded. Passes left without a program
    /// because the device's profile is too low do not count.
    bool areResourcesLoaded() const override;

private:
    void readRenderState(const ZylEngine::IO::DataSection& section);
    void readSamplerState(const ZylEngine::IO::DataSection& section);
    void readTexture(const ZylEngine::IO::DataSection& section);
    void readParameter(const ZylEngine::IO::DataSection& section);
    void readTechnique(const ZylEngine::IO::DataSection& section);
    void readPass(Pass& pass, const ZylEngine::IO::DataSection& section);
    void readPassProgram(Pass& pass, const ZylEngine::IO::DataComponent& component);
    PassSamplerEntry readSampler(const ZylEngine::IO::DataSection& section);

    std::vector<ShaderRenderStateEntry> mRenderStates;
    std::vector<ShaderSamplerStateEntry> mSamplerStates;
    std::vector<ShaderTextureEntry> mTextures;
    std::vector<ShaderParameterEntry> mParameters;
    std::vector<ZylEngine::Tools::RefPointer<Technique>> mTechniques;
    std::string mFriendlyName;
    std::string mGroupName;
    bool mHardwareSkinningProvided = false;
};

} // namespace ZylGraphics
