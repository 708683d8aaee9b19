/*
 * Stores a shader's named entries and techniques and finds them by name. Indexes returned here are
 * kept by materials and passes, so entries may be appended but not reordered until clear() drops
 * them together with the techniques that use them.
 */
#include "ZylGraphics/Shading/Shader.h"

namespace ZylGraphics {

namespace {

// Searches in order and returns the first match, or -1 when the name is unknown.
template <class Entry>
int findEntry(const std::vector<Entry>& entries, const std::string& name)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name == name)
            return int(i);
    }
    return -1;
}

} // namespace

Shader::~Shader() = default;

void* Shader::factory(const ZylEngine::Tools::ValueMap&)
{
    return new Shader();
}

int Shader::findRenderStateEntry(const std::string& name) const { return findEntry(mRenderStates, name); }
int Shader::findSamplerStateEntry(const std::string& name) const { return findEntry(mSamplerStates, name); }
int Shader::findTextureEntry(const std::string& name) const { return findEntry(mTextures, name); }
int Shader::findParameterEntry(const std::string& name) const { return findEntry(mParameters, name); }

int Shader::addTextureEntry(const ShaderTextureEntry& entry)
{
    mTextures.push_back(entry);
    return int(mTextures.size()) - 1;
}

int Shader::addShaderParameterEntry(const ShaderParameterEntry& entry)
{
    mParameters.push_back(entry);
    return int(mParameters.size()) - 1;
}

Technique* Shader::addTechnique()
{
    mTechniques.emplace_back(new Technique(this));
    return mTechniques.back().get();
}

// The first match in file order wins, not the best, so better techniques must come first. With
// "main" at high and then at low quality, a request for medium skips index 0 and returns 1, if the
// profile allows it.
int Shader::findSuitableTechnique(const std::string& name, TechniqueQuality quality, ShaderProfile profile) const
{
    for (size_t i = 0; i < mTechniques.size(); ++i) {
        const Technique& technique = *mTechniques[i];
        if (technique.getName() == name && int(technique.getQuality()) <= int(quality) &&
            technique.getMinimumProfile() <= int(profile))
            return int(i);
    }
    return -1;
}

void Shader::validate()
{
    for (const auto& technique : mTechniques)
        technique->validate();
}

void Shader::clear()
{
    mTechniques.clear();
    mTextures.clear();
    mSamplerStates.clear();
    mParameters.clear();
    mRenderStates.clear();
}

bool Shader::areResourcesLoaded() const
{
    for (const ShaderTextureEntry& entry : mTextures) {
        if (entry.defaultTexture && !entry.defaultTexture->isLoaded())
            return false;
    }
    for (const auto& technique : mTechniques) {
        for (const auto& pass : technique->getPasses()) {
            // Passes skipped for their profile get no program, so counting them would keep the
            // shader unloaded for good.
            if (!pass->getSkippedForProfile() && !pass->isLoaded())
                return false;
        }
    }
    return true;
}

} // namespace ZylGraphics
