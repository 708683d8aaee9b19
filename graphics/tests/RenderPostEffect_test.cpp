// Post effects: the file form and its errors, intermediate texture sizes, steps drawing into
// their targets with the bloom values, the render stage, and the library's registrations.

#include <algorithm>

#include <gtest/gtest.h>

#include "support/CompositingSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Render/PostEffect.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Render/TextureRenderTarget.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylGraphics/Shading/Shader.h"

using namespace ZylGraphics;
using CompositingTest::materialDraws;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// The newline is part of the text because messages are compared whole.
const char* const SkipLine = "ERROR: Input and target are same in post effect step\n";

class PostEffectTest : public ::testing::Test {
protected:
    // Opens a 1280 by 720 display, the size that intermediate textures are derived from when an
    // effect has no input texture.
    void SetUp() override { env.renderer().open(DisplayMode(1280, 720, false, 0), "test", nullptr, true, {}, false, false); }

    // For text that should be valid: an exception is not caught here and fails the calling test.
    RefPointer<PostEffect> parse(const std::string& text)
    {
        RefPointer<PostEffect> effect(new PostEffect());
        effect->parse(text);
        return effect;
    }

    // Returns the exception's message, or an empty string when parsing succeeds. The effect is
    // handed to kept before parsing starts, so a caller can inspect what had been read when the
    // error came.
    std::string parseError(const std::string& text, RefPointer<PostEffect>* kept = nullptr)
    {
        RefPointer<PostEffect> effect(new PostEffect());
        if (kept)
            *kept = effect;
        try {
            effect->parse(text);
        } catch (const ZylEngine::Exception& e) {
            return e.getMessage();
        }
        return "";
    }

    // Looks the name up afresh on each call and returns a pointer the caller does not own. Tests
    // compare it with an earlier result to see whether the name now leads to a different texture.
    // The cast gives null for a resource that is not a texture.
    Texture* texture(const std::string& name)
    {
        return dynamic_cast<Texture*>(env.resources().getResource("Texture", name, false));
    }

    std::string label(const Texture* t) { return RecordingTest::describe(t); }

    // Counts exact matches among the service's messages, not in the renderer's call log, which is
    // the one the tests clear between renders.
    int skipLines() const
    {
        const auto all = const_cast<PostEffectTest*>(this)->env.service().messages();
        return int(std::count(all.begin(), all.end(), SkipLine));
    }

    CompositingTest::CompositingEnvironment env;
};

TEST_F(PostEffectTest, TheBloomFileDeclaresItsTexturesAndSteps)
{
    auto* bloom = dynamic_cast<PostEffect*>(
        env.resources().getFileResource("PostEffect", "core/posteffects/bloom.posteffect"));
    ASSERT_NE(bloom, nullptr);
    EXPECT_TRUE(bloom->isLoaded());
    ASSERT_EQ(bloom->getTextureInfos().size(), 3u);
    EXPECT_EQ(bloom->getTextureInfos()[1]->name, "bloom_a");
    EXPECT_EQ(bloom->getTextureInfos()[1]->size, ZylEngine::Math::Vector2(0.25f, 0.25f));
    ASSERT_EQ(bloom->getStepCount(), 4);
    // Step 0 is the copy and steps 1 to 3 are material steps, which is why the loop below reads
    // its shader names at i - 1.
    EXPECT_NE(dynamic_cast<CopyPostEffectStep*>(bloom->getStep(0)), nullptr);
    EXPECT_EQ(bloom->getStep(0)->getTargetName(), "bloom_scene");
    const char* shaders[3] = {"bright", "blur", "combine"};
    for (int i = 1; i < 4; ++i) {
        auto* step = dynamic_cast<MaterialPostEffectStep*>(bloom->getStep(i));
        ASSERT_NE(step, nullptr);
        // Loading the effect file also loads the shaders its steps name, so nothing has to be
        // rendered first.
        EXPECT_EQ(step->getMaterial()->getShader()->getResourceID(),
                  std::string("core/shaders/posteffects/bloom_") + shaders[i - 1] + ".shader");
        EXPECT_TRUE(step->getMaterial()->getShader()->isLoaded());
    }
    // An empty target name stands for the output handed to render, not for a texture of the
    // effect.
    EXPECT_EQ(bloom->getStep(3)->getTargetName(), ""); // "out"
    // An index outside 0 to 3 gives null instead of throwing.
    EXPECT_EQ(bloom->getStep(-1), nullptr);
    EXPECT_EQ(bloom->getStep(4), nullptr);
}

