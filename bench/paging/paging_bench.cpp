// Paired measurements of the paged-scene side of the graphics library on the recording
// renderer. Each benchmark runs both sides of one comparison in every iteration, in alternating
// order, and reports the median time of each side and the ratio of the medians (counters
// "ours_us", "other_us", "speedup" = other / ours).
//   - octree culling and ray picks over 10,000 objects against testing every object;
//   - a frame of 2,000 static-geometry or clutter copies against the same as mesh instances;
//   - the paging check of a scene of 10,000 renderables (no page change) against one culling pass;
//   - the hash weld against the list weld at 30,000 corners;
//   - FBX import time per corner at 10^4, 10^5 and 10^6 corners.
// Every side is timed by the CPU time of the thread doing it. After every round, untimed, the two
// sides' results are compared (objects seen and picked, copies drawn, welded corners, pages held),
// and an imported FBX mesh is held to the grid its file was written from (vertices, corners,
// bounds, where each corner lies); a difference stops the benchmark (support/Check.h).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../support/Check.h"
#include "../support/ThreadClock.h"
#include "FBXTestWriter.h"
#include "MeshFixtures.h"
#include "RecordingRenderer.h"
#include "SceneSupport.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylGraphics/Mesh/FBXImporter.h"
#include "ZylGraphics/Mesh/FBXWeld.h"
#include "ZylGraphics/Mesh/MeshInstance.h"
#include "ZylGraphics/Render/PerspectiveProjection.h"
#include "ZylGraphics/Scene/Clutter.h"
#include "ZylGraphics/Scene/OctreeScene.h"
#include "ZylGraphics/Scene/PagedSceneXZ.h"
#include "ZylGraphics/Scene/RenderBatch.h"
#include "ZylGraphics/Scene/StaticGeometry.h"
#include "ZylGraphics/Shading/Material.h"

#ifdef ZYL_BENCH_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif

using namespace ZylGraphics;
using ZylEngine::Math::AABB;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Ray;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

/// Counts draws and the indices they draw instead of logging every call, so both sides pay the
/// renderer alike.
class QuietRenderer : public RecordingTest::RecordingRenderer {
public:
    void render(const RenderOp& op) override
    {
        ++draws;
        indices += op.indexCount;
    }
    using RecordingTest::RecordingRenderer::render;
    long draws = 0;
    long indices = 0;
};

