// Texture compositor: layers drawn by order and name with the composite shader's techniques,
// the value-map form, the output texture's format fall-back and the compositor service.

#include <stdexcept>

#include <gtest/gtest.h>

#include "support/CompositingSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylGraphics/Compositing/TextureCompositor.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Shading/Shader.h"

using namespace ZylGraphics;
using CompositingTest::materialDraws;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// gtest builds a fresh fixture for each test, so no compositor, file or recorded call carries
// over. Because env is a member, it outlives the RefPointers that are local to a test body:
// compositors and layers are released while the renderer and the resource manager still exist.
class TextureCompositorTest : public ::testing::Test {
protected:
    // The files hold bare words instead of image data, which is enough for the textures used here.
    // textures/missing.png is not among them, and the service test relies on its absence.
    void SetUp() override
    {
        env.writeFile("textures/red.png", "red");
        env.writeFile("textures/white.png", "white");
        env.writeFile("textures/blue.png", "blue");
    }

    // Fixes what the tests do not vary: the dark colour is opaque black and the two vectors stay
    // at (1, 1) and (0, 0). The returned RefPointer is often a temporary that dies at the end of
    // the addLayer statement, so the compositor has to hold a reference of its own.
    RefPointer<TextureCompositeLayer> layer(const std::string& texture, const Color& color, BlendMode colorBlend,
                                            BlendMode alphaBlend, int order)
    {
        return new TextureCompositeLayer(texture, color, Color(0, 0, 0, 1), Vector2(1, 1), Vector2(0, 0), colorBlend,
                                         alphaBlend, order);
    }

    /// Requests and waits for every layer texture, as a caller does before building.
    void load(TextureCompositor& compositor)
    {
        // loadResources is repeated every frame because one call requests at most one texture, as
        // the swap test shows. ASSERT_TRUE leaves only this helper when it fails, so the calling
        // test body still goes on.
        ASSERT_TRUE(env.runFramesUntil([&] {
            compositor.loadResources();
            return compositor.getResourcesReady();
        }));
    }

    // Gives the text under which a texture appears in the recorded calls, so expected strings can
    // be put together from pointers.
    std::string label(const Texture* texture) { return RecordingTest::describe(texture); }

    CompositingTest::CompositingEnvironment env;
};

