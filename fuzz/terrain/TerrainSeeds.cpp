// zyl-terrainseeds: writes the seed corpora of the terrain fuzz targets with the library's own
// writers (run by hand on fuzz/corpus).
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "TerrainFuzzSupport.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/UnitOfMeasure.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylPagedTerrain/FractalNoiseLayer.h"
#include "ZylPagedTerrain/ImageLayers.h"
#include "ZylPagedTerrain/TerrainGeneration.h"
#include "ZylTool/CommandLine.h"
#include "ZylTool/EngineErrors.h"

namespace fs = std::filesystem;
using namespace ZylPagedTerrain;

namespace {
// Replaces the file at the path, making its folder first. The stream is closed before it is tested
// so that a failed final flush is reported as well.
void write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out)
        throw ZylTool::Failure("could not write " + path.string());
}

// Puts the kind byte in front of the layer's own stream. The layer target picks its class from
// that byte modulo 3 (0 noise, 1 height map, 2 colour map) and passes the rest to readStream(), so
// the kinds used below must stay in step with its switch.
std::string layerBytes(char kind, const TerrainGeneratorLayer& layer)
{
    ZylEngine::IO::MemoryStream stream;
    layer.writeStream(stream);
    return std::string(1, kind) + std::string(stream.getData(), size_t(stream.getSize()));
}
const char* const Usage =
    "zyl-terrainseeds <corpus folder>\n"
    "  writes the seed inputs of the terrain readers into <corpus folder>/<target>/ with the\n"
    "  library's own writers (page height files, some with a bad header, and generator layer streams).\n"
    "  It only adds and replaces files; run it on fuzz/corpus to refresh the seeds.\n"
    "options:\n"
    "  --quiet    no summary line\n"
    "  -h, --help this text\n";

void writeSeeds(const fs::path& corpus)
{
    // Registers the engine's factories, units included, before a layer below is given a distance.
    TerrainFuzz::core();
    // n is the number of points along one edge, so the files hold 16, 36 and 324 heights.
    for (int n : {4, 6, 18}) {
        std::vector<float> heights(size_t(n) * n);
        // The sine gives uneven ground between -10 and 10: index 0 is 0, index 1 about 8.41. The
        // normals all point straight up and are not derived from these heights.
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = std::sin(float(i)) * 10.0f;
        std::vector<ZylEngine::Math::Vector3> normals(heights.size(), ZylEngine::Math::Vector3(0, 1, 0));
        write(corpus / "terrain_height_file_fuzz" / ("grid_" + std::to_string(n) + ".data"),
              makeHeightFile(n, heights, normals));
    }
    {
        // 36 values are the 6 by 6 grid that makeHeightFile() is told about below.
        std::vector<float> heights(36, 1.0f);
        std::vector<ZylEngine::Math::Vector3> normals(36, ZylEngine::Math::Vector3(0, 1, 0));
        const std::string good = makeHeightFile(6, heights, normals);
        std::string hugeGrid = good, negativeBlock = good;
        const int32_t huge = 100000, negative = -1;
        // Each damaged file differs from the good one in one header number only. The first four
        // bytes become 100000 in one, far more than the 36 heights that follow; the next four
        // become -1 in the other. The rest stays intact, so a reader meets the bad number and not
        // some earlier damage.
        std::memcpy(hugeGrid.data(), &huge, 4);
        std::memcpy(negativeBlock.data() + 4, &negative, 4);
        write(corpus / "terrain_height_file_fuzz" / "huge_grid.data", hugeGrid);
        write(corpus / "terrain_height_file_fuzz" / "negative_block.data", negativeBlock);
    }
    FractalNoiseTerrainGeneratorLayer noise;
    noise.setValue("name", "Hills");
    noise.setValue("blendmode", "Add");
    // The height is a distance of 40 metres rather than a bare number, so this seed carries a unit
    // through the stream.
    noise.setValue("height", ZylEngine::Tools::Variant(
                                 static_cast<ZylEngine::Math::UnitOfMeasure*>(new ZylEngine::Math::Meters(40.0f))));
    write(corpus / "terrain_layer_stream_fuzz" / "noise.layer", layerBytes(0, noise));
    HeightMapTerrainGeneratorLayer map;
    map.setValue("scale", ZylEngine::Tools::Variant(ZylEngine::Math::Vector2(3, 4)));
    map.setValue("repeat", true);
    write(corpus / "terrain_layer_stream_fuzz" / "heightmap.layer", layerBytes(1, map));
    ColorMapTerrainGeneratorLayer colours;
    colours.setValue("offset", ZylEngine::Tools::Variant(ZylEngine::Math::Vector2(-2, 5)));
    write(corpus / "terrain_layer_stream_fuzz" / "colormap.layer", layerBytes(2, colours));
}

} // namespace

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-terrainseeds", Usage);
    return tool.run(argc, argv, ZylTool::withEngineErrors([&](ZylTool::Arguments& arguments) {
        const std::string corpus = arguments.positional(1, 1)[0];
        // A file that cannot be written throws out of here, which skips the summary and the return
        // of 0; seeds written before it stay on disk.
        writeSeeds(corpus);
        tool.summary("seeds written to " + corpus + " in " + ZylTool::formatSeconds(tool.elapsed()));
        return 0;
    }));
}
