// Program parameter providers: each writes its renderer value through the right setter.

#include <functional>

#include <gtest/gtest.h>

#include "support/RecordingRenderer.h"
#include "ZylGraphics/Shading/EyePosProgramParamProvider.h"
#include "ZylGraphics/Shading/FogDistanceProgramParamProvider.h"
#include "ZylGraphics/Shading/GlobalLightDirectionProgramParamProvider.h"
#include "ZylGraphics/Shading/IterationParamProvider.h"
#include "ZylGraphics/Shading/LightPositionProgramParamProvider.h"
#include "ZylGraphics/Shading/MirrorLowerClipProgramParamProvider.h"
#include "ZylGraphics/Shading/ModelViewProjProgramParamProvider.h"
#include "ZylGraphics/Shading/ShadowEnabledProgramParamProvider.h"
#include "ZylGraphics/Shading/ShadowViewProjectionProgramParamProvider.h"
#include "ZylGraphics/Shading/SkinPaletteProgramParamProvider.h"
#include "ZylGraphics/Shading/TimeProgramParamProvider.h"
#include "ZylGraphics/Shading/WaterFogColorProgramParamProvider.h"

using namespace ZylGraphics;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

// Runs program parameter providers against a recording renderer and a recording program. Values
// are first stored on the renderer; a provider's setParameter then reads its value from there and
// writes it to the program at the given parameter index. The program keeps what arrives under the
// parameter's name, as text or as a matrix, and the tests compare that. The first test gives each
// provider a program of its own, while the second puts the transform providers on one shared
// program.
TEST(ProgramParamProviderTest, EachProviderWritesItsValue)
{
    RecordingTest::RecordingEnvironment env;
    RecordingTest::RecordingRenderer& renderer = env.renderer();
    renderer.setFogDistance(250.0f);
    renderer.setWaterFogColor(ZylEngine::Math::Color(0.5f, 0.25f, 1.0f, 1.0f));
    renderer.setGlobalLightDirection(Vector3(0, -1, 0));
    renderer.setMirrorLowerClip(-7.0f);
    // Slot 2 is enabled and slot 1 is left alone, so the two shadowEnabled cases, expecting 1 and
    // 0, prove that the provider uses the slot number it was built with.
    renderer.setShadowMapEnabled(2, true);
    renderer.setRenderIteration(4);

    struct Case {
        const char* name;
        // A factory rather than an object, so each provider is created only when its case runs and
        // is then owned by a RefPointer.
        std::function<ProgramParamProvider*()> make;
        std::string recorded;
    };
    // The expected text has the components separated by spaces, with whole floats written without
    // decimals, so 250.0f reads "250". For lightPos, eight slots of three components make 24
    // zeros.
    const Case cases[] = {
        {"fogDistance", [] { return new FogDistanceProgramParamProvider(); }, "250"},
        {"waterFogColor", [] { return new WaterFogColorProgramParamProvider(); }, "0.5 0.25 1 1"},
        {"globalLightDirection", [] { return new GlobalLightDirectionProgramParamProvider(); }, "0 -1 0"},
        {"mirrorlowerclip", [] { return new MirrorLowerClipProgramParamProvider(); }, "-7"},
        {"shadowEnabled1", [] { return new ShadowEnabledProgramParamProvider(1); }, "0"},
        {"shadowEnabled2", [] { return new ShadowEnabledProgramParamProvider(2); }, "1"},
        {"iteration", [] { return new IterationParamProvider(); }, "4"},
        {"time", [] { return new TimeProgramParamProvider(); }, "0"},
        // Eight slots are always written, whether or not lights are active.
        {"lightPos", [] { return new LightPositionProgramParamProvider(); },
         "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new program for each case means a value can only come from the provider under test. If
        // nothing was written, at() throws and the test fails.
        RefPointer<RecordingTest::RecordingProgram> program = new RecordingTest::RecordingProgram();
        const int index = program->addParameter(c.name);
        RefPointer<ProgramParamProvider> provider = c.make();
        provider->setParameter(renderer, *program, index);
        EXPECT_EQ(program->values.at(c.name), c.recorded);
    }
}

TEST(ProgramParamProviderTest, TransformsComeFromTheRenderersTable)
{
    RecordingTest::RecordingEnvironment env;
    RecordingTest::RecordingRenderer& renderer = env.renderer();
    Matrix view(true), model(true), projection(true), light(true);
    // The view moves by 4 in x and -2 in z, so its inverse puts the origin at -4 0 2, which is the
    // eye position expected below.
    view.m[12] = 4.0f;
    view.m[14] = -2.0f;
    model.m[13] = 1.5f;
    // With a scale and a perspective term in the projection, multiplying it in at the wrong place
    // gives a different product.
    projection.m[0] = 2.0f;
    projection.m[11] = -1.0f;
    // Makes the light matrix differ from the identity and from the other transforms, so reading
    // the wrong table entry shows.
    light.m[5] = 3.0f;
    renderer.setTransform(projection, TransformProjection);
    renderer.setTransform(view, TransformView);
    renderer.setTransform(model, TransformModel);
    renderer.setTransform(light, TransformShadowLight3);
    Matrix palette[2] = {Matrix(true), light};
    // Hands over two matrices starting at slot 0; the recorded text for the palette is then "2".
    renderer.setMatrixPalette(0, 2, palette);

    RefPointer<RecordingTest::RecordingProgram> program = new RecordingTest::RecordingProgram();
    const int mvp = program->addParameter("modelViewProjMatrix");
    const int shadow = program->addParameter("shadowProjMatrix3");
    const int eye = program->addParameter("eyepos");
    const int skin = program->addParameter("skinPalette");
    // The temporary RefPointer lives to the end of the full statement, so the provider stays alive
    // during setParameter and is released afterwards.
    RefPointer<ProgramParamProvider>(new ModelViewProjProgramParamProvider())->setParameter(renderer, *program, mvp);
    RefPointer<ProgramParamProvider>(new ShadowViewProjectionProgramParamProvider(3))
        ->setParameter(renderer, *program, shadow);
    RefPointer<ProgramParamProvider>(new EyePosProgramParamProvider())->setParameter(renderer, *program, eye);
    RefPointer<ProgramParamProvider>(new SkinPaletteProgramParamProvider())->setParameter(renderer, *program, skin);

    EXPECT_EQ(program->matrices.at("modelViewProjMatrix"), model * view * projection);
    EXPECT_EQ(program->matrices.at("shadowProjMatrix3"), light);
    // The eye sits where the inverse view transform puts the origin.
    EXPECT_EQ(program->values.at("eyepos"), "-4 0 2");
    EXPECT_EQ(program->values.at("skinPalette"), "2");
}

} // namespace