TEST_F(PostEffectTest, MalformedFilesAreRefusedWithWhatWasWrong)
{
    // Pairs a faulty text with its full message. Both too few and too many words count as a wrong
    // param count. A size must be a number above zero, and the message quotes the offending word:
    // for "glow 1 -0.5" that is the second size, -0.5.
    const std::pair<const char*, const char*> cases[] = {
        {"texture glow 0.5\n", "Invalid param count in 'texture' tag"},
        {"begin step\nend\n", "Invalid param count in 'step' block"},
        {"begin step material copy\nend\n", "Invalid param count in 'step' block"},
        {"begin step blur\nend\n", "Invalid step type 'blur'"},
        {"begin copy\n\ttarget a b\nend\n", "Invalid param count in 'target' tag"},
        {"begin step copy\n\ttarget\nend\n", "Invalid param count in 'target' tag"},
        {"begin step material\n\tshader a b\nend\n", "Invalid param count in 'shader' tag"},
        {"texture glow 0 1\n", "Invalid size '0' in 'texture' tag"},
        {"texture glow 1 -0.5\n", "Invalid size '-0.5' in 'texture' tag"},
        {"texture glow wide 1\n", "Invalid size 'wide' in 'texture' tag"},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(parseError(text), message) << text;
    // Only the file name is looked for, so the rest of the wording for an absent shader file is
    // left open.
    EXPECT_NE(parseError("begin step material\n\tshader core/shaders/absent.shader\nend\n").find("absent.shader"),
              std::string::npos);

    // What came before the error stays; unknown lines and sections are ignored.
    RefPointer<PostEffect> kept;
    // Texture a is read, the other block and the fog line are skipped, the copy step is added, and
    // then the blur step throws. That leaves one texture and one step in the effect.
    EXPECT_EQ(parseError("texture a 1 1\nbegin other\nend\nfog 3\nbegin copy\n\ttarget a\nend\nbegin step blur\nend\n", &kept),
              "Invalid step type 'blur'");
    EXPECT_EQ(kept->getTextureInfos().size(), 1u);
    EXPECT_EQ(kept->getStepCount(), 1);

    // A top-level copy applies every target line; "out" never clears a name.
    RefPointer<PostEffect> copy = parse("begin copy\n\ttarget a\n\ttarget b\n\ttarget out\nend\n");
    // A new step already has an empty name, so a step whose sole target line is out still draws to
    // the output.
    EXPECT_EQ(copy->getStep(0)->getTargetName(), "b");
}

TEST_F(PostEffectTest, TexturesAreSizedFromTheInputOrTheDisplay)
{
    // With no input the factors apply to the display: glow becomes 1280 * 0.5 = 640 by 720 * 0.25
    // = 180. For speck the products are 0.128 and 0.072, which are raised to 1.
    RefPointer<PostEffect> effect = parse("texture glow 0.5 0.25\ntexture third 0.333 0.3\ntexture speck 0.0001 0.0001\n");
    // Rendering prepares the textures even when there are no steps to run, which is what makes the
    // lookups below work.
    EXPECT_EQ(effect->render(env.renderer(), nullptr, nullptr), nullptr); // no steps: the input
    Texture* glow = texture("glow");
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->getWidth(), 640);
    EXPECT_EQ(glow->getHeight(), 180);
    EXPECT_EQ(glow->getFormat(), PixelFormat::RGBA8);
    EXPECT_EQ(glow->getUsage(), 1);
    EXPECT_EQ(texture("speck")->getWidth(), 1); // never below one pixel
    EXPECT_EQ(texture("speck")->getHeight(), 1);

    RefPointer<Texture> input(dynamic_cast<Texture*>(env.resources().createResource("Texture", "square")));
    input->initialize(256, 256, 1, 1, PixelFormat::RGBA8, Texture::TextureType2D);
    RefPointer<Texture> other(dynamic_cast<Texture*>(env.resources().createResource("Texture", "hundred")));
    other->initialize(100, 1000, 1, 1, PixelFormat::RGBA8, Texture::TextureType2D);
    // The same size draws into the same textures; another size, or a name taken over by
    // another resource, gets a new one.
    effect->prepareTextures(nullptr);
    // The display has not changed, so glow would again be 640 by 180 and the existing texture is
    // kept.
    EXPECT_EQ(texture("glow"), glow);
    // The 256 by 256 input now sets the sizes: glow becomes 128 by 64.
    EXPECT_EQ(effect->render(env.renderer(), input.get(), nullptr), input.get());
    EXPECT_NE(texture("glow"), glow);
    EXPECT_EQ(texture("glow")->getWidth(), 128);
    Texture* small = texture("glow");
    // Puts another resource under the name glow. The size still matches the input, so the effect
    // has to notice that the name no longer leads to its own texture.
    env.resources().createResource("Texture", "glow");
    effect->prepareTextures(input.get());
    EXPECT_NE(texture("glow"), small);
    // The effect's own list and the lookup by name must agree; otherwise a step could draw into
    // one texture while the name leads to another.
    EXPECT_EQ(texture("glow"), effect->getTextures()[0].get());
    EXPECT_EQ(texture("glow")->getHeight(), 64);
    effect->prepareTextures(other.get());
    // For the 100 by 1000 input, 100 * 0.333 = 33.3 becomes 33 and 1000 * 0.3 gives 300.
    EXPECT_EQ(texture("third")->getWidth(), 33);
    EXPECT_EQ(texture("third")->getHeight(), 300);
    // Three after several changes of size: a new texture takes the place of the old one in the
    // list and is not appended.
    EXPECT_EQ(effect->getTextures().size(), 3u);
    effect->clear();
    EXPECT_EQ(effect->getStepCount(), 0);
    // Clearing leaves the texture declarations in place.
    EXPECT_EQ(effect->getTextureInfos().size(), 3u);
}

