// One table of drawing-walk cases (passes x iterations, sub-materials, technique override) run on
// the Direct3D 9 renderer and on the graphics tests' drawing renderer: both share the walk.
#include <gtest/gtest.h>

#include "ShadingSupport.h"
#include "support/RendererEnvironment.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylGraphics/Shading/Shader.h"

using ZylEngine::Tools::RefPointer;
using namespace ZylGraphics;

namespace {

// Vertices pass through untransformed and each pixel is a constant red, as the cases compare
// recorded calls and not pixels. Both tests write this text to walk.hlsl before they run a case,
// because the shader texts name that file.
const char* kProgram = "[vertexcode:hlsl]\nfloat4 main(float3 p : POSITION) : POSITION { return float4(p, 1.0); }\n"
                       "[fragmentcode:hlsl]\nfloat4 main() : COLOR0 { return float4(1, 0, 0, 1); }\n";

// Builds a shader straight from text: the resource manager is bypassed, so the ID, the finalising
// and the loaded flag are set by hand here.
RefPointer<Shader> loadShader(const std::string& text)
{
    RefPointer<Shader> shader = new Shader();
    shader->setResourceID("walk.shader");
    ZylEngine::IO::MemoryStream stream(text.data(), long(text.size()));
    shader->_finalize(&stream, nullptr);
    shader->setLoaded(true);
    return shader;
}

// One row of the table. When subShader is null no sub-material is added, so a subMaterialIndex of
// 0 already equals the sub-material count and the material's own shader draws.
struct Case {
    const char* name;
    const char* shader;       // the material's shader
    const char* subShader;    // a sub-material's shader, or null for none
    int subMaterialIndex;
    int iterationValue;       // the material value "count"
    std::string expected;     // iteration digits, "d" for each draw
};

// In the first row, pass one gives "0d1d2d" and pass two, which has no iterations line, still runs
// once and adds "0d". The last row has one sub-material and index 1, so the material's three
// iterations run and not the sub-material's two.
const Case kCases[] = {
    {"two passes: three iterations, then one",
     "begin technique\n begin pass\n  program 3.0 walk.hlsl\n  iterations 3\n end\n begin pass\n  program 3.0 walk.hlsl\n end\nend\n", nullptr, 0, 0, "0d1d2d0d"},
    {"iterations from a material value",
     "begin technique\n begin pass\n  program 3.0 walk.hlsl\n  iteration_param count\n end\nend\n", nullptr, 0, 2, "0d1d"},
    {"no iterations draw nothing", "begin technique\n begin pass\n  program 3.0 walk.hlsl\n  iterations 0\n end\nend\n", nullptr, 0, 0, ""},
    {"negative iteration value draws nothing",
     "begin technique\n begin pass\n  program 3.0 walk.hlsl\n  iteration_param count\n end\nend\n", nullptr, 0, -4, ""},
    {"sub-material named by the record",
     "begin technique\n begin pass\n  program 3.0 walk.hlsl\n end\nend\n", "begin technique\n begin pass\n  program 3.0 walk.hlsl\n  iterations 2\n end\nend\n", 0, 0,
     "0d1d"},
    {"index equal to the sub-material count uses the material",
     "begin technique\n begin pass\n  program 3.0 walk.hlsl\n  iterations 3\n end\nend\n",
     "begin technique\n begin pass\n  program 3.0 walk.hlsl\n  iterations 2\n end\nend\n", 1, 0, "0d1d2d"},
};

/// Runs the case with the renderer current: the iteration and draw sequence it produced.
std::string runCase(const Case& c, Renderer& renderer, const std::function<std::string()>& drained)
try {
    RefPointer<Material> material = new Material();
    material->setShader(loadShader(c.shader).get());
    material->setValue("count", ZylEngine::Tools::Variant(c.iterationValue));
    if (c.subShader)
        material->addSubMaterial()->setShader(loadShader(c.subShader).get());
    RenderOp op;
    op.vertexCount = 6;
    op.subMaterialIndex = c.subMaterialIndex;
    // Throws away whatever building the material has logged, so the result holds the calls of this
    // case alone.
    drained();
    renderer.render(op, material.get());
    // Takes the material off the renderer while the local reference still keeps it alive.
    renderer.setMaterial(nullptr);
    return drained();
} catch (const ZylEngine::Exception& error) {
    // An exception becomes the result text, so the comparison fails with its message and the
    // remaining rows still run.
    return std::string("error: ") + error.what();
}

// The iteration number is not itself a device call, so this renderer writes it into the device's
// own call log, where it falls in order with the draws. The log pointer is used unchecked and must
// be set before the first draw.
class IterationLoggingRenderer : public ZylD3D9Renderer::D3D9Renderer {
public:
    std::shared_ptr<ZylD3D9::CallLog> calls;
    void setRenderIteration(int iteration) override
    {
        calls->add("setRenderIteration(" + std::to_string(iteration) + ")");
        D3D9Renderer::setRenderIteration(iteration);
    }
};

// Reduces a call log to the form of Case::expected; lines matching neither prefix are skipped.
std::string sequence(const std::vector<std::string>& lines, const std::string& drawPrefix)
{
    std::string out;
    for (const std::string& line : lines) {
        // The prefix is 19 characters long and the closing parenthesis is one more, so
        // "setRenderIteration(2)", 21 characters, yields substr(19, 1), which is "2".
        if (line.rfind("setRenderIteration(", 0) == 0)
            out += line.substr(19, line.size() - 20);
        else if (line.rfind(drawPrefix, 0) == 0)
            out += "d";
    }
    return out;
}

} // namespace

