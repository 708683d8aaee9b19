/*
 * Reads a post effect from a text description and runs it as a chain of full-image steps. Parsing
 * collects texture descriptions, whose sizes are factors of a reference size, and an ordered list
 * of steps that copy an image or draw a quad with a material. On render, the described textures
 * are prepared first, because steps look up their targets by resource name. Each step's result
 * then becomes the next step's input. PostEffectRenderStage runs an effect as one stage of a
 * larger render sequence.
 */
#include "ZylGraphics/Render/PostEffect.h"

#include <algorithm>
#include <cmath>

#include "../GraphicsServices.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/DataSection.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylGraphics/Shading/Shader.h"

using ZylEngine::Exception;
using ZylEngine::IO::DataComponent;
using ZylEngine::IO::DataSection;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;

namespace ZylGraphics {

namespace {

using GraphicsServices::resourceManager;

// Without a core or a log service the message is dropped silently, so rendering does not depend on
// logging.
void logEvent(const std::string& message)
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    auto* log = core ? dynamic_cast<ZylEngine::Services::LogService*>(core->findService("LogService")) : nullptr;
    if (log)
        log->write(message, ZylEngine::Services::Event, "", "", "");
}

// When a name occurs twice, the first one wins. The returned pointer refers into the section, so
// it must not outlive it.
const DataComponent* firstComponent(const DataSection& section, const std::string& name)
{
    for (unsigned i = 0; i < section.getComponentCount(); ++i) {
        if (section.getComponent(i).getName() == name)
            return &section.getComponent(i);
    }
    return nullptr;
}

/// A texture factor: a positive, finite number.
float readFactor(const DataComponent& component, unsigned index)
{
    const float factor = component.getParamFloat(index);
    // Mended: a zero, negative or unreadable factor made an empty or negative texture size.
    if (!(factor > 0.0f) || !std::isfinite(factor))
        throw Exception("Invalid size '" + component.getParam(index) + "' in 'texture' tag");
    return factor;
}

// Turns a factor into a pixel size between 1 and MaxTextureSize. A reference of 1920 with factor
// 0.5 gives 960; a reference of 3 with factor 0.25 gives 0.75, which is raised to 1.
int scaledSize(int reference, float factor)
{
    const float size = float(reference) * factor;
    // Written as a negated comparison so that NaN also ends up as 1.
    if (!(size >= 1.0f))
        return 1;
    // Clamped before the conversion, because casting a float beyond the int range is undefined.
    if (size >= float(PostEffect::MaxTextureSize))
        return PostEffect::MaxTextureSize;
    return int(size);
}

} // namespace

// Steps

void PostEffectStep::load(const DataSection& section)
{
    const DataComponent* target = firstComponent(section, "target");
    if (!target)
        return;
    if (target->getParamCount() != 1)
        throw Exception("Invalid param count in 'target' tag");
    // The name "out" leaves mTarget empty, which getTarget reports as null, and render then uses
    // the output it was given.
    if (target->getParam(0) != "out")
        mTarget = target->getParam(0);
}

Texture* PostEffectStep::getTarget() const
{
    if (mTarget.empty())
        return nullptr;
    // Looked up by name on each call, so a texture that prepareTextures has recreated is picked
    // up. A resource of another class gives null.
    return dynamic_cast<Texture*>(
        resourceManager().getResource("Texture", mTarget, true, false, ZylEngine::Base::TaskPriorityAverage));
}

// Returns the texture the step drew into, which PostEffect::render feeds to the next step.
Texture* PostEffectStep::render(Renderer& renderer, Texture* input, Texture* output)
{
    Texture* target = getTarget();
    if (!target)
        target = output;
    // A texture cannot be read and drawn into in the same pass, so the step is skipped. Two steps
    // in a row that both target "out" run into this: the second one receives the output as its
    // input.
    if (input == target) {
        logEvent("ERROR: Input and target are same in post effect step\n");
        return target;
    }
    onRender(renderer, input, target);
    return target;
}

void CopyPostEffectStep::onRender(Renderer& renderer, Texture* input, Texture* target)
{
    renderer.copyDirect(input, target);
}

MaterialPostEffectStep::MaterialPostEffectStep() : mMaterial(new Material()) {}

MaterialPostEffectStep::~MaterialPostEffectStep() = default;