/// The CPU time of this thread, the one doing the work, that `work` takes.
double seconds(const std::function<void()>& work)
{
    const double start = ZylBench::threadSeconds();
    work();
    return ZylBench::threadSeconds() - start;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

/// Runs ours and the other side once per iteration, alternating which goes first; after each
/// round, untimed, `check` says what differs between their results ("" when nothing does).
void paired(benchmark::State& state, const std::function<void()>& ours, const std::function<void()>& other,
            const std::function<std::string()>& check)
{
    std::vector<double> a, b;
    bool oursFirst = true;
    for (auto _ : state) {
        if (oursFirst) {
            a.push_back(seconds(ours));
            b.push_back(seconds(other));
        } else {
            b.push_back(seconds(other));
            a.push_back(seconds(ours));
        }
        oursFirst = !oursFirst;
        if (const std::string difference = check(); !difference.empty()) {
            ZylBench::fail(state, difference);
            return;
        }
    }
    state.counters["ours_us"] = median(a) * 1e6;
    state.counters["other_us"] = median(b) * 1e6;
    state.counters["speedup"] = median(a) > 0 ? median(b) / median(a) : 0.0;
}

RefPointer<SceneObject> boxObject(const Vector3& position)
{
    RefPointer<SceneObject> o(new SceneObject());
    o->attach(new SceneTest::BoxRenderable("box"));
    o->setPosition(position);
    return o;
}

void BM_OctreeCullingAndPicks(benchmark::State& state)
{
    RecordingTest::RecordingEnvironment env;
    RefPointer<OctreeScene> scene(new OctreeScene());
    scene->initializeOctree(AABB(Vector3(-5000, -100, -5000), Vector3(5000, 100, 5000)), 4);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> spread(-5000.0f, 5000.0f);
    std::vector<RefPointer<SceneObject>> objects;
    for (int i = 0; i < 10000; ++i) {
        objects.push_back(boxObject(Vector3(spread(random), 0.0f, spread(random))));
        scene->addObject(objects.back());
    }
    SceneTest::PlacedCamera eye(Vector3(0, 0, 0), 600.0f);
    std::vector<Ray> rays;
    for (int i = 0; i < 20; ++i)
        rays.emplace_back(Vector3(spread(random), 0.0f, -5000.0f), Vector3(0, 0, 1));
    size_t oursFound = 0, otherFound = 0;
    std::vector<SceneObject*> oursPicks, otherPicks;
    paired(
        state,
        [&] {
            scene->flagVisible(*eye.camera);
            Scene::ObjectList visible;
            scene->getVisibleSceneObjects(visible);
            oursFound = visible.size();
            oursPicks.clear();
            for (const Ray& ray : rays) {
                Vector3 hit;
                float distance = 0;
                oursPicks.push_back(scene->rayIntersectSelect(ray, hit, distance, 0.0f, true, false));
            }
        },
        [&] {
            const Frustum& frustum = eye.camera->getFrustum();
            Scene::ObjectList visible;
            for (const auto& o : objects) {
                o->setInFrustum(o->getVisible() && frustum.isVisible(o->getWorldBounds()));
                if (o->getInFrustum())
                    visible.push_back(o);
            }
            otherFound = visible.size();
            otherPicks.clear();
            for (const Ray& ray : rays) {
                SceneObject* best = nullptr;
                float bestDistance = FLT_MAX;
                for (const auto& o : objects) {
                    Vector3 entry;
                    if (o->getWorldBounds().intersects(ray, entry)) {
                        const float d = (entry - ray.origin).length();
                        if (d < bestDistance) {
                            bestDistance = d;
                            best = o.get();
                        }
                    }
                }
                otherPicks.push_back(best);
            }
        },
        [&] {
            if (oursFound != otherFound)
                return ZylBench::differs("objects in view", oursFound, otherFound);
            return oursPicks == otherPicks ? std::string() : std::string("the rays picked different objects");
        });
    state.counters["visible"] = double(oursFound);
}
BENCHMARK(BM_OctreeCullingAndPicks)->Iterations(60)->Unit(benchmark::kMicrosecond);

/// A ring mesh of 100 vertices and 300 indices, in memory.
RefPointer<Mesh> ringMesh()
{
    std::vector<StageTest::FixtureVertex> vertices(100);
    for (int v = 0; v < 100; ++v) {
        const float a = 6.2831853f * float(v) / 100.0f;
        vertices[size_t(v)].position = Vector3(std::cos(a), float(v % 2), std::sin(a));
        vertices[size_t(v)].normal = Vector3(0, 1, 0);
    }
    std::vector<uint16_t> indices;
    for (int t = 0; t < 100; ++t)
        for (int k = 0; k < 3; ++k)
            indices.push_back(uint16_t((t + k) % 100));
    return StageTest::makeFixtureMesh({StageTest::makeFixtureLOD(vertices, indices)});
}

void copiesAgainstInstances(benchmark::State& state, bool clutter)
{
    RecordingTest::RecordingEnvironment env;
    RefPointer<QuietRenderer> renderer(new QuietRenderer());
    RefPointer<Mesh> mesh = ringMesh();
    RefPointer<Material> material(new Material());
    const AABB box(Vector3(-1000, -10, -1000), Vector3(1000, 10, 1000));
    RefPointer<StaticGeometry> geometry(new StaticGeometry(box, 2, &BakedStaticGeometryRenderable::factory, ""));
    RefPointer<Clutter> clutterGeometry(new Clutter(box, 2));
    geometry->setRenderingDistance(100000.0f);
    std::vector<RefPointer<SceneNode>> nodes;
    for (int i = 0; i < 2000; ++i) {
        // 50 × 40 copies spread evenly over the four cells, 500 in each (below the 16-bit cap of 654).
        const Vector3 p(float(i % 50) * 4.0f - 98.0f, 0.0f, float(i / 50) * 4.0f - 78.0f);
        ZylEngine::Math::Transform t;
        t.setPosition(p);
        if (clutter)
            clutterGeometry->addClutter(t.getMatrix(), mesh.get(), material.get(), false);
        else
            geometry->addInstance(t, mesh.get(), material.get());
        RefPointer<SceneNode> node = SceneTest::makeNode(p);
        RefPointer<MeshInstance> instance(new MeshInstance());
        instance->setMesh(mesh.get());
        instance->setMaterial(material.get());
        node->addRenderable(instance);
        nodes.push_back(node);
    }
    SceneTest::PlacedCamera eye(Vector3(0, 50, 400), 100000.0f);
    if (clutter) {
        clutterGeometry->bakeInstances(nullptr);
        clutterGeometry->setRenderingDistance(100000.0f);
        clutterGeometry->updateLOD(eye.camera->getFrustum(), *eye.camera, 0);
    } else {
        geometry->bakeInstances(nullptr, nullptr);
    }
    long oursDraws = 0, otherDraws = 0, oursIndices = 0, otherIndices = 0;
    paired(
        state,
        [&] {
            const long before = renderer->draws, indicesBefore = renderer->indices;
            renderer->setTransform(Matrix(true), TransformModel);
            if (clutter)
                clutterGeometry->render(*renderer, *eye.camera);
            else
                geometry->render(*renderer, *eye.camera);
            oursDraws = renderer->draws - before;
            oursIndices = renderer->indices - indicesBefore;
            renderer->clearCalls();
        },
        [&] {
            const long before = renderer->draws, indicesBefore = renderer->indices;
            for (const auto& node : nodes) {
                renderer->setTransform(node->getWorldMatrix(), TransformModel);
                SceneNode::RenderableList list;
                node->getRenderables(list);
                for (const auto& r : list)
                    r->render(*renderer, *eye.camera);
            }
            otherDraws = renderer->draws - before;
            otherIndices = renderer->indices - indicesBefore;
            renderer->clearCalls();
        },
        [&] {
            // Every copy drawn on both sides: the same triangles, batched or one by one.
            return oursIndices == otherIndices && otherIndices == 2000L * 300L
                       ? std::string()
                       : ZylBench::differs("indices drawn of 2000 copies x 300", oursIndices, otherIndices);
        });
    long baked = 0;
    if (clutter) {
        for (const auto& q : clutterGeometry->getQuadrants())
            for (const auto& g : q->getGeometries())
                baked += g->getRenderOp().indexCount / 300;
    } else {
        for (const auto& leaf : geometry->getLeaves())
            for (const auto& r : leaf->getRenderables())
                baked += r->getRenderOp().indexCount / 300;
    }
    state.counters["copies_drawn"] = double(baked);
    state.counters["draws"] = double(oursDraws);
    state.counters["instance_draws"] = double(otherDraws);
}

void BM_StaticGeometryFrame(benchmark::State& state) { copiesAgainstInstances(state, false); }
void BM_ClutterFrame(benchmark::State& state) { copiesAgainstInstances(state, true); }
BENCHMARK(BM_StaticGeometryFrame)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClutterFrame)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_PagingCheckAgainstCulling(benchmark::State& state)
{
    RecordingTest::RecordingEnvironment env;
    RefPointer<PagedSceneXZ> scene(new PagedSceneXZ());
    scene->intitialize(100.0f, 4, 3, 1, true);
    std::mt19937 random(9);
    std::uniform_real_distribution<float> spread(0.0f, 99.0f);
    std::vector<RefPointer<SceneNode>> nodes;
    for (int i = 0; i < 10000; ++i) {
        RefPointer<SceneNode> node(scene->createSceneNode());
        scene->addSceneNode(node);
        node->setPosition(Vector3(spread(random), 0.0f, spread(random)));
        node->addRenderable(new SceneTest::BoxRenderable("box"));
        nodes.push_back(node);
    }
    RefPointer<SceneNode> cameraNode(scene->createSceneNode());
    scene->addSceneNode(cameraNode);
    cameraNode->setPosition(Vector3(50, 0, 120));
    RefPointer<Camera> camera(new Camera(new PerspectiveProjection(1.0f, 1000.0f, 1.0f, 0.78f)));
    cameraNode->addRenderable(camera);
    Matrix view;
    camera->getViewMatrix(view);
    camera->getFrustum().setMatrix(view);
    env.messages().broadcastMessage("Application.OnFrame", {}); // the first page set
    RenderBatch batch;
    const size_t pages = scene->getLoadedPages().size();
    paired(
        state, [&] { env.messages().broadcastMessage("Application.OnFrame", {}); },
        [&] { scene->batchRenderablesInCamera(*camera, batch); },
        [&] {
            // The camera stays put: the check keeps the first page set.
            return pages > 0 && scene->getLoadedPages().size() == pages
                       ? std::string()
                       : ZylBench::differs("pages held, now and at the start", scene->getLoadedPages().size(), pages);
        });
    state.counters["pages"] = double(pages);
    // The check must cost at most half a culling pass: speedup ≥ 2.
}
BENCHMARK(BM_PagingCheckAgainstCulling)->Iterations(100)->Unit(benchmark::kMicrosecond);

