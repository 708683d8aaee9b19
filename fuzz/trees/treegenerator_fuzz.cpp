// Generator files: read, save again, and grow small trees at both levels of detail.
#include <cstdint>

#include "FuzzEnvironment.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylTrees/TreeBranchDefClutter.h"
#include "ZylTrees/TreeGenerator.h"

namespace {

/// Branches the definitions can grow at most, or a large number when they could grow many.
double branchBound(const ZylTrees::TreeBranchDef& def, double parents, int depth)
{
    const double each = double(def.count) + double(def.count_variation) + 1.0;
    if (each <= 0.0)
        return 0.0;
    const double here = parents * each;
    if (here > 1e6 || depth > 8 || def.length_resolution > 64 || def.radial_resolution > 64 ||
        def.radial_flare_points > 64 || def.leaves.density > 400)
        return 1e9;
    double total = here;
    for (const auto& child : def.children)
        total += branchBound(*child, here, depth + 1);
    return total;
}

void dropClutter(ZylTrees::TreeBranchDef& def)
{
    def.clutter.clear();
    for (const auto& child : def.children)
        dropClutter(*child);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    enterTreeFuzzEnvironment();
    return 0;
}

namespace {

void readInput(const uint8_t* data, size_t size)
{
    using namespace ZylTrees;
    ZylEngine::Tools::RefPointer<TreeGenerator> generator(new TreeGenerator());
    try {
        ZylEngine::Tools::RefPointer<ZylEngine::IO::MemoryStream> stream(
            new ZylEngine::IO::MemoryStream(data, long(size)));
        generator->_loadStream(stream.get(), nullptr, false);
    } catch (const ZylEngine::Exception&) {
        return;
    }
    try {
        ZylEngine::Tools::RefPointer<ZylEngine::IO::MemoryStream> out(new ZylEngine::IO::MemoryStream());
        generator->_saveStream(out.get());
        // Clutter names meshes the media may not hold; the branches, fronds and leaves are grown.
        dropClutter(*generator->getTrunk());
        if (branchBound(*generator->getTrunk(), 1.0, 0) > 200.0)
            return;
        for (int lod = 0; lod < 2; ++lod) {
            TreeMeshBuffer buffer;
            ZylEngine::Math::AABB bounds;
            generator->generate(buffer, bounds, lod, 1);
        }
    } catch (const ZylEngine::Exception&) {
        // Geometry past 16-bit vertex numbers is refused; a clear error is the answer.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    readInput(data, size);
    cleanUpAfterTreeFuzzInput();
    return 0;
}