TEST(RenderWalk, DrawingRendererOfTheGraphicsTests)
{
    ShadingTest::ShadingEnvironment env;
    env.writeFile("walk.hlsl", kProgram);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Reads the log and then empties it, so each call returns what happened since the previous
        // one.
        auto drained = [&] {
            std::string out = sequence(env.renderer().calls(), "render(");
            env.renderer().clearCalls();
            return out;
        };
        EXPECT_EQ(runCase(c, env.renderer(), drained), c.expected);
    }
}

TEST(RenderWalk, Direct3D9Renderer)
{
    RendererTest::Environment env(ZylD3D9::Backend::Recording);
    auto* renderer = new IterationLoggingRenderer();
    renderer->calls = env.calls;
    env.setRenderer(renderer);
    env.openHeadless(64, 64);
    env.writeFile("walk.hlsl", kProgram);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto drained = [&] {
            std::string out = sequence(env.calls->lines(), "DrawPrimitive(");
            env.calls->clear();
            return out;
        };
        EXPECT_EQ(runCase(c, *renderer, drained), c.expected);
    }
    // The draw itself: six vertices as a triangle list are two primitives from vertex 0.
    env.calls->clear();
    RefPointer<Material> material = new Material();
    material->setShader(loadShader("begin technique\n begin pass\n  program 3.0 walk.hlsl\n end\nend\n").get());
    RenderOp op;
    // Five vertices in a strip make 5 - 2 = 3 triangles, the last argument of the first draw
    // expected below.
    op.vertexCount = 5;
    op.primitiveType = PrimitiveTriangleStrip;
    renderer->render(op, material.get());
    op.indexed = true;
    // Six indices in a list make 6 / 3 = 2 triangles, read from index 3 on.
    op.indexCount = 6;
    op.indexStart = 3;
    op.primitiveType = PrimitiveTriangleList;
    renderer->render(op, material.get());
    renderer->setMaterial(nullptr);
    EXPECT_EQ(env.calls->find("DrawPrimitive").at(0).substr(0, 22), "DrawPrimitive(5, 0, 3)");
    // The 37 characters compared end at the primitive count: triangle list, base vertex 0, lowest
    // index 0, five vertices, start index 3, two primitives.
    EXPECT_EQ(env.calls->find("DrawIndexedPrimitive").at(0).substr(0, 37), "DrawIndexedPrimitive(4, 0, 0, 5, 3, 2");
}
