/*
 * Loads and saves a mesh as a signature followed by named sections, with one MeshLOD per mesh
 * section. While loading, skeleton and animation sections are copied into the levels read so far,
 * so they have an effect only after at least one level. Saving writes the levels as MESH5
 * sections, which carry their own skeleton, animations and morphs. The remaining methods look up a
 * level or gather texture coordinate lines across the levels.
 */
#include "ZylGraphics/Mesh/Mesh.h"

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/IO/SectionStreamReader.h"

namespace ZylGraphics {

namespace {

constexpr uint32_t MeshMagic = 0x4F424431;

} // namespace

Mesh::~Mesh()
{
    mLODs.clear();
}

void* Mesh::factory(const ZylEngine::Tools::ValueMap& values)
{
    return new Mesh();
}

MeshLOD* Mesh::getLOD(int index) const
{
    if (mLODs.empty())
        return nullptr;
    // An index outside the list falls back to the last level: with three levels, both 7 and -1
    // return level 2.
    if (index < 0 || size_t(index) >= mLODs.size())
        return mLODs.back().get();
    return mLODs[size_t(index)].get();
}

void Mesh::_finalize(ZylEngine::Base::Stream* stream, void* userData)
{
    // Dropped before the signature is checked, so a failed load does not bring the former levels
    // back.
    mLODs.clear();
    if (!stream)
        throw ZylEngine::Exception("Invalid mesh signature in stream");
    uint32_t magic = 0;
    if (stream->readData(&magic, 4) != 4 || magic != MeshMagic)
        throw ZylEngine::Exception("Invalid mesh signature in stream");

    ZylEngine::IO::SectionStreamReader reader;
    reader.open(*stream);
    std::string name;
    ZylEngine::IO::MemoryStream section;
    // A section whose name matches none of the branches is passed over without an error.
    while (reader.seekNext(name, section)) {
        if (name == "MESH" || name == "MESH2" || name == "MESH4" || name == "MESH5") {
            ZylEngine::Tools::RefPointer<MeshLOD> lod(new MeshLOD());
            if (name == "MESH")
                lod->readMesh1Section(section);
            else if (name == "MESH2")
                lod->readMesh3Section(section);
            else if (name == "MESH4")
                lod->readMesh4Section(section);
            else
                lod->readMesh5Section(section);
            lod->resetCacheString();
            mLODs.push_back(lod);
        } else if (name == "SKELETON") {
            if (mLODs.empty())
                continue;
            ZylEngine::Tools::RefPointer<Skeleton> skeleton(new Skeleton());
            skeleton->readStream(section);
            for (const auto& lod : mLODs) {
                // Gives the level a Skeleton object of its own, so the levels do not all refer to
                // the one read here.
                ZylEngine::Tools::RefPointer<Skeleton> copy(new Skeleton());
                skeleton->clone(*copy);
                lod->setSkeleton(copy.get());
            }
        } else if (name == "ANIMATION") {
            if (mLODs.empty())
                continue;
            int count = 0;
            ZylEngine::ReadStream(section, count);
            // Each entry holds at least a name length and a stream header length.
            if (count > 0 && long(count) > section.getBytesLeft() / 8)
                throw ZylEngine::Exception("Invalid animation count in mesh stream");
            // A negative count passes the check above and simply runs no iterations.
            for (int i = 0; i < count; ++i) {
                std::string animationName;
                ZylEngine::ReadStream(section, animationName);
                ZylEngine::Tools::RefPointer<ZylEngine::Tools::Animation> animation(
                    new ZylEngine::Tools::Animation());
                animation->readStream(section);
                for (const auto& lod : mLODs) {
                    ZylEngine::Tools::RefPointer<ZylEngine::Tools::Animation> copy(
                        new ZylEngine::Tools::Animation());
                    animation->clone(copy.get());
                    // Replaces an animation of the same name, including one that came inside the
                    // level's own section.
                    lod->getAnimationMap()[animationName] = copy;
                }
            }
        }
    }
}

void Mesh::_saveStream(ZylEngine::Base::Stream* stream)
{
    if (!stream)
        throw ZylEngine::Exception("No stream to write the mesh to");
    stream->writeData(&MeshMagic, 4);
    // The size is written ahead of the content, so a level is first written to memory to learn its
    // length.
    ZylEngine::IO::MemoryStream body;
    for (const auto& lod : mLODs) {
        body.reset();
        lod->writeMesh5Section(&body);
        ZylEngine::WriteStream(*stream, std::string("MESH5"));
        const uint32_t size = uint32_t(body.getSize());
        stream->writeData(&size, 4);
        if (size > 0)
            stream->writeData(body.getData(), long(size));
    }
}

void Mesh::getUVLineList(std::vector<ZylEngine::Math::Vector4>& lines, bool unique) const
{
    std::vector<ZylEngine::Math::Vector4> collected;
    for (const auto& lod : mLODs)
        lod->getUVLineList(collected);
    // The two modes treat the caller's list differently: this one replaces it, while the unique
    // mode appends and also compares against lines already in it.
    if (!unique) {
        lines = std::move(collected);
        return;
    }
    for (const ZylEngine::Math::Vector4& line : collected) {
        bool present = false;
        // A linear search for every collected line, so the cost grows with the square of the line
        // count.
        for (const ZylEngine::Math::Vector4& existing : lines)
            if (existing.lineMatch(line)) {
                present = true;
                break;
            }
        if (!present)
            lines.push_back(line);
    }
}

} // namespace ZylGraphics
