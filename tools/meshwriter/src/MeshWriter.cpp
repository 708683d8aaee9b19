/*
 * Turns plain mesh descriptions into the bytes of a mesh file, and builds sample shapes to
 * describe. Low-level values go through ByteWriter, which appends to a list owned by its caller;
 * writeBody joins head, vertices, indices and the extras of the kind, and addLOD wraps that body
 * as a named section behind the magic number. Nothing reaches the disk before save. The shape
 * functions start from shapeBase, add quads, and must call finishShape last, since it settles the
 * index form, the submesh and the bounds. Counts are written as given and are not compared with
 * the data beside them.
 */
#include "ZylMeshWriter/MeshWriter.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/Animation.h"

namespace ZylMeshWriter {

namespace {

// Holds a reference, so the list must outlive the writer. It only appends, which lets addSection
// continue a list that already has content.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : mOut(out) {}

    void u8(uint8_t v) { mOut.push_back(v); }
    void u16(uint16_t v)
    {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    // Shifting puts the low byte first on any host: 0x4F424431 becomes 31 44 42 4F.
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            u8(uint8_t(v >> (8 * i)));
    }
    // The conversion keeps the bit pattern, so -1 is written as FF FF FF FF.
    void i32(int32_t v) { u32(uint32_t(v)); }
    void f32(float v)
    {
        uint32_t bits;
        // Copies the bit pattern instead of converting the value: 1.0f is 0x3F800000 and is
        // written as 00 00 80 3F.
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    void vec3(const Vector3& v)
    {
        f32(v.x);
        f32(v.y);
        f32(v.z);
    }
    void quat(const Quaternion& q)
    {
        f32(q.x);
        f32(q.y);
        f32(q.z);
        f32(q.w);
    }
    // A 32-bit length and then the characters, with no terminator: "MESH" takes 8 bytes, and an
    // empty string is just four zero bytes.
    void string(const std::string& s)
    {
        u32(uint32_t(s.size()));
        bytes(s.data(), s.size());
    }
    void bytes(const void* data, size_t count)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        mOut.insert(mOut.end(), p, p + count);
    }
    // Writes no length; where a reader needs one, the caller writes it first.
    void bytes(const std::vector<uint8_t>& data) { mOut.insert(mOut.end(), data.begin(), data.end()); }

private:
    std::vector<uint8_t>& mOut;
};

// The head takes 48 bytes (tag, ten floats, submesh count), followed by 21 bytes per submesh: five
// 32-bit values and one flag byte.
void writeHead(ByteWriter& w, SectionKind kind, const LevelOfDetail& lod)
{
    w.u32(sectionTag(kind));
    w.vec3(lod.boundsMin);
    w.vec3(lod.boundsMax);
    w.vec3(lod.sphereCenter);
    w.f32(lod.sphereRadius);
    w.i32(int32_t(lod.submeshes.size()));
    for (const Submesh& s : lod.submeshes) {
        w.i32(s.vertexStart);
        w.i32(s.vertexCount);
        w.i32(s.indexStart);
        w.i32(s.indexCount);
        w.i32(s.subMaterial);
        w.u8(s.indexed ? 1 : 0);
    }
}

void writeComponents(ByteWriter& w, const std::vector<Component>& components)
{
    w.i32(int32_t(components.size()));
    for (const Component& c : components) {
        w.u32(c.stream);
        w.u32(c.offset);
        w.u32(c.semantic);
        w.u32(c.type);
        w.u32(c.usageIndex);
    }
}

void writeIndexData(ByteWriter& w, const LevelOfDetail& lod)
{
    for (uint32_t index : lod.indices) {
        // The 16-bit form keeps only the low half of an index, so 65536 would be written as 0.
        // Shapes with more than 65536 vertices need a non-zero index type.
        if (lod.indexType == 0)
            w.u16(uint16_t(index));
        else
            w.u32(index);
    }
}

// The override changes the number alone; the indices that follow still come from the list, which
// is how a test gets a count that disagrees with its data.
int32_t indexCountField(const LevelOfDetail& lod)
{
    return lod.indexCountField ? *lod.indexCountField : int32_t(lod.indices.size());
}

void writeSkeletonAndAnimations(ByteWriter& w, const LevelOfDetail& lod)
{
    w.u8(lod.hasSkeleton ? 1 : 0);
    if (lod.hasSkeleton)
        w.bytes(writeSkeleton(lod.bones));
    // Written even when there is no skeleton; an empty list still takes four bytes for its zero
    // count.
    w.bytes(writeAnimationList(lod.animations));
}

} // namespace

