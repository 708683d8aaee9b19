// zyl-meshwriter: writes simple shapes as ".mesh" files, and the sample character's parts.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>
#include <string>

#include "ZylMeshWriter/MeshWriter.h"
#include "ZylTool/CommandLine.h"

namespace {

// The ranges and defaults in this text are repeated by hand in the option calls in main, so a
// change to one side needs the same change on the other.
const char* const Usage =
    "zyl-meshwriter <mode> ...\n"
    "  zyl-meshwriter <cube|plane> <output.mesh> [options]\n"
    "      a cube or a flat square plane centred on the origin\n"
    "  zyl-meshwriter character <folder>\n"
    "      the sample character's parts: body.mesh (two levels, a \"Bulge\" morph), shirt.mesh and\n"
    "      hat.mesh, skinned, with the bones Root, Spine and Head (the folder is created when missing)\n"
    "options (cube and plane):\n"
    "  --size S                  edge length, 0.001 to 10000 (default 1)\n"
    "  --kind mesh|mesh2|mesh4|mesh5  section kind (default mesh5)\n"
    "  --lods N                  levels of detail, 1 to 16, all the same shape (default 1)\n"
    "  --index16 | --index32 | --no-index\n"
    "                            16-bit indices (default), 32-bit indices, or none (mesh5 only)\n"
    "  -h, --help                this text\n";

// Builds each part in memory and saves it as its own file, every one with its own copy of the same
// three bones. The folder has to exist before the first save, because opening a file for writing
// does not create directories.
int writeCharacter(const std::string& folder)
{
    using namespace ZylMeshWriter;
    {
        // Takes the shape by value, so the caller's shape stays as it was. The flag matters as
        // much as the bones: without hasSkeleton, writeBody leaves the bone list out.
        auto part = [](LevelOfDetail lod, const std::vector<Morph>& morphs) {
            lod.hasSkeleton = true;
            lod.bones = characterBones();
            lod.morphs = morphs;
            return lod;
        };
        // The entry moves vertex 0 alone, the first corner of the cube's +X face, with the values
        // in the order position and normal minus, then position and normal plus. Both body levels
        // are cubes, so index 0 is the same corner in each.
        const Morph bulge{"Bulge", {{0, {-0.2f, 0.4f, 0.0f}, {0, 1, 0}, {0.6f, 0.0f, 0.0f}, {1, 0, 0}}}};
        std::error_code error;
        // With an error code the call does not throw, and a folder that already exists is not an
        // error.
        std::filesystem::create_directories(folder, error);
        if (error)
            throw ZylTool::Failure(folder + ": " + error.message());
        MeshFile body;
        // Bone 1 is Spine, the second entry of characterBones. The edge of 2.0 reaches 1.0 from
        // the centre, while the shirt's 2.2 reaches 1.1 and so encloses the body.
        body.addLOD(SectionKind::Mesh5, part(makeSkinned(makeCube(2.0f), 1), {bulge}));
        body.addLOD(SectionKind::Mesh5, part(makeSkinned(makeCube(1.5f), 1), {bulge}));
        body.save(folder + "/body.mesh");
        MeshFile shirt;
        shirt.addLOD(SectionKind::Mesh5, part(makeSkinned(makeCube(2.2f), 1), {}));
        shirt.save(folder + "/shirt.mesh");
        MeshFile hat;
        hat.addLOD(SectionKind::Mesh5, part(makeSkinned(makeCube(0.5f), 0), {}));
        hat.save(folder + "/hat.mesh");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace ZylMeshWriter;
    ZylTool::Tool tool("zyl-meshwriter", Usage);
    return tool.run(argc, argv, [&](ZylTool::Arguments& arguments) {
        const float size = static_cast<float>(arguments.number("--size", 0.001, 10000.0, 1.0));
        const int lods = static_cast<int>(arguments.integer("--lods", 1, 16, 1));
        const std::string kindName = arguments.choice("--kind", {"mesh", "mesh2", "mesh4", "mesh5"}, "mesh5");
        const bool index32 = arguments.flag("--index32");
        const bool noIndex = arguments.flag("--no-index");
        const bool index16 = arguments.flag("--index16");
        // The flags add up as 0 or 1 each, so two of them give 2 and are refused. None at all
        // gives 0 and means 16-bit indices.
        if (index16 + index32 + noIndex > 1)
            throw ZylTool::UsageError("--index16, --index32 and --no-index exclude each other");
        const std::vector<std::string> args = arguments.positional(2, 2);
        if (args[0] == "character")
            return writeCharacter(args[1]);
        if (args[0] != "cube" && args[0] != "plane")
            throw ZylTool::UsageError("unknown mode '" + args[0] + "'", true);
        const SectionKind kind = kindName == "mesh"    ? SectionKind::Mesh1
                                 : kindName == "mesh2" ? SectionKind::Mesh2
                                 : kindName == "mesh4" ? SectionKind::Mesh4
                                                       : SectionKind::Mesh5;
        // Only one flag can be set by now, so the order of the tests does not matter.
        const int32_t indexType = noIndex ? -1 : index32 ? 1 : 0;
        // Only a Mesh5 body can mark the index part as absent.
        if (indexType < 0 && kind != SectionKind::Mesh5)
            throw ZylTool::UsageError("--no-index: only mesh5 sections may go without indices");
        const LevelOfDetail lod = args[0] == "cube" ? makeCube(size, indexType) : makePlane(size, indexType);
        MeshFile file;
        // The shape is built once, and each pass appends another section with the same bytes:
        // --lods 3 gives three equal sections.
        for (int i = 0; i < lods; ++i)
            file.addLOD(kind, lod);
        file.save(args[1]);
        return 0;
    });
}
