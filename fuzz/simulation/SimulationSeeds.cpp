// zyl-simulationseeds: writes the seeds of the binary instance and compositor targets with the
// engine's own writers (run by hand on fuzz/corpus).
#include <filesystem>
#include <fstream>
#include <string>

#include "Serkala/SimulationObjectInstance.h"
#include "Serkala/SimulationObjectTemplate.h"
#include "SimulationFuzzCore.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Compositing/MeshCompositor.h"
#include "ZylGraphics/Compositing/TextureCompositor.h"
#include "ZylTool/CommandLine.h"
#include "ZylTool/EngineErrors.h"

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

namespace {

// Corpus folder from the command line. main() sets it before the first put(), which builds its
// paths from it.
std::string root;

// Writes the prefix and then the whole stream into <root>/<target>/<name>. The target folder is
// made when absent, and an existing seed of that name is replaced, not appended to.
void put(const std::string& target, const std::string& name, const std::string& prefix,
         const ZylEngine::IO::MemoryStream& stream)
{
    std::filesystem::create_directories(root + "/" + target);
    const std::string path = root + "/" + target + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << prefix << std::string(stream.getData(), static_cast<size_t>(stream.getSize()));
    // Closing comes before the check because buffered bytes may reach the disk only here; a write
    // that fails at this point then still shows in the stream state.
    out.close();
    if (!out)
        throw ZylTool::Failure("could not write " + path);
}

// Parses into a fresh map. Nothing is caught here, so a mistake in one of the literals below
// leaves main()'s lambda as an exception and no further seeds are written.
ValueMap json(const char* text)
{
    ValueMap values;
    ZylEngine::Tools::readValueMapFromJSON(text, values);
    return values;
}

} // namespace

const char* const Usage =
    "zyl-simulationseeds <corpus folder>\n"
    "  writes the seed inputs of the simulation's binary readers into <corpus folder>/<target>/\n"
    "  with the engine's own writers (a texture and a mesh compositor stream, an instance stream).\n"
    "  It only adds and replaces files; run it on fuzz/corpus to refresh the seeds.\n"
    "options:\n"
    "  --quiet    no summary line\n"
    "  -h, --help this text\n";

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-simulationseeds", Usage);
    return tool.run(argc, argv, ZylTool::withEngineErrors([&](ZylTool::Arguments& arguments) {
        root = arguments.positional(1, 1)[0];
        // The core and the simulation library are set up before the first engine object below is
        // made.
        SimulationFuzz::core();

        RefPointer<ZylGraphics::TextureCompositor> textures(
            new ZylGraphics::TextureCompositor("skin", ZylEngine::Math::Vector2(8, 8)));
        textures->readFromValueMap(json(R"({ "size" : vector2(8, 8), "layers" : {
            "base" : { "texture" : "base.png", "color" : color(1, 0.5, 0.25, 1) },
            "marks" : { "texture" : "marks.png", "enabled" : false } } })"));
        ZylEngine::IO::MemoryStream textureStream;
        textures->write(textureStream);
        // Both compositor seeds go to one target folder, so a leading byte tells them apart: 0 for
        // a texture compositor, 1 for a mesh compositor. The byte is built with a count because a
        // plain "\0" literal would convert to an empty string.
        put("compositing_compositor_stream_fuzz", "texture_compositor", std::string(1, '\0'), textureStream);

        RefPointer<ZylGraphics::MeshCompositor> meshes(new ZylGraphics::MeshCompositor());
        meshes->readFromValueMap(json(R"({ "translucent" : true, "layers" : {
            "body" : { "mesh" : "body.mesh", "morphs" : { "Bulge" : 0.5 } },
            "hat" : { "mesh" : "hat.mesh", "enabled" : false } } })"));
        ZylEngine::IO::MemoryStream meshStream;
        meshes->write(meshStream);
        put("compositing_compositor_stream_fuzz", "mesh_compositor", std::string(1, '\1'), meshStream);

        ValueMap templateValues = json(R"({ "components" : { "movement" : "BasicMovementComponent" },
            "states" : { "default" : { "values" : { "movement.speed" : 2 } } } })");
        // The instance below refers to its template by this name and to the state "default" inside
        // it, so the template is registered first. Name and content match what the instance stream
        // target registers at start-up, which lets the seed's template name resolve there too.
        Serkala::SimulationObjectInstance::setSimulationObjectTemplates(
            {{"t.simulationobject.json", new Serkala::SimulationObjectTemplate(templateValues)}});
        RefPointer<Serkala::SimulationObjectInstance> instance(
            new Serkala::SimulationObjectInstance("i1", "t.simulationobject.json", "default"));
        instance->addInstanceTag("fuzzed");
        // 3.5 differs from the 2 the template's state gives, and the tag is not in the template
        // either, so the instance holds values of its own when it is written.
        instance->setValue("movement.speed", ZylEngine::Tools::Variant(3.5f));
        ZylEngine::IO::MemoryStream instanceStream;
        instance->writeStream(instanceStream);
        // No prefix here: the instance target hands its input to readStream() from the first byte.
        put("simulation_instance_stream_fuzz", "instance", "", instanceStream);
        tool.summary("seeds written to " + root + " in " + ZylTool::formatSeconds(tool.elapsed()));
        return 0;
    }));
}
