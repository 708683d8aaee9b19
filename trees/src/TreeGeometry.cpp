/*
 * Merges per-material mesh buffers into one vertex buffer and one 16-bit index buffer, draws them,
 * and saves and loads them. build() turns each source buffer into a submesh, which is a draw range
 * plus a material, and render() walks the submeshes over the shared buffers. writeStream() and
 * readStream() must keep the same field order, since the data carries no tags. The two derived
 * classes supply a vertex size and a matching declaration, which the base uses for sizing, copying
 * and drawing.
 */
#include "ZylTrees/TreeGeometry.h"

#include <cstring>
#include <string>

#include "ZylEngine/Exception.h"
#include "ZylGraphics/Render/BufferManager.h"

namespace ZylTrees {

using ZylEngine::Base::Stream;

namespace {

/// Bytes of one submesh record without its material.
constexpr long SubmeshRecordSize = 25;

uint32_t readU32(const Stream& stream, const char* what)
{
    uint32_t value;
    stream.readExact(&value, 4, what);
    return value;
}

// Writes the four bytes as they lie in memory, so the stored byte order is that of the machine;
// readU32() relies on the same.
void writeU32(Stream& stream, uint32_t value) { stream.writeData(&value, 4); }

} // namespace

// The body lives in a source file, so a new list type needs its call or an explicit instantiation
// here. One pass adds up the sizes and a second copies; both round partial vertices down in the
// same way, so the copies fit the buffers made from the totals.
template <class List>
void TreeGeometryBase::build(List& buffers)
{
    clear();
    long vertexTotal = 0;
    long indexTotal = 0;
    for (auto& buffer : buffers) {
        vertexTotal += buffer.vertices.getSize() / mVertexSize;
        indexTotal += buffer.indices.getSize() / 2;
    }
    // This comes after clear(), so input without vertices or without indices does not keep the old
    // geometry, and no zero-sized buffer is requested.
    if (vertexTotal == 0 || indexTotal == 0)
        return;
    // Mended: the 16-bit rebasing wrapped past 65,536 vertices and drew garbage.
    checkVertexRoom(0, vertexTotal);

    auto& manager = ZylGraphics::BufferManager::Get();
    ZylEngine::Tools::RefPointer<ZylGraphics::VertexBuffer> vertices(
        manager.createVertexBuffer(mVertexSize, int(vertexTotal), 1));
    ZylEngine::Tools::RefPointer<ZylGraphics::IndexBuffer> indices(
        manager.createIndexBuffer(int(indexTotal), ZylGraphics::Index16, 1));
    vertexBuffer = vertices;
    indexBuffer = indices;
    auto* vertexBytes = static_cast<uint8_t*>(vertices->lock(ZylGraphics::LockDiscard));
    auto* indexBytes = static_cast<uint8_t*>(indices->lock(ZylGraphics::LockDiscard));
    long vertexStart = 0;
    long indexStart = 0;
    for (auto& buffer : buffers) {
        const long vertexCount = buffer.vertices.getSize() / mVertexSize;
        const long indexCount = buffer.indices.getSize() / 2;
        ZylEngine::Tools::RefPointer<TreeSubmesh> submesh(new TreeSubmesh());
        // Ranges count vertices and indices, not bytes. With source buffers of 100 and 50
        // vertices, the second submesh starts at vertex 100.
        submesh->op.vertexStart = int32_t(vertexStart);
        submesh->op.vertexCount = int32_t(vertexCount);
        submesh->op.indexStart = int32_t(indexStart);
        submesh->op.indexCount = int32_t(indexCount);
        submesh->op.indexed = true;
        submesh->op.subMaterialIndex = 0;
        submesh->op.primitiveType = ZylGraphics::PrimitiveTriangleList;
        submesh->material = buffer.material;
        // An empty buffer may have no data pointer, and memcpy must not be given a null pointer
        // even for zero bytes.
        if (vertexCount > 0)
            std::memcpy(vertexBytes + vertexStart * mVertexSize, buffer.vertices.getData(),
                        size_t(vertexCount * mVertexSize));
        const char* source = buffer.indices.getData();
        for (long i = 0; i < indexCount; ++i) {
            uint16_t index;
            // The source is a plain char buffer with no promise of 16-bit alignment, so the index
            // is copied out rather than read through a cast pointer.
            std::memcpy(&index, source + i * 2, 2);
            // Source indices count from their own buffer's first vertex; adding vertexStart makes
            // them absolute in the merged buffer. Index 7 of a buffer placed at vertex 100 becomes
            // 107.
            index = uint16_t(index + vertexStart);
            std::memcpy(indexBytes + (indexStart + i) * 2, &index, 2);
        }
        submeshes.push_back(submesh);
        vertexStart += vertexCount;
        indexStart += indexCount;
    }
    vertices->unlock();
    indices->unlock();
}

void TreeGeometryBase::render(ZylGraphics::Renderer& renderer)
{
    if (submeshes.empty())
        return;
    // Indices are absolute within the shared buffers, so one binding serves every submesh in the
    // loop.
    renderer.setVertexDeclaration(declaration.get());
    renderer.setVertexBuffer(vertexBuffer.get());
    renderer.setIndexBuffer(indexBuffer.get());
    for (const auto& submesh : submeshes)
        renderer.render(submesh->op, submesh->material.get());
}

// Layout: vertex count and raw vertices, index count and raw 16-bit indices, submesh count, then
// for each submesh a 25-byte record followed by its material. A missing buffer is stored as a
// count of 0 with no data after it.
void TreeGeometryBase::writeStream(Stream* stream)
{
    if (vertexBuffer) {
        const uint32_t count = vertexBuffer->getVertexCount();
        writeU32(*stream, count);
        const void* data = vertexBuffer->lock(ZylGraphics::LockReadOnly);
        stream->writeData(data, long(count) * mVertexSize);
        vertexBuffer->unlock();
    } else {
        writeU32(*stream, 0);
    }
    if (indexBuffer) {
        const uint32_t count = indexBuffer->getIndexCount();
        writeU32(*stream, count);
        const void* data = indexBuffer->lock(ZylGraphics::LockReadOnly);
        stream->writeData(data, long(count) * 2);
        indexBuffer->unlock();
    } else {
        writeU32(*stream, 0);
    }
    writeU32(*stream, uint32_t(submeshes.size()));
    for (const auto& submesh : submeshes) {
        const ZylGraphics::RenderOp& op = submesh->op;
        writeU32(*stream, uint32_t(op.primitiveType));
        // The flag is stored as exactly one byte, because the size of bool is left to the
        // compiler.
        const uint8_t indexed = op.indexed ? 1 : 0;
        stream->writeData(&indexed, 1);
        writeU32(*stream, uint32_t(op.indexStart));
        writeU32(*stream, uint32_t(op.indexCount));
        writeU32(*stream, uint32_t(op.vertexStart));
        writeU32(*stream, uint32_t(op.vertexCount));
        writeU32(*stream, uint32_t(op.subMaterialIndex));
        if (submesh->material) {
            submesh->material->writeStream(*stream);
        } else {
            // The reader expects a material after every record, so a default one fills the gap. A
            // submesh saved without a material therefore comes back with one.
            ZylGraphics::Material empty;
            empty.writeStream(*stream);
        }
    }
}

void TreeGeometryBase::readStream(Stream* stream)
{
    if (!stream)
        throw ZylEngine::Exception("A tree geometry block needs a stream.");
    // Mended: the counts were trusted and submesh ranges were never checked, so a damaged file
    // drew outside its buffers. Everything is read and checked before anything is replaced.
    const uint32_t vertexCount = readU32(*stream, "a tree geometry's vertex count");
    // The product is taken in 64 bits so that a huge count cannot wrap to a small size. Testing it
    // against the bytes left also keeps a damaged count from causing an enormous allocation below.
    if (uint64_t(vertexCount) * uint64_t(mVertexSize) > uint64_t(stream->getBytesLeft()))
        throw ZylEngine::Exception("A tree geometry's vertex count is larger than the data.");
    if (vertexCount > uint32_t(MaxBufferVertices))
        throw ZylEngine::Exception("A tree geometry holds more than 65,536 vertices.");
    std::vector<uint8_t> vertexBytes(size_t(vertexCount) * size_t(mVertexSize));
    if (!vertexBytes.empty())
        stream->readExact(vertexBytes.data(), long(vertexBytes.size()), "tree vertices");

    const uint32_t indexCount = readU32(*stream, "a tree geometry's index count");
    if (uint64_t(indexCount) * 2 > uint64_t(stream->getBytesLeft()))
        throw ZylEngine::Exception("A tree geometry's index count is larger than the data.");
    std::vector<uint16_t> indexValues(indexCount);
    if (indexCount > 0)
        stream->readExact(indexValues.data(), long(indexCount) * 2, "tree indices");

    // A count of 0 leaves the current buffer in place, so the limits for the checks below then
    // come from that buffer, or are 0 if there is none.
    const long usableVertices =
        vertexCount > 0 ? long(vertexCount) : (vertexBuffer ? long(vertexBuffer->getVertexCount()) : 0);
    const long usableIndices = indexCount > 0 ? long(indexCount) : (indexBuffer ? long(indexBuffer->getIndexCount()) : 0);
    // Every index is checked, including those that no submesh range covers.
    for (uint16_t index : indexValues)
        if (long(index) >= usableVertices)
            throw ZylEngine::Exception("A tree geometry's index addresses no vertex.");

    int32_t submeshCount = 0;
    stream->readExact(&submeshCount, 4, "a tree geometry's submesh count");
    // The count is read as signed, so stored bytes of FFFFFFFF mean -1 and are taken as no
    // submeshes.
    if (submeshCount < 0)
        submeshCount = 0;
    // Each submesh needs at least 25 bytes even before its material. With 100 bytes left, a count
    // of 4 passes and 5 is refused.
    if (long(submeshCount) > stream->getBytesLeft() / SubmeshRecordSize)
        throw ZylEngine::Exception("A tree geometry's submesh count is larger than the data.");
    // Submeshes gather here first, so an exception halfway through leaves the member list
    // untouched.
    std::vector<ZylEngine::Tools::RefPointer<TreeSubmesh>> read;
    for (int32_t s = 0; s < submeshCount; ++s) {
        ZylEngine::Tools::RefPointer<TreeSubmesh> submesh(new TreeSubmesh());
        ZylGraphics::RenderOp& op = submesh->op;
        int32_t fields[4];
        uint32_t primitive = readU32(*stream, "a submesh's primitive type");
        uint8_t indexed = 0;
        stream->readExact(&indexed, 1, "a submesh's indexed flag");
        // The four values arrive in the order written: index start, index count, vertex start,
        // vertex count.
        stream->readExact(fields, 16, "a submesh's ranges");
        int32_t subMaterial = 0;
        stream->readExact(&subMaterial, 4, "a submesh's sub-material index");
        op.primitiveType = ZylGraphics::PrimitiveType(int32_t(primitive));
        op.indexed = indexed != 0;
        op.indexStart = fields[0];
        op.indexCount = fields[1];
        op.vertexStart = fields[2];
        op.vertexCount = fields[3];
        op.subMaterialIndex = subMaterial;
        // A range may end exactly at the limit: start 10 and count 5 fit 15 vertices, start 11
        // does not. The index range of an unindexed submesh only has to be non-negative.
        if (op.indexStart < 0 || op.indexCount < 0 || op.vertexStart < 0 || op.vertexCount < 0 ||
            long(op.vertexStart) + long(op.vertexCount) > usableVertices ||
            (op.indexed && long(op.indexStart) + long(op.indexCount) > usableIndices))
            throw ZylEngine::Exception("A tree submesh reaches outside its buffers.");
        submesh->material = new ZylGraphics::Material();
        // The material's data follows its record directly, so it must be consumed here for the
        // next record to start at the right byte.
        submesh->material->readStream(*stream);
        read.push_back(submesh);
    }

    // From here on the members are replaced; all stream reading and range checking is done.
    auto& manager = ZylGraphics::BufferManager::Get();
    if (vertexCount > 0) {
        ZylEngine::Tools::RefPointer<ZylGraphics::VertexBuffer> vertices(
            manager.createVertexBuffer(mVertexSize, int(vertexCount), 1));
        void* data = vertices->lock(ZylGraphics::LockDiscard);
        std::memcpy(data, vertexBytes.data(), vertexBytes.size());
        vertices->unlock();
        vertexBuffer = vertices;
    }
    if (indexCount > 0) {
        ZylEngine::Tools::RefPointer<ZylGraphics::IndexBuffer> indices(
            manager.createIndexBuffer(int(indexCount), ZylGraphics::Index16, 1));
        void* data = indices->lock(ZylGraphics::LockDiscard);
        std::memcpy(data, indexValues.data(), size_t(indexCount) * 2);
        indices->unlock();
        indexBuffer = indices;
    }
    // The submesh list is replaced even when it is empty, unlike the buffers, which survive a
    // count of 0.
    submeshes = std::move(read);
}

// The vertex size given to the base must agree with the declaration and with what
// TreeGeometryBuffer::addVertex() writes.
TreeGeometry::TreeGeometry() : TreeGeometryBase(int(BranchVertexSize)) { createDeclaration(); }

void TreeGeometry::createDeclaration()
{
    using namespace ZylGraphics;
    declaration.create();
    // Offsets follow the float order of TreeGeometryBuffer::addVertex(): position, normal, colour,
    // uv, then the tangent as texture coordinate set 1. The last element starts at 48 and takes 12
    // bytes, giving 60 per vertex.
    declaration->addComponent(0, SemanticPosition, ComponentFloat3, 0, 0);
    declaration->addComponent(0, SemanticNormal, ComponentFloat3, 12, 0);
    declaration->addComponent(0, SemanticColor, ComponentFloat4, 24, 0);
    declaration->addComponent(0, SemanticTextureCoordinate, ComponentFloat2, 40, 0);
    declaration->addComponent(0, SemanticTextureCoordinate, ComponentFloat3, 48, 1);
}

void TreeGeometry::buildTree(TreeMeshBuffer& meshBuffer) { build(meshBuffer.geometryBuffers); }

LeafGeometry::LeafGeometry() : TreeGeometryBase(int(LeafVertexSize)) { createDeclaration(); }

void LeafGeometry::createDeclaration()
{
    using namespace ZylGraphics;
    declaration.create();
    // Offsets follow TreeLeafGeometryBuffer::addVertex(). Set 1 holds the corner offset, and set 2
    // packs the leaf scalar with the two extra values, so a vertex ends at 56 + 12 = 68 bytes.
    declaration->addComponent(0, SemanticPosition, ComponentFloat3, 0, 0);
    declaration->addComponent(0, SemanticNormal, ComponentFloat3, 12, 0);
    declaration->addComponent(0, SemanticColor, ComponentFloat4, 24, 0);
    declaration->addComponent(0, SemanticTextureCoordinate, ComponentFloat2, 40, 0);
    declaration->addComponent(0, SemanticTextureCoordinate, ComponentFloat2, 48, 1);
    declaration->addComponent(0, SemanticTextureCoordinate, ComponentFloat3, 56, 2);
}

void LeafGeometry::import(TreeMeshBuffer& meshBuffer) { build(meshBuffer.leafGeometryBuffers); }

} // namespace ZylTrees