void MaterialPostEffectStep::load(const DataSection& section)
{
    // The shader tag is optional, and the target tag is left to the base class.
    if (const DataComponent* shader = firstComponent(section, "shader")) {
        if (shader->getParamCount() != 1)
            throw Exception("Invalid param count in 'shader' tag");
        mMaterial->setShader(shader->getParam(0));
    }
    PostEffectStep::load(section);
}

void MaterialPostEffectStep::setShader(Shader* shader) { mMaterial->setShader(shader); }

void MaterialPostEffectStep::onRender(Renderer& renderer, Texture* input, Texture* target)
{
    renderer.setRenderTarget(0, target, 0, false);
    mMaterial->setTexture("input", input);
    // With none of the bloom settings present, additivefx becomes 0.6 * 0.6 = 0.36 and
    // modulativefx 0.6. Without a settings map the material keeps the values it already has.
    if (const ZylEngine::Tools::ValueMap* settings = renderer.getSceneSettings()) {
        using ZylEngine::Tools::getValueFromMap;
        const float brightness = getValueFromMap(*settings, "bloombrightness", Variant(0.6)).getAsFloat();
        const float strength = getValueFromMap(*settings, "bloomstrength", Variant(0.6)).getAsFloat();
        const float viberance = getValueFromMap(*settings, "bloomviberance", Variant(1)).getAsFloat();
        const float contrast = getValueFromMap(*settings, "bloomcontrast", Variant(1)).getAsFloat();
        mMaterial->setValue("additivefx", Variant(strength * brightness));
        mMaterial->setValue("modulativefx", Variant(strength));
        mMaterial->setValue("viberance", Variant(viberance));
        mMaterial->setValue("contrast", Variant(contrast));
    }
    // The material is applied after its texture and values are set, so the quad is drawn with this
    // step's input.
    renderer.setMaterial(mMaterial.get());
    renderer.renderQuad();
}

// Post effect

PostEffect::PostEffect() = default;
PostEffect::~PostEffect() = default;

void* PostEffect::factory(const ZylEngine::Tools::ValueMap&) { return new PostEffect(); }

void PostEffect::_finalize(ZylEngine::Base::Stream* stream, void*)
{
    mTextures.clear();
    mSteps.clear();
    if (!stream)
        throw Exception("A post effect needs a stream to read");
    DataSection root;
    root.read(*stream);
    parseSection(root);
}

// Runs a description held in memory through the same path as one read from a stream. The stream is
// used up before this returns, so text need not live longer.
void PostEffect::parse(const std::string& text)
{
    RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream(text.data(), long(text.size())));
    _finalize(stream.get(), nullptr);
}

// Throws on the first malformed tag; components and sections with other names are ignored. A
// texture tag takes a name and two factors, so a name followed by 0.5 0.25 asks for half the
// reference width and a quarter of its height.
void PostEffect::parseSection(const DataSection& root)
{
    for (unsigned i = 0; i < root.getComponentCount(); ++i) {
        const DataComponent& component = root.getComponent(i);
        if (component.getName() != "texture")
            continue;
        if (component.getParamCount() != 3)
            throw Exception("Invalid param count in 'texture' tag");
        const float width = readFactor(component, 1);
        const float height = readFactor(component, 2);
        mTextureInfos.emplace_back(
            new PostEffectTextureInfo(component.getParam(0), ZylEngine::Math::Vector2(width, height)));
    }
    for (unsigned i = 0; i < root.getSectionCount(); ++i) {
        const DataSection& section = root.getSection(i);
        if (section.getType() == "step") {
            if (section.getParamCount() != 1)
                throw Exception("Invalid param count in 'step' block");
            const std::string& kind = section.getParam(0);
            // Holds the step while it loads, so that it is released if load throws. addStep then
            // stores a reference of its own.
            RefPointer<PostEffectStep> step;
            if (kind == "material")
                step = new MaterialPostEffectStep();
            else if (kind == "copy")
                step = new CopyPostEffectStep();
            else
                throw Exception("Invalid step type '" + kind + "'");
            step->load(section);
            addStep(step.get());
        } else if (section.getType() == "copy") {
            // A copy section is a short form of a step of kind copy. Here the last target other
            // than "out" wins, whereas load takes the first target tag.
            RefPointer<PostEffectStep> step(new CopyPostEffectStep());
            for (unsigned c = 0; c < section.getComponentCount(); ++c) {
                const DataComponent& component = section.getComponent(c);
                if (component.getName() != "target")
                    continue;
                if (component.getParamCount() != 1)
                    throw Exception("Invalid param count in 'target' tag");
                if (component.getParam(0) != "out")
                    step->setTarget(component.getParam(0));
            }
            addStep(step.get());
        }
    }
}