TEST_F(PostEffectTest, StepsDrawIntoTheirTargetsAndSkipTheirOwnInput)
{
    // A step reads what the step before it drew. The copy fills half, the blur step would both
    // read and draw half and is skipped, and the combine step then reads half and draws to the
    // output.
    RefPointer<PostEffect> effect = parse(
        "texture half 0.5 0.5\n"
        "begin step copy\n\ttarget half\nend\n"
        "begin step material\n\ttarget half\n\tshader core/shaders/posteffects/bloom_blur.shader\nend\n"
        "begin step material\n\ttarget out\n\tshader core/shaders/posteffects/bloom_combine.shader\nend\n");
    RefPointer<Texture> picture(dynamic_cast<Texture*>(env.resources().createResource("Texture", "picture")));
    picture->initialize(64, 64, 1, 1, PixelFormat::RGBA8, Texture::TextureType2D);
    RefPointer<Texture> out(dynamic_cast<Texture*>(env.resources().createResource("Texture", "out-texture")));
    out->initialize(64, 64, 1, 1, PixelFormat::RGBA8, Texture::TextureType2D);

    ValueMap settings; // empty: the defaults
    env.renderer().setSceneSettings(&settings);
    env.renderer().clearCalls();
    // With steps present, the result is the texture drawn last, here the output passed in.
    EXPECT_EQ(effect->render(env.renderer(), picture.get(), out.get()), out.get());
    // The renderer was given the address of a local map, so the pointer is taken back once the
    // render is done.
    env.renderer().setSceneSettings(nullptr);

    const std::string half = label(texture("half"));
    const auto& calls = env.renderer().calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "copyDirect(" + label(picture.get()) + "," + half + ")"),
              calls.end());
    // The blur step's input is its own target: skipped with the log line.
    EXPECT_EQ(skipLines(), 1);
    const auto draws = materialDraws(calls);
    // One draw from two material steps: the skipped step issues none.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0], "material(core/shaders/posteffects/bloom_combine.shader|Default|input:" + half +
                            "|additivefx=0.36|contrast=1|modulativefx=0.6|viberance=1)");
    const auto targets = env.renderer().callsStartingWith("setRenderTarget(");
    // The copy step goes through copyDirect and binds no render target, so the single binding
    // belongs to the combine step.
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0], "setRenderTarget(0," + label(out.get()) + ",0,false)");

    auto* combine = dynamic_cast<MaterialPostEffectStep*>(effect->getStep(2));
    // The computed values are stored in the step's material, so they can still be read after the
    // draw.
    EXPECT_FLOAT_EQ(combine->getMaterial()->getValue("additivefx").getFloat(), 0.36f);

    // Scene settings change the values; without settings the values stay as they were.
    settings["bloomstrength"] = Variant(0.5);
    settings["bloombrightness"] = Variant(2);
    settings["bloomcontrast"] = Variant("3");
    env.renderer().setSceneSettings(&settings);
    effect->render(env.renderer(), picture.get(), out.get());
    env.renderer().setSceneSettings(nullptr);
    // A strength of 0.5 with a brightness of 2 gives 1, up from the default of 0.36.
    EXPECT_FLOAT_EQ(combine->getMaterial()->getValue("additivefx").getFloat(), 1.0f);
    EXPECT_FLOAT_EQ(combine->getMaterial()->getValue("contrast").getFloat(), 3.0f);
    // No settings are bound for this render. Contrast stays at 3, whereas an empty map, as in the
    // first render, would have given the default of 1.
    effect->render(env.renderer(), picture.get(), out.get());
    EXPECT_FLOAT_EQ(combine->getMaterial()->getValue("contrast").getFloat(), 3.0f);
}

