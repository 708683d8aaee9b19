// Canvas drawing on the recording renderer, which keeps no vertex copies: the time is the
// canvas's own work (geometry, buffers, materials, draw calls) against the brush or a plain loop
// doing the same drawing.
//
// BM_FarSprayStrokeDocument: a document whose spline runs from x = 0 to x = 7,000,000 under a
// texture spray (3.5 million stamps at its spacing, were there no budget) read and drawn by
// Canvas::render with a forced rebuild. The time is the thread's CPU time per read and draw
// (goal: under 1 s); "peak_rss_growth_MB" is how far the process's peak resident size rose
// over the runs (goal: under 256). It is registered first, so no earlier benchmark has
// raised the peak already.
//
// BM_ReadSplineHandles/N: a spline document of N handles read into a new spline (points, modes
// and the handle order). The time is the thread's CPU time per read; "us_per_handle" stays
// flat from 10,000 to 100,000 handles when reading is linear.
//
// BM_StrokeRebuildAgainstBrushBatch: an element stroked by an 800-point airbrush line (about
// 19,000 vertices) rebuilt and drawn, against the same triangles through the brush's triangle
// batch. "ratio" = brush median / canvas median: the canvas's vertices per second as a share of
// the brush's (goal: at least 0.5).
//
// BM_CleanCanvasAgainstPlainLoop: Canvas::render of a clean canvas of 500 filled rectangles
// against its cached operations drawn in a plain loop. "ratio" = loop median / render median
// (goal: at least 1 / 1.2).
//
// BM_FillTriangulationAgainstArrayWalk: the level-3 outline of a wavy closed spline of 1,000
// handles in 250 segments (8,000 points) cut into triangles by EarClipping::triangulate, against a copy of the
// walk it replaced (remaining points in an array shifted down per ear, every candidate tested
// against every remaining point). Both give the same triangles (checked before timing).
// "ratio" = array walk median / ours median (goal: at least 1).
//
// BM_FilledSplineOf20000Handles: a wavy closed spline of 20,000 handles in 5,000 segments
// (160,000 outline points) with a solid fill built into its render operations: outline,
// triangles, vertices. The time is the thread's CPU time per build (goal: under 0.5 s). After
// every build, untimed, the fill is held to the outline worked out apart from the canvas
// (expectedOutline): its points are the triangles' corners, their areas add up to its area,
// points well inside the ring are covered once and points outside not at all.
//
// The side-by-side benchmarks compare what both sides drew after every round, untimed, and stop
// on a difference (support/Check.h).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "Check.h"
#include "RecordingRenderer.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Math/EarClipping.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Shading/Shader.h"
#include "ZylInterface/AirbrushLineStyleRenderer.h"
#include "ZylInterface/Canvas.h"
#include "ZylInterface/OrderedTable.h"
#include "ZylInterface/Rectangle2D.h"
#include "ZylInterface/Spline2D.h"
#include "ZylInterface/TextureSprayLineStyleRenderer.h"

using namespace ZylInterface;
using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
namespace fs = std::filesystem;

namespace {

/// Peak resident size of the process so far, in bytes.
double peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024.0;
}

/// Counts draws and their vertices, and folds each draw's buffer and range into a digest, so
/// two sides that drew the same operations can be told from two that did not (cheaply: both
/// sides pay it).
class DrawCounter : public RecordingTest::RecordingRenderer {
public:
    void setVertexBuffer(ZylGraphics::VertexBuffer* buffer) override
    {
        RecordingTest::RecordingRenderer::setVertexBuffer(buffer);
        bound = buffer;
    }
    void render(const ZylGraphics::RenderOp& op) override
    {
        ++draws;
        vertices += op.vertexCount;
        digest = digest * 1000003u + reinterpret_cast<uintptr_t>(bound) + uint64_t(op.vertexStart) * 31u +
                 uint64_t(op.vertexCount) * 7u + uint64_t(op.indexCount);
    }
    using RecordingTest::RecordingRenderer::render;
    long draws = 0;
    long vertices = 0;
    uint64_t digest = 0;
    ZylGraphics::VertexBuffer* bound = nullptr;

