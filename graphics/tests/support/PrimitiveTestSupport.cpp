/*
 * Extends the recording renderer so that draw lines name their material, and sets up the temporary
 * resource folder the line primitives need. The environment creates the shader file, registers the
 * class and the folder, and then makes its renderer, which becomes the one whose log is current.
 */
#include "support/PrimitiveTestSupport.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>

#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Shading/Shader.h"

namespace fs = std::filesystem;

namespace PrimitiveTest {

void MaterialRecordingRenderer::render(const ZylGraphics::RenderOp& op)
{
    RecordingTest::RecordingRenderer::render(op);
    // The base call must come first, since it adds the line that is extended here.
    log()->back() += " with " + nameOf(getMaterial());
}

std::string MaterialRecordingRenderer::nameOf(const ZylGraphics::Material* material)
{
    if (!material)
        return "null";
    // Materials are told apart by address and numbered by first appearance, so the second new one
    // is "m2" and keeps that name.
    auto it = std::find(mMaterials.begin(), mMaterials.end(), material);
    if (it == mMaterials.end())
        it = mMaterials.insert(mMaterials.end(), material);
    // Appended rather than "m" + std::to_string(...): GCC 12 warns falsely (-Wrestrict) on the
    // latter in an optimised build.
    std::string name = "m";
    name += std::to_string(it - mMaterials.begin() + 1);
    return name;
}

PrimitiveEnvironment::PrimitiveEnvironment()
{
    // The process id separates parallel test programs, the counter several environments in one
    // program.
    static std::atomic<int> counter{0};
    mFolder = fs::temp_directory_path() /
              ("zyl-primitives-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    fs::remove_all(mFolder);
    fs::create_directories(mFolder / "core" / "shaders");
    std::ofstream(mFolder / "core" / "shaders" / "gizmo_lines_partially_occluded.shader") << "# empty\n";
    ZylEngine::Services::ClassFactory::Get().addClass<ZylGraphics::Shader>("Shader", "RefCounted,Resource");
    mBase.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("PrimitiveTest", mFolder.string()));
    mRenderer = new MaterialRecordingRenderer();
}

PrimitiveEnvironment::~PrimitiveEnvironment()
{
    mRenderer.release();
    // The overload with an error code reports failures without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    fs::remove_all(mFolder, ignored);
}

} // namespace PrimitiveTest
