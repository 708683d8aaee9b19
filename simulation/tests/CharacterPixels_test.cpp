// The archive's character drawn for real through the Direct3D 9 renderer on OpenGL (headless
// EGL): the composite mesh component assembles, recolours and reshapes it from its parameters.
// Pictures are kept in the build tree (simulation-pictures/) for a person to look at.
#include <gtest/gtest.h>

#if ZYL_HAVE_D3D9_RENDERER

#include <cmath>
#include <filesystem>

#include "support/ArchivePixels.h"
#include "Serkala/CompositeMeshComponent.h"
#include "Serkala/SimulationObjectInstance.h"
#include "ZylEngine/Services/ConstantsService.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Mesh/MeshInstance.h"
#include "ZylGraphics/Scene/Scene.h"

using namespace ZylGraphics;
using Serkala::CompositeMeshComponent;
using Serkala::SimulationObjectInstance;
using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// Side length of the square picture in pixels. With the 80-unit view set up in draw(), one world
// unit spans 512 / 80 = 6.4 pixels.
constexpr int Size = 512;
// A colour no part of the character has, so coverage is exact.
const Color Background(1.0f, 0.0f, 1.0f, 1.0f);

// Fixture that turns a list of parameter values into a picture and counts the pixels that differ
// between pictures. Tests build an instance with character(), render it with draw() and compare
// the images with one another, so no stored reference picture is needed.
class CharacterPixels : public SimulationTest::ArchivePixels {
protected:
    void SetUp() override
    {
        openArchiveScene(Size, Vector3(-0.3f, -0.4f, -0.85f), true);
        auto* constants = new ZylEngine::Services::ConstantsService();
        env.core().addService("ConstantsService", constants);
        constants->initialize("constants");
        std::string text;
        env.resources().getTextResourceContents("simulationobjects/player.simulationobject.json", text);
        ValueMap values;
        ZylEngine::Tools::readValueMapFromJSON(text, values);
        // The key has to equal the template name that character() passes to the constructor. The
        // template table is static, so TearDown empties it rather than leave this entry to the
        // next test.
        SimulationObjectInstance::setSimulationObjectTemplates(
            {{"player.simulationobject.json", new Serkala::SimulationObjectTemplate(values)}});
    }
    void TearDown() override
    {
        SimulationObjectInstance::setSimulationObjectTemplates({});
        pool->stopThreads();
    }

    // Starts from the template's "default" state and applies the dotted paths in list order. The
    // first segment names the component, so "compositor.sex" goes to the one draw() fetches as
    // "compositor".
    RefPointer<SimulationObjectInstance> character(const std::string& id,
                                                   std::initializer_list<std::pair<const char*, Variant>> values)
    {
        RefPointer<SimulationObjectInstance> instance(
            new SimulationObjectInstance(id, "player.simulationobject.json", "default"));
        // Set before the caller's values, so a test can still choose another animation through its
        // own list.
        instance->setValue("compositor.animation", Variant("Snapshot"));
        for (const auto& [path, value] : values)
            instance->setValue(path, value);
        return instance;
    }

    // Takes the instance through one client activation: a fresh node, preparation, rendering, the
    // picture, then deactivation. Ending deactivated lets the same instance be drawn again, as the
    // save test does with its original.
    Image draw(SimulationObjectInstance& instance, const std::string& picture)
    {
        RefPointer<SceneNode> node(scene->createSceneNode());
        scene->addSceneNode(node);
        instance.activateClient(node, nullptr);
        instance.prepareforRenderingClient();
        auto& component = dynamic_cast<CompositeMeshComponent&>(*instance.getComponent("compositor"));
        // The skeleton may be null, hence the check.
        if (component.getSkeleton())
            component.getSkeleton()->update(0.0f);

        // An orthographic view from +Z of x -40..40, y -4..76.
        Matrix view(true);
        // Together with the depth scale below, this maps z to (100 - z) / 200: z = 100 gives 0, z
        // = 0 gives 0.5 and z = -100 gives 1, which is the Direct3D depth range.
        view.m[14] = -100.0f;
        Matrix projection(true);
        projection.m[0] = 1.0f / 40.0f;
        projection.m[5] = 1.0f / 40.0f;
        projection.m[10] = -1.0f / 200.0f;
        // Maps y to y / 40 - 0.9, so -4 lands on -1 and 76 on 1. Without the offset, half of the
        // picture would show the space below y = 0.
        projection.m[13] = -36.0f / 40.0f;
        projection.m[14] = 0.0f;
        Renderer& r = env.renderer();
        r.setTransform(projection, TransformProjection);
        r.setTransform(view, TransformView);
        r.setTransform(Matrix(true), TransformModel);
        r.setRenderTarget(0, target.get(), 0, true);
        r.setClearColor(Background);
        r.clear(ClearColor | ClearDepth);
        SceneNode::RenderableList renderables;
        // The renderables come from the component's own node and not from the scene, so nodes
        // added by earlier draws stay out of this picture.
        component.getSceneNode()->getRenderables(renderables);
        for (const auto& renderable : renderables)
            renderable->render(r, *camera);
        Image image = takePicture("simulation-pictures", picture);
        instance.deactivteClient(*scene, nullptr);
        return image;
    }