/// Corners of a smooth grid of quads: every inner vertex is shared by four quads (six corners).
std::vector<FBXCornerKey> gridCorners(int corners)
{
    std::vector<FBXCornerKey> keys;
    const int side = 80;
    for (int q = 0; int(keys.size()) < corners; ++q) {
        const int x = q % side, z = (q / side) % side;
        const int tri[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        for (const auto& c : tri) {
            FBXCornerKey key;
            key.values[0] = float(x + c[0]);
            key.values[2] = float(z + c[1]);
            key.values[4] = 1.0f;
            key.values[6] = float(x + c[0]) / side;
            key.values[7] = float(z + c[1]) / side;
            keys.push_back(key);
        }
    }
    keys.resize(size_t(corners));
    return keys;
}

void BM_HashWeldAgainstListWeld(benchmark::State& state)
{
    const std::vector<FBXCornerKey> keys = gridCorners(30000);
    std::vector<int> u1, i1, u2, i2;
    size_t unique = 0;
    paired(state, [&] { weldByHash(keys, u1, i1); }, [&] { weldByList(keys, u2, i2); },
           [&] {
               std::string difference;
               if (u1 != u2 || i1 != i2 || i1.size() != keys.size())
                   difference = ZylBench::differs("welded corners (unique)", u1.size(), u2.size());
               unique = u1.size();
               u1.clear(), i1.clear(), u2.clear(), i2.clear();
               return difference;
           });
    state.counters["unique"] = double(unique);
}
BENCHMARK(BM_HashWeldAgainstListWeld)->Iterations(6)->Unit(benchmark::kMillisecond);

/// A grid of triangles with per-corner normals and texture coordinates, `corners` corners
/// rounded up to whole triangles. Every corner of a point has the point's normal (up) and
/// texture coordinate, so welding leaves one vertex per point used.
FBXTest::MeshDescription gridDescription(int corners)
{
    FBXTest::MeshDescription d;
    const int side = int(std::sqrt(double(corners) / 6.0)) + 2;
    for (int z = 0; z <= side; ++z)
        for (int x = 0; x <= side; ++x)
            d.points.insert(d.points.end(), {double(x), 0.0, double(z)});
    int written = 0;
    for (int q = 0; written < corners; ++q) {
        const int x = q % side, z = (q / side) % side;
        const int a = z * (side + 1) + x, b = a + 1, c = a + side + 2, e = a + side + 1;
        const int triangles[2][3] = {{a, b, c}, {a, c, e}};
        for (const auto& t : triangles) {
            if (written >= corners)
                break;
            d.polygons.insert(d.polygons.end(), {t[0], t[1], ~t[2]});
            for (int k = 0; k < 3; ++k) {
                d.normals.values.insert(d.normals.values.end(), {0.0, 1.0, 0.0});
                d.uvs.values.insert(d.uvs.values.end(), {double(t[k] % (side + 1)) / side, double(t[k] / (side + 1)) / side});
            }
            written += 3;
        }
    }
    d.compress = true;
    return d;
}

std::vector<uint8_t> gridFile(int corners) { return FBXTest::meshFile(gridDescription(corners), 7400); }

/// "" when the imported mesh is the grid the file was written from: one triangle list of its
/// corners, indexing one vertex per point used, each corner at its point, bounded by the points
/// used; else what differs.
std::string wrongGridMesh(Mesh* mesh, const FBXTest::MeshDescription& d)
{
    if (!mesh || mesh->getLODCount() != 1)
        return "the import made no mesh of one level";
    MeshLOD& level = *mesh->getLOD(0);
    if (level.getSubmeshCount() != 1 || !level.getVertexBuffer() || !level.getIndexBuffer() ||
        !level.getVertexDeclaration())
        return "the imported level is not one submesh with vertices and indices";
    // What the file holds: its corners, the points they use, those points' bounds.
    std::vector<char> used(d.points.size() / 3, 0);
    AABB bounds;
    bounds.reset();
    for (const int32_t corner : d.polygons) {
        const size_t point = size_t(corner < 0 ? ~corner : corner);
        used[point] = 1;
        bounds.extend(Vector3(float(d.points[point * 3]), float(d.points[point * 3 + 1]), float(d.points[point * 3 + 2])));
    }
    const int points = int(std::count(used.begin(), used.end(), 1));
    const int corners = int(d.polygons.size());
    const RenderOp& op = level.getSubmesh(0);
    if (op.vertexCount != points || int(level.getVertexBuffer()->getVertexCount()) != points)
        return ZylBench::unexpected("welded vertices", op.vertexCount, points);
    if (op.indexCount != corners || int(level.getIndexBuffer()->getIndexCount()) != corners)
        return ZylBench::unexpected("indices (triangle corners)", op.indexCount, corners);
    if (!(level.getBounds().getMin() == bounds.getMin()) || !(level.getBounds().getMax() == bounds.getMax()))
        return "the mesh's bounds are not the bounds of the points its corners use";
    const int positionAt = level.getVertexDeclaration()->getComponentOffset(SemanticPosition);
    const unsigned vertexSize = level.getVertexBuffer()->getVertexSize();
    const bool wide = level.getIndexBuffer()->getIndexType() == Index32;
    const auto* vertices = static_cast<const uint8_t*>(level.getVertexBuffer()->lock(LockReadOnly));
    const auto* indices = static_cast<const uint8_t*>(level.getIndexBuffer()->lock(LockReadOnly));
    std::string wrong;
    for (int i = 0; i < corners && positionAt >= 0; ++i) {
        uint32_t index = 0;
        std::memcpy(&index, indices + size_t(i) * (wide ? 4 : 2), wide ? 4 : 2);
        const size_t point = size_t(d.polygons[size_t(i)] < 0 ? ~d.polygons[size_t(i)] : d.polygons[size_t(i)]);
        float p[3] = {0, 0, 0};
        if (index < unsigned(points))
            std::memcpy(p, vertices + size_t(index) * vertexSize + size_t(positionAt), sizeof(p));
        if (index >= unsigned(points) || p[0] != float(d.points[point * 3]) || p[1] != float(d.points[point * 3 + 1]) ||
            p[2] != float(d.points[point * 3 + 2])) {
            wrong = "corner " + std::to_string(i) + " (vertex " + std::to_string(index) + ") is not at point " +
                    std::to_string(point) + " of the file";
            break;
        }
    }
    level.getIndexBuffer()->unlock();
    level.getVertexBuffer()->unlock();
    if (positionAt < 0)
        return "the imported vertices have no position";
    return wrong;
}

void BM_FBXImport(benchmark::State& state)
{
    RecordingTest::RecordingEnvironment env;
    const int corners = int(state.range(0));
    const FBXTest::MeshDescription description = gridDescription(corners);
    const std::vector<uint8_t> bytes = FBXTest::meshFile(description, 7400);
    std::vector<double> times;
    for (auto _ : state) {
        RefPointer<Mesh> mesh;
        times.push_back(seconds([&] {
            FBXImporter importer;
            importer.loadFBXBytes(bytes.data(), bytes.size());
            std::string name;
            Matrix m;
            mesh = importer.extractMesh(0, name, m);
            benchmark::DoNotOptimize(mesh.get());
        }));
        // Untimed: the mesh against what the file was written from.
        const std::string wrong = wrongGridMesh(mesh.get(), description);
        mesh = nullptr;
        env.renderer().clearCalls();
        if (!wrong.empty()) {
            ZylBench::fail(state, wrong);
            return;
        }
    }
    state.counters["ns_per_corner"] = median(times) * 1e9 / corners;
}
BENCHMARK(BM_FBXImport)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);

