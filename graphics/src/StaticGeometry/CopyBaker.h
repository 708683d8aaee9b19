/*
 * Merges a number of transformed copies of one mesh into a single vertex and index buffer, so that
 * they can be drawn together. The source is checked first, then the new buffers are made and
 * locked, and after that vertices are copied and indices shifted; the target's draw is written
 * last. The caller must choose n so that all copies fit 16-bit indices, and must empty the draw
 * itself when an exception comes out, because the target's buffers may already be new by then.
 */
#pragma once

#include <cstring>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylGraphics/Mesh/MeshLOD.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/RenderOp.h"
#include "ZylGraphics/Scene/StaticGeometryRenderable.h"

namespace ZylGraphics::Baking {

/// Where a bake puts its result: the renderable's declaration, buffers, bounds and draw.
struct Target {
    // The members are references, so the bake writes straight into the renderable, which has to
    // outlive the call.
    VertexDeclarationRef& declaration;
    ZylEngine::Tools::RefPointer<VertexBuffer>& vertices;
    ZylEngine::Tools::RefPointer<IndexBuffer>& indices;
    ZylEngine::Math::AABB& bounds;
    RenderOp& op;
};

/// Copies the first level's single submesh n times, each copy transformed by the matrix the
/// callback gives for it, into new 16-bit buffers of the target. Every buffer locked here is
/// unlocked on the way out, also when a check throws. The streams (either may be null) get
/// the transformed positions and the indices offset by the positions already in the stream.
template <class MatrixOf>
void bakeCopies(MeshLOD& level, int n, MatrixOf matrixOf, ZylEngine::IO::MemoryStream* positions,
                ZylEngine::IO::MemoryStream* indexStream, Target target)
{
    using ZylEngine::Math::Matrix;
    using ZylEngine::Math::Vector3;
    const RenderOp& sub = level.getSubmesh(0);
    const int V = sub.vertexCount;
    const int I = sub.indexCount;
    VertexDeclaration* declaration = level.getVertexDeclaration();
    VertexBuffer* sourceVertices = level.getVertexBuffer();
    IndexBuffer* sourceIndices = level.getIndexBuffer();
    if (!declaration || !sourceVertices || !sourceIndices)
        throw ZylEngine::Exception("the mesh's first level has no buffers");
    target.declaration = declaration;
    const int S = declaration->getVertexSize();
    // Source and destination are both stepped through with the stride S, so the source buffer's
    // vertex size has to equal the declaration's. The counts must cover V and I, or the copy would
    // read past the buffers.
    if (V <= 0 || I < 0 || int(sourceVertices->getVertexSize()) != S || int(sourceVertices->getVertexCount()) < V ||
        int(sourceIndices->getIndexCount()) < I || sourceIndices->getIndexType() != Index16)
        throw ZylEngine::Exception("the mesh's submesh does not fit its buffers");
    // A negative offset is treated as a component the vertex lacks, and the loop leaves it out.
    // Position and normal are three floats each, hence the 12 bytes.
    const int positionOffset = declaration->getComponentOffset(SemanticPosition);
    const int normalOffset = declaration->getComponentOffset(SemanticNormal);
    if (positionOffset + 12 > S || normalOffset + 12 > S)
        throw ZylEngine::Exception("the mesh's vertex components do not fit its vertex");
    target.vertices = BufferManager::Get().createVertexBuffer(S, n * V, 5);
    target.indices = BufferManager::Get().createIndexBuffer(n * I, Index16, 5);
    ScopedBufferLock<VertexBuffer> sourceV(sourceVertices, LockReadOnly);
    ScopedBufferLock<IndexBuffer> sourceI(sourceIndices, LockReadOnly);
    ScopedBufferLock<VertexBuffer> destV(target.vertices.get(), LockDiscard);
    ScopedBufferLock<IndexBuffer> destI(target.indices.get(), LockDiscard);
    if (!sourceV.data() || !sourceI.data() || !destV.data() || !destI.data())
        throw ZylEngine::Exception("a buffer could not be locked");
    target.bounds.reset();
    // Taken before the loop, whose writes lengthen the stream. A stream of 2400 bytes already
    // holds 200 positions, so the first vertex of this bake is number 200 there.
    const uint32_t base = positions ? uint32_t(positions->getSize() / 12) : 0;
    const auto* src = static_cast<const uint8_t*>(sourceV.data());
    const auto* srcIndex = static_cast<const uint16_t*>(sourceI.data());
    auto* dst = static_cast<uint8_t*>(destV.data());
    auto* dstIndex = static_cast<uint16_t*>(destI.data());
    // The indices are checked before the first copy is made, so a bad one leaves both streams
    // untouched.
    for (int k = 0; k < I; ++k)
        if (srcIndex[k] >= V)
            throw ZylEngine::Exception("the mesh's indices reach beyond its vertices");
    for (int i = 0; i < n; ++i) {
        const Matrix& m = matrixOf(i);
        for (int v = 0; v < V; ++v) {
            uint8_t* out = dst + (size_t(i) * V + v) * S;
            // The whole vertex is copied first and then patched, so components other than position
            // and normal stay as they are in the source.
            std::memcpy(out, src + size_t(v) * S, size_t(S));
            if (positionOffset >= 0) {
                Vector3 p;
                std::memcpy(&p.x, out + positionOffset, 12);
                p = m.transform(p);
                std::memcpy(out + positionOffset, &p.x, 12);
                target.bounds.extend(p);
                if (positions)
                    positions->writeData(&p.x, 12);
            }
            if (normalOffset >= 0) {
                Vector3 normal;
                std::memcpy(&normal.x, out + normalOffset, 12);
                // Normals are directions, so they go through rotateVector and not through the
                // transform used for positions.
                normal = m.rotateVector(normal);
                std::memcpy(out + normalOffset, &normal.x, 12);
            }
        }
        for (int k = 0; k < I; ++k) {
            // The vertices of a copy follow those of the copy before it, so its indices move up by
            // i * V. With 24 vertices per mesh, index 5 of copy 2 becomes 53 in the buffer, and
            // 253 in a stream that already held 200 positions.
            dstIndex[size_t(i) * I + k] = uint16_t(srcIndex[k] + i * V);
            if (indexStream) {
                const uint16_t value = uint16_t(base + uint32_t(i * V) + srcIndex[k]);
                indexStream->writeData(&value, 2);
            }
        }
    }
    target.op.indexed = true;
    target.op.primitiveType = PrimitiveTriangleList;
    target.op.vertexStart = 0;
    target.op.vertexCount = n * V;
    target.op.indexStart = 0;
    target.op.indexCount = n * I;
}

} // namespace ZylGraphics::Baking
