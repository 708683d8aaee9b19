/*
 * Holds one level of detail: vertex and index buffers, submesh draw ranges, and optionally a
 * skeleton, animations and morphs. A single reader handles four section layouts, checking counts
 * against the bytes left and draw ranges against the buffers. The writer produces the Mesh5 layout
 * in the order the reader expects, so the two have to be changed together. Ray tests and texture
 * coordinate lines work on triangles gathered from the buffers, and the ray test keeps its
 * triangles cached between calls.
 */
#include "ZylGraphics/Mesh/MeshLOD.h"

#include <cfloat>
#include <cstring>

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Platform/Guid.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

using ZylEngine::Exception;
using ZylEngine::Math::Vector3;
using ZylEngine::Math::Vector4;

namespace {

// One signature per layout, the first field of a section body. readSection refuses a body whose
// signature does not belong to the layout its caller asked for.
constexpr uint32_t TagMesh1 = 0xBEEF0005;
constexpr uint32_t TagMesh2 = 0xBEEF0006;
constexpr uint32_t TagMesh4 = 0xBEEF0007;
constexpr uint32_t TagMesh5 = 0xBEEF0008;
// These two limits apply to the Mesh1 layout only; the other layouts are limited by the bytes left
// in the stream.
constexpr int MaxMesh1Vertices = 900000;
constexpr int MaxMesh1Indices = 2700000;
// Five 32-bit fields and one byte: 5 * 4 + 1 = 21. It must follow the fields read per submesh, as
// the count check divides by it.
constexpr long SubmeshRecordSize = 21;
// Five 32-bit fields: 5 * 4 = 20.
constexpr long ComponentRecordSize = 20;
// One 32-bit index and four vectors of three floats: 4 + 4 * 12 = 52.
constexpr long MorphVertexRecordSize = 52;
/// A name length and at least one more 32-bit field.
constexpr long MinimumNamedEntrySize = 8;

/// Reads the fixed-size fields of a section body, refusing to read past its end.
class BodyReader {
public:
    explicit BodyReader(const ZylEngine::Base::Stream& stream) : mStream(stream) {}

    long left() const { return mStream.getBytesLeft(); }
    void bytes(void* out, long count)
    {
        // Checked ahead of the read, so nothing is consumed from the stream when the field does
        // not fit.
        if (count > left())
            throw Exception("Invalid mesh stream: data ends early");
        mStream.readExact(out, count, "mesh data");
    }
    template <class T>
    T value()
    {
        // Filled with raw bytes from the stream, so T has to be a plain type whose size and byte
        // order match the file.
        T v;
        bytes(&v, long(sizeof(T)));
        return v;
    }
    int32_t i32() { return value<int32_t>(); }
    uint32_t u32() { return value<uint32_t>(); }
    float f32() { return value<float>(); }
    Vector3 vec3()
    {
        float v[3];
        bytes(v, sizeof(v));
        return Vector3(v[0], v[1], v[2]);
    }
    std::string string()
    {
        std::string s;
        ZylEngine::ReadStream(mStream, s);
        return s;
    }
    /// A count of records of at least recordSize bytes each that must fit in what is left.
    int32_t count(long recordSize, const char* message)
    {
        const int32_t n = i32();
        // Dividing avoids the overflow a multiplication could cause. With 100 bytes left and
        // records of 21 bytes, 100 / 21 allows 4 records, so a count of 5 is refused before any
        // memory is reserved for it.
        if (n < 0 || long(n) > left() / recordSize)
            throw Exception(message);
        return n;
    }

