// zylmeshwriter: writes simple shapes as ".mesh" files.
//
//   zylmeshwriter <cube|plane> <output.mesh> [--size S] [--kind mesh|mesh2|mesh4|mesh5]
//                 [--lods N] [--index16|--index32|--no-index]
//   zylmeshwriter character <folder>
//                 the sample character's parts: body.mesh (two levels, a "Bulge" morph),
//                 shirt.mesh and hat.mesh, skinned, with the bones Root, Spine and Head

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "ZylMeshWriter/MeshWriter.h"

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: zylmeshwriter <cube|plane> <output.mesh> [--size S] [--kind mesh|mesh2|mesh4|mesh5]\n"
                 "                     [--lods N] [--index16|--index32|--no-index]\n");
    return 2;
}

bool parseFloat(const char* text, float& value)
{
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end;
}

bool parseInt(const char* text, int& value)
{
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end;
}

int writeCharacter(const std::string& folder)
{
    using namespace ZylMeshWriter;
    try {
        auto part = [](LevelOfDetail lod, const std::vector<Morph>& morphs) {
            lod.hasSkeleton = true;
            lod.bones = characterBones();
            lod.morphs = morphs;
            return lod;
        };
        const Morph bulge{"Bulge", {{0, {-0.2f, 0.4f, 0.0f}, {0, 1, 0}, {0.6f, 0.0f, 0.0f}, {1, 0, 0}}}};
        MeshFile body;
        body.addLOD(SectionKind::Mesh5, part(makeSkinned(makeCube(2.0f), 1), {bulge}));
        body.addLOD(SectionKind::Mesh5, part(makeSkinned(makeCube(1.5f), 1), {bulge}));
        body.save(folder + "/body.mesh");
        MeshFile shirt;
        shirt.addLOD(SectionKind::Mesh5, part(makeSkinned(makeCube(2.2f), 1), {}));
        shirt.save(folder + "/shirt.mesh");
        MeshFile hat;
        hat.addLOD(SectionKind::Mesh5, part(makeSkinned(makeCube(0.5f), 0), {}));
        hat.save(folder + "/hat.mesh");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zylmeshwriter: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace ZylMeshWriter;
    if (argc < 3)
        return usage();
    if (std::string(argv[1]) == "character")
        return argc == 3 ? writeCharacter(argv[2]) : usage();
    const std::string shape = argv[1];
    const std::string output = argv[2];
    float size = 1.0f;
    int lods = 1;
    int32_t indexType = 0;
    SectionKind kind = SectionKind::Mesh5;

    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc) {
            if (!parseFloat(argv[++i], size) || !(size > 0.0f))
                return usage();
        } else if (arg == "--lods" && i + 1 < argc) {
            if (!parseInt(argv[++i], lods) || lods < 1 || lods > 16)
                return usage();
        } else if (arg == "--kind" && i + 1 < argc) {
            const std::string k = argv[++i];
            if (k == "mesh")
                kind = SectionKind::Mesh1;
            else if (k == "mesh2")
                kind = SectionKind::Mesh2;
            else if (k == "mesh4")
                kind = SectionKind::Mesh4;
            else if (k == "mesh5")
                kind = SectionKind::Mesh5;
            else
                return usage();
        } else if (arg == "--index16") {
            indexType = 0;
        } else if (arg == "--index32") {
            indexType = 1;
        } else if (arg == "--no-index") {
            indexType = -1;
        } else {
            return usage();
        }
    }
    if (indexType < 0 && kind != SectionKind::Mesh5) {
        std::fprintf(stderr, "zylmeshwriter: only mesh5 sections may go without indices\n");
        return 2;
    }

    try {
        LevelOfDetail lod;
        if (shape == "cube")
            lod = makeCube(size, indexType);
        else if (shape == "plane")
            lod = makePlane(size, indexType);
        else
            return usage();
        MeshFile file;
        for (int i = 0; i < lods; ++i)
            file.addLOD(kind, lod);
        file.save(output);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zylmeshwriter: %s\n", e.what());
        return 1;
    }
    return 0;
}
