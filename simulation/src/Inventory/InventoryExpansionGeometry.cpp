/*
 * Builds the meshes of an inventory expansion: a grid frame of cubes with an optional panel behind
 * it, and a base of two cubes. Both build calls create buffers of a precomputed size, lock them,
 * write the shapes with one running counter, unlock them and set the draw ranges. The count
 * formulas must therefore match the loops that write the cubes.
 */
#include "Serkala/Inventory/InventoryExpansionGeometry.h"

#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylGraphics/Render/BufferManager.h"

namespace Serkala {

using ZylEngine::Math::Color;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector3;
using ZylGraphics::BufferManager;
using ZylGraphics::PrimitiveLayout;

namespace {

constexpr float FrontZ = 0.11f;

} // namespace

ProceduralInventoryExpansionGeometry::ProceduralInventoryExpansionGeometry()
{
    buildLayout(PrimitiveLayout::PositionNormalTexcoordColor);
}

// A cube takes 24 vertices, four for each of its six faces. The frame has (a + 1)(b + 1) corners,
// a(b + 1) horizontal bars and (a + 1)b upright bars. For 2 columns and 1 row that is 6 + 4 + 3 =
// 13 cubes, and (48 * 2 + 24) * 2 + 24 * 3 = 312 vertices.
long ProceduralInventoryExpansionGeometry::vertexCount(int columns, int rows, bool panel)
{
    const long a = columns, b = rows;
    return (48 * a + 24) * (b + 1) + 24 * (a + 1) * b + (panel ? 4 : 0);
}

// Counts the same cubes at 36 indices each, so 2 columns and 1 row give 13 * 36 = 468; the panel
// adds two triangles.
long ProceduralInventoryExpansionGeometry::indexCount(int columns, int rows, bool panel)
{
    const long a = columns, b = rows;
    return (72 * a + 36) * (b + 1) + 36 * (a + 1) * b + (panel ? 6 : 0);
}

void ProceduralInventoryExpansionGeometry::build(int a, int b, float p, float q, float t, float d, float s, float e,
                                                 const Color& barColour, const Color& cornerColour,
                                                 const Color& panelColour)
{
    const bool panel = panelColour.a > 0.0f;
    const long vertices = vertexCount(a, b, panel);
    // Thrown before a buffer is replaced, so a refused build keeps the earlier mesh.
    if (a < 0 || b < 0 || vertices > 65535)
        throw ZylEngine::Exception("An inventory frame of that many slots does not fit 16-bit indices.");
    const long indices = indexCount(a, b, panel);
    vertexBuffer = BufferManager::Get().createVertexBuffer(getLayoutVertexSize(), int(vertices), 1);
    indexBuffer = BufferManager::Get().createIndexBuffer(int(indices), ZylGraphics::Index16, 1);
    bounds.reset();
    vertexBuffer->lockStream(ZylGraphics::LockDiscard);
    indexBuffer->lockStream(ZylGraphics::LockDiscard);
    // Centres the grid in x: 4 columns at a pitch of 0.5 run from -1 to 1. Half the bar depth is
    // taken off so that the bar fronts lie at FrontZ.
    const Vector3 origin(-float(a) * p * 0.5f, 0.0f, FrontZ - d * 0.5f);
    const Quaternion identity;
    int counter = 0;
    for (int i = 0; i <= a; ++i)
        for (int j = 0; j <= b; ++j)
            writeCube(s, s, e, false, origin + Vector3(float(i) * p, float(j) * q, 0.0f), identity, counter, false,
                      cornerColour);
    for (int i = 0; i <= a; ++i)
        for (int j = 0; j < b; ++j)
            writeCube(t, q, d, false, origin + Vector3(float(i) * p, float(j) * q + q * 0.5f, 0.0f), identity, counter,
                      false, barColour);
    for (int i = 0; i < a; ++i)
        for (int j = 0; j <= b; ++j)
            writeCube(p, t, d, false, origin + Vector3(float(i) * p + p * 0.5f, float(j) * q, 0.0f), identity, counter,
                      false, barColour);
    if (panel) {
        Quaternion facing;
        facing.setRotationX(1.5707964f);
        // The texture rectangle spans one unit per slot, and the plane lies at the back of the
        // bars.
        writePlane(float(a) * p - t, float(b) * q - t, Rectangle(0.0f, 0.0f, float(a), float(b)),
                   Vector3(0.0f, float(b) * q * 0.5f, FrontZ - d), facing, counter, false, panelColour);
    }
    vertexBuffer->unlockStream();
    indexBuffer->unlockStream();
    renderOp.vertexStart = 0;
    renderOp.vertexCount = int(vertices);
    renderOp.indexStart = 0;
    renderOp.indexCount = int(indices);
    renderOp.indexed = true;
    notifyBoundsChanged();
}

ProceduralInventoryExpansionBaseGeometry::ProceduralInventoryExpansionBaseGeometry()
{
    buildLayout(PrimitiveLayout::PositionNormalTexcoordColor);
}

void ProceduralInventoryExpansionBaseGeometry::build(float w, float h, float k, const Color& blockColour,
                                                     const Color& bandColour)
{
    // Room for exactly two cubes; a third needs larger buffers here and larger counts in renderOp
    // below.
    vertexBuffer = BufferManager::Get().createVertexBuffer(getLayoutVertexSize(), 48, 1);
    indexBuffer = BufferManager::Get().createIndexBuffer(72, ZylGraphics::Index16, 1);
    bounds.reset();
    vertexBuffer->lockStream(ZylGraphics::LockDiscard);
    indexBuffer->lockStream(ZylGraphics::LockDiscard);
    const Vector3 centre(0.0f, -h * 0.5f, 0.0f);
    const Quaternion identity;
    int counter = 0;
    writeCube(w, h, k, false, centre, identity, counter, false, blockColour);
    // Around the same centre the band stands out 2.5 percent on each side, 0.05 for a width of 2,
    // and leaves an eighth of the height bare at top and bottom.
    writeCube(float(double(w) * 1.05), float(double(h) * 0.75), float(double(k) * 1.05), false, centre, identity,
              counter, false, bandColour);
    vertexBuffer->unlockStream();
    indexBuffer->unlockStream();
    renderOp.vertexStart = 0;
    renderOp.vertexCount = 48;
    renderOp.indexStart = 0;
    renderOp.indexCount = 72;
    renderOp.indexed = true;
    notifyBoundsChanged();
}

} // namespace Serkala
