#include "ZylGraphics/Mesh/FBXImporter.h"

#include <algorithm>
#include <cmath>

#include "ZylEngine/Core.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylFBX/ofbx.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Mesh/MeshLOD.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/VertexDeclaration.h"

namespace ZylGraphics {

using ZylEngine::Math::AABB;
using ZylEngine::Math::Vector3;

namespace {

void logLine(const std::string& line)
{
    if (ZylEngine::Core* core = ZylEngine::Core::GetPointer())
        core->log(line, ZylEngine::Services::Event);
}

std::string cut(const ofbx::DataView& view)
{
    return std::string(reinterpret_cast<const char*>(view.begin), std::min<size_t>(view.size(), 127));
}

const char* typeName(ofbx::Object::Type type)
{
    static const char* const names[] = {"ROOT",      "GEOMETRY",        "MATERIAL",        "MESH",
                                        "TEXTURE",   "LIMB_NODE",       "NULL_NODE",       "NODE_ATTRIBUTE",
                                        "CLUSTER",   "SKIN",            "ANIMATION_STACK", "ANIMATION_LAYER",
                                        "ANIMATION_CURVE", "ANIMATION_CURVE_NODE"};
    const int n = int(type);
    return n >= 0 && n < 14 ? names[n] : "";
}

/// The corner's normal, or (when the file has none) the normal of its triangle.
Vector3 cornerNormal(const ofbx::Geometry& geometry, int corner)
{
    if (const ofbx::Vec3* normals = geometry.getNormals())
        return Vector3(float(normals[corner].x), float(normals[corner].y), float(normals[corner].z));
    // Mended: geometry without normals used to be read through a missing array; it gets the
    // normal of each triangle instead.
    const ofbx::Vec3* p = geometry.getVertices();
    const int first = corner - corner % 3;
    const Vector3 a(float(p[first].x), float(p[first].y), float(p[first].z));
    const Vector3 b(float(p[first + 1].x), float(p[first + 1].y), float(p[first + 1].z));
    const Vector3 c(float(p[first + 2].x), float(p[first + 2].y), float(p[first + 2].z));
    const Vector3 u = b - a, v = c - a;
    Vector3 n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    const float length = n.length();
    if (length > 0.0f)
        n = n * (1.0f / length);
    return n;
}

} // namespace

FBXImporter::FBXImporter() = default;

FBXImporter::FBXImporter(const std::string& path) { loadFBX(path); }

FBXImporter::~FBXImporter()
{
    if (mScene)
        mScene->destroy();
}

void FBXImporter::loadFBX(const std::string& path)
{
    ZylEngine::Tools::Buffer buffer;
    ZylEngine::IO::FileStream::readFileIntoBuffer(path, buffer);
    loadFBXBytes(buffer.get(), size_t(buffer.getSize()));
}

void FBXImporter::loadFBXBytes(const uint8_t* data, size_t size)
{
    ofbx::IScene* scene = ofbx::load(data, size);
    if (mScene)
        mScene->destroy();
    mScene = scene;
}

int FBXImporter::getMeshCount() const { return mScene ? mScene->getMeshCount() : -1; }

namespace {

/// The weld key of one corner: float position, normal, texture coordinate and, when the
/// geometry has colours, colour.
void cornerKey(const ofbx::Geometry& geometry, int i, FBXCornerKey& key)
{
    const ofbx::Vec3* positions = geometry.getVertices();
    const ofbx::Vec2* uvs = geometry.getUVs(0);
    const ofbx::Vec4* colors = geometry.getColors();
    const Vector3 normal = cornerNormal(geometry, i);
    float* v = key.values;
    v[0] = float(positions[i].x);
    v[1] = float(positions[i].y);
    v[2] = float(positions[i].z);
    v[3] = normal.x;
    v[4] = normal.y;
    v[5] = normal.z;
    v[6] = uvs ? float(uvs[i].x) : 0.0f;
    v[7] = uvs ? float(uvs[i].y) : 0.0f;
    key.count = 8;
    if (colors) {
        v[8] = float(colors[i].x);
        v[9] = float(colors[i].y);
        v[10] = float(colors[i].z);
        v[11] = float(colors[i].w);
        key.count = 12;
    }
}

} // namespace

void FBXImporter::calculateIndexBuffer(int meshIndex, std::vector<int>& unique, std::vector<int>& indices)
{
    // Mended: each corner used to be compared with every vertex found so far (quadratic in the
    // corners); the exact float keys are now looked up in a hash map, with the same result.
    const ofbx::Geometry& geometry = *mScene->getMesh(meshIndex)->getGeometry();
    weldByHash(
        geometry.getVertexCount(), [&geometry](int i, FBXCornerKey& key) { cornerKey(geometry, i, key); }, unique,
        indices);
}

Mesh* FBXImporter::extractMesh(int index, std::string&, ZylEngine::Math::Matrix& transform)
{
    if (!mScene || index < 0 || index >= mScene->getMeshCount())
        return nullptr;
    const ofbx::Mesh* fbxMesh = mScene->getMesh(index);
    const ofbx::Geometry* geometry = fbxMesh ? fbxMesh->getGeometry() : nullptr;
    if (!geometry)
        return nullptr;
    // Mended: a mesh of loose vertices and edges only (a valid wire mesh) reached the buffer
    // manager as a buffer of no vertices, which threw; it has nothing to draw and is skipped.
    if (geometry->getVertexCount() < 3 || !geometry->getVertices()) {
        logLine("FBXImporter - mesh " + std::to_string(index) + " has no polygons and is skipped.");
        return nullptr;
    }

    // Held while it is built; handed to the caller without a reference.
    struct Holder {
        Mesh* mesh = new Mesh();
        ~Holder()
        {
            if (mesh)
                mesh->destroy();
        }
    } holder;
    Mesh* mesh = holder.mesh;
    ZylEngine::Tools::RefPointer<MeshLOD> level(new MeshLOD());
    mesh->addLOD(level.get());

    VertexDeclarationRef declaration;
    declaration.create();
    declaration->addComponent(0, SemanticPosition, ComponentFloat3, 0, 0);
    declaration->addComponent(0, SemanticNormal, ComponentFloat3, 12, 0);
    declaration->addComponent(0, SemanticTextureCoordinate, ComponentFloat2, 24, 0);
    declaration->addComponent(0, SemanticColor, ComponentFloat4, 36, 0);
    level->setVertexDeclaration(declaration.get());

    std::vector<int> unique, indices;
    calculateIndexBuffer(index, unique, indices);

    const ofbx::Vec3* positions = geometry->getVertices();
    const ofbx::Vec2* uvs = geometry->getUVs(0);
    const ofbx::Vec4* colors = geometry->getColors();
    // Mended: indices were always 16-bit, so meshes of more than 65,536 vertices joined the
    // wrong corners; such meshes get 32-bit indices.
    const IndexType indexType = unique.size() > 65536 ? Index32 : Index16;
    // The colour sits at offset 36, four bytes after the texture coordinate ends: a vertex is 52
    // bytes, with those four bytes written as zero.
    constexpr int VertexSize = 52;
    ZylEngine::Tools::RefPointer<VertexBuffer> vertices(
        BufferManager::Get().createVertexBuffer(VertexSize, int(unique.size()), 4));
    ZylEngine::Tools::RefPointer<IndexBuffer> indexBuffer(
        BufferManager::Get().createIndexBuffer(int(indices.size()), indexType, 4));
    vertices->lockStream(LockDiscard);
    indexBuffer->lockStream(LockDiscard);
    AABB bounds;
    bounds.reset();
    for (int s : unique) {
        const Vector3 position(float(positions[s].x), float(positions[s].y), float(positions[s].z));
        vertices->writeVector3(position);
        vertices->writeVector3(cornerNormal(*geometry, s));
        // Mended: v used to be flipped only for geometry without colours, so textures were
        // upside down on coloured meshes; it is 1 − v for every mesh. A missing set gives (0, 0).
        const float u = uvs ? float(uvs[s].x) : 0.0f;
        const float v = uvs ? 1.0f - float(uvs[s].y) : 0.0f;
        vertices->writeFloat(u);
        vertices->writeFloat(v);
        vertices->writeFloat(0.0f);
        if (colors) {
            vertices->writeFloat(float(colors[s].x));
            vertices->writeFloat(float(colors[s].y));
            vertices->writeFloat(float(colors[s].z));
            vertices->writeFloat(float(colors[s].w));
        } else {
            for (int k = 0; k < 4; ++k)
                vertices->writeFloat(1.0f);
        }
        bounds.extend(position);
    }
    for (int i : indices) {
        if (indexType == Index16)
            indexBuffer->writeInt16(i);
        else
            indexBuffer->writeInt32(i);
    }
    vertices->unlockStream();
    indexBuffer->unlockStream();

    level->setVertexBuffer(vertices.get());
    level->setIndexBuffer(indexBuffer.get());
    level->setBounds(bounds);
    RenderOp op;
    op.vertexStart = 0;
    op.vertexCount = int(unique.size());
    op.indexStart = 0;
    op.indexCount = int(indices.size());
    op.subMaterialIndex = 0;
    op.indexed = true;
    op.primitiveType = PrimitiveTriangleList;
    level->addSubmesh(op);
    mesh->setLoaded(true);

    const ofbx::Matrix global = geometry->getGlobalTransform();
    for (int i = 0; i < 16; ++i)
        transform.m[i] = float(global.m[i]);
    // The caller takes the first reference.
    holder.mesh = nullptr;
    return mesh;
}

void FBXImporter::log(bool elements, bool properties)
{
    if (!mScene || !mScene->getRoot())
        return;
    std::vector<const ofbx::Object*> path;
    logObject(mScene->getRoot(), "", elements, properties, path);
}

void FBXImporter::logObject(const ofbx::Object* object, const std::string& indent, bool elements, bool properties,
                            std::vector<const ofbx::Object*>& path)
{
    // A damaged file may link objects in a circle; an object already on the way down is not
    // entered again, and the walk stops at a depth no real file reaches.
    if (std::find(path.begin(), path.end(), object) != path.end() || path.size() > 256)
        return;
    path.push_back(object);
    logLine(indent + "[OBJ:" + typeName(object->getType()) + "] " + cut(object->element().getID()));
    if (elements) {
        logLine(indent + "   (Elements)");
        for (const ofbx::IElement* e = object->element().getFirstChild(); e; e = e->getSibling()) {
            logLine(indent + "      [Element] " + cut(e->getID()));
            if (properties && e->getID() == "Properties70") {
                logLine(indent + "         (Properties)");
                for (const ofbx::IElement* p = e->getFirstChild(); p; p = p->getSibling())
                    logElementProperties(p, indent + "         ");
            }
        }
    }
    logLine(indent + "   (Children)");
    const std::string childIndent = indent + "   " + (elements ? "   " : "");
    for (int i = 0; const ofbx::Object* child = object->resolveObjectLink(i); ++i)
        logObject(child, childIndent, elements, properties, path);
    path.pop_back();
}

void FBXImporter::logElementProperties(const ofbx::IElement* element, const std::string& indent)
{
    const ofbx::IElementProperty* property = element->getFirstProperty();
    if (!property)
        return;
    logProperty(property, indent);
    for (property = property->getNext(); property; property = property->getNext())
        logProperty(property, indent + "   ");
}

void FBXImporter::logProperty(const ofbx::IElementProperty* property, const std::string& indent)
{
    using ZylEngine::Tools::IntToString;
    std::string type, value;
    switch (property->getType()) {
    case 'D': type = "DOUBLE"; value = ZylEngine::Tools::DoubleToString(property->toDouble()); break;
    case 'F': type = "FLOAT"; value = ZylEngine::Tools::FloatToString(property->toFloat(), 6); break;
    case 'I': type = "INTEGER"; value = IntToString(property->toInt()); break;
    case 'L': type = "LONG"; value = std::to_string(property->toLong()); break;
    case 'S': type = "STRING"; value = cut(property->getValue()); break;
    case 'd': type = "ARRAY_DOUBLE"; value = "array[" + IntToString(property->getCount()) + "]"; break;
    case 'f': type = "ARRAY_FLOAT"; value = "array[" + IntToString(property->getCount()) + "]"; break;
    case 'i': type = "ARRAY_INT"; value = "array[" + IntToString(property->getCount()) + "]"; break;
    case 'l': type = "ARRAY_LONG"; value = "array[" + IntToString(property->getCount()) + "]"; break;
    default: break;
    }
    logLine(indent + "[" + type + "] = " + value);
}

} // namespace ZylGraphics