const char* sectionName(SectionKind kind)
{
    switch (kind) {
    case SectionKind::Mesh1: return "MESH";
    case SectionKind::Mesh2: return "MESH2";
    case SectionKind::Mesh4: return "MESH4";
    case SectionKind::Mesh5: return "MESH5";
    }
    return "";
}

uint32_t sectionTag(SectionKind kind)
{
    switch (kind) {
    case SectionKind::Mesh1: return 0xBEEF0005;
    case SectionKind::Mesh2: return 0xBEEF0006;
    case SectionKind::Mesh4: return 0xBEEF0007;
    case SectionKind::Mesh5: return 0xBEEF0008;
    }
    return 0;
}

uint32_t componentSize(uint32_t type)
{
    switch (type) {
    case Float1: return 4;
    case Float2: return 8;
    case Float3: return 12;
    case Float4: return 16;
    // The plain numbers are codes without a name in ComponentType; their sizes are still needed to
    // work out a stride.
    case 4: return 2;
    case 5: return 4;
    case 6: return 6;
    case Short4: return 8;
    case 8: return 4;
    case 9: return 4;
    // An unknown code adds nothing to the vertex size, so a list of only such codes gives a stride
    // of 0, which computeBounds has to check for.
    default: return 0;
    }
}

// Adds sizes and ignores offsets and streams, so the result is the stride only for tightly packed
// vertices in one stream.
uint32_t vertexSize(const std::vector<Component>& components)
{
    uint32_t size = 0;
    for (const Component& c : components)
        size += componentSize(c.type);
    return size;
}

std::vector<Component> componentsOf(const Mesh1Layout& layout)
{
    std::vector<Component> list{{0, 0, Position, Float3, 0}};
    // Running offset of the next part. With every part present the offsets are 0, 12, 20, 32, 44
    // and 60, and the vertex is 76 bytes long.
    uint32_t size = 12;
    if (layout.texCoord) {
        list.push_back({0, size, TexCoord, Float2, 0});
        size += 8;
    }
    if (layout.normal) {
        list.push_back({0, size, Normal, Float3, 0});
        size += 12;
    }
    if (layout.texCoord3) {
        list.push_back({0, size, TexCoord, Float3, 2});
        size += 12;
    }
    if (layout.texCoord4Pair) {
        list.push_back({0, size, TexCoord, Float4, 3});
        list.push_back({0, size + 16, TexCoord, Float4, 4});
    }
    return list;
}

uint32_t vertexSize(const Mesh1Layout& layout)
{
    return vertexSize(componentsOf(layout));
}

// Parents are stored by name, not by index. Each bone takes its two strings plus 44 bytes: 12 for
// position, 16 for orientation, 12 for scale and 4 for length.
std::vector<uint8_t> writeSkeleton(const std::vector<Bone>& bones)
{
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.i32(int32_t(bones.size()));
    for (const Bone& b : bones) {
        w.string(b.name);
        w.string(b.parent);
        w.vec3(b.position);
        w.quat(b.orientation);
        w.vec3(b.scale);
        w.f32(b.length);
    }
    return out;
}

std::vector<uint8_t> writeAnimationList(const std::vector<NamedAnimation>& animations)
{
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.i32(int32_t(animations.size()));
    for (const NamedAnimation& a : animations) {
        w.string(a.name);
        // No length precedes the stream, so a reader must find its end from the stream's own
        // content before it can read the next name.
        w.bytes(a.stream);
    }
    return out;
}

