// zyl-pagingseeds: writes the seed corpora of the paging fuzz targets with the engine's own
// stream writers (run by hand on fuzz/corpus).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FBXTestWriter.h"
#include "PagingFuzzSupport.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Scene/Clutter.h"
#include "ZylGraphics/Scene/StaticGeometry.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylTool/CommandLine.h"
#include "ZylTool/EngineErrors.h"

namespace {

// Builds a small scene and a few FBX meshes, serialises them and stores each result as a seed file
// in the folder of its fuzz target. Every file goes through save(), which writes an optional run
// of leading bytes followed by a stream. Scene streams use the leading bytes for a selector where
// there is one, whereas FBX files arrive entirely as leading bytes with an empty stream. A failed
// save throws and so stops the remaining seeds.
void save(const std::filesystem::path& path, const std::vector<uint8_t>& head, const ZylEngine::IO::MemoryStream& body)
{
    std::filesystem::create_directories(path.parent_path());
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        throw ZylTool::Failure("could not write " + path.string());
    bool written = head.empty() || std::fwrite(head.data(), 1, head.size(), out) == head.size();
    // The write stands before "&& written" so that it runs regardless, while an earlier failure is
    // still kept.
    if (body.getSize() > 0)
        written = std::fwrite(body.getData(), 1, size_t(body.getSize()), out) == size_t(body.getSize()) && written;
    // fclose comes first in the condition so the file is closed even after a failed write; its
    // result also reveals errors from flushing buffered data.
    if (std::fclose(out) != 0 || !written)
        throw ZylTool::Failure("could not write " + path.string());
}

const char* const Usage =
    "zyl-pagingseeds <corpus folder>\n"
    "  writes the seed inputs of the paging readers into <corpus folder>/<target>/ with the engine's\n"
    "  own writers (static geometry and clutter streams, FBX files from the test writer).\n"
    "  It only adds and replaces files; run it on fuzz/corpus to refresh the seeds.\n"
    "options:\n"
    "  --quiet    no summary line\n"
    "  -h, --help this text\n";

// Instances must be added and baked before the streams are written.
void write(const std::filesystem::path& corpus)
{
    using namespace ZylGraphics;
    using ZylEngine::Math::AABB;
    using ZylEngine::Math::Vector3;
    // Called for its effect: it sets up the core and resource manager, registers the Mesh class
    // and writes tile.mesh, all of which the next two lookups need.
    PagingFuzz::environment();
    auto* manager = dynamic_cast<ZylEngine::Services::ResourceManager*>(
        ZylEngine::Core::Get().getService("ResourceManager"));
    Mesh* tile = dynamic_cast<Mesh*>(manager->getFileResource("Mesh", "tile.mesh"));
    ZylEngine::Tools::RefPointer<Material> plain(new Material());
    // A second material with a value of its own gives the streams two different materials to
    // store.
    ZylEngine::Tools::RefPointer<Material> tinted(new Material());
    tinted->setValue("tint", ZylEngine::Tools::Variant(std::string("red")));

    const AABB box(Vector3(-100, -10, -100), Vector3(100, 10, 100));
    ZylEngine::Tools::RefPointer<StaticGeometry> geometry(
        new StaticGeometry(box, 2, &BakedStaticGeometryRenderable::factory, ""));
    ZylEngine::Tools::RefPointer<Clutter> clutter(new Clutter(box, 2));
    for (int i = 0; i < 6; ++i) {
        ZylEngine::Math::Transform t;
        // Positions run from (-90, 1, -50) for i = 0 to (60, 1, 35) for i = 5, all inside the box.
        // Even i takes the tinted material, odd i the plain one.
        t.set(Vector3(float(i * 30 - 90), 1, float(i * 17 - 50)), Vector3(1, 1, 1), ZylEngine::Math::Quaternion());
        geometry->addInstance(t, tile, i % 2 ? plain.get() : tinted.get());
        clutter->addClutter(t.getMatrix(), tile, i % 2 ? plain.get() : tinted.get(), false);
    }
    geometry->bakeInstances(nullptr, nullptr);
    clutter->bakeInstances(nullptr);

    ZylEngine::IO::MemoryStream full, compressed, clutterBytes, empty;
    geometry->writeStream(full);
    geometry->writeStreamCompressed(compressed, -1000.0f, 1000.0f);
    clutter->writeStream(clutterBytes);
    // This geometry gets no instances, which makes a seed for the empty case.
    ZylEngine::Tools::RefPointer<StaticGeometry> none(
        new StaticGeometry(box, 1, &BakedStaticGeometryRenderable::factory, ""));
    none->writeStream(empty);
    // The leading byte is 0 for streams from writeStream and 1 for the compressed one. Clutter
    // seeds have no such byte, as their target reads the stream from the first byte.
    save(corpus / "static_geometry_stream_fuzz" / "full.bin", {0}, full);
    save(corpus / "static_geometry_stream_fuzz" / "compressed.bin", {1}, compressed);
    save(corpus / "static_geometry_stream_fuzz" / "empty.bin", {0}, empty);
    save(corpus / "clutter_stream_fuzz" / "clutter.bin", {}, clutterBytes);

    // FBX files from our test writer: a cube in both offset widths, raw and compressed, and a
    // pentagon with colours by control point and no normals.
    FBXTest::MeshDescription cube = FBXTest::cube();
    cube.modelProperties = {FBXTest::vectorProperty("Lcl Rotation", -90, 0, 0), FBXTest::intProperty("RotationOrder", 4)};
    // An empty body, since meshFile already returns the complete file as bytes.
    const ZylEngine::IO::MemoryStream none2;
    save(corpus / "fbx_file_fuzz" / "cube7400.fbx", FBXTest::meshFile(cube, 7400), none2);
    // Changes the same cube, so the file saved above stays uncompressed.
    cube.compress = true;
    save(corpus / "fbx_file_fuzz" / "cube7500z.fbx", FBXTest::meshFile(cube, 7500), none2);
    FBXTest::MeshDescription pentagon;
    // Five points of three coordinates each, all with z = 0.
    pentagon.points = {0, 0, 0, 2, 0, 0, 3, 1, 0, 1, 2, 0, -1, 1, 0};
    // FBX marks the last corner of a polygon by storing the complement of its index: ~4 is -5, and
    // ~(-5) gives 4 again.
    pentagon.polygons = {0, 1, 2, 3, ~4};
    // Five colours of four components, one for each control point.
    pentagon.colors.values = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1};
    pentagon.colors.mapping = "ByControlPoint";
    pentagon.uvs.values = {0, 0, 1, 1};
    // The five corners alternate between just two coordinate pairs, (0, 0) and (1, 1).
    pentagon.uvs.indices = {0, 1, 0, 1, 0};
    save(corpus / "fbx_file_fuzz" / "pentagon7100.fbx", FBXTest::meshFile(pentagon, 7100), none2);
}

} // namespace

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-pagingseeds", Usage);
    return tool.run(argc, argv, ZylTool::withEngineErrors([&](ZylTool::Arguments& arguments) {
        const std::string corpus = arguments.positional(1, 1)[0];
        write(corpus);
        // Reached after write() returns, so a failed save leaves no summary line.
        tool.summary("seeds written to " + corpus + " in " + ZylTool::formatSeconds(tool.elapsed()));
        return 0;
    }));
}