    const ZylEngine::Base::Stream& stream() const { return mStream; }

private:
    // Only a reference, so the stream must outlive the reader. Reads made directly on the stream
    // move the same position, which lets readSection mix both ways.
    const ZylEngine::Base::Stream& mStream;
};

uint32_t readIndex(const uint8_t* data, uint32_t i, bool wide)
{
    if (wide) {
        uint32_t v;
        // Copied bytewise because the data need not be aligned, with the index widened first so
        // that the offset is not computed in 32 bits.
        std::memcpy(&v, data + size_t(i) * 4, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, data + size_t(i) * 2, 2);
    return v;
}

void writeBytes(ZylEngine::Base::Stream& stream, const void* data, uint64_t count)
{
    if (count > 0)
        stream.writeData(data, long(count));
}

// Writes the object's bytes as they lie in memory, so callers cast to the exact width of the file
// field.
template <class T>
void writeValue(ZylEngine::Base::Stream& stream, const T& value)
{
    stream.writeData(&value, long(sizeof(T)));
}

void writeVector3(ZylEngine::Base::Stream& stream, const Vector3& v)
{
    const float f[3] = {v.x, v.y, v.z};
    stream.writeData(f, long(sizeof(f)));
}

} // namespace

MeshLOD::MeshLOD()
{
    resetCacheString();
}

// Copies member by member, so the copy has the same cache string as its source until
// resetCacheString is called.
MeshLOD::MeshLOD(const MeshLOD& other) = default;
MeshLOD& MeshLOD::operator=(const MeshLOD& other) = default;
MeshLOD::~MeshLOD() = default;

void MeshLOD::setVertexBuffer(VertexBuffer* buffer)
{
    if (!buffer)
        throw Exception("A mesh level of detail needs a vertex buffer");
    mVertexBuffer = buffer;
    const uint64_t bytes = buffer->getSizeInBytes();
    // Keeps a copy of the vertices in main memory, which MeshInstance uses as the base for
    // morphing without locking this buffer. The buffer must therefore hold its final content when
    // it is passed in.
    const void* data = buffer->lock(LockReadOnly);
    mVertexCache.setCopy(static_cast<const unsigned char*>(data), unsigned(bytes));
    buffer->unlock();
}

void MeshLOD::setSkeleton(Skeleton* skeleton)
{
    mSkeleton = skeleton;
    // A different skeleton makes this a different level for anything keyed by the string, so a new
    // one is issued.
    resetCacheString();
}

const RenderOp& MeshLOD::getSubmesh(int index) const
{
    if (index < 0 || size_t(index) >= mSubmeshes.size())
        throw Exception("Invalid submesh index");
    return mSubmeshes[size_t(index)];
}

void MeshLOD::setBounds(const ZylEngine::Math::AABB& bounds)
{
    mBounds.set(bounds);
    // Derived from the box here, so box and sphere stay in step whenever the bounds are set
    // through this method.
    mSphere.center = mBounds.getCenter();
    mSphere.radius = mBounds.getExtent().length();
}

void MeshLOD::resetCacheString()
{
    mCacheString = ZylEngine::Platform::Guid::generateString();
}

void MeshLOD::clear()
{
    mIndexBuffer.release();
    mVertexBuffer.release();
    mVertexDeclaration.release();
    mInstancingDeclaration.release();
    mSubmeshes.clear();
    mSkeleton.release();
    mAnimations.clear();
}

void MeshLOD::readMesh1Section(const ZylEngine::Base::Stream& stream) { readSection(stream, Kind::Mesh1); }
// Despite its name it reads the Mesh2 layout, which Mesh::_finalize uses for MESH2 sections.
void MeshLOD::readMesh3Section(const ZylEngine::Base::Stream& stream) { readSection(stream, Kind::Mesh2); }
void MeshLOD::readMesh4Section(const ZylEngine::Base::Stream& stream) { readSection(stream, Kind::Mesh4); }
void MeshLOD::readMesh5Section(const ZylEngine::Base::Stream& stream) { readSection(stream, Kind::Mesh5); }

// Fills the members while reading, so an exception midway leaves the level partly loaded.
// Mesh::_finalize adds a level to its list only after this has returned.
void MeshLOD::readSection(const ZylEngine::Base::Stream& stream, Kind kind)
{
    BodyReader in(stream);
    // Indexed by the numeric value of Kind, so the order here has to follow that enumeration.
    static const uint32_t tags[] = {TagMesh1, TagMesh2, TagMesh4, TagMesh5};
    if (in.u32() != tags[int(kind)])
        throw Exception("Invalid mesh signature");

    const Vector3 boundsMin = in.vec3();
    const Vector3 boundsMax = in.vec3();
    setBounds(ZylEngine::Math::AABB(boundsMin, boundsMax));
    // The stored sphere is read and replaced by the one around the box.
    in.vec3();
    in.f32();

    const int32_t submeshCount = in.count(SubmeshRecordSize, "Invalid submesh count in mesh stream");
    // Kept aside until the vertex and index counts are known, as the ranges can be checked only
    // then.
    std::vector<RenderOp> submeshes(static_cast<size_t>(submeshCount));
    for (RenderOp& op : submeshes) {
        op.vertexStart = in.i32();
        op.vertexCount = in.i32();
        op.indexStart = in.i32();
        op.indexCount = in.i32();
        op.subMaterialIndex = in.i32();
        op.indexed = in.value<uint8_t>() != 0;
        // The primitive type is not stored in the section; submeshes that are read in are triangle
        // lists.
        op.primitiveType = PrimitiveTriangleList;
    }

    // The vertex layout.
    struct FileComponent {
        uint32_t stream, offset, semantic, type, index;
    };
    std::vector<FileComponent> components;
    if (kind == Kind::Mesh1) {
        // This layout stores four presence flags instead of a component list, and the components
        // follow the position in a fixed order. Flags 1, 1, 0, 0 give the position at 0, texture
        // coordinates at 12, normals at 20 and a vertex of 32 bytes.
        uint8_t flags[4];
        in.bytes(flags, 4);
        components.push_back({0, 0, SemanticPosition, ComponentFloat3, 0});
        uint32_t size = 12;
        if (flags[0]) {
            components.push_back({0, size, SemanticTextureCoordinate, ComponentFloat2, 0});
            size += 8;
        }
        if (flags[1]) {
            components.push_back({0, size, SemanticNormal, ComponentFloat3, 0});
            size += 12;
        }
        if (flags[2]) {
            components.push_back({0, size, SemanticTextureCoordinate, ComponentFloat3, 2});
            size += 12;
        }
        if (flags[3]) {
            // The running size is not advanced after this pair, since the vertex size is summed up
            // from the components below.
            components.push_back({0, size, SemanticTextureCoordinate, ComponentFloat4, 3});
            components.push_back({0, size + 16, SemanticTextureCoordinate, ComponentFloat4, 4});
        }
    } else {
        const int32_t count = in.count(ComponentRecordSize, "Invalid component count in mesh stream");
        components.resize(size_t(count));
        for (FileComponent& c : components) {
            c.stream = in.u32();
            c.offset = in.u32();
            c.semantic = in.u32();
            c.type = in.u32();
            c.index = in.u32();
        }
    }
    // The vertex size is the sum of the component sizes, so a layout with padding between
    // components cannot be described.
    uint64_t vertexSize = 0;
    for (const FileComponent& c : components)
        vertexSize += uint64_t(VertexDeclaration::getComponentSize(int(c.type)));
    // Keeps every component inside the vertex. The sum is made in 64 bits, so a huge offset cannot
    // wrap round and pass.
    for (const FileComponent& c : components)
        if (uint64_t(c.offset) + uint64_t(VertexDeclaration::getComponentSize(int(c.type))) > vertexSize)
            throw Exception("Invalid vertex component in mesh stream");

    Renderer* renderer = Renderer::Get();
    // The declarations are created by the renderer, so even loading a mesh requires one to exist.
    if (!renderer)
        throw Exception("No renderer to create a vertex declaration");
    mVertexDeclaration = renderer->createVertexDeclaration();
    mInstancingDeclaration = renderer->createVertexDeclaration();
    for (const FileComponent& c : components) {
        // Both declarations get the mesh's own components; the instancing one is then extended
        // with per-instance data.
        for (VertexDeclaration* declaration : {mVertexDeclaration.get(), mInstancingDeclaration.get()})
            declaration->addComponent(int(c.stream), VertexComponentSemantic(c.semantic),
                                      VertexComponentType(c.type), int(c.offset), int(c.index));
    }
    // Adds four rows of four floats on stream 1 at offsets 0, 16, 32 and 48, as texture
    // coordinates 4 to 7. An instance therefore takes 64 bytes in the buffer given to
    // renderInstanced.
    for (int row = 0; row < 4; ++row)
        mInstancingDeclaration->addComponent(1, SemanticTextureCoordinate, ComponentFloat4, row * 16, 4 + row);

    // Vertices.
    const int32_t vertexCount = in.i32();
    if (kind == Kind::Mesh1 && !ZylEngine::Math::checkRange(vertexCount, 0, MaxMesh1Vertices))
        throw Exception("Invalid vertex count in mesh stream");
    // With 3200 bytes left and vertices of 32 bytes, at most 100 vertices pass. A vertex size of 0
    // needs its own test, because the product would then be 0 and any count would seem to fit.
    if (vertexCount < 0 || (vertexCount > 0 && vertexSize == 0) ||
        uint64_t(vertexCount) * vertexSize > uint64_t(in.left()))
        throw Exception("Invalid vertex count in mesh stream");
    const uint64_t vertexBytes = uint64_t(vertexCount) * vertexSize;

    VertexBuffer* vertexBuffer = BufferManager::Get().createVertexBuffer(int(vertexSize), vertexCount, 1);
    mVertexBuffer = vertexBuffer;
    void* vertexMemory = vertexBuffer->lock(LockDiscard);
    // Goes straight into the locked buffer; the length was compared with the bytes left just
    // above.
    stream.readExact(vertexMemory, long(vertexBytes), "mesh vertices");
    vertexBuffer->unlock();
    // Locked a second time for reading, as the first lock was for filling the buffer. The cache is
    // the main-memory copy that morphing starts from.
    const void* readBack = vertexBuffer->lock(LockReadOnly);
    mVertexCache.setCopy(static_cast<const unsigned char*>(readBack), unsigned(vertexBytes));
    vertexBuffer->unlock();

    // Indices.
    bool hasIndices = true;
    int32_t indexType = 0;
    int32_t indexCount = 0;
    // The field order differs: Mesh1 stores the count first and the type only when the count is
    // positive, while the others store the type first.
    if (kind == Kind::Mesh1) {
        indexCount = in.i32();
        if (indexCount > MaxMesh1Indices)
            throw Exception("Invalid index count in mesh stream");
        hasIndices = indexCount > 0;
        if (hasIndices)
            indexType = in.i32();
    } else {
        indexType = in.i32();
        // In Mesh5 a negative type means that there are no indices, and no count follows it.
        // writeMesh5Section writes -1 for this.
        if (kind == Kind::Mesh5 && indexType < 0)
            hasIndices = false;
        else
            indexCount = in.i32();
    }
    if (hasIndices) {
        // Zero stands for 16-bit indices, and any other type is read as 32-bit.
        const bool wide = indexType != 0;
        const uint64_t indexBytes = uint64_t(indexCount) * (wide ? 4u : 2u);
        // A negative count becomes a huge unsigned product above, so the sign is tested here
        // before the product is used as a size.
        if (indexCount < 0 || indexBytes > uint64_t(in.left()))
            throw Exception("Invalid index count in mesh stream");
        // Held in memory first, so that the indices can be checked before an index buffer is
        // created from them.
        std::vector<uint8_t> indices(indexBytes);
        in.bytes(indices.data(), long(indexBytes));
        // With 100 vertices the highest index accepted is 99. This keeps draws and triangle
        // lookups within the vertex buffer.
        for (uint32_t i = 0; i < uint32_t(indexCount); ++i)
            if (readIndex(indices.data(), i, wide) >= uint32_t(vertexCount))
                throw Exception("Invalid index in mesh stream");
        IndexBuffer* indexBuffer =
            BufferManager::Get().createIndexBuffer(indexCount, wide ? Index32 : Index16, 1);
        mIndexBuffer = indexBuffer;
        void* indexMemory = indexBuffer->lock(LockDiscard);
        // An empty vector may return a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (indexBytes > 0)
            std::memcpy(indexMemory, indices.data(), indexBytes);
        indexBuffer->unlock();
    }

    // Every submesh must draw inside the buffers just read.
    const int64_t heldIndices = mIndexBuffer ? int64_t(mIndexBuffer->getIndexCount()) : -1;
    for (const RenderOp& op : submeshes) {
        // Start and count are added in 64 bits, since two large 32-bit values could overflow and
        // appear to fit.
        const bool vertexRangeOk = op.vertexStart >= 0 && op.vertexCount >= 0 &&
                                   int64_t(op.vertexStart) + op.vertexCount <= vertexCount;
        const bool indexRangeOk = !op.indexed || (op.indexStart >= 0 && op.indexCount >= 0 &&
                                                  int64_t(op.indexStart) + op.indexCount <= heldIndices);
        if (!vertexRangeOk || !indexRangeOk)
            throw Exception("Invalid submesh range in mesh stream");
    }
    mSubmeshes.insert(mSubmeshes.end(), submeshes.begin(), submeshes.end());

    // The two older layouts end here and carry no skeleton, animations or morphs of their own.
    if (kind == Kind::Mesh1 || kind == Kind::Mesh2)
        return;

    // Skeleton and animations.
    if (in.value<uint8_t>() != 0) {
        ZylEngine::Tools::RefPointer<Skeleton> skeleton(new Skeleton());
        // Attached before it is read, which also renews the cache string.
        setSkeleton(skeleton.get());
        skeleton->readStream(stream);
    }
    const int32_t animationCount = in.count(MinimumNamedEntrySize, "Invalid animation count in mesh stream");
    for (int32_t i = 0; i < animationCount; ++i) {
        const std::string name = in.string();
        ZylEngine::Tools::RefPointer<ZylEngine::Tools::Animation> animation(new ZylEngine::Tools::Animation());
        animation->readStream(stream);
        // If a name occurs twice, the later animation replaces the earlier one.
        mAnimations[name] = animation;
    }
    if (kind == Kind::Mesh4)
        return;

    // Morphs.
    const int32_t morphCount = in.count(MinimumNamedEntrySize, "Invalid morph count in mesh stream");
    for (int32_t i = 0; i < morphCount; ++i) {
        const std::string name = in.string();
        ZylEngine::Tools::RefPointer<MeshLODMorph> morph(new MeshLODMorph());
        mMorphs[name] = morph;
        const int32_t count = in.count(MorphVertexRecordSize, "Invalid morph vertex count in mesh stream");
        morph->vertices.reserve(size_t(count));
        for (int32_t k = 0; k < count; ++k) {
            // Checked against this level's vertices, so that a stored morph refers only to
            // vertices that exist.
            const int32_t index = in.i32();
            if (index < 0 || index >= vertexCount)
                throw Exception("Invalid morph vertex index in mesh stream");
            const Vector3 positionMinus = in.vec3();
            const Vector3 normalMinus = in.vec3();
            const Vector3 positionPlus = in.vec3();
            const Vector3 normalPlus = in.vec3();
            // The minus pair comes before the plus pair in the file, and writeMesh5Section keeps
            // to the same order.
            morph->vertices.emplace_back(index, positionMinus, normalMinus, positionPlus, normalPlus);
        }
    }
}

void MeshLOD::writeMesh5Section(ZylEngine::Base::Stream* stream)
{
    if (!stream)
        throw Exception("No stream to write a mesh level of detail to");
    // Tested before the first byte is written, so a level without these parts leaves the stream
    // untouched.
    if (!mVertexDeclaration || !mVertexBuffer)
        throw Exception("A mesh level of detail needs a vertex declaration and a vertex buffer to be written");
    ZylEngine::Base::Stream& out = *stream;

    writeValue(out, TagMesh5);
    writeVector3(out, mBounds.getMin());
    writeVector3(out, mBounds.getMax());
    // The reader discards the stored sphere and derives its own, but the four floats must be there
    // to keep the later fields in place.
    writeVector3(out, mSphere.center);
    writeValue(out, mSphere.radius);

    writeValue(out, int32_t(mSubmeshes.size()));
    for (const RenderOp& op : mSubmeshes) {
        // The primitive type is left out, and the reader sets a triangle list in its place.
        const int32_t fields[5] = {op.vertexStart, op.vertexCount, op.indexStart, op.indexCount, op.subMaterialIndex};
        out.writeData(fields, long(sizeof(fields)));
        writeValue(out, uint8_t(op.indexed ? 1 : 0));
    }

    const auto& components = mVertexDeclaration->getVertexComponentList();
    writeValue(out, int32_t(components.size()));
    for (const VertexComponent& c : components) {
        const uint32_t fields[5] = {uint32_t(c.stream), uint32_t(c.offset), uint32_t(c.semantic), uint32_t(c.type),
                                    uint32_t(c.index)};
        out.writeData(fields, long(sizeof(fields)));
    }

    writeValue(out, int32_t(mVertexBuffer->getVertexCount()));
    const void* vertices = mVertexBuffer->lock(LockReadOnly);
    // The reader works out this length as the vertex count times the summed component sizes. The
    // buffer's size has to equal that product, or the fields after it are read from the wrong
    // place.
    writeBytes(out, vertices, mVertexBuffer->getSizeInBytes());
    mVertexBuffer->unlock();

    if (mIndexBuffer) {
        writeValue(out, int32_t(mIndexBuffer->getIndexType() == Index16 ? 0 : 1));
        writeValue(out, int32_t(mIndexBuffer->getIndexCount()));
        const void* indices = mIndexBuffer->lock(LockReadOnly);
        writeBytes(out, indices, mIndexBuffer->getSizeInBytes());
        mIndexBuffer->unlock();
    } else {
        // Stands in for the index type and is not followed by a count.
        writeValue(out, int32_t(-1));
    }

    // A presence byte, so that the reader knows whether skeleton data comes next.
    writeValue(out, uint8_t(mSkeleton ? 1 : 0));
    if (mSkeleton)
        mSkeleton->writeStream(out);

    writeValue(out, int32_t(mAnimations.size()));
    for (const auto& [name, animation] : mAnimations) {
        ZylEngine::WriteStream(out, name);
        animation->writeStream(out);
    }

    writeValue(out, int32_t(mMorphs.size()));
    for (const auto& [name, morph] : mMorphs) {
        ZylEngine::WriteStream(out, name);
        writeValue(out, int32_t(morph->vertices.size()));
        for (const MeshLODMorphVertex& v : morph->vertices) {
            writeValue(out, int32_t(v.index));
            writeVector3(out, v.positionMinus);
            writeVector3(out, v.normalMinus);
            writeVector3(out, v.positionPlus);
            writeVector3(out, v.normalPlus);
        }
    }
}

// Sets neither material nor bone matrices, so the draws use whatever the renderer currently holds
// for those.
void MeshLOD::render(Renderer& renderer)
{
    renderer.setVertexDeclaration(mVertexDeclaration.get());
    renderer.setInstanceBuffer(nullptr);
    renderer.setVertexBuffer(mVertexBuffer.get());
    renderer.setIndexBuffer(mIndexBuffer.get());
    for (const RenderOp& op : mSubmeshes)
        renderer.render(op);
}

// The instances buffer has to match the extra stream 1 components that readSection adds to the
// instancing declaration.
void MeshLOD::renderInstanced(Renderer& renderer, int instanceCount, VertexBuffer* instances)
{
    renderer.setInstanceCount(instanceCount);
    renderer.setVertexDeclaration(mInstancingDeclaration.get());
    renderer.setInstanceBuffer(instances);
    renderer.setVertexBuffer(mVertexBuffer.get());
    renderer.setIndexBuffer(mIndexBuffer.get());
    for (const RenderOp& op : mSubmeshes)
        renderer.render(op);
    // Nothing else turns instancing off, and the next plain draw must not inherit it.
    renderer.setInstanceCount(0);
}

// Appends three vertex numbers per triangle, taken from the whole buffers without regard to the
// submesh ranges.
void MeshLOD::collectTriangles(std::vector<uint32_t>& corners) const
{
    const uint32_t vertexCount = mVertexBuffer ? mVertexBuffer->getVertexCount() : 0;
    if (!mIndexBuffer) {
        // Without indices the vertices are taken in threes, and a remainder is dropped: 7 vertices
        // give the triangles 0, 1, 2 and 3, 4, 5.
        for (uint32_t i = 0; i + 2 < vertexCount; i += 3)
            corners.insert(corners.end(), {i, i + 1, i + 2});
        return;
    }
    const uint32_t indexCount = mIndexBuffer->getIndexCount();
    const bool wide = mIndexBuffer->getIndexType() != Index16;
    const auto* data = static_cast<const uint8_t*>(mIndexBuffer->lock(LockReadOnly));
    for (uint32_t i = 0; data && i + 2 < indexCount; i += 3) {
        const uint32_t a = readIndex(data, i, wide);
        const uint32_t b = readIndex(data, i + 1, wide);
        const uint32_t c = readIndex(data, i + 2, wide);
        // Callers use these numbers to address vertex memory directly, so a triangle with a corner
        // outside the buffer is left out.
        if (a < vertexCount && b < vertexCount && c < vertexCount)
            corners.insert(corners.end(), {a, b, c});
    }
    mIndexBuffer->unlock();
}

void MeshLOD::buildCollisionTriangleCache()
{
    // Emptied first, so that a rebuild does not add the triangles twice and an early return leaves
    // no old ones.
    mCollisionTriangles.clear();
    if (!mVertexDeclaration || !mVertexBuffer)
        return;
    const int offset = mVertexDeclaration->getComponentOffset(SemanticPosition);
    const uint32_t stride = mVertexBuffer->getVertexSize();
    // A position takes 12 bytes, three floats, and must lie wholly inside the vertex.
    if (offset < 0 || uint32_t(offset) + 12 > stride)
        return;
    std::vector<uint32_t> corners;
    // Finishes with the index buffer before the vertex buffer is locked, so the two locks do not
    // overlap.
    collectTriangles(corners);
    const auto* vertices = static_cast<const uint8_t*>(mVertexBuffer->lock(LockReadOnly));
    auto position = [&](uint32_t vertex) {
        float p[3];
        std::memcpy(p, vertices + size_t(vertex) * stride + size_t(offset), sizeof(p));
        return Vector3(p[0], p[1], p[2]);
    };
    for (size_t i = 0; vertices && i + 2 < corners.size(); i += 3)
        mCollisionTriangles.emplace_back(position(corners[i]), position(corners[i + 1]), position(corners[i + 2]));
    mVertexBuffer->unlock();
}

bool MeshLOD::rayIntersect(const ZylEngine::Math::Matrix& transform, const ZylEngine::Math::Ray& ray, Vector3& hit,
                           Vector3& normal, float& distance)
{
    // The list is built at the first test and then reused. After the vertices or indices change,
    // buildCollisionTriangleCache has to be called for later tests to see it. A level that yields
    // no triangles tries again on each call.
    if (mCollisionTriangles.empty())
        buildCollisionTriangleCache();
    float best = FLT_MAX;
    bool found = false;
    for (const ZylEngine::Math::Triangle& triangle : mCollisionTriangles) {
        Vector3 point;
        Vector3 triangleNormal;
        if (!triangle.rayIntersect(ray, transform, false, point, triangleNormal))
            continue;
        const float d = (point - ray.origin).length();
        // Keeps the hit nearest to the ray's origin, and the earlier triangle when two are equally
        // far. The output arguments are written only here, so a miss leaves the caller's values as
        // they were.
        if (d < best) {
            best = d;
            found = true;
            distance = d;
            hit = point;
            normal = triangleNormal;
        }
    }
    return found;
}

// Appends three lines per triangle, each packed as start u, start v, end u, end v. An edge shared
// by two triangles appears twice; the unique mode of Mesh::getUVLineList is there to filter such
// repeats.
void MeshLOD::getUVLineList(std::vector<Vector4>& lines) const
{
    if (!mVertexDeclaration || !mVertexBuffer)
        return;
    const int offset = mVertexDeclaration->getComponentOffset(SemanticTextureCoordinate);
    const uint32_t stride = mVertexBuffer->getVertexSize();
    // Needs two floats, 8 bytes, inside the vertex; otherwise the list is left unchanged.
    if (offset < 0 || uint32_t(offset) + 8 > stride)
        return;
    std::vector<uint32_t> corners;
    collectTriangles(corners);
    const auto* vertices = static_cast<const uint8_t*>(mVertexBuffer->lock(LockReadOnly));
    auto uv = [&](uint32_t vertex) {
        float t[2];
        std::memcpy(t, vertices + size_t(vertex) * stride + size_t(offset), sizeof(t));
        return std::pair<float, float>(t[0], t[1]);
    };
    for (size_t i = 0; vertices && i + 2 < corners.size(); i += 3) {
        const auto a = uv(corners[i]);
        const auto b = uv(corners[i + 1]);
        const auto c = uv(corners[i + 2]);
        lines.emplace_back(a.first, a.second, b.first, b.second);
        lines.emplace_back(b.first, b.second, c.first, c.second);
        lines.emplace_back(c.first, c.second, a.first, a.second);
    }
    mVertexBuffer->unlock();
}

} // namespace ZylGraphics
