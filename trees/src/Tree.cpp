/*
 * Bakes a generated tree into two levels of detail, then saves, loads, draws and ray-tests the
 * result. Each level pairs a branch geometry with a leaf geometry, filled either by initialize
 * from the generator or by _finalize from a stream. _saveStream and _finalize mirror each other
 * field by field. Ray tests work on a triangle cache built on demand from the level 0 branches,
 * and both ways of replacing the geometry empty that cache.
 */
#include "ZylTrees/Tree.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>
#include <list>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/DepthBuffer.h"
#include "ZylGraphics/Scene/Frustum.h"

namespace ZylTrees {

using ZylEngine::Math::AABB;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;

namespace {

// Without a Core, or without a service that casts to LogService, the message is dropped, so
// callers may use this in a failure path without checking for the engine first.
void logProblem(const std::string& message, const char* function)
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    auto* log = core ? dynamic_cast<ZylEngine::Services::LogService*>(core->findService("LogService")) : nullptr;
    if (log)
        log->write(message, ZylEngine::Services::Warning, "ZylTrees", "Tree", function);
}

// An inverted box, so that the first point merged in by smaller and larger coordinates sets both
// corners: adding (2, 5, 1) gives that point as min and max. Starting from a zero box would keep
// the origin inside the bounds.
AABB emptyBox()
{
    return AABB(Vector3(FLT_MAX, FLT_MAX, FLT_MAX), Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX));
}

} // namespace

// Both geometries exist from the start, which is why the methods below dereference them without a
// null check.
TreeLODLevel::TreeLODLevel() : geometry(new TreeGeometry()), leaves(new LeafGeometry()) {}

Tree::Tree() : mBounds(emptyBox()), mSphere(Vector3(0, 0, 0), 0.0f) {}

// The bases are named because a hand-written copy constructor default-constructs those it leaves
// out. The levels are assigned in the body, replacing the ones just default-constructed. A new
// member has to be added here and in operator= alike, or copies lose it.
Tree::Tree(const Tree& other)
    : RefCounted(other), Resource(other), mBounds(other.mBounds), mSphere(other.mSphere), mStandin(other.mStandin),
      mShadowTexture(other.mShadowTexture), mCollisionTriangles(other.mCollisionTriangles)
{
    mLods[0] = other.mLods[0];
    mLods[1] = other.mLods[1];
}

Tree& Tree::operator=(const Tree& other)
{
    Resource::operator=(other);
    mBounds = other.mBounds;
    mSphere = other.mSphere;
    mLods[0] = other.mLods[0];
    mLods[1] = other.mLods[1];
    mStandin = other.mStandin;
    mShadowTexture = other.mShadowTexture;
    mCollisionTriangles = other.mCollisionTriangles;
    return *this;
}

Tree::~Tree() = default;

// The result is a Tree pointer turned into void*, so it must be cast back to Tree* before any
// conversion to a base class.
void* Tree::factory(const ZylEngine::Tools::ValueMap&) { return new Tree(); }

void Tree::initialize(TreeGenerator& generator, bool full, int seed)
{
    mBounds = emptyBox();
    const int last = full ? 1 : 0;
    for (int lod = 0; lod <= last; ++lod) {
        TreeMeshBuffer meshBuffer;
        generator.generate(meshBuffer, mBounds, lod, seed);
        // The sphere is centred in the level 0 box and reaches its corner. A box from (-2, 0, -2)
        // to (2, 6, 2) gives centre (0, 3, 0) and radius sqrt(4 + 9 + 4), about 4.12.
        if (lod == 0) {
            const Vector3 min = mBounds.getMin();
            const Vector3 max = mBounds.getMax();
            const Vector3 centre = min + (max - min) * 0.5f;
            mSphere = ZylEngine::Math::Sphere(centre, centre.distance(max));
        }
        mLods[lod].geometry->buildTree(meshBuffer);
        mLods[lod].leaves->import(meshBuffer);
    }
    // Mended: the ray cache kept answering with the triangles of the geometry it replaced.
    mCollisionTriangles.clear();
    if (full) {
        // Mended: the flag was set after the picture was rendered, so a fresh bake's picture
        // showed nothing of the tree.
        setLoaded(true);
        // The renderer is dereferenced here, so a full bake needs one to exist.
        mStandin.generate(*ZylGraphics::Renderer::Get(), this);
    }
    setLoaded(true);
}