    struct Tally {
        long draws, vertices;
        uint64_t digest;
    };
    Tally tally() const { return {draws, vertices, digest}; }
    /// What was drawn since `before`.
    Tally since(const Tally& before) const { return {draws - before.draws, vertices - before.vertices, digest}; }
};

/// A core with the recording device objects, empty brush and canvas shader files and a default
/// texture; the renderer's call log is emptied between samples.
class Setup {
public:
    Setup()
    {
        folder = fs::temp_directory_path() / ("zyl-canvas-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder / "core" / "shaders");
        fs::create_directories(folder / "shaders");
        std::ofstream(folder / "core" / "shaders" / "gui_brush.shader") << "# empty\n";
        std::ofstream(folder / "shaders" / "canvas.shader") << "# empty\n";
        ZylEngine::Services::ClassFactory::Get().addClass<ZylGraphics::Shader>("Shader", "RefCounted,Resource");
        base.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("Bench", folder.string()));
        renderer = new DrawCounter();
        ZylGraphics::DisplayMode mode;
        mode.width = 1280;
        mode.height = 720;
        renderer->open(mode, "Bench", nullptr, false, Vector2(), false, false);
        white = new RecordingTest::RecordingTexture();
        white->initialize(4, 4, 1, 0, ZylGraphics::PixelFormat::Default, ZylGraphics::Texture::TextureType2D);
        base.resources().setDefaultResource("Texture", white.get());
    }
    ~Setup()
    {
        white.release();
        renderer.release();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    static void clearLog()
    {
        RecordingTest::currentLog()->clear();
        if (ZylGraphics::BufferManager* buffers = ZylGraphics::BufferManager::GetPointer())
            buffers->flush();
    }

    RecordingTest::RecordingEnvironment base;
    fs::path folder;
    RefPointer<DrawCounter> renderer;
    RefPointer<ZylGraphics::Texture> white;
};

/// An element that strokes an open line through its points with its line style.
class StrokeElement : public Rectangle2D {
public:
    std::vector<Point2D> points;

protected:
    void onBuildRenderOperations(const LineStyleMap& lineStyles, LineStyle* defaultLineStyle, const FillStyleMap&,
                                 FillStyle*, CanvasResourceProvider* provider) override
    {
        if (LineStyle* style = getLineStyle(lineStyles, defaultLineStyle, provider))
            buildLineStyle(*style, points, false, false, false, std::string(), "0");
    }
};

void BM_FarSprayStrokeDocument(benchmark::State& state)
{
    Setup setup;
    ZylEngine::Tools::ValueMap document;
    {
        RefPointer<Canvas> canvas(new Canvas());
        const std::string layer = canvas->addLayer(nullptr, "", "");
        auto* spline = new Spline2D();
        spline->addHandle(new Point2D(Vector2(0, 0), 4.0f, Color(1, 1, 1, 1), Point2D::FreeHandle));
        spline->addHandle(new Point2D(Vector2(7000000, 0), 4.0f, Color(1, 1, 1, 1), Point2D::FreeHandle));
        auto* style = new LineStyle();
        style->addLineStyleRenderer(new TextureSprayLineStyleRenderer(), "spray");
        spline->setLineStyleCustom(style);
        spline->setFillStyleNone();
        canvas->getLayer(layer)->addElement(spline);
        canvas->writeToValueMap(document);
    }
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    factory.addClass<Spline2D>("ZylInterface.Spline2D", "RefCounted,Element", "Spline2D");
    factory.addClass<TextureSprayLineStyleRenderer>("ZylInterface.TextureSprayLineStyleRenderer",
                                                    "RefCounted,LineStyleRenderer", "Texture Spray");
    ZylGraphics::Brush brush;
    const Matrix view(true);
    const double peakBefore = peakResidentBytes();
    std::vector<double> seconds;
    for (auto _ : state) {
        Setup::clearLog();
        const long drawnBefore = setup.renderer->vertices;
        const double start = ZylBench::now(ZylBench::Clock::ThreadCpu);
        RefPointer<Canvas> canvas(new Canvas());
        canvas->readFromValueMap(document);
        canvas->render(nullptr, view, 1.0f, brush, {}, {}, {}, {}, true, false);
        seconds.push_back(ZylBench::now(ZylBench::Clock::ThreadCpu) - start);
        state.SetIterationTime(seconds.back());
        state.counters["vertices"] = double(setup.renderer->vertices - drawnBefore);
    }
    state.counters["read_draw_s"] = ZylBench::median(seconds);
    state.counters["read_draw_max_s"] = *std::max_element(seconds.begin(), seconds.end());
    state.counters["peak_rss_growth_MB"] = (peakResidentBytes() - peakBefore) / (1024.0 * 1024.0);
}
BENCHMARK(BM_FarSprayStrokeDocument)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadSplineHandles(benchmark::State& state)
{
    Setup setup;
    const int handles = int(state.range(0));
    ZylEngine::Tools::ValueMap document;
    {
        RefPointer<Spline2D> spline(new Spline2D());
        for (int i = 0; i < handles; ++i)
            spline->addHandle(new Point2D(Vector2(float(i), float(i % 7)), 1.0f, Color(1, 1, 1, 1), Point2D::FreeHandle),
                              "handle " + std::to_string(i));
        spline->writeToValueMap(document);
    }
    std::vector<double> seconds;
    for (auto _ : state) {
        const double start = ZylBench::now(ZylBench::Clock::ThreadCpu);
        RefPointer<Spline2D> spline(new Spline2D());
        spline->readFromValueMap(document);
        seconds.push_back(ZylBench::now(ZylBench::Clock::ThreadCpu) - start);
        state.SetIterationTime(seconds.back());
        if (spline->getHandleOrder().size() != handles) {
            ZylBench::fail(state, ZylBench::differs("handles read back of " + std::to_string(handles),
                                                    spline->getHandleOrder().size(), handles));
            break;
        }
    }
    state.counters["us_per_handle"] = ZylBench::median(seconds) * 1e6 / handles;
}
BENCHMARK(BM_ReadSplineHandles)->Arg(10000)->Arg(100000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StrokeRebuildAgainstBrushBatch(benchmark::State& state)
{
    Setup setup;
    RefPointer<StrokeElement> element(new StrokeElement());
    for (int i = 0; i < 800; ++i) {
        const float x = float(i) * 1.5f;
        element->points.emplace_back(Vector2(x, 300.0f + 100.0f * std::sin(x * 0.02f)), 4.0f,
                                     Color(0.2f, 0.3f, 0.9f, 1.0f), Point2D::FreeHandle);
    }
    RefPointer<LineStyle> style(new LineStyle());
    style->addLineStyleRenderer(new AirbrushLineStyleRenderer(), "airbrush");
    element->setLineStyleCustom(style.get());
    const LineStyleMap lineStyles;
    const FillStyleMap fillStyles;
    element->buildRenderOperations(lineStyles, nullptr, fillStyles, nullptr, nullptr);

    // The brush side draws exactly the triangles the canvas built.
    struct Vertex {
        float x, y, z, r, g, b, a, u, v;
    };
    std::vector<Vertex> vertices;
    for (const auto& operation : element->getRenderOperations(lineStyles, nullptr, fillStyles, nullptr, nullptr)) {
        auto* buffer = dynamic_cast<RecordingTest::RecordingVertexBuffer*>(operation->getVertexBuffer());
        const auto* first = reinterpret_cast<const Vertex*>(buffer->data.data());
        vertices.insert(vertices.end(), first, first + buffer->data.size() / sizeof(Vertex));
    }
    ZylGraphics::Brush brush;
    const Matrix view(true);
    DrawCounter& counter = *setup.renderer;
    DrawCounter::Tally canvasDrawn{}, brushDrawn{};
    auto canvasSide = [&] {
        const DrawCounter::Tally before = counter.tally();
        element->buildRenderOperations(lineStyles, nullptr, fillStyles, nullptr, nullptr);
        for (const auto& operation : element->getRenderOperations(lineStyles, nullptr, fillStyles, nullptr, nullptr))
            operation->render(view);
        canvasDrawn = counter.since(before);
    };
    auto brushSide = [&] {
        const DrawCounter::Tally before = counter.tally();
        brush.beginTriangles();
        for (const Vertex& v : vertices)
            brush.addTriangleVertex(Vector2(v.x, v.y), Vector2(v.u, v.v), Color(v.r, v.g, v.b, v.a));
        brush.endTriangles();
        brushDrawn = counter.since(before);
    };
    // Both drew every vertex of the stroke, and the canvas's rebuilt triangles are the stroke's.
    auto check = [&]() -> std::string {
        if (canvasDrawn.vertices != long(vertices.size()) || brushDrawn.vertices != long(vertices.size()))
            return ZylBench::differs("vertices drawn of " + std::to_string(vertices.size()) + ", canvas and brush",
                                     canvasDrawn.vertices, brushDrawn.vertices);
        size_t at = 0;
        for (const auto& operation : element->getRenderOperations(lineStyles, nullptr, fillStyles, nullptr, nullptr)) {
            auto* buffer = dynamic_cast<RecordingTest::RecordingVertexBuffer*>(operation->getVertexBuffer());
            const size_t count = buffer ? buffer->data.size() / sizeof(Vertex) : 0;
            if (at + count > vertices.size() ||
                (count > 0 && std::memcmp(buffer->data.data(), vertices.data() + at, count * sizeof(Vertex)) != 0))
                return "the rebuilt stroke has different triangles";
            at += count;
            // Spoilt for the next round, so a stroke the canvas did not build anew shows.
            if (buffer)
                std::fill(buffer->data.begin(), buffer->data.end(), uint8_t(0xFF));
        }
        canvasDrawn = brushDrawn = {};
        return at == vertices.size() ? std::string() : "the rebuilt stroke has fewer vertices";
    };
    ZylBench::Options options;
    options.clock = ZylBench::Clock::ThreadCpu;
    options.between = &Setup::clearLog;
    ZylBench::checkedInterleave(state, canvasSide, brushSide, check, options);
    state.counters["vertices"] = double(vertices.size());
}
BENCHMARK(BM_StrokeRebuildAgainstBrushBatch)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_CleanCanvasAgainstPlainLoop(benchmark::State& state)
{
    Setup setup;
    RefPointer<Canvas> canvas(new Canvas());
    const std::string layer = canvas->addLayer(nullptr, "", "");
    RefPointer<FillStyle> fill(new FillStyle());
    fill->addFillStyleRenderer(new SolidFillRenderer(), "");
    for (int i = 0; i < 500; ++i) {
        auto* rectangle = new Rectangle2D();
        rectangle->setRectangle(Rectangle(float(i % 25) * 20.0f, float(i / 25) * 20.0f, float(i % 25) * 20.0f + 15.0f,
                                          float(i / 25) * 20.0f + 15.0f));
        rectangle->setFillStyleCustom(fill.get());
        canvas->getLayer(layer)->addElement(rectangle);
    }
    ZylGraphics::Brush brush;
    const Matrix view(true);
    canvas->render(nullptr, view, 1.0f, brush, {}, {}, {}, {}, false, false);
    RenderOperationList cached;
    canvas->getLayer(layer)->getRenderOperations(cached, brush, *canvas, view, 1.0f, {}, {}, false);

    DrawCounter& counter = *setup.renderer;
    DrawCounter::Tally canvasDrawn{}, loopDrawn{};
    auto canvasSide = [&] {
        counter.digest = 0;
        const DrawCounter::Tally before = counter.tally();
        canvas->render(nullptr, view, 1.0f, brush, {}, {}, {}, {}, false, false);
        canvasDrawn = counter.since(before);
    };
    auto loopSide = [&] {
        counter.digest = 0;
        const DrawCounter::Tally before = counter.tally();
        for (const auto& operation : cached)
            operation->render(view);
        loopDrawn = counter.since(before);
    };
    // The clean canvas drew its cached operations, no more and no fewer, from the same buffers.
    auto check = [&]() -> std::string {
        std::string difference;
        if (canvasDrawn.draws != long(cached.size()) || loopDrawn.draws != long(cached.size()))
            difference = ZylBench::differs("draws of " + std::to_string(cached.size()) + " operations, canvas and loop",
                                           canvasDrawn.draws, loopDrawn.draws);
        else if (canvasDrawn.vertices != loopDrawn.vertices || canvasDrawn.digest != loopDrawn.digest)
            difference = ZylBench::differs("vertices drawn (or other buffers), canvas and loop", canvasDrawn.vertices,
                                           loopDrawn.vertices);
        canvasDrawn = loopDrawn = {};
        return difference;
    };
    ZylBench::Options options;
    options.clock = ZylBench::Clock::ThreadCpu;
    options.between = &Setup::clearLog;
    ZylBench::checkedInterleave(state, canvasSide, loopSide, check, options);
    state.counters["operations"] = double(cached.size());
}
BENCHMARK(BM_CleanCanvasAgainstPlainLoop)->Iterations(400)->Unit(benchmark::kMicrosecond);

/// Radius of the seven-lobed ring the wavy splines run round, at an angle.
double ringRadius(double angle) { return 400.0 * (1.0 + 0.3 * std::sin(7.0 * angle)); }

/// Every how many handles the wavy splines have an anchor (an `EndPoint`), which ends one
/// segment and starts the next.
constexpr int HandlesPerSegment = 4;

/// A closed spline round the seven-lobed ring, with a solid fill and no stroke: its handles at
/// equal angles, every fourth an anchor and the others free handles, so N handles make N / 4
/// segments. Mended: every handle was a free handle, which made the whole spline one segment,
/// so the many segments the benchmarks are named for were never built or joined.
RefPointer<Spline2D> wavySpline(int handles)
{
    RefPointer<Spline2D> spline(new Spline2D());
    RefPointer<FillStyle> fill(new FillStyle());
    fill->addFillStyleRenderer(new SolidFillRenderer(), "");
    for (int i = 0; i < handles; ++i) {
        const double angle = 2.0 * M_PI * double(i) / double(handles);
        const double radius = ringRadius(angle);
        spline->addHandle(new Point2D(Vector2(float(radius * std::cos(angle)), float(radius * std::sin(angle))), 2.0f,
                                      Color(1, 1, 1, 1),
                                      i % HandlesPerSegment == 0 ? Point2D::EndPoint : Point2D::FreeHandle));
    }
    spline->setFillStyleCustom(fill.get());
    spline->setLineStyleNone();
    return spline;
}

struct Point2d {
    double x, y;
};

/// The outline a spline of these handles (`anchor` telling the anchors) must have, worked out
/// apart from the canvas, in double precision: cut at every anchor after the first handle into
/// open segments, each refined three times by cubic B-spline subdivision (a new point halfway
/// between two neighbours, an old one moved to (previous + 6 x itself + next) / 8, the ends
/// kept) when it has three handles or more, else left as its handles; joined without
/// repeating the anchors the segments share. Also the number of segments.
std::vector<Point2d> expectedOutline(const std::vector<Point2d>& handles, const std::function<bool(size_t)>& anchor,
                                     size_t& segments)
{
    std::vector<std::vector<Point2d>> cut(1);
    for (size_t i = 0; i < handles.size(); ++i) {
        cut.back().push_back(handles[i]);
        if (i > 0 && anchor(i) && i + 1 < handles.size())
            cut.push_back({handles[i]});
    }
    std::vector<Point2d> outline;
    segments = 0;
    for (std::vector<Point2d> points : cut) {
        if (points.size() < 2)
            continue;
        ++segments;
        for (int level = 0; level < 3 && points.size() >= 3; ++level) {
            std::vector<Point2d> finer(points.size() * 2 - 1);
            for (size_t i = 0; i < points.size(); ++i) {
                const bool end = i == 0 || i + 1 == points.size();
                finer[2 * i] = end ? points[i]
                                   : Point2d{(points[i - 1].x + 6 * points[i].x + points[i + 1].x) / 8,
                                             (points[i - 1].y + 6 * points[i].y + points[i + 1].y) / 8};
                if (i + 1 < points.size())
                    finer[2 * i + 1] = {(points[i].x + points[i + 1].x) / 2, (points[i].y + points[i + 1].y) / 2};
            }
            points.swap(finer);
        }
        outline.insert(outline.end(), points.begin() + (outline.empty() ? 0 : 1), points.end());
    }
    return outline;
}

/// Twice the signed area of the triangle (positive counter-clockwise, y up).
double doubleArea(const Point2d& a, const Point2d& b, const Point2d& c)
{
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

/// The shoelace area of the closed polygon.
double polygonArea(const std::vector<Point2d>& points)
{
    double twice = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const Point2d& a = points[i];
        const Point2d& b = points[(i + 1) % points.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

/// The ear-clipping walk as it was: the remaining points in an array shifted down for every
/// ear, each candidate tested against every remaining point.
bool arrayWalk(const std::vector<Vector2>& contour, const std::function<void(int, int, int)>& emit)
{
    namespace EarClipping = ZylEngine::Math::EarClipping;
    const int n = int(contour.size());
    if (n < 3)
        return false;
    std::vector<int> V(static_cast<size_t>(n));
    const bool counterClockwise = EarClipping::area(contour) > 0.0f;
    for (int i = 0; i < n; ++i)
        V[size_t(i)] = counterClockwise ? i : n - 1 - i;
    int nv = n;
    int count = 2 * nv;
    for (int v = nv - 1; nv > 2;) {
        if (count-- <= 0)
            return false;
        int u = v;
        if (u >= nv)
            u = 0;
        v = u + 1;
        if (v >= nv)
            v = 0;
        int w = v + 1;
        if (w >= nv)
            w = 0;
        if (EarClipping::snip(contour, u, v, w, nv, V.data())) {
            emit(V[size_t(u)], V[size_t(v)], V[size_t(w)]);
            for (int s = v, t = v + 1; t < nv; ++s, ++t)
                V[size_t(s)] = V[size_t(t)];
            --nv;
            count = 2 * nv;
        }
    }
    return true;
}

void BM_FillTriangulationAgainstArrayWalk(benchmark::State& state)
{
    Setup setup;
    std::vector<Vector2> outline;
    for (const Point2D& point : wavySpline(1000)->getOutline())
        outline.push_back(point.getPosition());
    std::vector<int> ours, peer;
    auto oursSide = [&] {
        ours.clear();
        ZylEngine::Math::EarClipping::triangulate(outline, [&](int a, int b, int c) { ours.insert(ours.end(), {a, b, c}); });
    };
    auto peerSide = [&] {
        peer.clear();
        arrayWalk(outline, [&](int a, int b, int c) { peer.insert(peer.end(), {a, b, c}); });
    };
    oursSide();
    peerSide();
    const auto check = [&] {
        return ours == peer && ours.size() == (outline.size() - 2) * 3
                   ? std::string()
                   : ZylBench::differs("triangle corners of the outline cut", ours.size(), peer.size());
    };
    if (const std::string difference = check(); !difference.empty()) {
        ZylBench::fail(state, difference);
        return;
    }
    ZylBench::Options options;
    options.clock = ZylBench::Clock::ThreadCpu;
    ZylBench::checkedInterleave(state, oursSide, peerSide, check, options);
    state.counters["points"] = double(outline.size());
}
BENCHMARK(BM_FillTriangulationAgainstArrayWalk)->Iterations(10)->Unit(benchmark::kMillisecond);

/// What a filled wavy spline must be built into, worked out apart from the canvas.
struct FilledRing {
    std::vector<Point2d> outline; // expectedOutline of the spline's handles
    size_t segments = 0;
    double area = 0;              // of the outline
    std::vector<Point2d> inside;  // points well inside the ring and well outside it
    std::vector<Point2d> outside;
};

FilledRing filledRing(const Spline2D& spline)
{
    FilledRing ring;
    std::vector<Point2d> handles;
    std::vector<bool> anchors;
    for (const std::string& id : entriesOf(spline.getHandleOrder())) {
        const Point2D* handle = spline.getHandle(id);
        handles.push_back({handle->getPosition().x, handle->getPosition().y});
        anchors.push_back(handle->getHandleMode() == Point2D::EndPoint);
    }
    ring.outline = expectedOutline(handles, [&](size_t i) { return bool(anchors[i]); }, ring.segments);
    ring.area = polygonArea(ring.outline);
    // Tens of units from the ring's edge, which the outline follows to well under one; off the
    // centre, which lines between opposite anchors run through.
    ring.inside.push_back({1.7, -2.9});
    for (int k = 0; k < 28; ++k) {
        const double angle = 2.0 * M_PI * (double(k) + 0.37) / 28.0, r = ringRadius(angle);
        for (double share : {0.5, 0.9})
            ring.inside.push_back({share * r * std::cos(angle), share * r * std::sin(angle)});
        ring.outside.push_back({1.1 * r * std::cos(angle), 1.1 * r * std::sin(angle)});
    }
    return ring;
}

/// "" when the fill built for the ring is its outline cut into triangles: 3 x (points - 2)
/// vertices, every corner a point of the outline and every point of the outline a corner, every
/// triangle counter-clockwise, their areas adding up to the outline's, each point well inside
/// the ring covered by one triangle and none well outside covered; else what is wrong.
std::string wrongFill(const RenderOperationList& operations, const FilledRing& ring)
{
    struct Vertex {
        float x, y, z, r, g, b, a, u, v;
    };
    std::vector<Point2d> corners;
    for (const auto& operation : operations) {
        auto* buffer = dynamic_cast<RecordingTest::RecordingVertexBuffer*>(operation->getVertexBuffer());
        if (!buffer)
            return "a fill operation has no vertex buffer of the recording renderer";
        const auto* first = reinterpret_cast<const Vertex*>(buffer->data.data());
        for (size_t i = 0; i < buffer->data.size() / sizeof(Vertex); ++i)
            corners.push_back({first[i].x, first[i].y});
    }
    const size_t points = ring.outline.size();
    if (corners.size() != 3 * (points - 2))
        return ZylBench::unexpected("fill vertices", corners.size(),
                                    std::to_string(3 * (points - 2)) + " (the " + std::to_string(points) +
                                        "-point outline of " + std::to_string(ring.segments) + " segments in triangles)");
    // The outline's points by x, to find each corner's among them.
    constexpr double Tolerance = 1e-3;
    std::vector<size_t> byX(points);
    for (size_t i = 0; i < points; ++i)
        byX[i] = i;
    std::sort(byX.begin(), byX.end(), [&](size_t a, size_t b) { return ring.outline[a].x < ring.outline[b].x; });
    std::vector<bool> used(points, false);
    double twiceArea = 0;
    for (size_t t = 0; t < corners.size(); t += 3) {
        for (size_t k = t; k < t + 3; ++k) {
            const Point2d& corner = corners[k];
            auto at = std::lower_bound(byX.begin(), byX.end(), corner.x - Tolerance,
                                       [&](size_t i, double x) { return ring.outline[i].x < x; });
            size_t found = points;
            for (; at != byX.end() && ring.outline[*at].x <= corner.x + Tolerance; ++at)
                if (std::fabs(ring.outline[*at].y - corner.y) <= Tolerance &&
                    (found == points || std::fabs(ring.outline[*at].y - corner.y) < std::fabs(ring.outline[found].y - corner.y)))
                    found = *at;
            if (found == points)
                return "fill triangle " + std::to_string(t / 3) + " has a corner at (" + std::to_string(corner.x) + ", " +
                       std::to_string(corner.y) + "), no point of the outline";
            used[found] = true;
        }
        const double twice = doubleArea(corners[t], corners[t + 1], corners[t + 2]);
        if (twice < -1e-6)
            return "fill triangle " + std::to_string(t / 3) + " is clockwise";
        twiceArea += twice;
    }
    if (const auto missing = std::find(used.begin(), used.end(), false); missing != used.end())
        return "outline point " + std::to_string(missing - used.begin()) + " of " + std::to_string(points) +
               " is no corner of the fill";
    if (!(std::fabs(twiceArea / 2 - ring.area) <= 1e-5 * ring.area))
        return ZylBench::unexpected("area of the fill triangles", twiceArea / 2, ring.area);
    const auto covering = [&](const Point2d& p) {
        int count = 0;
        for (size_t t = 0; t < corners.size(); t += 3) {
            const Point2d &a = corners[t], &b = corners[t + 1], &c = corners[t + 2];
            if (p.x < std::min({a.x, b.x, c.x}) || p.x > std::max({a.x, b.x, c.x}) || p.y < std::min({a.y, b.y, c.y}) ||
                p.y > std::max({a.y, b.y, c.y}))
                continue;
            if (doubleArea(a, b, p) >= 0 && doubleArea(b, c, p) >= 0 && doubleArea(c, a, p) >= 0)
                ++count;
        }
        return count;
    };
    for (const Point2d& p : ring.inside)
        if (const int count = covering(p); count != 1)
            return "the point (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") inside the ring is covered by " +
                   std::to_string(count) + " fill triangles, not 1";
    for (const Point2d& p : ring.outside)
        if (const int count = covering(p); count != 0)
            return "the point (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") outside the ring is covered by " +
                   std::to_string(count) + " fill triangles";
    return {};
}

void BM_FilledSplineOf20000Handles(benchmark::State& state)
{
    Setup setup;
    RefPointer<Spline2D> spline = wavySpline(20000);
    const LineStyleMap lineStyles;
    const FillStyleMap fillStyles;
    const FilledRing ring = filledRing(*spline);
    // The outline worked out apart is the ring's: its area within 1e-4 of the ring's,
    // (1/2) * integral of r^2 over the turn = 80000 * (2 + 0.09) * pi.
    const double ringArea = 80000.0 * 2.09 * M_PI;
    if (ring.segments != 20000 / HandlesPerSegment || !(std::fabs(ring.area - ringArea) <= 1e-4 * ringArea)) {
        ZylBench::fail(state, "the expected outline (" + std::to_string(ring.segments) + " segments, area " +
                                  std::to_string(ring.area) + ") is not the ring's (" +
                                  std::to_string(20000 / HandlesPerSegment) + ", " + std::to_string(ringArea) + ")");
        for (auto _ : state) {
        }
        return;
    }
    std::vector<double> seconds;
    long vertices = 0;
    for (auto _ : state) {
        Setup::clearLog();
        const double start = ZylBench::now(ZylBench::Clock::ThreadCpu);
        spline->buildRenderOperations(lineStyles, nullptr, fillStyles, nullptr, nullptr);
        seconds.push_back(ZylBench::now(ZylBench::Clock::ThreadCpu) - start);
        state.SetIterationTime(seconds.back());
        vertices = 0;
        const RenderOperationList& operations =
            spline->getRenderOperations(lineStyles, nullptr, fillStyles, nullptr, nullptr);
        for (const auto& operation : operations)
            vertices += long(operation->getVertexBuffer() ? operation->getVertexBuffer()->getVertexCount() : 0);
        if (const std::string wrong = wrongFill(operations, ring); !wrong.empty()) {
            ZylBench::fail(state, wrong);
            break;
        }
    }
    if (seconds.empty())
        return;
    state.counters["build_s"] = ZylBench::median(seconds);
    state.counters["build_min_s"] = *std::min_element(seconds.begin(), seconds.end());
    state.counters["build_max_s"] = *std::max_element(seconds.begin(), seconds.end());
    state.counters["fill_vertices"] = double(vertices);
    state.counters["segments"] = double(ring.segments);
}
BENCHMARK(BM_FilledSplineOf20000Handles)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

ZYL_BENCHMARK_MAIN();
