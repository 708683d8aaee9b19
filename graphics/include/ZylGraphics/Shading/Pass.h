#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/RenderState.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Shading/PassParameterEntry.h"
#include "ZylGraphics/Shading/PassSamplerEntry.h"
#include "ZylGraphics/Shading/ProgramParamProvider.h"

namespace ZylGraphics {

class Material;
class Shader;

/// One draw of a technique: a program, a render state, the program constants fed from shader
/// parameters, the samplers fed from shader textures, and the constants filled by the graphics
/// service's parameter providers. Points back to its shader without a reference.
class Pass : public ZylEngine::Base::RefCounted {
public:
    using AutoBinding = std::pair<ZylEngine::Tools::RefPointer<ProgramParamProvider>, int>;

    explicit Pass(Shader* shader);
    ~Pass() override;
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    /// Keeps the program and resolves the indexes against it.
    void setProgram(Program* program);
    Program* getProgram() const { return mProgram.get(); }
    void setRenderState(RenderState* state) { mRenderState = state; }
    RenderState* getRenderState() const { return mRenderState.get(); }
    void setMinimumProfile(ShaderProfile profile) { mMinimumProfile = profile; }
    ShaderProfile getMinimumProfile() const { return mMinimumProfile; }
    void setIterationCount(int count) { mIterationCount = count; }
    void setIterationParam(const std::string& name) { mIterationParam = name; }
    const std::string& getIterationParam() const { return mIterationParam; }
    void setLightingEnabled(bool enabled) { mLightingEnabled = enabled; }
    bool getLightingEnabled() const { return mLightingEnabled; }
    void setEnvironmentEnabled(bool enabled) { mEnvironmentEnabled = enabled; }
    bool getEnvironmentEnabled() const { return mEnvironmentEnabled; }
    Shader* getShader() const { return mShader; }

    /// Marks a pass whose program was left out because the device's profile is below the one
    /// the program needs. Such a pass keeps its shader from nothing: the technique it belongs
    /// to is simply never suitable for this device.
    void setSkippedForProfile(bool skipped) { mSkippedForProfile = skipped; }
    bool getSkippedForProfile() const { return mSkippedForProfile; }

    /// Appended as given; indexes are resolved by the next `validate`.
    void addParameter(const PassParameterEntry& entry) { mParameters.push_back(entry); }
    void addSampler(const PassSamplerEntry& entry) { mSamplers.push_back(entry); }
    const std::vector<PassParameterEntry>& getParameters() const { return mParameters; }
    const std::vector<PassSamplerEntry>& getSamplers() const { return mSamplers; }
    const std::vector<AutoBinding>& getAutoBindings() const { return mAutoBindings; }

    /// The fixed count, or the material's value named by the iteration parameter.
    int getIterationCount(const Material& material) const;
    /// False without a program, else the program's loaded state.
    bool isLoaded() const;
    /// Resolves the indexes (see `updateParamIndexes`).
    void validate() { updateParamIndexes(); }
    /// Binds the pass for one draw: render state, automatic constants, material values,
    /// samplers, then the program.
    void activate(int iteration, Renderer& renderer, const Material& material);

private:
    void updateParamIndexes();
    void setupAutos(Renderer& renderer);
    void setupParams(Renderer& renderer, const Material& material);
    void setupSamplers(Renderer& renderer, const Material& material);

    std::vector<PassParameterEntry> mParameters;
    std::vector<PassSamplerEntry> mSamplers;
    ZylEngine::Tools::RefPointer<Program> mProgram;
    ZylEngine::Tools::RefPointer<RenderState> mRenderState;
    ShaderProfile mMinimumProfile = ShaderProfile1_1;
    std::vector<AutoBinding> mAutoBindings;
    int mIterationCount = 1;
    std::string mIterationParam;
    Shader* mShader;
    bool mLightingEnabled = true;
    bool mEnvironmentEnabled = true;
    bool mSkippedForProfile = false;
};

} // namespace ZylGraphics
