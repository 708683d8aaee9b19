/*
 * Scatters copies of a mesh along a finished branch and gives access to the settings through
 * string keys. The value calls and the stream form share one key lookup: writing walks the
 * attribute table, reading sets each key it meets. Generation picks a place on the branch for each
 * copy, builds one matrix for it and appends the transformed vertices and indices to the
 * material's geometry. The branch needs its frames, and for snapping its triangles, before that.
 * Random draws come in a fixed order, so reordering them changes the tree a seed gives.
 */
#include "ZylTrees/TreeBranchDefClutter.h"

#include <cstring>
#include <string>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Mesh/MeshLOD.h"
#include "ZylGraphics/Render/IndexBuffer.h"
#include "ZylGraphics/Render/VertexBuffer.h"
#include "ZylGraphics/Render/VertexDeclaration.h"
#include "DefinitionFields.h"

namespace ZylTrees {

using ZylEngine::Math::Matrix;
using ZylEngine::Math::Spline2;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::Variant;

namespace {

using DefinitionFields::Attribute;
using DefinitionFields::Field;
using DefinitionFields::Kind;

// Each key here needs a matching line in resolve, and the other way round: writeStream saves the
// listed entries, so a setting known only to resolve would not reach the stream.
const Attribute Attributes[] = {
    {"name", "text", "Layer Name", "1 - General"},
    {"mesh", "resource|mesh", "Mesh Resource", "1 - General"},
    {"material", "material", "Material", "1 - General"},
    {"highlodonly", "bool", "High LOD Only", "1 - General"},
    {"count", "int|1|1|1000", "Count", "2 - Count"},
    {"countvar", "int|1|0|1000", "Count Variation", "2 - Count"},
    {"frequencybyparent", "spline", "Freqency Along Branch", "2 - Count"},
    {"scale", "float|0.1|0|100", "Scale", "3 - Scale"},
    {"scalebyparent", "spline", "Scale Along Branch", "3 - Scale"},
    {"scalevarbyparent", "spline", "Scale Variance Along Branch", "3 - Scale"},
    {"snaptobranch", "bool", "Snap To Branch", "4 - Position"},
    {"offset", "float|0.1|0|100", "Offset", "4 - Position"},
    {"offsetvar", "slider|0.1|0|1", "Offset Variation", "4 - Position"},
    {"offsetvector", "vector3", "Fixed Offset Vector", "4 - Position"},
    {"orienttobranch", "bool", "Orient To Branch", "5 - Orientation"},
    {"pitchbyparent", "spline", "Pitch Along Branch", "5 - Orientation"},
    {"pitchvarbyparent", "spline", "Pitch Variation Along Branch", "5 - Orientation"},
    {"yawbyparent", "spline", "Yaw Along Branch", "5 - Orientation"},
    {"yawvarbyparent", "spline", "Yaw Variation Along Branch", "5 - Orientation"},
    {"rollbyparent", "spline", "Roll Along Branch", "5 - Orientation"},
    {"rollvarbyparent", "spline", "Roll Variation Along Branch", "5 - Orientation"},
};

// Maps a key to a member's address and the kind that says how to read it. The kind must fit the
// member's real type. An unknown key gives a null address, which callers test first; setValue then
// ignores the key and getValue returns a default Variant.
Field resolve(TreeBranchDefClutter& c, const std::string& key)
{
    if (key == "name") return {Kind::AnyText, &c.name};
    if (key == "mesh") return {Kind::AnyText, &c.mesh};
    if (key == "material") return {Kind::MaterialValue, &c.material};
    if (key == "highlodonly") return {Kind::Flag, &c.highlodonly};
    if (key == "count") return {Kind::Whole, &c.count};
    if (key == "countvar") return {Kind::Whole, &c.countvar};
    if (key == "frequencybyparent") return {Kind::Curve, &c.frequencybyparent};
    if (key == "scale") return {Kind::Real, &c.scale};
    if (key == "scalebyparent") return {Kind::Curve, &c.scalebyparent};
    if (key == "scalevarbyparent") return {Kind::Curve, &c.scalevarbyparent};
    if (key == "snaptobranch") return {Kind::Flag, &c.snaptobranch};
    if (key == "offset") return {Kind::Real, &c.offset};
    if (key == "offsetvar") return {Kind::Real, &c.offsetvar};
    if (key == "offsetvector") return {Kind::Vector, &c.offsetvector};
    if (key == "orienttobranch") return {Kind::Flag, &c.orienttobranch};
    if (key == "pitchbyparent") return {Kind::Curve, &c.pitchbyparent};
    if (key == "pitchvarbyparent") return {Kind::Curve, &c.pitchvarbyparent};
    if (key == "yawbyparent") return {Kind::Curve, &c.yawbyparent};
    if (key == "yawvarbyparent") return {Kind::Curve, &c.yawvarbyparent};
    if (key == "rollbyparent") return {Kind::Curve, &c.rollbyparent};
    if (key == "rollvarbyparent") return {Kind::Curve, &c.rollvarbyparent};
    return {Kind::Text, nullptr};
}

Matrix translation(const Vector3& v)
{
    Matrix m(true);
    m.setPosition(v);
    return m;
}

Matrix uniformScale(float s)
{
    Matrix m(true);
    m.setScale(Vector3(s, s, s));
    return m;
}

Matrix rotation(int axis, float degrees)
{
    Matrix m;
    const float radians = ZylEngine::Math::degToRad(degrees);
    if (axis == 0)
        m.buildRotationX(radians);
    else if (axis == 1)
        m.buildRotationY(radians);
    else
        m.buildRotationZ(radians);
    return m;
}

/// Locks a buffer for reading and unlocks it when it goes.
template <class Buffer>
class ReadLock {
public:
    explicit ReadLock(Buffer* buffer) : mBuffer(buffer), mData(buffer->lock(ZylGraphics::LockReadOnly)) {}
    ~ReadLock() { mBuffer->unlock(); }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;
    // Valid only while the lock lives, since the destructor unlocks the buffer.
    const uint8_t* data() const { return static_cast<const uint8_t*>(mData); }

private:
    Buffer* mBuffer;
    void* mData;
};

} // namespace

TreeBranchDefClutter::TreeBranchDefClutter() : material(new ZylGraphics::Material())
{
    // Each pair is a value and then a position from 0 to 1, so these curves are constant. A
    // frequency of 1 accepts the first place tried, and a scale of 0.5 halves the scale setting.
    setSplinePoints(frequencybyparent, {{1, 0}, {1, 1}});
    setSplinePoints(scalebyparent, {{0.5f, 0}, {0.5f, 1}});
    setSplinePoints(scalevarbyparent, {{0.5f, 0}, {0.5f, 1}});
    // 0.5 is neutral for pitch and roll: addClutter computes (0.5 - 0.5) * 360 = 0 degrees.
    setSplinePoints(pitchbyparent, {{0.5f, 0}, {0.5f, 1}});
    setSplinePoints(pitchvarbyparent, {{0, 0}, {0, 1}});
    setSplinePoints(yawbyparent, {{0.5f, 0}, {0.5f, 1}});
    setSplinePoints(yawvarbyparent, {{1, 0}, {1, 1}});
    setSplinePoints(rollbyparent, {{0.5f, 0}, {0.5f, 1}});
    setSplinePoints(rollvarbyparent, {{0, 0}, {0, 1}});
}

TreeBranchDefClutter::~TreeBranchDefClutter() = default;

void* TreeBranchDefClutter::factory(const ZylEngine::Tools::ValueMap&) { return new TreeBranchDefClutter(); }

void TreeBranchDefClutter::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    DefinitionFields::listAttributes(Attributes, entries);
}

