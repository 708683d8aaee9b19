#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Shading/Pass.h"

namespace ZylGraphics {

class Shader;

/// One way of drawing with a shader, chosen by name, quality and the device's shader profile:
/// an ordered list of passes. Points back to its shader without a reference.
class Technique : public ZylEngine::Base::RefCounted {
public:
    explicit Technique(Shader* shader) : mShader(shader) {}
    ~Technique() override = default;
    Technique(const Technique&) = delete;
    Technique& operator=(const Technique&) = delete;

    void setQuality(TechniqueQuality quality) { mQuality = quality; }
    TechniqueQuality getQuality() const { return mQuality; }
    void setName(const std::string& name) { mName = name; }
    const std::string& getName() const { return mName; }
    Shader* getShader() const { return mShader; }

    /// Appends a new pass of this technique's shader.
    Pass* addPass();
    /// Removes the first occurrence of the pass; nothing when it is not in the list.
    void removePass(Pass* pass);
    Pass* getPass(int index) const { return mPasses[size_t(index)].get(); }
    int getPassCount() const { return int(mPasses.size()); }
    const std::vector<ZylEngine::Tools::RefPointer<Pass>>& getPasses() const { return mPasses; }
    void clear() { mPasses.clear(); }

    /// The profile the device needs to draw every pass: the largest minimum profile of the
    /// passes, 6 (above every device) for a technique without passes.
    int getMinimumProfile() const;
    /// True when every pass has a loaded program; true without passes.
    bool isLoaded() const;
    void validate();

private:
    TechniqueQuality mQuality = TechniqueQualityLow;
    std::string mName;
    std::vector<ZylEngine::Tools::RefPointer<Pass>> mPasses;
    Shader* mShader;
};

} // namespace ZylGraphics