// Compares the recorded renderer calls of one build with the expected sequence, then enables the
// hidden layer and builds again to see that it joins the draws at its sorted place.
TEST_F(TextureCompositorTest, LayersAreDrawnByOrderThenNameWithTheirTechniques)
{
    RefPointer<TextureCompositor> compositor(new TextureCompositor("skin", Vector2(64, 64)));
    Texture* output = compositor->getOutputTexture();
    EXPECT_EQ(output->getResourceID(), "skin");
    // The output is registered as a Texture resource under the compositor's name, so other code
    // can find it by that name.
    EXPECT_EQ(env.resources().getResource("Texture", "skin", false), output);
    EXPECT_EQ(output->getWidth(), 64);
    EXPECT_EQ(output->getUsage(), 5);
    EXPECT_EQ(output->getFormat(), PixelFormat::BGRA8);

    // Layers are added out of drawing order: tint has order 1 and comes first here but is drawn
    // last. base and coat share order 0, so their names decide.
    compositor->addLayer(layer("textures/white.png", Color(0, 0, 1, 0.5f), BlendAlpha, BlendAdditive, 1), "tint");
    compositor->addLayer(layer("textures/red.png", Color(1, 0, 0, 1), BlendAlpha, BlendAdditive, 0), "base");
    compositor->addLayer(layer("textures/blue.png", Color(1, 1, 1, 1), BlendOne, BlendOne, 0), "coat");
    // Kept in a RefPointer because the test switches this layer on later and reads its state
    // directly.
    RefPointer<TextureCompositeLayer> hidden = layer("textures/blue.png", Color(1, 1, 1, 1), BlendNone, BlendKeepAlpha, 0);
    hidden->setEnabled(false);
    compositor->addLayer(hidden.get(), "aaa-hidden");

    std::vector<std::string> order;
    compositor->getLayerOrder(order);
    // The order list includes disabled layers. aaa-hidden shares order 0 with base and coat and
    // leads them by name.
    EXPECT_EQ(order, (std::vector<std::string>{"aaa-hidden", "base", "coat", "tint"}));

    load(*compositor);
    EXPECT_EQ(hidden->getTexture(), nullptr); // a disabled layer is never requested
    // Drops what loading recorded, so the list below holds the calls of build alone.
    env.renderer().clearCalls();
    EXPECT_EQ(compositor->build(), output);

    const auto& calls = env.renderer().calls();
    std::vector<std::string> frame;
    for (const std::string& call : calls) {
        // rfind(prefix, 0) == 0 tests whether the call starts with the prefix. No prefix here is
        // the start of another, so a call is kept at most once.
        for (const char* prefix : {"setRenderTarget(", "setClearColor(", "clear(", "begin", "end", "render("}) {
            if (call.rfind(prefix, 0) == 0)
                frame.push_back(call);
        }
    }
    // Eight calls: target, clear colour, clear, begin, three renders and end. The renders take
    // places 4 to 6, which is why end is expected at 7.
    ASSERT_EQ(frame.size(), 8u);
    EXPECT_EQ(frame[0], "setRenderTarget(0," + label(output) + ",0,false)");
    EXPECT_EQ(frame[1], "setClearColor(0,0,0,0)");
    EXPECT_EQ(frame[2], "clear(3)");
    EXPECT_EQ(frame[3], "begin");
    EXPECT_EQ(frame[7], "end");

    // The labels are taken after loading, since getTexture gives null until a layer's texture has
    // been requested.
    const std::string red = label(compositor->getLayer("base")->getTexture());
    const std::string blue = label(compositor->getLayer("coat")->getTexture());
    const std::string white = label(compositor->getLayer("tint")->getTexture());
    const auto draws = materialDraws(calls);
    ASSERT_EQ(draws.size(), 3u);
    const std::string shader = "material(core/shaders/composite.shader|";
    // The technique name joins the colour blend and the alpha blend: BlendAlpha with BlendAdditive
    // gives alpha_add. The colours follow as plain components separated by spaces.
    EXPECT_EQ(draws[0], shader + "alpha_add|texture:" + red + "|color=1 0 0 1|darkcolor=0 0 0 1)");
    EXPECT_EQ(draws[1], shader + "one_one|texture:" + blue + "|color=1 1 1 1|darkcolor=0 0 0 1)");
    EXPECT_EQ(draws[2], shader + "alpha_add|texture:" + white + "|color=0 0 1 0.5|darkcolor=0 0 0 1)");
    // One quad per drawn layer, through the technique's one pass.
    EXPECT_EQ(env.renderer().callsStartingWith("render(").size(), 3u);

    // Every layer is clean, the hidden one too, and so is the compositor.
    EXPECT_FALSE(hidden->isDirty());
    EXPECT_FALSE(compositor->getDirty());
    // The build leaves the output bound and the identity transforms set.
    EXPECT_EQ(env.renderer().getRenderTarget(0), output);
    EXPECT_EQ(env.renderer().getTransform(TransformProjection), ZylEngine::Math::Matrix(true));

    // Switching the hidden layer on dirties the compositor; a rebuild draws into the same texture.
    hidden->setEnabled(true);
    EXPECT_TRUE(compositor->getDirty());
    // A second round of loading is needed because the hidden layer was left out of the first one
    // and has no texture yet.
    load(*compositor);
    env.renderer().clearCalls();
    EXPECT_EQ(compositor->build(), output);
    const auto again = materialDraws(env.renderer().calls());
    // Three earlier draws plus the enabled layer. It comes first because aaa-hidden sorts ahead of
    // base, and its BlendNone with BlendKeepAlpha gives none_keep.
    ASSERT_EQ(again.size(), 4u);
    EXPECT_NE(again[0].find("|none_keep|"), std::string::npos) << again[0];
}

