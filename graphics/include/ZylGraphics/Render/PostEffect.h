#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Base/Resource.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Scene/RenderStage.h"

namespace ZylEngine::IO {
class DataSection;
}

namespace ZylGraphics {

class Material;
class Renderer;
class Shader;
class Texture;

/// One intermediate texture of a post effect: its name and its size as factors of the
/// reference width and height.
class PostEffectTextureInfo : public ZylEngine::Base::RefCounted {
public:
    PostEffectTextureInfo() = default;
    PostEffectTextureInfo(const std::string& name, const ZylEngine::Math::Vector2& size) : name(name), size(size) {}

    std::string name;
    ZylEngine::Math::Vector2 size;
};

/// One pass of a post effect, drawn into its named target texture or, without a name, into
/// the final target.
class PostEffectStep : public ZylEngine::Base::RefCounted {
public:
    PostEffectStep() = default;
    ~PostEffectStep() override = default;

    /// Reads the first "target" component; "out" leaves the final target.
    virtual void load(const ZylEngine::IO::DataSection& section);
    void setTarget(const std::string& name) { mTarget = name; }
    const std::string& getTargetName() const { return mTarget; }
    /// Null without a target name, else the texture resource of that name.
    Texture* getTarget() const;
    /// Draws from input into the target (or output); a target equal to the input is skipped
    /// with a log line. Answers the texture drawn into.
    Texture* render(Renderer& renderer, Texture* input, Texture* output);

protected:
    virtual void onRender(Renderer& renderer, Texture* input, Texture* target) {}

    std::string mTarget;
};

/// Copies the input texture into the target.
class CopyPostEffectStep : public PostEffectStep {
protected:
    void onRender(Renderer& renderer, Texture* input, Texture* target) override;
};

/// Draws a full-screen quad with its material, the input bound as the texture "input" and the
/// bloom values of the scene settings as "additivefx", "modulativefx", "viberance", "contrast".
class MaterialPostEffectStep : public PostEffectStep {
public:
    MaterialPostEffectStep();
    ~MaterialPostEffectStep() override;

    /// Reads the first "shader" component, then the target.
    void load(const ZylEngine::IO::DataSection& section) override;
    void setShader(Shader* shader);
    Material* getMaterial() const { return mMaterial.get(); }

protected:
    void onRender(Renderer& renderer, Texture* input, Texture* target) override;

    ZylEngine::Tools::RefPointer<Material> mMaterial;
};

/// A chain of full-screen passes over a picture, read from a post-effect file: declared
/// intermediate textures sized from the screen or the input, and steps run in file order.
class PostEffect : public ZylEngine::Base::Resource {
public:
    /// The largest width or height an intermediate texture is made with.
    static constexpr int MaxTextureSize = 16384;

    PostEffect();
    ~PostEffect() override;

    static void* factory(const ZylEngine::Tools::ValueMap& values);
    std::string getClassName() const override { return "PostEffect"; }
    void _loadStream(ZylEngine::Base::Stream* stream, void* userData, bool background) override {}
    /// Parses the file; malformed lines throw with what was wrong, keeping what came before.
    void _finalize(ZylEngine::Base::Stream* stream, void* userData) override;
    /// Parses post-effect text as `_finalize` does.
    void parse(const std::string& text);

    /// Makes the declared textures for the input, then runs the steps, each step's result the
    /// next one's input. Answers the last result, or the input without steps.
    Texture* render(Renderer& renderer, Texture* input, Texture* output);
    /// Empties the steps and the textures; the texture declarations stay.
    void clear();
    PostEffectStep* getStep(int index) const;
    int getStepCount() const { return int(mSteps.size()); }
    void addStep(PostEffectStep* step);
    const std::vector<ZylEngine::Tools::RefPointer<PostEffectTextureInfo>>& getTextureInfos() const
    {
        return mTextureInfos;
    }
    const std::vector<ZylEngine::Tools::RefPointer<Texture>>& getTextures() const { return mTextures; }

    /// Gives every declared name its texture, sized from the input or, without one, from the
    /// display (each side at least 1 and at most MaxTextureSize): the last render's texture
    /// while it is still the resource of that name and of that size, else a new resource.
    void prepareTextures(Texture* input);

private:
    void parseSection(const ZylEngine::IO::DataSection& root);

    std::vector<ZylEngine::Tools::RefPointer<PostEffectStep>> mSteps;
    std::vector<ZylEngine::Tools::RefPointer<Texture>> mTextures;
    std::vector<ZylEngine::Tools::RefPointer<PostEffectTextureInfo>> mTextureInfos;
};

/// Runs a post effect as a stage: the final target is what the stage's target binds at
/// render-target slot 0 (null: the window), the first input the stage's input texture.
class PostEffectRenderStage : public RenderStage {
public:
    PostEffectRenderStage(RenderTarget* target, PostEffect* effect, Texture* input);
    ~PostEffectRenderStage() override;

    /// Without an effect nothing is drawn.
    void render(Renderer& renderer, Camera& camera, Scene& scene) override;
    PostEffect* getEffect() const { return mEffect.get(); }
    Texture* getInput() const { return mInput.get(); }

private:
    ZylEngine::Tools::RefPointer<PostEffect> mEffect;
    ZylEngine::Tools::RefPointer<Texture> mInput;
};

} // namespace ZylGraphics