TEST_F(PostEffectTest, TheStageRunsBloomIntoWhatItsTargetBinds)
{
    auto* bloom = dynamic_cast<PostEffect*>(
        env.resources().getFileResource("PostEffect", "core/posteffects/bloom.posteffect"));
    RefPointer<Scene> scene(new Scene());
    RefPointer<Camera> camera(new Camera());

    // On the window: the picture is copied from the back buffer (null) and the glow drawn back.
    RefPointer<PostEffectRenderStage> window(new PostEffectRenderStage(nullptr, bloom, nullptr));
    // Binds the window in slot 0 first, so the stage, which has no target of its own, starts from
    // the back buffer.
    env.renderer().setRenderTarget(0, nullptr, 0, true);
    env.renderer().clearCalls();
    window->render(env.renderer(), *camera, *scene);
    // Looked up after the render because rendering is what creates the textures at their final
    // size.
    const std::string sceneCopy = label(texture("bloom_scene"));
    const std::string a = label(texture("bloom_a"));
    const std::string b = label(texture("bloom_b"));
    EXPECT_EQ(skipLines(), 0);
    EXPECT_EQ(env.renderer().callsStartingWith("copyDirect("), std::vector<std::string>{"copyDirect(null," + sceneCopy + ")"});
    // The three material steps each bind where they draw: bloom_a, then bloom_b, then the window
    // as null. The copy into bloom_scene adds no binding.
    EXPECT_EQ(env.renderer().callsStartingWith("setRenderTarget(0,"),
              (std::vector<std::string>{"setRenderTarget(0," + a + ",0,false)", "setRenderTarget(0," + b + ",0,false)",
                                        "setRenderTarget(0,null,0,false)"}));
    auto draws = materialDraws(env.renderer().calls());
    ASSERT_EQ(draws.size(), 3u);
    // The inputs form a chain: bright reads the scene copy, blur reads bloom_a and combine reads
    // bloom_b.
    EXPECT_NE(draws[0].find("bloom_bright.shader|Default|input:" + sceneCopy), std::string::npos) << draws[0];
    EXPECT_NE(draws[1].find("bloom_blur.shader|Default|input:" + a), std::string::npos) << draws[1];
    EXPECT_NE(draws[2].find("bloom_combine.shader|Default|input:" + b), std::string::npos) << draws[2];
    EXPECT_EQ(env.renderer().callsStartingWith("render(").size(), 3u);

    // With a texture in and a texture target out; the intermediate textures follow the input.
    RefPointer<Texture> picture(dynamic_cast<Texture*>(env.resources().createResource("Texture", "picture")));
    picture->initialize(400, 200, 1, 1, PixelFormat::RGBA8, Texture::TextureType2D);
    RefPointer<TextureRenderTarget> target(new TextureRenderTarget(400, 200, "result", nullptr));
    RefPointer<PostEffectRenderStage> offscreen(new PostEffectRenderStage(target.get(), bloom, picture.get()));
    env.renderer().clearCalls();
    offscreen->render(env.renderer(), *camera, *scene);
    EXPECT_EQ(skipLines(), 0);
    // The input is 400 wide and the file gives bloom_a a factor of 0.25, so 100. A change of size
    // replaces the textures, which is why labels are looked up again here and not reused from the
    // window render.
    EXPECT_EQ(texture("bloom_a")->getWidth(), 100);
    EXPECT_EQ(env.renderer().callsStartingWith("copyDirect("),
              std::vector<std::string>{"copyDirect(" + label(picture.get()) + "," + label(texture("bloom_scene")) + ")"});
    // The last binding is the final step's: it must be the texture inside the stage's target, not
    // the window.
    EXPECT_EQ(env.renderer().callsStartingWith("setRenderTarget(0,").back(),
              "setRenderTarget(0," + label(target->getTexture()) + ",0,false)");

    // A first step without a target, on the window with no input, is skipped with the line.
    RefPointer<PostEffect> plain = parse("begin step copy\nend\n");
    // With neither an input nor a target, both ends of the copy are the back buffer, which counts
    // as a step drawing into its own input.
    RefPointer<PostEffectRenderStage> same(new PostEffectRenderStage(nullptr, plain.get(), nullptr));
    env.renderer().setRenderTarget(0, nullptr, 0, true);
    same->render(env.renderer(), *camera, *scene);
    // The one line comes from this render, since the count was still 0 after the two bloom
    // renders.
    EXPECT_EQ(skipLines(), 1);

    // A stage without an effect draws nothing.
    RefPointer<PostEffectRenderStage> empty(new PostEffectRenderStage(target.get(), nullptr, nullptr));
    env.renderer().clearCalls();
    empty->render(env.renderer(), *camera, *scene);
    // Without an effect the stage does not even bind the target it was given.
    EXPECT_TRUE(env.renderer().calls().empty());
}