// Goes through the cases where build issues no draw: no layers, a layer without its texture, and a
// compositor that is switched off. Each case clears the recorded calls first, so the counts belong
// to a single build.
TEST_F(TextureCompositorTest, LayersThatCannotDrawAreSkippedAndADisabledCompositorDrawsNothing)
{
    RefPointer<TextureCompositor> compositor(new TextureCompositor("", Vector2(32, 16)));
    // An empty name is replaced by a generated one of 32 uppercase hexadecimal digits, so unnamed
    // compositors still have a resource name.
    EXPECT_EQ(compositor->getName().size(), 32u);
    EXPECT_EQ(compositor->getName().find_first_not_of("0123456789ABCDEF"), std::string::npos);

    // Without layers: a cleared target, ready at once.
    EXPECT_TRUE(compositor->getResourcesReady());
    env.renderer().clearCalls();
    compositor->build();
    EXPECT_TRUE(materialDraws(env.renderer().calls()).empty());
    EXPECT_EQ(env.renderer().callsStartingWith("clear(").size(), 1u);

    // A layer whose texture has not been requested is not drawn, but it is clean afterwards.
    RefPointer<TextureCompositeLayer> pending = layer("textures/red.png", Color(1, 1, 1, 1), BlendAlpha, BlendAdditive, 0);
    compositor->addLayer(pending.get(), "pending");
    // One enabled layer without a texture is enough to make the whole compositor unready.
    EXPECT_FALSE(compositor->getResourcesReady());
    compositor->setClearOnBuild(false);
    env.renderer().clearCalls();
    // build does not wait for readiness itself; it passes over the layer and marks it clean.
    // Callers who want the layer in the picture have to check getResourcesReady first.
    compositor->build();
    EXPECT_TRUE(materialDraws(env.renderer().calls()).empty());
    EXPECT_TRUE(env.renderer().callsStartingWith("clear(").empty());
    EXPECT_FALSE(pending->isDirty());

    // A disabled compositor returns its texture untouched and stays dirty.
    compositor->setEnabled(false);
    env.renderer().clearCalls();
    EXPECT_EQ(compositor->build(), compositor->getOutputTexture());
    // Not even a target switch or a clear is recorded, so the early return comes before any
    // renderer call.
    EXPECT_TRUE(env.renderer().calls().empty());
    EXPECT_TRUE(compositor->getDirty());
}

// Checks all 64 pairs of colour and alpha blend against two small tables and looks up every
// non-empty name in the shader, so the enum order, the naming and the shader's technique list have
// to change together.
TEST_F(TextureCompositorTest, TechniqueNamesCoverTheBlendTableAndExistInTheShader)
{
    // Both tables are indexed by the numeric value of BlendMode. With c = 3 and a = 0 they give
    // "alpha_" + "add"; an empty entry adds nothing, so c = 2 with a = 0 gives just "add".
    const char* prefixes[8] = {"add_", "modulate_", "", "alpha_", "", "none_", "invert_", "one_"};
    const char* suffixes[8] = {"add", "modulate", "", "", "keep", "", "", "one"};
    auto* shader = dynamic_cast<Shader*>(env.resources().getFileResource("Shader", "core/shaders/composite.shader"));
    // The cast gives null for a missing resource and for one of another type. Stopping here keeps
    // the loop from using a null shader.
    ASSERT_NE(shader, nullptr);
    for (int c = 0; c < 8; ++c) {
        for (int a = 0; a < 8; ++a) {
            const std::string name = TextureCompositeLayer::getTechniqueName(BlendMode(c), BlendMode(a));
            EXPECT_EQ(name, std::string(prefixes[c]) + suffixes[a]) << c << " " << a;
            // Two empty prefixes and four empty suffixes make 8 pairs without a name; the other 56
            // have to be found in the shader. That includes half names such as "alpha_".
            if (name.empty())
                continue;
            const int index = shader->findSuitableTechnique(name, TechniqueQualityHigh, ShaderProfile3_0);
            ASSERT_GE(index, 0) << name;
            // An index of 0 or more only says that some technique was chosen; comparing the name
            // shows that it is the one asked for.
            EXPECT_EQ(shader->getTechnique(unsigned(index))->getName(), name);
        }
    }
    EXPECT_EQ(TextureCompositeLayer::getTechniqueName(BlendKeepAlpha, BlendInvert), "");
    EXPECT_EQ(TextureCompositeLayer::getTechniqueName(BlendAlpha, BlendAdditive), "alpha_add");

    // Case is ignored, but the text is not trimmed: "one " with its trailing blank counts as
    // unknown. Unknown and empty texts give BlendAlpha instead of an error.
    const std::pair<const char*, BlendMode> names[] = {
        {"additive", BlendAdditive}, {"Additive", BlendAdditive}, {"ALPHA", BlendAlpha},
        {"modulative-alpha", BlendModulateAlpha}, {"keep-alpha", BlendKeepAlpha}, {"INVERT", BlendInvert},
        {"multiply", BlendAlpha}, {"", BlendAlpha}, {"one ", BlendAlpha}};
    for (const auto& [text, mode] : names)
        EXPECT_EQ(TextureCompositeLayer::convertStringToBlendMode(text), mode) << text;
    // Every mode has to survive the way to text and back, which also means that no two modes share
    // a name.
    for (int m = 0; m < 8; ++m)
        EXPECT_EQ(TextureCompositeLayer::convertStringToBlendMode(
                      TextureCompositeLayer::convertBlendModeToString(BlendMode(m))),
                  BlendMode(m));
}

