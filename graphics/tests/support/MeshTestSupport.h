/*
 * Produces mesh file bytes with the mesh writer and passes them through the engine's mesh loading
 * and saving in memory. fileOf turns a level of detail into bytes, loadMesh and loadError feed
 * such bytes to a mesh, and saveMesh gives back bytes that can be loaded again or compared.
 * richCube combines the sample bones, animations and morphs into one level that exercises these
 * optional parts together.
 */
#pragma once

// Fixtures for the mesh tests: mesh files built with the mesh-writer library, loaded from
// memory or from disk.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/Animation.h"
#include "ZylEngine/Tools/ObjectAnimation.h"
#include "ZylEngine/Tools/ObjectAnimationChannel.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylMeshWriter/MeshWriter.h"

namespace MeshTest {

namespace W = ZylMeshWriter;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector3;

inline std::vector<uint8_t> bytesOf(const ZylEngine::IO::MemoryStream& stream)
{
    const auto* data = reinterpret_cast<const uint8_t*>(stream.getData());
    return std::vector<uint8_t>(data, data + stream.getSize());
}

inline ZylEngine::Tools::RefPointer<ZylGraphics::Mesh> loadMesh(const std::vector<uint8_t>& bytes)
{
    ZylEngine::Tools::RefPointer<ZylGraphics::Mesh> mesh(new ZylGraphics::Mesh());
    ZylEngine::IO::MemoryStream stream(bytes.data(), long(bytes.size()));
    // The stream is local and reads the caller's bytes, so it serves the mesh just for the
    // duration of this call.
    mesh->_finalize(&stream, nullptr);
    return mesh;
}

inline std::vector<uint8_t> saveMesh(ZylGraphics::Mesh& mesh)
{
    ZylEngine::IO::MemoryStream stream;
    mesh._saveStream(&stream);
    return bytesOf(stream);
}

/// The message a load of the bytes throws, "" when it loads.
inline std::string loadError(const std::vector<uint8_t>& bytes, ZylGraphics::Mesh* into = nullptr)
{
    ZylEngine::Tools::RefPointer<ZylGraphics::Mesh> mesh(into ? into : new ZylGraphics::Mesh());
    ZylEngine::IO::MemoryStream stream(bytes.data(), long(bytes.size()));
    try {
        mesh->_finalize(&stream, nullptr);
    } catch (const ZylEngine::Exception& e) {
        // Other exception types pass through to the test. An exception with an empty message would
        // look like a successful load.
        return e.getMessage();
    }
    return "";
}

inline std::vector<uint8_t> fileOf(W::SectionKind kind, const W::LevelOfDetail& lod)
{
    W::MeshFile file;
    file.addLOD(kind, lod);
    return file.bytes();
}

/// An animation whose one object moves a bone between two keyframes.
inline W::NamedAnimation sampleAnimation(const std::string& name, const std::string& bone, float distance)
{
    ZylEngine::Tools::Animation animation;
    // The end time equals the time of the last keyframe, so the whole movement along y lies within
    // the animation.
    animation.setEndTime(2.0f);
    auto* object = animation.addObjectAnimation(bone, nullptr);
    auto* channel = object->addChannel("Position");
    channel->addKeyframe(0.0f, ZylEngine::Tools::Variant(Vector3(0.0f, 0.0f, 0.0f)));
    channel->addKeyframe(2.0f, ZylEngine::Tools::Variant(Vector3(0.0f, distance, 0.0f)));
    return {name, W::animationBytes(animation)};
}

inline std::vector<W::Bone> threeBones()
{
    // Bones refer to their parent by name, and parents come before their children. The rotation of
    // "Head" is 45 degrees about z: 0.38268343 is the sine and 0.92387953 the cosine of 22.5
    // degrees.
    return {{"Root", "", Vector3(0, 0, 0), Quaternion(0, 0, 0, 1), Vector3(1, 1, 1), 1.0f},
            {"Spine", "Root", Vector3(0, 1, 0), Quaternion(0, 0, 0, 1), Vector3(1, 1, 1), 0.5f},
            {"Head", "Spine", Vector3(0, 0.5f, 0), Quaternion(0, 0, 0.38268343f, 0.92387953f), Vector3(1, 1, 1),
             0.25f}};
}

/// A cube with a skeleton, two animations and two morphs, ready for any section kind.
inline W::LevelOfDetail richCube(int32_t indexType = 0)
{
    W::LevelOfDetail lod = W::makeCube(2.0f, indexType);
    lod.hasSkeleton = true;
    lod.bones = threeBones();
    // The animated names must be among the bones above.
    lod.animations = {sampleAnimation("Nod", "Head", 0.5f), sampleAnimation("Walk", "Root", 3.0f)};
    // The first number is the index of the cube vertex that moves. "Blink" moves vertex 0 alone,
    // "Smile" moves vertices 0 and 5.
    W::MorphVertex a{0, {-0.1f, 0, 0}, {0, 1, 0}, {0.2f, 0, 0}, {1, 0, 0}};
    W::MorphVertex b{5, {0, -0.3f, 0}, {0, 0, 1}, {0, 0.4f, 0}, {0, 1, 0}};
    lod.morphs = {{"Blink", {a}}, {"Smile", {a, b}}};
    return lod;
}

} // namespace MeshTest