// Returns the last step's target, or the input itself when there are no steps.
Texture* PostEffect::render(Renderer& renderer, Texture* input, Texture* output)
{
    prepareTextures(input);
    Texture* current = input;
    for (size_t i = 0; i < mSteps.size(); ++i)
        current = mSteps[i]->render(renderer, current, output);
    return current;
}

void PostEffect::clear()
{
    mSteps.clear();
    mTextures.clear();
}

PostEffectStep* PostEffect::getStep(int index) const
{
    if (index < 0 || size_t(index) >= mSteps.size())
        return nullptr;
    return mSteps[size_t(index)].get();
}

void PostEffect::addStep(PostEffectStep* step) { mSteps.emplace_back(step); }

void PostEffect::prepareTextures(Texture* input)
{
    std::vector<RefPointer<Texture>> previous;
    // Keeps the previous textures alive for comparison while the list is rebuilt; those not reused
    // lose this reference on return.
    previous.swap(mTextures);
    int width = 0;
    int height = 0;
    // The reference size is that of the input, or else of the display. With neither, it stays 0
    // and scaledSize raises each texture to 1 by 1.
    if (input) {
        width = input->getWidth();
        height = input->getHeight();
    } else if (Renderer* renderer = Renderer::Get()) {
        width = renderer->getDisplayMode().width;
        height = renderer->getDisplayMode().height;
    }
    auto& manager = resourceManager();
    auto stillRegistered = [&manager](const std::string& name, const Texture* texture) {
        try {
            const auto& registered = manager.getResourcesByClassName("Texture");
            auto found = registered.find(name);
            // Compares the pointer as well as the name, because another texture may have taken the
            // name since. Steps would then find that one and not ours.
            return found != registered.end() && found->second.get() == texture;
        } catch (const Exception&) {
            // A failed lookup counts as not registered, which leads to a new texture instead of a
            // failed render.
            return false;
        }
    };
    for (size_t i = 0; i < mTextureInfos.size(); ++i) {
        const PostEffectTextureInfo& info = *mTextureInfos[i];
        // The last render's texture is drawn into again while it is still the resource of its
        // name and has the size asked for; otherwise a new one takes the name.
        const int w = scaledSize(width, info.size.x);
        const int h = scaledSize(height, info.size.y);
        // Previous textures are matched by position in the list, so index i must refer to the same
        // description as in the last render.
        if (i < previous.size() && previous[i] && previous[i]->getWidth() == w && previous[i]->getHeight() == h &&
            stillRegistered(info.name, previous[i].get())) {
            mTextures.push_back(previous[i]);
            continue;
        }
        RefPointer<Texture> texture(dynamic_cast<Texture*>(manager.createResource("Texture", info.name)));
        if (!texture)
            throw Exception("Unable to create the texture " + info.name);
        // Mended: a factor below one pixel of the reference gave a texture of width or height 0.
        texture->initialize(w, h, 1, 1, PixelFormat::RGBA8, Texture::TextureType2D);
        mTextures.push_back(texture);
    }
}

// Stage

PostEffectRenderStage::PostEffectRenderStage(RenderTarget* target, PostEffect* effect, Texture* input)
    : RenderStage(target), mEffect(effect), mInput(input)
{
}

PostEffectRenderStage::~PostEffectRenderStage() = default;

void PostEffectRenderStage::render(Renderer& renderer, Camera&, Scene&)
{
    // Mended: a stage without an effect dereferenced null.
    if (!mEffect)
        return;
    // Must precede the effect, because the output passed below is whatever is bound to slot 0 at
    // that moment. Without a target, the binding left by earlier rendering is used.
    if (mTarget)
        mTarget->prepareRenderTargets(renderer);
    mEffect->render(renderer, mInput.get(), renderer.getRenderTarget(0));
}

} // namespace ZylGraphics
