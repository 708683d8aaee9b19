// Writes the seeds of the binary instance and compositor targets with the engine's own writers
// (run by hand): zyl_write_simulation_seeds <corpus folder>
#include <cstdio>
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

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

namespace {

std::string root;

void put(const std::string& target, const std::string& name, const std::string& prefix,
         const ZylEngine::IO::MemoryStream& stream)
{
    std::filesystem::create_directories(root + "/" + target);
    std::ofstream(root + "/" + target + "/" + name, std::ios::binary)
        << prefix << std::string(stream.getData(), static_cast<size_t>(stream.getSize()));
}

ValueMap json(const char* text)
{
    ValueMap values;
    ZylEngine::Tools::readValueMapFromJSON(text, values);
    return values;
}

} // namespace

int main(int argc, char** argv)
try {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zyl_write_simulation_seeds <corpus folder>\n");
        return 2;
    }
    root = argv[1];
    SimulationFuzz::core();

    RefPointer<ZylGraphics::TextureCompositor> textures(
        new ZylGraphics::TextureCompositor("skin", ZylEngine::Math::Vector2(8, 8)));
    textures->readFromValueMap(json(R"({ "size" : vector2(8, 8), "layers" : {
        "base" : { "texture" : "base.png", "color" : color(1, 0.5, 0.25, 1) },
        "marks" : { "texture" : "marks.png", "enabled" : false } } })"));
    ZylEngine::IO::MemoryStream textureStream;
    textures->write(textureStream);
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
    Serkala::SimulationObjectInstance::setSimulationObjectTemplates(
        {{"t.simulationobject.json", new Serkala::SimulationObjectTemplate(templateValues)}});
    RefPointer<Serkala::SimulationObjectInstance> instance(
        new Serkala::SimulationObjectInstance("i1", "t.simulationobject.json", "default"));
    instance->addInstanceTag("fuzzed");
    instance->setValue("movement.speed", ZylEngine::Tools::Variant(3.5f));
    ZylEngine::IO::MemoryStream instanceStream;
    instance->writeStream(instanceStream);
    put("simulation_instance_stream_fuzz", "instance", "", instanceStream);
    std::printf("seeds written to %s\n", root.c_str());
    return 0;
} catch (const ZylEngine::Exception& error) {
    std::fprintf(stderr, "zyl_write_simulation_seeds: %s\n", error.getMessage().c_str());
    return 1;
}