TEST(GraphicsRegistrations, CompositorServicesAtEntryAndPostEffectsWithTheRenderer)
{
    // Passing false leaves the renderer unstarted, so the checks up to startRenderer see what the
    // services register by themselves.
    CompositingTest::CompositingEnvironment env(false);
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    EXPECT_TRUE(factory.canCreateObject("Material"));
    // The factory is reached through a global accessor, so these absence checks also need earlier
    // tests in the same process to have left no such registration behind.
    EXPECT_FALSE(factory.factoryExists("PostEffect"));
    EXPECT_FALSE(factory.factoryExists("Shader"));
    for (const char* name : {"GraphicsService", "ZylGraphics.MeshCompositorService",
                             "ZylGraphics.TextureCompositorService"})
        EXPECT_NE(env.core().findService(name), nullptr) << name;

    const auto messages = env.service().messages();
    const std::vector<std::string> expected = {"Initializing Graphics Service...", "Initializing MeshCompositor Service...",
                                               "Initializing TextureCompositor Service...",
                                               "Registering Class Factories...", "Graphics Service Initialized."};
    // Keeps the expected messages in the order they were logged and ignores others in between. A
    // missing, repeated or reordered message makes the comparison fail.
    std::vector<std::string> seen;
    for (const std::string& message : messages)
        if (std::find(expected.begin(), expected.end(), message) != expected.end())
            seen.push_back(message);
    EXPECT_EQ(seen, expected);

    env.startRenderer();
    EXPECT_TRUE(factory.canCreateObject("PostEffect"));
    RefPointer<ZylEngine::Base::RefCounted> made(factory.createObject("PostEffect", ValueMap()));
    EXPECT_NE(dynamic_cast<PostEffect*>(made.get()), nullptr);
    std::vector<std::string> resources;
    factory.getFactoryList(resources, "Resource");
    // Gives the position of a name in the list, or the list's size when it is absent, so a result
    // below the size means the class is listed under Resource.
    const auto at = [&](const char* name) { return std::find(resources.begin(), resources.end(), name) - resources.begin(); };
    EXPECT_LT(at("PostEffect"), long(resources.size()));
}

} // namespace