void Tree::render(ZylGraphics::Renderer& renderer, int lod, float opacity)
{
    if (!isLoaded() || lod < 0 || lod > 1)
        return;
    // Clears instancing state that an earlier draw may have left on the renderer, since this is a
    // single, non-instanced draw.
    renderer.setInstanceBuffer(nullptr);
    renderer.setInstanceCount(0);
    renderer.setOpacity(opacity);
    mLods[lod].geometry->render(renderer);
    mLods[lod].leaves->render(renderer);
}

void Tree::_finalize(ZylEngine::Base::Stream* stream, void*)
{
    if (!stream)
        throw ZylEngine::Exception("A baked tree needs a stream to read.");
    uint32_t version = 0;
    stream->readExact(&version, 4, "the baked tree version");
    // Mended: the version was read over; only version 1 is understood.
    if (version != BakedTreeVersion)
        throw ZylEngine::Exception("This baked tree version is not supported (" + std::to_string(version) + ").");
    uint8_t raw[AABB::StreamSize];
    stream->readExact(raw, AABB::StreamSize, "the baked tree bounds");
    AABB bounds;
    bounds.readRaw(raw);
    float sphere[4];
    stream->readExact(sphere, 16, "the baked tree sphere");
    for (int lod = 0; lod < 2; ++lod) {
        mLods[lod].geometry->readStream(stream);
        mLods[lod].leaves->readStream(stream);
    }
    mStandin.readStream(*stream);
    // The box and sphere are stored only after the last read has returned, so a stream that ends
    // early leaves the previous ones in place.
    mBounds = bounds;
    mSphere = ZylEngine::Math::Sphere(Vector3(sphere[0], sphere[1], sphere[2]), sphere[3]);
    mCollisionTriangles.clear();
    // Mended: a loaded tree's stand-in quad stayed unwritten; it depends only on the bounds.
    mStandin.writeQuad(mBounds);
}

// The layout has no field tags, so a change in order or size must be made in _finalize too, with a
// new BakedTreeVersion, because _finalize refuses other versions.
void Tree::_saveStream(ZylEngine::Base::Stream* stream)
{
    stream->writeData(&BakedTreeVersion, 4);
    // Mended: the box went out as it lay in memory, padding included; it is now written field
    // by field in the same layout, with fresh corners and zero padding.
    mBounds.getCorners();
    uint8_t raw[AABB::StreamSize];
    mBounds.writeRaw(raw);
    stream->writeData(raw, AABB::StreamSize);
    const float sphere[4] = {mSphere.center.x, mSphere.center.y, mSphere.center.z, mSphere.radius};
    stream->writeData(sphere, 16);
    for (int lod = 0; lod < 2; ++lod) {
        mLods[lod].geometry->writeStream(stream);
        mLods[lod].leaves->writeStream(stream);
    }
    mStandin.writeStream(*stream);
}