void TreeBranchDefClutter::setValue(const std::string& key, const Variant& value)
{
    const Field field = resolve(*this, key);
    if (field.at)
        DefinitionFields::set(field, value);
}

Variant TreeBranchDefClutter::getValue(const std::string& key) const
{
    const Field field = resolve(const_cast<TreeBranchDefClutter&>(*this), key);
    Variant value;
    if (field.at)
        DefinitionFields::get(field, value);
    return value;
}

// Writes a four-byte count and then name and value pairs. As each value travels with its key, the
// table can be reordered without breaking saved streams.
void TreeBranchDefClutter::writeStream(ZylEngine::Base::Stream& stream)
{
    std::vector<ObjectValueEntry> entries;
    getValueList(entries);
    const uint32_t count = uint32_t(entries.size());
    stream.writeData(&count, 4);
    for (const ObjectValueEntry& entry : entries) {
        ZylEngine::Base::WriteStream<std::string>(stream, entry.name);
        getValue(entry.name).write(stream);
    }
}

// Only keys found in the stream are set; other members keep what they had, which for a new object
// means the constructor's defaults.
void TreeBranchDefClutter::readStream(const ZylEngine::Base::Stream& stream)
{
    // A zero or negative count reads no entries. With 100 bytes left, the bound of 5 bytes an
    // entry passes 20 entries and refuses 21 before the loop starts.
    int32_t count = 0;
    stream.readExact(&count, 4, "a clutter entry count");
    // Each entry needs at least its key length and a value kind.
    if (count > 0 && long(count) > stream.getBytesLeft() / 5)
        throw ZylEngine::Exception("The clutter entry count is larger than the data.");
    for (int32_t i = 0; i < count; ++i) {
        std::string key;
        ZylEngine::Base::ReadStream<std::string>(stream, key);
        Variant value;
        value.read(stream, true);
        setValue(key, value);
    }
}