std::vector<uint8_t> animationBytes(const ZylEngine::Tools::Animation& animation)
{
    ZylEngine::IO::MemoryStream stream;
    animation.writeStream(stream);
    const auto* data = reinterpret_cast<const uint8_t*>(stream.getData());
    // Copied out because the memory stream is local and ends with this function.
    return std::vector<uint8_t>(data, data + stream.getSize());
}

// Mesh1 has a form of its own and returns early. The other kinds share one path and stop at
// different points: Mesh2 after the indices, Mesh4 after skeleton and animations, Mesh5 after the
// morphs.
std::vector<uint8_t> writeBody(SectionKind kind, const LevelOfDetail& lod)
{
    std::vector<uint8_t> out;
    ByteWriter w(out);
    writeHead(w, kind, lod);

    if (kind == SectionKind::Mesh1) {
        w.u8(lod.mesh1Layout.texCoord);
        w.u8(lod.mesh1Layout.normal);
        w.u8(lod.mesh1Layout.texCoord3);
        w.u8(lod.mesh1Layout.texCoord4Pair);
        w.i32(lod.vertexCount);
        w.bytes(lod.vertices);
        const int32_t count = indexCountField(lod);
        // Here the count comes before the index type, and a count of zero or less ends the body.
        // The other kinds write the type first and then the count, even when it is zero.
        w.i32(count);
        if (count > 0) {
            w.i32(lod.indexType);
            writeIndexData(w, lod);
        }
        return out;
    }

    writeComponents(w, lod.components);
    w.i32(lod.vertexCount);
    w.bytes(lod.vertices);
    if (kind == SectionKind::Mesh5 && lod.indexType < 0) {
        // The -1 stands in place of the index type and ends the index part: neither count nor
        // indices follow it.
        w.i32(-1);
    } else {
        w.i32(lod.indexType < 0 ? 0 : lod.indexType);
        w.i32(indexCountField(lod));
        writeIndexData(w, lod);
    }
    if (kind == SectionKind::Mesh2)
        return out;

    writeSkeletonAndAnimations(w, lod);
    if (kind == SectionKind::Mesh4)
        return out;

    w.i32(int32_t(lod.morphs.size()));
    for (const Morph& m : lod.morphs) {
        w.string(m.name);
        w.i32(int32_t(m.vertices.size()));
        // Each entry takes 52 bytes, an index and four vectors.
        for (const MorphVertex& v : m.vertices) {
            w.i32(v.index);
            w.vec3(v.positionMinus);
            w.vec3(v.normalMinus);
            w.vec3(v.positionPlus);
            w.vec3(v.normalPlus);
        }
    }
    return out;
}

// These are the bytes of MeshFileMagic, low byte first; the two must be changed together.
MeshFile::MeshFile() : mBytes{0x31, 0x44, 0x42, 0x4F} {}

void MeshFile::addLOD(SectionKind kind, const LevelOfDetail& lod)
{
    addSection(sectionName(kind), writeBody(kind, lod));
}

void MeshFile::addSkeleton(const std::vector<Bone>& bones)
{
    addSection("SKELETON", writeSkeleton(bones));
}

void MeshFile::addAnimations(const std::vector<NamedAnimation>& animations)
{
    addSection("ANIMATION", writeAnimationList(animations));
}

// The size counts the body alone, not the name or the size field. For "MESH5" 13 bytes come before
// the body: 4 for the name length, 5 for the name and 4 for the size.
void MeshFile::addSection(const std::string& name, const std::vector<uint8_t>& body)
{
    ByteWriter w(mBytes);
    w.string(name);
    w.u32(uint32_t(body.size()));
    w.bytes(body);
}