// Reads a description into a compositor, writes it back as a map and as a stream, and then feeds
// in broken input to see what a failed read leaves behind.
TEST_F(TextureCompositorTest, DescriptionsAreReadAndWritten)
{
    ValueMap base;
    base["texture"] = Variant("textures/red.png");
    base["color"] = Variant(Color(1, 0, 0, 1));
    // Upper case on purpose of the comparison further down: the writer gives the lower-case form
    // "none".
    base["color-blend"] = Variant("NONE");
    base["alpha-blend"] = Variant("one");
    ValueMap marks;
    marks["texture"] = Variant("textures/white.png");
    // Order and enabled flag are given as text here, and reading converts them to 2 and false.
    marks["layer-order"] = Variant("2");
    marks["enabled"] = Variant("false");
    marks["uv-scale"] = Variant(Vector2(2, 3));
    ValueMap layers;
    layers["base"] = Variant(base);
    layers["marks"] = Variant(marks);
    ValueMap description;
    description["size"] = Variant(Vector2(128, 128));
    description["layers"] = Variant(layers);

    RefPointer<TextureCompositor> compositor(new TextureCompositor("described", Vector2(64, 64)));
    compositor->readFromValueMap(description);
    // Reading a size changes only the stored value. setTextureSize, in contrast, also gives the
    // output texture its new size.
    EXPECT_EQ(compositor->getTextureSize(), Vector2(128, 128));
    EXPECT_EQ(compositor->getOutputTexture()->getWidth(), 64); // the texture keeps its size
    TextureCompositeLayer* read = compositor->getLayer("base");
    EXPECT_EQ(read->getColorBlend(), BlendNone);
    EXPECT_EQ(read->getAlphaBlend(), BlendOne);
    EXPECT_EQ(read->getColor(), Color(1, 0, 0, 1));
    // The description has no dark colour, so the layer keeps its default of opaque black.
    EXPECT_EQ(read->getDarkColor(), Color(0, 0, 0, 1));
    EXPECT_EQ(compositor->getLayer("marks")->getLayerOrder(), 2);
    EXPECT_FALSE(compositor->getLayer("marks")->getEnabled());
    EXPECT_EQ(compositor->getLayer("marks")->getUVScale(), Vector2(2, 3));

    ValueMap written;
    compositor->writeToValueMap(written);
    // The map form leaves out the compositor's own enabled flag; the stream form further down
    // carries it.
    EXPECT_EQ(written.count("enabled"), 0u);
    EXPECT_EQ(written["size"].getVector2(), Vector2(128, 128));
    const ValueMap& writtenBase = written["layers"].getMap()["base"].getMap();
    EXPECT_EQ(writtenBase.at("color-blend").getAsString(), "none");
    EXPECT_EQ(writtenBase.at("texture").getAsString(), "textures/red.png");
    // base was read without a layer-order, yet the writer puts out the value in use, 0.
    EXPECT_EQ(writtenBase.at("layer-order").getAsInteger(), 0);

    // The stream form carries the same description, the enabled flag too.
    compositor->setEnabled(false);
    ZylEngine::IO::MemoryStream stream;
    compositor->write(stream);
    // Writing leaves the position behind the last byte, so the stream has to be rewound before it
    // can be read.
    stream.seek(0);
    // Starts with another size and enabled, so both values checked below must come from the
    // stream.
    RefPointer<TextureCompositor> copy(new TextureCompositor("copied", Vector2(8, 8)));
    copy->read(stream);
    EXPECT_FALSE(copy->getEnabled());
    EXPECT_EQ(copy->getTextureSize(), Vector2(128, 128));
    EXPECT_EQ(copy->getLayer("marks")->getLayerOrder(), 2);
    EXPECT_EQ(copy->getLayer("base")->getTextureResourceID(), "textures/red.png");
    compositor->setEnabled(true);

    // Errors: the value type's own, with the layers read before kept.
    ValueMap wrongLayers;
    wrongLayers["layers"] = Variant("not a map");
    try {
        compositor->readFromValueMap(wrongLayers);
        FAIL() << "no error";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "Variant is not a map");
    }
    // The read fails while fetching the layer map, before any layer is touched, so base and marks
    // remain.
    EXPECT_EQ(compositor->getLayers().size(), 2u);
    ValueMap wrongColor = base;
    wrongColor["color"] = Variant("red");
    ValueMap partLayers;
    // Layers are read in name order, so the intact a-first is done before b-broken throws on its
    // colour.
    partLayers["a-first"] = Variant(marks);
    partLayers["b-broken"] = Variant(wrongColor);
    ValueMap partial;
    partial["layers"] = Variant(partLayers);
    EXPECT_THROW(compositor->readFromValueMap(partial), ZylEngine::Exception);
    // A failed read is not rolled back: base and marks plus a-first make three. b-broken is not
    // stored, although its texture was valid.
    EXPECT_EQ(compositor->getLayers().size(), 3u);
    EXPECT_EQ(compositor->getLayers().count("a-first"), 1u);

    try {
        // An unknown name throws instead of giving null, in the const form too, so callers need no
        // null check but have to know the name.
        compositor->getLayer("absent");
        FAIL() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid map<K, T> key");
    }
    EXPECT_THROW(compositor->getLayerConst("absent"), std::out_of_range);

    // Adding under an empty name stores under a new GUID; under a used name replaces.
    const std::string name = compositor->addLayer(new TextureCompositeLayer(), "");
    EXPECT_EQ(name.size(), 32u);
    EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    RefPointer<TextureCompositeLayer> replacement(new TextureCompositeLayer());
    EXPECT_EQ(compositor->addLayer(replacement.get(), "base"), "base");
    // The same pointer comes back, so the layer is stored by reference and not copied.
    EXPECT_EQ(compositor->getLayer("base"), replacement.get());
}