void TreeBranchDefClutter::addClutter(TreeMeshBuffer& buffer, ConstructedBranch& branch, float generatorScale,
                                      int lod, ZylEngine::Math::AABB&, ZylEngine::Math::RandomGenerator& random)
{
    if ((lod != 0 && highlodonly) || mesh.empty())
        return;
    if (branch.frames.empty())
        return;
    // The curves sampled further down are tessellated here first; a new curve used in this method
    // has to join the list.
    Spline2* curves[] = {&frequencybyparent, &scalebyparent, &scalevarbyparent, &pitchbyparent, &pitchvarbyparent,
                         &yawbyparent,       &yawvarbyparent, &rollbyparent,    &rollvarbyparent};
    for (Spline2* curve : curves)
        curve->tessellate(4);

    TreeGeometryBuffer& geometry = buffer.getUniqueGeometry(material.get(), true, true);
    auto& resources =
        dynamic_cast<ZylEngine::Services::ResourceManager&>(*ZylEngine::Core::Get().getService("ResourceManager"));
    // The pointer cast gives null for a resource of another type, which the check below turns into
    // an exception. This reference keeps the mesh alive while the raw level and buffer pointers
    // are in use.
    ZylEngine::Tools::RefPointer<ZylGraphics::Mesh> meshResource(dynamic_cast<ZylGraphics::Mesh*>(
        resources.getFileResource("Mesh", mesh, false, ZylEngine::Base::TaskPriorityAverage, nullptr)));
    ZylGraphics::MeshLOD* level = meshResource ? meshResource->getLOD(0) : nullptr;
    if (!level || !level->getVertexBuffer() || !level->getVertexDeclaration())
        throw ZylEngine::Exception("The clutter mesh '" + mesh + "' has no geometry.");
    const ZylGraphics::VertexDeclaration& declaration = *level->getVertexDeclaration();
    const int positionAt = declaration.getComponentOffset(ZylGraphics::SemanticPosition);
    const int normalAt = declaration.getComponentOffset(ZylGraphics::SemanticNormal);
    const int colorAt = declaration.getComponentOffset(ZylGraphics::SemanticColor);
    const int uvAt = declaration.getComponentOffset(ZylGraphics::SemanticTextureCoordinate);
    ZylGraphics::VertexBuffer* vertexBuffer = level->getVertexBuffer();
    ZylGraphics::IndexBuffer* indexBuffer = level->getIndexBuffer();
    const long vertexCount = long(vertexBuffer->getVertexCount());
    const int vertexSize = int(vertexBuffer->getVertexSize());
    // Mended: a missing component was read at offset -1; the position is required, the others
    // are written as zeros when the mesh has none.
    if (positionAt < 0 || positionAt + 12 > vertexSize)
        throw ZylEngine::Exception("The clutter mesh '" + mesh + "' has no positions.");
    auto fits = [&](int at, int bytes) { return at >= 0 && at + bytes <= vertexSize; };
    const bool hasNormal = fits(normalAt, 12);
    const bool hasColor = fits(colorAt, 16);
    const bool hasUV = fits(uvAt, 8);
    // Only 16-bit indices are read below; with no index buffer or another index type, vertices are
    // added without indices.
    const long indexCount =
        indexBuffer && indexBuffer->getIndexType() == ZylGraphics::Index16 ? long(indexBuffer->getIndexCount()) : 0;

    // The cast cuts towards zero: count 10, variation 3 and a draw of 2.7 give 12 copies. A large
    // variation can bring the sum below 1, and then nothing is placed.
    const int n = int(random.randomFloatPlusMinus(float(countvar)) + float(count));
    if (n <= 0)
        return;
    const int frames = int(branch.frames.size());
    for (int instance = 0; instance < n; ++instance) {
        // Rejection sampling: a place t is kept with a probability equal to the frequency curve
        // there, so a value of 0.25 keeps about one try in four. When the tries run out the last t
        // is used although it was refused, so the number of copies stays n.
        float t = 0.0f;
        for (int tries = 0; tries < RejectionTries; ++tries) {
            t = random.randomFloat();
            const float sample = frequencybyparent.sampleY(t);
            if (!(random.randomFloat() > sample))
                break;
        }
        // Splits t into a frame and a remainder: with 5 frames and t = 0.6, along is 2.4, so i is
        // 2 and frac about 0.4.
        const float along = float(frames - 1) * t;
        const int i = std::min(frames - 1, int(along));
        const float frac = along - float(i);
        const float seg = branch.length / float(frames);
        const Matrix S = uniformScale(generatorScale);
        const Matrix F = translation(Vector3(0.0f, seg * frac, 0.0f)) * branch.frames[size_t(i)].transform;
        // Without either flag only the frame's position is taken, so the copy does not lean with
        // the branch. Snapping needs the full frame, since the ray below starts from this
        // orientation.
        const Matrix A = (orienttobranch || snaptobranch) ? F : translation(F.getPosition());
        // The left factor acts first on a vertex, so the later steps, multiplied on the left, work
        // in the copy's own space. Without snapping a vertex is sized, rolled, pitched, moved by
        // the offset, yawed, moved by the fixed vector, placed on the frame and finally scaled
        // with the tree.
        Matrix M = translation(offsetvector) * A * S;
        const float yawVariation = random.randomFloatPlusMinus(yawvarbyparent.sampleY(t) * 360.0f);
        // Comes before snapping because the yaw decides which side of the branch the ray leaves
        // by.
        M = rotation(1, yawbyparent.sampleY(t) * 720.0f + yawVariation) * M;
        if (snaptobranch) {
            // The ray starts at the copy's origin and runs along its yawed Z axis. On a miss M is
            // kept, so the copy stays where the frame put it.
            const ZylEngine::Math::Ray ray(M.transform(Vector3(0, 0, 0)), M.rotateVector(Vector3(0, 0, 100)));
            const Vector3 up = M.rotateVector(Vector3(0, 1, 0));
            Vector3 hit, normal;
            Matrix identity(true);
            if (ZylEngine::Math::Triangle::rayIntersectTriangleList(branch.triangles, ray, hit, normal, identity,
                                                                    false, false)) {
                // Starts the matrix afresh at the hit point, dropping yaw, fixed offset and frame
                // orientation. S stands on the left so that it sizes the mesh but does not move
                // the hit, which is already in scaled space.
                M = S * translation(hit);
                if (orienttobranch) {
                    // Builds perpendicular axes from the surface normal. With up (0,1,0) and
                    // normal (0,0,1), s is (1,0,0) and u is (0,-1,0), so the mesh's X goes to
                    // (0,-1,0), its Y to (0,0,-1), into the surface, and its Z to (1,0,0).
                    const Vector3 nn = normal.normalizedCopy();
                    const Vector3 s = up.crossProduct(nn).normalizedCopy();
                    const Vector3 u = s.crossProduct(nn).normalizedCopy();
                    const Matrix R(u.x, u.y, u.z, 0, -nn.x, -nn.y, -nn.z, 0, s.x, s.y, s.z, 0, 0, 0, 0, 1);
                    M = R * M;
                }
            }
        }
        // The variation is a share of the offset: offset 2 with offsetvar 0.25 moves the copy by
        // 1.5 to 2.5 along its X axis.
        const float r = random.randomFloatPlusMinus(offsetvar);
        M = translation(Vector3(offset * r + offset, 0.0f, 0.0f)) * M;
        const float pitchVariation = random.randomFloatPlusMinus(pitchvarbyparent.sampleY(t) * 180.0f);
        // Pitch turns about Z and runs against the curve: 0 gives +180 degrees and 1 gives -180.
        // Roll below runs with it, from -180 at 0 to +180 at 1.
        M = rotation(2, float((0.5 - double(pitchbyparent.sampleY(t))) * 360.0 + double(pitchVariation))) * M;
        const float rollVariation = random.randomFloatPlusMinus(rollvarbyparent.sampleY(t) * 180.0f);
        M = rotation(0, (rollbyparent.sampleY(t) - 0.5f) * 360.0f + rollVariation) * M;
        // With scale 2 and both curves at 0.5, b is 1 and size falls between 0.5 and 1.5.
        // Multiplied in last, it acts first, so it does not stretch the offset.
        const float b = scalebyparent.sampleY(t) * scale;
        const float size = b + random.randomFloatPlusMinus(scalevarbyparent.sampleY(t) * b);
        M = uniformScale(size) * M;

        geometry.reserveVertices(vertexCount);
        // Taken before this copy's vertices are added, as the mesh's indices count from 0: with
        // base 100, index 2 becomes 102.
        const uint16_t base = geometry.getCurrentVertexIndex();
        {
            ReadLock<ZylGraphics::VertexBuffer> lock(vertexBuffer);
            const uint8_t* bytes = lock.data();
            for (long v = 0; v < vertexCount; ++v) {
                const uint8_t* vertex = bytes + v * vertexSize;
                float p[3], nrm[3] = {0, 0, 0}, col[4] = {0, 0, 0, 0}, uv[2] = {0, 0};
                std::memcpy(p, vertex + positionAt, sizeof(p));
                if (hasNormal)
                    std::memcpy(nrm, vertex + normalAt, sizeof(nrm));
                if (hasColor)
                    std::memcpy(col, vertex + colorAt, sizeof(col));
                if (hasUV)
                    std::memcpy(uv, vertex + uvAt, sizeof(uv));
                const Vector3 position = M.transform(Vector3(p[0], p[1], p[2]));
                const Vector3 normal =
                    hasNormal ? M.rotateVector(Vector3(nrm[0], nrm[1], nrm[2])) : Vector3(0.0f, 0.0f, 0.0f);
                geometry.addVertex(position, normal, Vector3(0.0f, 0.0f, 0.0f), Vector2(uv[0], uv[1]),
                                   ZylEngine::Math::Color(col[0], col[1], col[2], col[3]));
            }
        }
        if (indexCount > 0) {
            ReadLock<ZylGraphics::IndexBuffer> lock(indexBuffer);
            const uint8_t* bytes = lock.data();
            for (long k = 0; k < indexCount; ++k) {
                uint16_t index;
                std::memcpy(&index, bytes + k * 2, 2);
                // The sum is cut back to 16 bits, so base plus the vertex count must stay within
                // 65,536.
                geometry.addIndex(uint16_t(index + base));
            }
        }
    }
}

} // namespace ZylTrees