// Draws level 0 four times, each turned differently, into the quarters of the target. It goes
// through render, so the tree must already be marked as loaded.
void Tree::renderBillboard(ZylGraphics::Renderer& renderer, ZylGraphics::Texture* target)
{
    const Vector3 min = mBounds.getMin();
    const Vector3 max = mBounds.getMax();
    const Vector3 size = max - min;
    Vector3 top = mBounds.getCenter();
    top.y = max.y;
    // Top and max share the same height, so this is the full diagonal of the footprint. A box from
    // (-3, 0, -4) to (3, 10, 4) gives 2 * 5 = 10.
    const float W = 2.0f * top.distance(max);
    // How far the tree reaches from its upright axis, whichever way a view turns it.
    float reach = 0.0f;
    // Measured from the origin, not from the box centre, because the views turn about the axis
    // through the origin. For a box from (0, 0, 0) to (3, 10, 4) the reach is 5, the same as W,
    // while a centred box has half of W.
    for (const float x : {min.x, max.x})
        for (const float z : {min.z, max.z})
            reach = std::max(reach, std::sqrt(x * x + z * z));

    // Mended: the picture showed one 2W square around height S.y, so a tree taller than its
    // footprint was cut (the lower views lost their base, the upper quarters showed the trunks
    // of the upper views instead of their crowns), and a branch reaching further from the trunk
    // than W / 2 showed in the neighbouring view's quarter. Each view is now drawn into its own
    // quarter, W wide (the stand-in quad's width) and S.y high (its height), and nothing of it
    // leaves that quarter. The camera also stands clear of every turned view, which could
    // otherwise come nearer than the near plane.
    const float height = size.y > 0.0f ? size.y : 1.0f;
    const float width = W > 0.0f ? W : 1.0f;
    // With a reach of 5 the camera stands at 7, so the turned tree lies between 2 and 12 in front
    // of it, past the near plane at 1. The far plane is at least twice the stand-off, which covers
    // the far side of large trees.
    const float standOff = reach + 2.0f;
    Matrix projection(true);
    projection.orthographicRH(0.0f, 0.0f, 2.0f / width, 2.0f / height, 1.0f, std::max(500.0f, 2.0f * standOff));
    renderer.setTransform(projection, ZylGraphics::TransformProjection);
    renderer.setGlobalLightAmbient(ZylEngine::Math::Color(1, 1, 1, 1));
    renderer.setGlobalLightDiffuse(ZylEngine::Math::Color(0, 0, 0, 1));
    const float pictureWidth = float(target->getWidth());
    const float pictureHeight = float(target->getHeight());
    renderer.setCamera(ZylEngine::Math::Rectangle(0.0f, 0.0f, pictureWidth, pictureHeight));

    ZylEngine::Tools::RefPointer<ZylGraphics::DepthBuffer> depth(ZylGraphics::BufferManager::Get().createDepthBuffer());
    if (depth)
        depth->setSize(target->getWidth(), target->getHeight());
    renderer.setRenderTarget(0, target, 0, true);
    renderer.setDepthBuffer(depth.get());
    // Zero alpha leaves the parts of the picture that no view covers transparent.
    renderer.setClearColor(ZylEngine::Math::Color(0, 0, 0, 0));
    renderer.clear(3);

    struct View {
        float rotation;
        float x;
        float y;
        bool right;
        bool upper;
    };
    // Each entry shifts the tree into its own cell of a two by two grid. With min.y = -1 and
    // size.y = 10, the lower views move up by 1 and span 0 to 10, and the upper ones move up by 11
    // and span 10 to 20.
    const View views[4] = {{0.0f, 0.0f, -min.y, false, false},
                           {32.0f, 0.0f, size.y - min.y, false, true},
                           {172.0f, width, -min.y, true, false},
                           {43.0f, width, size.y - min.y, true, true}};
    renderer.begin();
    for (int i = 0; i < 4; ++i) {
        const View& view = views[i];
        const float left = view.right ? pictureWidth * 0.5f : 0.0f;
        // Pixel rows count downwards, so the upper views start at row 0. On a 2048 pixel target
        // the upper right view gets columns 1024 to 2048 and rows 0 to 1024.
        const float upperEdge = view.upper ? 0.0f : pictureHeight * 0.5f;
        renderer.setCamera(ZylEngine::Math::Rectangle(left, upperEdge, left + pictureWidth * 0.5f,
                                                      upperEdge + pictureHeight * 0.5f));
        Matrix camera(true);
        // Aims at the middle of the cell: in the example above, 1 - 1 + 5 = 5 for a lower view and
        // 11 - 1 + 5 = 15 for an upper one.
        camera.setPosition(Vector3(view.x, view.y + min.y + height * 0.5f, standOff));
        ZylGraphics::Frustum frustum;
        frustum.setMatrix(camera);
        renderer.setTransform(frustum.getMatrix(), ZylGraphics::TransformView);

        Matrix model(true);
        if (i > 0)
            model.buildRotationY(view.rotation);
        Matrix move(true);
        move.setPosition(Vector3(view.x, view.y, 0.0f));
        model = model * move;
        renderer.setTransform(model, ZylGraphics::TransformModel);
        render(renderer, 0, 1.0f);
    }
    renderer.end();
    renderer.setCamera(ZylEngine::Math::Rectangle(0.0f, 0.0f, pictureWidth, pictureHeight));
    renderer.setLightingEnabled(true);
    // The target and depth buffer are unbound before the local depth reference goes out of scope.
    renderer.setRenderTarget(0, nullptr, 0, true);
    renderer.setDepthBuffer(nullptr);

    // Mended: a failing write of the picture file broke the bake; it is logged instead.
    try {
        target->save(std::string("TreeBillboard.png"));
    } catch (const ZylEngine::Exception& error) {
        logProblem(std::string("Could not write TreeBillboard.png: ") + error.what(), "renderBillboard");
    } catch (const std::exception& error) {
        logProblem(std::string("Could not write TreeBillboard.png: ") + error.what(), "renderBillboard");
    }
}