void MeshFile::save(const std::string& path) const
{
    // Binary mode keeps bytes equal to a newline from being translated on Windows; an existing
    // file is replaced.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        throw std::runtime_error("Cannot open " + path + " for writing");
    file.write(reinterpret_cast<const char*>(mBytes.data()), std::streamsize(mBytes.size()));
    if (!file)
        throw std::runtime_error("Cannot write " + path);
}

void computeBounds(LevelOfDetail& lod)
{
    const std::vector<Component> components =
        lod.components.empty() ? componentsOf(lod.mesh1Layout) : lod.components;
    const uint32_t stride = vertexSize(components);
    // The wider signed type leaves room for -1 as "no position component" beside every 32-bit
    // offset.
    int64_t offset = -1;
    for (const Component& c : components)
        if (c.semantic == Position) {
            offset = c.offset;
            break;
        }
    Vector3 lo(0.0f, 0.0f, 0.0f), hi(0.0f, 0.0f, 0.0f);
    bool first = true;
    if (offset >= 0 && stride > 0) {
        // Goes by the bytes present, not by vertexCount, and stops before a position that is cut
        // short at the end.
        for (size_t at = size_t(offset); at + 12 <= lod.vertices.size(); at += stride) {
            float p[3];
            std::memcpy(p, lod.vertices.data() + at, 12);
            // The first position sets both corners. Starting from zero would pull the origin into
            // the box: points at x = 5 and x = 7 must give 5 to 7, not 0 to 7.
            if (first) {
                lo = hi = Vector3(p[0], p[1], p[2]);
                first = false;
                continue;
            }
            lo = Vector3(std::fmin(lo.x, p[0]), std::fmin(lo.y, p[1]), std::fmin(lo.z, p[2]));
            hi = Vector3(std::fmax(hi.x, p[0]), std::fmax(hi.y, p[1]), std::fmax(hi.z, p[2]));
        }
    }
    lod.boundsMin = lo;
    lod.boundsMax = hi;
    lod.sphereCenter = (lo + hi) * 0.5f;
    // Half the box diagonal: a cube of edge 2 gives the length of (1, 1, 1), about 1.732. Without
    // any position, box and radius stay zero.
    lod.sphereRadius = ((hi - lo) * 0.5f).length();
}

namespace {

// The order of the eight floats must match the layout set in shapeBase.
void appendVertex(std::vector<uint8_t>& out, const Vector3& p, float u, float v, const Vector3& n)
{
    const float values[8] = {p.x, p.y, p.z, u, v, n.x, n.y, n.z};
    const auto* bytes = reinterpret_cast<const uint8_t*>(values);
    out.insert(out.end(), bytes, bytes + sizeof(values));
}

// Describes the same 32 bytes twice, as a fixed layout and as components, so a shape can be
// written in any section kind.
LevelOfDetail shapeBase(int32_t indexType)
{
    LevelOfDetail lod;
    lod.mesh1Layout.texCoord = true;
    lod.mesh1Layout.normal = true;
    lod.components = componentsOf(lod.mesh1Layout);
    lod.indexType = indexType;
    return lod;
}

/// One quad per face: corners a, b, c, d counter-clockwise seen from outside.
void addQuad(LevelOfDetail& lod, const Vector3 corners[4], const Vector3& normal)
{
    // Taken before the count grows: the second quad starts at 4 and gets the indices 4, 5, 6, 4,
    // 6, 7.
    const uint32_t base = uint32_t(lod.vertexCount);
    const float uv[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    for (int i = 0; i < 4; ++i)
        appendVertex(lod.vertices, corners[i], uv[i][0], uv[i][1], normal);
    lod.vertexCount += 4;
    // Two triangles, a-b-c and a-c-d, which share the diagonal and keep the winding of the
    // corners.
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        lod.indices.push_back(base + i);
}

void finishShape(LevelOfDetail& lod)
{
    if (lod.indexType < 0) {
        // Without an index part the triangles are spelled out vertex by vertex.
        const uint32_t stride = vertexSize(lod.components);
        // A second buffer is needed because vertices are read out of order and more than once. A
        // cube grows from 24 vertices to 36.
        std::vector<uint8_t> expanded;
        for (uint32_t index : lod.indices)
            expanded.insert(expanded.end(), lod.vertices.begin() + index * stride,
                            lod.vertices.begin() + (index + 1) * stride);
        lod.vertices = std::move(expanded);
        // Has to be read before the indices are cleared, since each index has become one vertex.
        lod.vertexCount = int32_t(lod.indices.size());
        lod.indices.clear();
        lod.submeshes = {{0, lod.vertexCount, 0, 0, 0, false}};
    } else {
        lod.submeshes = {{0, lod.vertexCount, 0, int32_t(lod.indices.size()), 0, true}};
    }
    computeBounds(lod);
}

} // namespace

// Faces share no vertices, because each corner needs a different normal on each of its three
// faces. That makes 24 vertices and 36 indices.
LevelOfDetail makeCube(float size, int32_t indexType)
{
    LevelOfDetail lod = shapeBase(indexType);
    const float h = size * 0.5f;
    const Vector3 faces[6][5] = {
        // normal, then the corners
        {{1, 0, 0}, {h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h}},
        {{-1, 0, 0}, {-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}},
        {{0, 1, 0}, {-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}},
        {{0, -1, 0}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}},
        {{0, 0, 1}, {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}},
        {{0, 0, -1}, {h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}},
    };
    for (const auto& face : faces)
        addQuad(lod, &face[1], face[0]);
    finishShape(lod);
    return lod;
}