    // One channel more than 0.02 away from the background is enough, which is about 5 steps of
    // 255, so rounding in an 8-bit target does not count as coverage.
    static bool covered(const Image& image, int x, int y)
    {
        const Color c = image.getPixel(x, y);
        return std::fabs(c.r - Background.r) > 0.02f || std::fabs(c.g - Background.g) > 0.02f ||
               std::fabs(c.b - Background.b) > 0.02f;
    }
    static int coverage(const Image& image)
    {
        int count = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x)
                count += covered(image, x, y);
        return count;
    }
    /// Pixels covered in one picture and not in the other.
    static int silhouetteDifference(const Image& a, const Image& b)
    {
        int count = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x)
                count += covered(a, x, y) != covered(b, x, y);
        return count;
    }
    /// Pixels covered in both whose colours differ clearly.
    static int colourDifference(const Image& a, const Image& b, float by = 0.06f)
    {
        int count = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                // Pixels covered in just one picture belong to silhouetteDifference(), so the two
                // counts never share a pixel and can be added.
                if (!covered(a, x, y) || !covered(b, x, y))
                    continue;
                const Color p = a.getPixel(x, y);
                const Color q = b.getPixel(x, y);
                // The comparison binds before +=, so a pixel adds 0 or 1 and not the size of its
                // difference. Channel differences of 0.03, 0.02 and 0.02 sum to 0.07 and exceed
                // the default limit of 0.06.
                count += std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b) > by;
            }
        return count;
    }

    RefPointer<Scene> scene{new Scene()};
};

} // namespace

TEST_F(CharacterPixels, ParametersShapeAndColourTheCharacter)
{
    // Resources loaded once before, so every preparation takes the same passes (and so the same
    // animation time).
    draw(*character("p0", {}), "warm-up");
    RefPointer<SimulationObjectInstance> female = character("p1", {});
    const Image femaleImage = draw(*female, "female");
    // Stops the test when too little is drawn, since two blank pictures would satisfy the upper
    // limit on the blue outline below. 5000 is about 2% of the 262144 pixels.
    ASSERT_GT(coverage(femaleImage), 5000) << "the character is drawn";
    RefPointer<SimulationObjectInstance> male = character("p2", {{"compositor.sex", Variant("male")}});
    const Image maleImage = draw(*male, "male");
    EXPECT_GE(silhouetteDifference(femaleImage, maleImage), 300);

    RefPointer<SimulationObjectInstance> blue =
        character("p3", {{"compositor.skin-color", Variant(Color(0.2f, 0.35f, 0.8f, 1.0f))}});
    const Image blueImage = draw(*blue, "skin-blue");
    EXPECT_LE(silhouetteDifference(femaleImage, blueImage), 20);
    EXPECT_GE(colourDifference(femaleImage, blueImage), 300);

    RefPointer<SimulationObjectInstance> heavy = character(
        "p4", {{"compositor.build", Variant(1.0f)}, {"compositor.belly", Variant(1.0f)}});
    RefPointer<SimulationObjectInstance> slight = character("p5", {{"compositor.build", Variant(0.0f)},
                                                                   {"compositor.belly", Variant(0.0f)}});
    const Image heavyImage = draw(*heavy, "build-heavy");
    const Image slightImage = draw(*slight, "build-slight");
    // The extremes 1 and 0 are compared with each other, so the check does not depend on the
    // template's defaults for build and belly.
    EXPECT_GE(silhouetteDifference(heavyImage, slightImage), 100);

    RefPointer<SimulationObjectInstance> bare = character("p6", {{"compositor.clothes-enabled", Variant(false)}});
    const Image bareImage = draw(*bare, "no-clothes");
    auto& component = dynamic_cast<CompositeMeshComponent&>(*bare->getComponent("compositor"));
    EXPECT_FALSE(component.getMeshCompositors().at("clothes")->getEnabled());
    // Removing clothes may recolour a pixel or change the outline, so either kind of change counts
    // towards the limit.
    EXPECT_GE(colourDifference(femaleImage, bareImage) + silhouetteDifference(femaleImage, bareImage), 300);
}

TEST_F(CharacterPixels, ASavedAndLoadedCharacterLooksTheSame)
{
    RefPointer<SimulationObjectInstance> original =
        character("p7", {{"compositor.sex", Variant("male")},
                         {"compositor.skin-color", Variant(Color(0.6f, 0.3f, 0.2f, 1.0f))},
                         {"compositor.markings", Variant("spots")},
                         {"compositor.ear-size", Variant(0.9f)},
                         {"character.name", Variant("Ilvi")}});
    ValueMap form;
    // Written before any drawing, so the form holds the state as set above. The loaded character
    // is built from the parsed text alone.
    original->writeToValueMap(form);
    std::string text;
    ZylEngine::Tools::writeValueMapToJSON(form, text);
    ValueMap read;
    ZylEngine::Tools::readValueMapFromJSON(text, read, true);
    RefPointer<SimulationObjectInstance> loaded(new SimulationObjectInstance(read));
    // Resources loaded once before, so both preparations take the same passes (and the same
    // animation time).
    draw(*original, "warm-up");
    const Image before = draw(*original, "saved");
    const Image after = draw(*loaded, "loaded");
    int differing = 0;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const Color p = before.getPixel(x, y);
            const Color q = after.getPixel(x, y);
            // Background pixels are compared too, so a changed outline also counts. The limit
            // applies to the sum of the channels: 5/255 in total passes, 6/255 counts as
            // differing.
            differing += std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b) > 0.02f;
        }
    EXPECT_EQ(differing, 0);
}

#endif