// Generates both levels afresh from the generator instead of reading the baked buffers. The stream
// holds the header, then a branch block and a leaf block per level, the bounds, and the boxes
// behind their count.
void Tree::exportGeometry(ZylEngine::Base::Stream& out, TreeGenerator& generator, int seed)
{
    const uint16_t header[2] = {1, 2};
    out.writeData(header, 4);
    AABB bounds = emptyBox();
    std::list<AABB> boxes;
    // Serves both buffer types, as they share the member names used here. The lengths are in
    // bytes, not elements: three 60-byte branch vertices are announced as 180. A buffer without a
    // material or image still writes a string, so entries keep one layout.
    auto writeBlock = [&out](auto& list) {
        const uint32_t count = uint32_t(list.size());
        out.writeData(&count, 4);
        for (auto& buffer : list) {
            const uint32_t vertexBytes = uint32_t(buffer.vertices.getSize());
            out.writeData(&vertexBytes, 4);
            out.writeData(buffer.vertices.getData(), long(vertexBytes));
            const uint32_t indexBytes = uint32_t(buffer.indices.getSize());
            out.writeData(&indexBytes, 4);
            out.writeData(buffer.indices.getData(), long(indexBytes));
            ZylGraphics::Texture* texture = buffer.material ? buffer.material->getTexture("image") : nullptr;
            ZylEngine::Base::WriteStream<std::string>(out, texture ? texture->getResourceID() : std::string());
        }
    };
    for (int lod = 0; lod < 2; ++lod) {
        TreeMeshBuffer meshBuffer;
        generator.generate(meshBuffer, bounds, lod, seed);
        writeBlock(meshBuffer.geometryBuffers);
        writeBlock(meshBuffer.leafGeometryBuffers);
        if (lod == 0)
            boxes = meshBuffer.boxes;
    }
    // Written after the loop because both levels are generated into the same bounds.
    const Vector3 min = bounds.getMin();
    const Vector3 max = bounds.getMax();
    const float corners[6] = {min.x, min.y, min.z, max.x, max.y, max.z};
    out.writeData(corners, 24);
    const uint32_t boxCount = uint32_t(boxes.size());
    out.writeData(&boxCount, 4);
    for (const AABB& box : boxes) {
        const float v[6] = {box.getMin().x, box.getMin().y, box.getMin().z,
                            box.getMax().x, box.getMax().y, box.getMax().z};
        out.writeData(v, 24);
    }
    TreeStandin standin;
    standin.generate(*ZylGraphics::Renderer::Get(), this);
}