// Follows one layer through re-reading the same file name, a new file name and the setter,
// watching when its texture pointer is kept and when it is dropped.
TEST_F(TextureCompositorTest, ReadingAnotherTextureLetsGoOfTheLoadedOne)
{
    RefPointer<TextureCompositor> compositor(new TextureCompositor("swap", Vector2(8, 8)));
    RefPointer<TextureCompositeLayer> markings(
        layer("textures/red.png", Color(1, 1, 1, 1), BlendAlpha, BlendAdditive, 0));
    compositor->addLayer(markings.get(), "markings");
    load(*compositor);
    Texture* red = markings->getTexture();
    ASSERT_NE(red, nullptr);
    // Building makes the compositor clean, so the dirty state seen after the next read must come
    // from that read.
    compositor->build();

    ValueMap same;
    same["texture"] = Variant("textures/red.png");
    markings->readFromValueMap(same);
    EXPECT_EQ(markings->getTexture(), red); // the same file keeps its texture
    EXPECT_TRUE(compositor->getDirty());

    ValueMap other;
    other["texture"] = Variant("textures/blue.png");
    markings->readFromValueMap(other);
    // The old texture is dropped at once and not kept until the new one arrives. The layer
    // therefore makes the compositor unready until loadResources has run again.
    EXPECT_EQ(markings->getTexture(), nullptr);
    EXPECT_FALSE(compositor->getResourcesReady());
    load(*compositor);
    EXPECT_EQ(markings->getTexture()->getResourceID(), "textures/blue.png");

    // The setter behaves alike, and one texture is requested per call.
    markings->setTextureResourceID("textures/white.png");
    RefPointer<TextureCompositeLayer> second(layer("textures/red.png", Color(1, 1, 1, 1), BlendAlpha, BlendAdditive, 0));
    compositor->addLayer(second.get(), "second");
    // Both layers lack a texture now. The first call serves markings and the second call serves
    // second, so loading takes as many calls as there are textures to request.
    compositor->loadResources();
    EXPECT_NE(markings->getTexture(), nullptr);
    EXPECT_EQ(second->getTexture(), nullptr);
    compositor->loadResources();
    EXPECT_NE(second->getTexture(), nullptr);
}