LevelOfDetail makePlane(float size, int32_t indexType)
{
    LevelOfDetail lod = shapeBase(indexType);
    const float h = size * 0.5f;
    // Lies at y = 0 and faces +Y only; there is no second quad for the underside.
    const Vector3 corners[4] = {{-h, 0, h}, {h, 0, h}, {h, 0, -h}, {-h, 0, -h}};
    addQuad(lod, corners, Vector3(0, 1, 0));
    finishShape(lod);
    return lod;
}

// Indices, submeshes and bounds are kept, as positions do not change. The fixed layout has no
// place for weights, so the result is meant for the kinds that write a component list. The shape
// must hold vertexCount full vertices.
LevelOfDetail makeSkinned(const LevelOfDetail& shape, int16_t bone)
{
    LevelOfDetail lod = shape;
    // Measured before the new components are added. For a 32-byte shape the weights land at 32 and
    // the bone indices at 48.
    const uint32_t size = vertexSize(shape.components);
    lod.components.push_back({0, size, BlendWeights, Float4, 0});
    lod.components.push_back({0, size + 16, BlendIndices, Short4, 0});
    lod.vertices.clear();
    for (int32_t v = 0; v < shape.vertexCount; ++v) {
        const uint8_t* from = shape.vertices.data() + size_t(v) * size;
        lod.vertices.insert(lod.vertices.end(), from, from + size);
        const float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        const int16_t bones[4] = {bone, 0, 0, 0};
        const auto* w = reinterpret_cast<const uint8_t*>(weights);
        const auto* b = reinterpret_cast<const uint8_t*>(bones);
        lod.vertices.insert(lod.vertices.end(), w, w + sizeof(weights));
        lod.vertices.insert(lod.vertices.end(), b, b + sizeof(bones));
    }
    return lod;
}

// The order gives the numbers makeSkinned expects: Root 0, Spine 1, Head 2. Head's quaternion
// holds the sine and cosine of 22.5 degrees, which is a turn of 45 degrees.
std::vector<Bone> characterBones()
{
    return {{"Root", "", {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, 1.0f},
            {"Spine", "Root", {0, 1, 0}, {0, 0, 0, 1}, {1, 1, 1}, 0.5f},
            {"Head", "Spine", {0, 0.5f, 0}, {0, 0, 0.38268343f, 0.92387953f}, {1, 1, 1}, 0.25f}};
}

} // namespace ZylMeshWriter