// Uses the level 0 branch geometry only, so leaves do not stop a ray. If there is no geometry the
// cache stays empty, and the next ray test tries again.
void Tree::buildCollisionTriangleCache()
{
    mCollisionTriangles.clear();
    TreeGeometry& geometry = *mLods[0].geometry;
    ZylGraphics::VertexBuffer* vertices = geometry.getVertexBuffer();
    ZylGraphics::IndexBuffer* indices = geometry.getIndexBuffer();
    if (!vertices || !indices || geometry.getSubmeshes().empty())
        return;
    const int positionAt = geometry.getDeclaration()->getComponentOffset(ZylGraphics::SemanticPosition);
    const long vertexSize = long(vertices->getVertexSize());
    const long vertexCount = long(vertices->getVertexCount());
    const auto* vertexBytes = static_cast<const uint8_t*>(vertices->lock(ZylGraphics::LockReadOnly));
    const auto* indexBytes = static_cast<const uint8_t*>(indices->lock(ZylGraphics::LockReadOnly));
    const long indexCount = long(indices->getIndexCount());
    // An index beyond the vertex buffer yields the origin instead of reading past the locked
    // memory. The bytes are copied because the position may not be aligned for a float.
    auto position = [&](uint16_t index) {
        float p[3] = {0, 0, 0};
        if (long(index) < vertexCount)
            std::memcpy(p, vertexBytes + long(index) * vertexSize + positionAt, 12);
        return Vector3(p[0], p[1], p[2]);
    };
    mCollisionTriangles.reserve(size_t(indexCount / 3));
    // An incomplete last triangle is dropped: 8 indices give the triangles at 0 and 3, and the one
    // at 6 would need index 8.
    for (long i = 0; i + 2 < indexCount; i += 3) {
        uint16_t idx[3];
        std::memcpy(idx, indexBytes + i * 2, 6);
        ZylEngine::Math::Triangle triangle;
        triangle.p0 = position(idx[0]);
        triangle.p1 = position(idx[1]);
        triangle.p2 = position(idx[2]);
        mCollisionTriangles.push_back(triangle);
    }
    vertices->unlock();
    indices->unlock();
}

// Tests every cached triangle and keeps the hit nearest to the ray origin; on a tie the first one
// stays. The cache does not depend on the placement, since world goes into each test. On a miss,
// point, normal and distance are left untouched.
bool Tree::rayIntersect(const Matrix& world, const ZylEngine::Math::Ray& ray, Vector3& point, Vector3& normal,
                        float& distance)
{
    if (mCollisionTriangles.empty())
        buildCollisionTriangleCache();
    float best = FLT_MAX;
    bool hit = false;
    for (const ZylEngine::Math::Triangle& triangle : mCollisionTriangles) {
        Vector3 p, n;
        if (triangle.rayIntersect(ray, world, false, p, n)) {
            const float d = ray.origin.distance(p);
            if (d < best) {
                best = d;
                distance = d;
                point = p;
                normal = n;
                hit = true;
            }
        }
    }
    return hit;
}

void Tree::generatePhysicsMesh(ZylPhysics::PhysicsMesh* mesh)
{
    TreeGeometry& geometry = *mLods[0].geometry;
    ZylGraphics::VertexBuffer* vertices = geometry.getVertexBuffer();
    ZylGraphics::IndexBuffer* indices = geometry.getIndexBuffer();
    // The submesh check also protects the front() call below, which is undefined on an empty
    // vector.
    if (!mesh || !vertices || !indices || geometry.getSubmeshes().empty())
        return;
    // These pointers belong to the locks, so they may be used only until the unlock calls below.
    // The 2 passed with them is the byte size of a 16-bit index.
    const void* vertexData = vertices->lock(ZylGraphics::LockReadOnly);
    const void* indexData = indices->lock(ZylGraphics::LockReadOnly);
    mesh->setGeometry(vertexData, int(vertices->getVertexSize()), int(vertices->getVertexCount()), indexData, 2,
                      geometry.getSubmeshes().front()->op.indexCount);
    vertices->unlock();
    indices->unlock();
}

} // namespace ZylTrees