#ifdef ZYL_BENCH_ASSIMP
/// The same files through libassimp, asked for the same result: triangles with their corners
/// welded into an indexed vertex list.
void BM_FBXImportAgainstAssimp(benchmark::State& state)
{
    RecordingTest::RecordingEnvironment env;
    const int corners = int(state.range(0));
    const std::vector<uint8_t> bytes = gridFile(corners);
    int oursVertices = 0;
    unsigned otherVertices = 0;
    paired(
        state,
        [&] {
            FBXImporter importer;
            importer.loadFBXBytes(bytes.data(), bytes.size());
            std::string name;
            Matrix m;
            RefPointer<Mesh> mesh(importer.extractMesh(0, name, m));
            oursVertices = mesh ? mesh->getLOD(0)->getSubmesh(0).vertexCount : 0;
            env.renderer().clearCalls();
        },
        [&] {
            Assimp::Importer importer;
            const aiScene* scene = importer.ReadFileFromMemory(
                bytes.data(), bytes.size(), aiProcess_Triangulate | aiProcess_JoinIdenticalVertices, "fbx");
            otherVertices = scene && scene->mNumMeshes ? scene->mMeshes[0]->mNumVertices : 0;
        },
        [&] {
            return oursVertices > 0 && unsigned(oursVertices) == otherVertices
                       ? std::string()
                       : ZylBench::differs("welded vertices", oursVertices, otherVertices);
        });
    state.counters["vertices"] = oursVertices;
    state.counters["assimp_vertices"] = double(otherVertices);
    state.counters["ns_per_corner"] = state.counters["ours_us"] * 1000.0 / corners;
}
BENCHMARK(BM_FBXImportAgainstAssimp)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(6)->Unit(benchmark::kMillisecond);
#endif

} // namespace

ZYL_BENCHMARK_MAIN();
