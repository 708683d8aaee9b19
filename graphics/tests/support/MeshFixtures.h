#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Mesh/MeshLOD.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/Renderer.h"

/// Meshes built in memory for mesh-instance and scene tests (needs a renderer and a buffer
/// manager). Vertices are position, normal and texture coordinate: 32 bytes.
namespace StageTest {

struct FixtureVertex {
    ZylEngine::Math::Vector3 position;
    ZylEngine::Math::Vector3 normal;
    float u = 0.0f;
    float v = 0.0f;
};

inline ZylGraphics::VertexDeclaration* makeFixtureDeclaration(bool withNormal)
{
    using namespace ZylGraphics;
    VertexDeclaration* declaration = Renderer::Get()->createVertexDeclaration();
    declaration->addComponent(0, SemanticPosition, ComponentFloat3, 0, 0);
    if (withNormal)
        declaration->addComponent(0, SemanticNormal, ComponentFloat3, 12, 0);
    declaration->addComponent(0, SemanticTextureCoordinate, ComponentFloat2, withNormal ? 24 : 12, 0);
    return declaration;
}

/// The bytes of the vertices in the fixture layout (without the normal when asked).
inline std::vector<uint8_t> fixtureBytes(const std::vector<FixtureVertex>& vertices, bool withNormal)
{
    std::vector<uint8_t> bytes;
    auto put = [&bytes](const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    };
    for (const FixtureVertex& v : vertices) {
        const float position[3] = {v.position.x, v.position.y, v.position.z};
        const float normal[3] = {v.normal.x, v.normal.y, v.normal.z};
        const float uv[2] = {v.u, v.v};
        put(position, sizeof(position));
        if (withNormal)
            put(normal, sizeof(normal));
        put(uv, sizeof(uv));
    }
    return bytes;
}

/// One level of detail: the vertices, 16-bit indices split evenly over the submeshes (sub-
/// material index = submesh number), bounds around the positions.
inline ZylEngine::Tools::RefPointer<ZylGraphics::MeshLOD> makeFixtureLOD(const std::vector<FixtureVertex>& vertices,
                                             const std::vector<uint16_t>& indices, int submeshes = 1,
                                             bool withNormal = true)
{
    using namespace ZylGraphics;
    ZylEngine::Tools::RefPointer<MeshLOD> lod(new MeshLOD());
    ZylEngine::Tools::RefPointer<VertexDeclaration> declaration(makeFixtureDeclaration(withNormal));
    const std::vector<uint8_t> bytes = fixtureBytes(vertices, withNormal);
    const int vertexSize = declaration->getVertexSize();
    ZylEngine::Tools::RefPointer<VertexBuffer> buffer(
        BufferManager::Get().createVertexBuffer(vertexSize, int(vertices.size()), 1));
    std::memcpy(buffer->lock(LockDiscard), bytes.data(), bytes.size());
    buffer->unlock();
    lod->setVertexDeclaration(declaration);
    lod->setVertexBuffer(buffer);

    ZylEngine::Tools::RefPointer<IndexBuffer> indexBuffer(
        BufferManager::Get().createIndexBuffer(int(indices.size()), Index16, 1));
    std::memcpy(indexBuffer->lock(LockDiscard), indices.data(), indices.size() * sizeof(uint16_t));
    indexBuffer->unlock();
    lod->setIndexBuffer(indexBuffer);

    const int perSubmesh = int(indices.size()) / submeshes;
    for (int i = 0; i < submeshes; ++i) {
        RenderOp op;
        op.vertexCount = int(vertices.size());
        op.indexStart = i * perSubmesh;
        op.indexCount = perSubmesh;
        op.subMaterialIndex = i;
        op.indexed = true;
        lod->addSubmesh(op);
    }
    ZylEngine::Math::AABB bounds;
    bounds.reset();
    for (const FixtureVertex& v : vertices)
        bounds.extend(v.position);
    lod->setBounds(bounds);
    return lod;
}

/// A loaded in-memory mesh holding the levels in order.
inline ZylEngine::Tools::RefPointer<ZylGraphics::Mesh>
makeFixtureMesh(const std::vector<ZylEngine::Tools::RefPointer<ZylGraphics::MeshLOD>>& lods)
{
    ZylEngine::Tools::RefPointer<ZylGraphics::Mesh> mesh(new ZylGraphics::Mesh());
    for (const auto& lod : lods)
        mesh->addLOD(lod);
    mesh->setLoaded(true);
    return mesh;
}

/// A cube of the edge length around the origin: 24 vertices with outward normals, 36 indices,
/// faces wound counter-clockwise seen from outside.
inline void makeCube(float size, std::vector<FixtureVertex>& vertices, std::vector<uint16_t>& indices)
{
    using ZylEngine::Math::Vector3;
    const float h = size * 0.5f;
    const Vector3 normals[6] = {Vector3(1, 0, 0),  Vector3(-1, 0, 0), Vector3(0, 1, 0),
                                Vector3(0, -1, 0), Vector3(0, 0, 1),  Vector3(0, 0, -1)};
    vertices.clear();
    indices.clear();
    for (const Vector3& n : normals) {
        // Two axes spanning the face, chosen so that u x v = n.
        const Vector3 u = std::abs(n.y) > 0.5f ? Vector3(n.y, 0, 0) : Vector3(-n.z, 0, n.x);
        const Vector3 v(n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x);
        const auto base = uint16_t(vertices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            FixtureVertex vertex;
            vertex.position = (n + u * c[0] + v * c[1]) * h;
            vertex.normal = n;
            vertex.u = (c[0] + 1) * 0.5f;
            vertex.v = (c[1] + 1) * 0.5f;
            vertices.push_back(vertex);
        }
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(uint16_t(base + i));
    }
}

} // namespace StageTest