// Makes texture initialisation fail for chosen formats and reads the recorded attempts. The
// failures are armed again before each further attempt.
TEST_F(TextureCompositorTest, OutputFormatFallsBackOnce)
{
    RecordingTest::failTextureInitialize(PixelFormat::BGRA8);
    RefPointer<TextureCompositor> compositor(new TextureCompositor("fallback", Vector2(64, 32)));
    const std::string tex = label(compositor->getOutputTexture());
    // The prefix has no bracket, so it matches the failed attempt as well as the successful one.
    const auto initialized = env.renderer().callsStartingWith(tex + ".initialize");
    ASSERT_EQ(initialized.size(), 2u);
    EXPECT_EQ(initialized[0], tex + ".initialize failed(64,32,1,5,8,1)");
    // Only the fifth argument differs between the two attempts: 8 for the refused BGRA8, then 4
    // for RGBA8. Size and usage are passed on unchanged.
    EXPECT_EQ(initialized[1], tex + ".initialize(64,32,1,5,4,1)");
    EXPECT_EQ(compositor->getOutputTexture()->getFormat(), PixelFormat::RGBA8);

    // A resize asks again the same way; when both formats fail the error leaves.
    RecordingTest::failTextureInitialize(PixelFormat::BGRA8);
    compositor->setTextureSize(Vector2(16, 16));
    EXPECT_EQ(compositor->getOutputTexture()->getWidth(), 16);
    RecordingTest::failTextureInitialize(PixelFormat::BGRA8);
    RecordingTest::failTextureInitialize(PixelFormat::RGBA8);
    EXPECT_THROW(compositor->setTextureSize(Vector2(8, 8)), ZylEngine::Exception);
    RecordingTest::failTextureInitialize(PixelFormat::BGRA8);
    RecordingTest::failTextureInitialize(PixelFormat::RGBA8);
    // Here the constructor itself throws. The object never comes into being, its memory is
    // released by the new expression, and the RefPointer has nothing to hold.
    EXPECT_THROW(RefPointer<TextureCompositor>(new TextureCompositor("refused", Vector2(4, 4))),
                 ZylEngine::Exception);
}

// Drives the service by hand with three compositors at priorities 1, 9 and 5, and reads the dirty
// flags after each update to see which one was built.
TEST_F(TextureCompositorTest, TheServiceBuildsOneReadyCompositorPerFrameHighestPriorityFirst)
{
    // A cast to a reference throws when the service has another type, so the test ends there
    // instead of going on with a null pointer.
    auto& service = dynamic_cast<TextureCompositorService&>(
        *env.core().getService(TextureCompositorService::getClassNameStatic()));
    EXPECT_EQ(service.getClassName(), "ZylGraphics.TextureCompositorService");

    RefPointer<TextureCompositor> low(new TextureCompositor("low", Vector2(8, 8)));
    RefPointer<TextureCompositor> high(new TextureCompositor("high", Vector2(8, 8)));
    RefPointer<TextureCompositor> never(new TextureCompositor("never", Vector2(8, 8)));
    // SetUp writes no such file, so this compositor stays unready however many frames pass.
    never->addLayer(layer("textures/missing.png", Color(1, 1, 1, 1), BlendAlpha, BlendAdditive, 0).get(), "gone");
    never->loadResources();
    service.addCompositor(low.get(), 1);
    service.addCompositor(never.get(), 9);
    service.addCompositor(high.get(), 5);
    RefPointer<TextureCompositor> stranger(new TextureCompositor("stranger", Vector2(1, 1)));
    EXPECT_FALSE(service.removeCompositor(stranger.get()));

    // The entry at priority 9 is not ready and is passed over without using up the frame's build,
    // so high at 5 is built and low has to wait.
    service.onFrameUpdate(env.core(), 0.0f);
    EXPECT_FALSE(high->getDirty());
    EXPECT_TRUE(low->getDirty());
    service.onFrameUpdate(env.core(), 0.0f);
    EXPECT_FALSE(low->getDirty());
    // Twenty more frames give loading ample time, so the entry still waiting afterwards is not
    // merely slow.
    for (int frame = 0; frame < 20; ++frame) {
        env.frame();
        service.onFrameUpdate(env.core(), 0.0f);
    }
    EXPECT_TRUE(never->getDirty());
    // Built compositors leave the queue while an unready one keeps its place. at throws for an
    // absent key, so the check on priority 1 also proves that the emptied entry still exists.
    EXPECT_EQ(service.getQueue().entries().at(9).size(), 1u);
    EXPECT_TRUE(service.getQueue().entries().at(1).empty()); // empty priorities stay
    EXPECT_TRUE(service.removeCompositor(never.get()));
    EXPECT_FALSE(service.removeCompositor(never.get()));
}

} // namespace
