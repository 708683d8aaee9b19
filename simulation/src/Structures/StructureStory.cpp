/*
 * Works out from the tile types which floors, walls, corners, foundations, trims and roof pieces a
 * story needs, and hands the tiles to the drawing batches. generateRequiredElements clears the
 * story, runs firstPass over the whole grid and then secondPass, because corners depend on the
 * wall names of the surrounding tiles. Both passes also write into neighbouring tiles.
 * generateRoof splits tiles into halves, marks what has to be covered above the story below, and
 * peels that area ring by ring, each ring placed higher than the last. The results stay in the
 * tiles until they are drawn.
 */
#include <cfloat>
#include <cmath>

#include "Serkala/Structures/Structure.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Tools/StringTools.h"

namespace Serkala {

using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

constexpr float Pi = 3.1415927f;
constexpr float HalfPi = 1.5707964f;

// Neighbour offsets by WallIndex, the opposite edge, and the corners' edges: a runs along the
// corner's Z side (North or South), b along its X side (West or East). Corner bits: 1 = east,
// 2 = south, so the same point is corner k ^ 1 across X, k ^ 2 across Z and k ^ 3 diagonally.
const int EdgeDX[4] = {0, 0, -1, 1};
const int EdgeDZ[4] = {-1, 1, 0, 0};
const WallIndex Opposite[4] = {South, North, East, West};
WallIndex cornerA(int k) { return (k & 2) ? South : North; }
WallIndex cornerB(int k) { return (k & 1) ? East : West; }
int cornerDX(int k) { return (k & 1) ? 1 : -1; }
int cornerDZ(int k) { return (k & 2) ? 1 : -1; }

const char* const FoundationName = "_FoundationDefault";
const char* const TrimName = "_Default";

/// The tile and its eight neighbours, when all exist.
struct Neighbourhood {
    StructureTile* centre = nullptr;
    StructureTile* edge[4] = {};
    StructureTile* diagonal[4] = {}; // by CornerIndex

    // Stops at the first missing tile and returns false. The pointers may then be a mix of this
    // position and an earlier one, so they are usable only after true. The outermost tiles of a
    // story are never a centre for this reason, yet they still receive styles from inner
    // neighbours.
    bool gather(const StructureStory& story, int x, int z)
    {
        centre = story.getTile(x, z);
        if (!centre)
            return false;
        for (int e = 0; e < 4; ++e)
            if (!(edge[e] = story.getTile(x + EdgeDX[e], z + EdgeDZ[e])))
                return false;
        for (int k = 0; k < 4; ++k)
            if (!(diagonal[k] = story.getTile(x + cornerDX(k), z + cornerDZ(k))))
                return false;
        return true;
    }
};

std::string wallOf(const StructureTile* tile, WallIndex edge) { return tile->getWallStyle(edge, false); }
std::string pillarOf(const StructureTile* tile) { return tile->isInterior() ? "_InteriorPillar" : "_ExteriorPillar"; }

std::string floorFor(StructureTileType type)
{
    switch (type) {
    case Interior: case Loft:
        return "_DefaultInterior";
    case ExteriorLoadBearing: case Extended: case Exterior: case Balcony: case ExtendedBalcony:
        return "_DefaultExterior";
    case Deck:
        return "_DefaultDeck";
    default:
        return std::string();
    }
}

// The corner order of foundations and trims: NorthWest, NorthEast, SouthEast, SouthWest.
const int RingCorners[4] = {NorthWest, NorthEast, SouthEast, SouthWest};

// Applies the rules that depend on tile types. Among the wall loops a later one overwrites what an
// earlier one wrote on the same edge, except for the last, which fills edges that still have no
// wall. Changing their order changes the walls.
void firstPass(Neighbourhood& n, int story)
{
    StructureTile* t = n.centre;
    t->mGeneratedFloorStyle = floorFor(t->mType);

    if (story == 0 && t->hasFoundation()) {
        // A foundation wall is kept by the neighbour outside, on its edge facing back: a founded
        // tile with an open east side writes to the West edge of the tile at x + 1.
        for (int d = 0; d < 4; ++d)
            if (!n.edge[d]->hasFoundation())
                n.edge[d]->mGeneratedFoundationWallStyles[Opposite[d]] = FoundationName;
        // A corner is needed where both side tiles and the diagonal tile lack a foundation. The
        // diagonal tile keeps it at the opposite corner: NorthWest (0) of this tile is corner 0 ^
        // 3 = 3, SouthEast, of the tile at (-1, -1).
        for (int k : RingCorners)
            if (!n.edge[cornerA(k)]->hasFoundation() && !n.edge[cornerB(k)]->hasFoundation() &&
                !n.diagonal[k]->hasFoundation())
                n.diagonal[k]->mGeneratedFoundationCornerStyles[k ^ 3] = FoundationName;
    }

    if (!t->getCeilingStyle().empty()) {
        for (int d = 0; d < 4; ++d)
            if (n.edge[d]->getCeilingStyle().empty())
                n.edge[d]->mGeneratedTileEdgeStyles[Opposite[d]] = TrimName;
        for (int k : RingCorners)
            if (n.edge[cornerA(k)]->getCeilingStyle().empty() && n.edge[cornerB(k)]->getCeilingStyle().empty() &&
                n.diagonal[k]->getCeilingStyle().empty())
                n.diagonal[k]->mGeneratedTileEdgeCornerStyles[k ^ 3] = TrimName;
    }

    auto both = [&](int d, const std::string& name) {
        t->mGeneratedWallStyles[d] = name;
        n.edge[d]->mGeneratedWallStyles[Opposite[d]] = name;
    };
    for (int d = 0; d < 4; ++d) {
        StructureTile* other = n.edge[d];
        if (t->isInterior() && !other->isInterior()) {
            t->mGeneratedWallStyles[d] = "_InteriorDefault";
            other->mGeneratedWallStyles[Opposite[d]] = "_ExteriorDefault";
        }
    }
    for (int d = 0; d < 4; ++d) {
        StructureTile* other = n.edge[d];
        if ((t->mType == Extended || t->mType == ExtendedBalcony) && !other->isLoadBearing())
            both(d, t->mType == ExtendedBalcony && !other->hasFoundation() ? "_SupportBalcony" : "_SupportDefault");
    }
    for (int d = 0; d < 4; ++d)
        if (t->mType == Balcony && !n.edge[d]->hasFoundation())
            both(d, "_ExteriorBalcony");
    for (int d = 0; d < 4; ++d)
        if (t->mType == Interior && n.edge[d]->mType == Loft && wallOf(t, WallIndex(d)).empty())
            both(d, "_InteriorBalcony");
}

// Sets corner styles from the walls of firstPass and writes no wall names, so the visiting order
// does not change what the rules read. For the centre tile the rules cover separate cases: no wall
// of its own at the corner (meeting and the two endings), two walls (ownWalls), or one (the two
// changes).
void secondPass(Neighbourhood& n)
{
    StructureTile* t = n.centre;
    auto setCorner = [](StructureTile* tile, int k, const std::string& name) { tile->mGeneratedCornerStyles[k] = name; };

    // The tile has no wall at this corner, but walls of its two neighbours run up to it. With
    // equal names one matching corner piece fills the gap; otherwise the three tiles each get a
    // pillar at that point. For NorthWest (0) these are corner 1 of the west tile and corner 2 of
    // the north tile.
    auto meeting = [&](int k) {
        const WallIndex a = cornerA(k), b = cornerB(k);
        StructureTile* na = n.edge[a];
        StructureTile* nb = n.edge[b];
        const std::string nbA = wallOf(nb, a), naB = wallOf(na, b);
        if (!wallOf(t, a).empty() || !wallOf(t, b).empty() || nbA.empty() || naB.empty())
            return;
        if (nbA == naB) {
            setCorner(t, k, nbA);
        } else {
            setCorner(t, k, pillarOf(t));
            setCorner(nb, k ^ 1, pillarOf(nb));
            setCorner(na, k ^ 2, pillarOf(na));
        }
    };
    // A single wall, on the neighbour across side a, stops at this corner. naB and the diagonal
    // tile's name are the two faces of that wall. A balcony wall has one name on both faces and
    // gets a matching corner piece; a wall with "_InteriorDefault" and "_ExteriorDefault" faces
    // gets pillars.
    auto endingAlongX = [&](int k) {
        const WallIndex a = cornerA(k), b = cornerB(k);
        StructureTile* na = n.edge[a];
        const std::string naB = wallOf(na, b);
        if (!wallOf(t, a).empty() || !wallOf(t, b).empty() || !wallOf(n.edge[b], a).empty() || naB.empty())
            return;
        if (naB == wallOf(n.diagonal[k], Opposite[b])) {
            setCorner(t, k, naB);
        } else {
            setCorner(t, k, pillarOf(t));
            setCorner(na, k ^ 2, pillarOf(na));
        }
    };
    auto endingAlongZ = [&](int k) {
        const WallIndex a = cornerA(k), b = cornerB(k);
        StructureTile* nb = n.edge[b];
        const std::string nbA = wallOf(nb, a);
        if (!wallOf(t, a).empty() || !wallOf(t, b).empty() || !wallOf(n.edge[a], b).empty() || nbA.empty())
            return;
        if (nbA == wallOf(n.diagonal[k], Opposite[a])) {
            setCorner(t, k, nbA);
        } else {
            setCorner(t, k, pillarOf(t));
            setCorner(nb, k ^ 1, pillarOf(nb));
        }
    };
    auto ownWalls = [&](int k) {
        const std::string wa = wallOf(t, cornerA(k)), wb = wallOf(t, cornerB(k));
        if (!wa.empty() && !wb.empty() && wa != wb)
            setCorner(t, k, pillarOf(t));
    };
    // The wall goes on in a straight line into the next tile, but under another name, so a pillar
    // marks the change. The next tile gets the pillar on its side when it is the centre itself.
    auto changeAlongZSide = [&](int k) {
        const WallIndex a = cornerA(k), b = cornerB(k);
        const std::string wa = wallOf(t, a), next = wallOf(n.edge[b], a);
        if (!wa.empty() && wallOf(t, b).empty() && !next.empty() && next != wa)
            setCorner(t, k, pillarOf(t));
    };
    auto changeAlongXSide = [&](int k) {
        const WallIndex a = cornerA(k), b = cornerB(k);
        const std::string wb = wallOf(t, b), next = wallOf(n.edge[a], b);
        if (!wb.empty() && wallOf(t, a).empty() && !next.empty() && next != wb)
            setCorner(t, k, pillarOf(t));
    };

    const int westFirst[4] = {NorthWest, SouthWest, NorthEast, SouthEast};
    const int northFirst[4] = {NorthWest, NorthEast, SouthWest, SouthEast};
    for (int k : westFirst)
        meeting(k);
    for (int k : westFirst) {
        endingAlongX(k);
        endingAlongZ(k);
    }
    for (int k : northFirst)
        ownWalls(k);
    for (int k : northFirst)
        changeAlongZSide(k);
    for (int k : westFirst)
        changeAlongXSide(k);
}

/// A cell of the half-tile roof grid; cells the grid lacks read as neither roofed nor placed.
struct RoofCell {
    bool mRoofed = false;
    bool mPlaced = false;
};

// Rounds towards minus infinity. Integer division would give 0 for both -1 / 8 and 1 / 8 and so
// merge the blocks on either side of zero; here -1 gives block -1.
int floorDivide(int value, int divisor)
{
    return int(std::floor(float(value) / float(divisor)));
}

} // namespace

// Picks the piece and its turn from the eight cells around one. With all four sides roofed the gap
// must be at a diagonal, and the first open one in the order north-west, north-east, south-west
// sets the angle; 0 is left for south-east. Otherwise the sides alone decide.
RoofPiece StructureStory::chooseRoofPiece(const RoofNeighbours& r, float& angle)
{
    if (r.north && r.south && r.west && r.east) {
        angle = !r.northWest ? Pi : !r.northEast ? HalfPi : !r.southWest ? -HalfPi : 0.0f;
        return RoofOutsideCorner;
    }
    struct Rule {
        bool north, south, west, east; // which must be roofed
        bool checkNorth, checkSouth, checkWest, checkEast;
        RoofPiece piece;
        float angle;
    };
    // The first matching row wins. The straight rows leave one side unchecked, so a cell roofed to
    // the west and east but open to the north and south fits two of them and takes the earlier,
    // with angle Pi. A cell with fewer than two roofed sides fits none.
    static const Rule rules[] = {
        {false, true, false, true, true, true, true, true, RoofInsideCorner, Pi},
        {false, true, true, false, true, true, true, true, RoofInsideCorner, HalfPi},
        {true, false, false, true, true, true, true, true, RoofInsideCorner, -HalfPi},
        {true, false, true, false, true, true, true, true, RoofInsideCorner, 0.0f},
        {false, false, true, true, true, false, true, true, RoofStraight, Pi},
        {false, false, true, true, false, true, true, true, RoofStraight, 0.0f},
        {true, true, false, false, true, true, true, false, RoofStraight, -HalfPi},
        {true, true, false, false, true, true, false, true, RoofStraight, HalfPi},
    };
    for (const Rule& rule : rules) {
        if ((!rule.checkNorth || r.north == rule.north) && (!rule.checkSouth || r.south == rule.south) &&
            (!rule.checkWest || r.west == rule.west) && (!rule.checkEast || r.east == rule.east)) {
            angle = rule.angle;
            return rule.piece;
        }
    }
    angle = 0.0f;
    return RoofNoPiece;
}

StructureStory::StructureStory(StoryType type, int tilesX, int tilesZ, int north, int south, int west, int east)
    : mStoryType(type)
{
    // tilesX counts the tiles on each side of zero. With 10 tiles and margins of 1, x runs from
    // -11 to 10, of which -10 to 9 can be Buildable and the rest is Outside.
    for (int x = -(west + tilesX); x <= east + tilesX - 1; ++x) {
        auto& column = mTiles[x];
        for (int z = -(north + tilesZ); z <= south + tilesZ - 1; ++z) {
            RefPointer<StructureTile> tile(new StructureTile());
            const bool inside = x >= -tilesX && x <= tilesX - 1 && z >= -tilesZ && z <= tilesZ - 1;
            tile->mType = inside ? Buildable : Outside;
            column[z] = tile;
        }
    }
}

StructureTile* StructureStory::getTile(int x, int z) const
{
    auto column = mTiles.find(x);
    if (column == mTiles.end())
        return nullptr;
    auto tile = column->second.find(z);
    return tile == column->second.end() ? nullptr : tile->second.get();
}

void StructureStory::generateRequiredElements(BuildingStyle& style, int story, int tilesX, int tilesZ, int, int, int,
                                              int)
{
    style.checkedTileSize();
    style.defaultStoryHeight();
    // The whole story is cleared before the first pass; clearing tile by tile within it would wipe
    // names that a neighbour has already written.
    for (auto& [x, column] : mTiles)
        for (auto& [z, tile] : column)
            tile->clearGeneratedElements();
    Neighbourhood n;
    for (int x = -tilesX - 1; x <= tilesX + 1; ++x)
        for (int z = -tilesZ - 1; z <= tilesZ + 1; ++z)
            if (n.gather(*this, x, z))
                firstPass(n, story);
    for (int x = -tilesX - 1; x <= tilesX + 1; ++x)
        for (int z = -tilesZ - 1; z <= tilesZ + 1; ++z)
            if (n.gather(*this, x, z))
                secondPass(n);
}

void StructureStory::generateRoof(BuildingStyle& style, StructureState& building, int story, int tilesX, int tilesZ,
                                  int, int, int, int, bool layering)
{
    const float size = style.checkedTileSize();
    const float height = style.defaultStoryHeight();
    StructureStory* below = building.getStory(story - 1);
    StructureStory* here = building.getStory(story);
    if (!below || !here)
        return;

    std::map<int, std::map<int, RoofCell>> grid;
    // Returns a copy and reads positions outside the grid as not roofed. The border of the
    // buildable area thus counts as a roof edge, and looking up a cell does not add one.
    auto cell = [&](int x2, int z2) -> RoofCell {
        auto column = grid.find(x2);
        if (column == grid.end())
            return RoofCell();
        auto found = column->second.find(z2);
        return found == column->second.end() ? RoofCell() : found->second;
    };
    auto bearing = [&](int x, int z) {
        StructureTile* tile = below->getTile(x, z);
        return tile && tile->isLoadBearing();
    };
    auto founded = [&](int x, int z) {
        StructureTile* tile = here->getTile(x, z);
        return tile && tile->hasFoundation();
    };

    for (int x = -tilesX; x <= tilesX - 1; ++x) {
        for (int z = -tilesZ; z <= tilesZ - 1; ++z) {
            if (!below->getTile(x, z))
                continue;
            bool roofed = bearing(x, z);
            // The roof reaches one tile beyond the load-bearing area, across sides and diagonals,
            // as long as the tile it spreads from has no foundation on this story. For a diagonal,
            // the two tiles between must lack one too.
            for (int e = 0; e < 4 && !roofed; ++e)
                roofed = bearing(x + EdgeDX[e], z + EdgeDZ[e]) && !founded(x + EdgeDX[e], z + EdgeDZ[e]);
            for (int k = 0; k < 4 && !roofed; ++k) {
                const int dx = cornerDX(k), dz = cornerDZ(k);
                roofed = bearing(x + dx, z + dz) && !founded(x + dx, z + dz) && !founded(x + dx, z) &&
                         !founded(x, z + dz);
            }
            // Comes last so that it overrides the rules above: a tile with a foundation on this
            // story takes no roof.
            if (founded(x, z))
                roofed = false;
            // The high bit of q picks the half in x, the low bit the half in z. Tile (3, -1)
            // becomes the cells with x 6 and 7 and z -2 and -1.
            for (int q = 0; q < 4; ++q) {
                RoofCell& made = grid[2 * x + (q >> 1)][2 * z + (q & 1)];
                made.mRoofed = roofed;
                made.mPlaced = false;
            }
        }
    }

    float y = float(story) * height;
    // Each round places the outer ring at height y, removes it, and goes on further in and higher
    // up. A square of 6 by 6 cells loses 20, 12 and 4 cells in three layers; the fourth finds none
    // and ends the loop.
    for (int layer = 0;; ++layer) {
        RoofLayerStyle* layerStyle = nullptr;
        for (const auto& candidate : style.mRoofStyle->mLayers) {
            if (candidate->mMaxLayerIndex > layer) {
                layerStyle = candidate.get();
                break;
            }
        }
        if (!layerStyle)
            break;
        int handled = 0;
        for (int x2 = -2 * tilesX; x2 <= 2 * tilesX - 1; ++x2) {
            for (int z2 = -2 * tilesZ; z2 <= 2 * tilesZ - 1; ++z2) {
                if (!cell(x2, z2).mRoofed)
                    continue;
                const bool n = cell(x2, z2 - 1).mRoofed, s = cell(x2, z2 + 1).mRoofed;
                const bool w = cell(x2 - 1, z2).mRoofed, e = cell(x2 + 1, z2).mRoofed;
                const bool nw = cell(x2 - 1, z2 - 1).mRoofed, ne = cell(x2 + 1, z2 - 1).mRoofed;
                const bool sw = cell(x2 - 1, z2 + 1).mRoofed, se = cell(x2 + 1, z2 + 1).mRoofed;
                if (n && s && w && e && nw && ne && sw && se)
                    continue;
                // Rounded down because cells can be negative: cell -3 belongs to tile -2, while -3
                // / 2 in integers gives -1. The half within the tile is then -3 + 4 = 1.
                const int tx = int(std::floor(x2 / 2.0)), tz = int(std::floor(z2 / 2.0));
                StructureTile* tile = here->getTile(tx, tz);
                if (!tile)
                    continue;
                float angle = 0.0f;
                const RoofPiece kind = chooseRoofPiece({n, s, w, e, nw, ne, sw, se}, angle);
                const ElementList* elements = kind == RoofOutsideCorner ? &layerStyle->mExteriorOutsideCornerElements
                                              : kind == RoofInsideCorner ? &layerStyle->mExteriorInsideCornerElements
                                              : kind == RoofStraight     ? &layerStyle->mExteriorStraightElements
                                                                         : nullptr;
                if (elements) {
                    RefPointer<StructureTileRoofTile> piece(new StructureTileRoofTile());
                    piece->mElements = *elements;
                    piece->mPosition = Vector3(float(x2) * size / 2.0f + size / 4.0f, y,
                                               float(z2) * size / 2.0f + size / 4.0f);
                    piece->mOrientation.setRotationY(angle);
                    const int sx = x2 - 2 * tx, sz = z2 - 2 * tz;
                    // Slots 4 to 7 hold one piece for each half-tile cell, so sx = 1 and sz = 0
                    // give slot 6. A cell is placed in one layer at most, so layers do not
                    // overwrite each other.
                    tile->mRoofPieces[4 + sz + 2 * sx] = piece;
                }
                // Marked and counted even when no piece fits, so the cell still leaves the grid.
                // mRoofed is cleared after the whole layer: doing it here would make inner cells
                // visited later look like part of this ring.
                grid[x2][z2].mPlaced = true;
                ++handled;
            }
        }
        for (auto& [x2, column] : grid)
            for (auto& [z2, roof] : column)
                if (roof.mPlaced)
                    roof.mRoofed = false;
        y += layerStyle->mPitchOffset;
        if (!layering || handled < 1)
            break;
    }
}

void StructureStory::addRenderablesToBatch(int story, int, int, int, int, int, int, ZylGraphics::Clutter& clutter,
                                           BuildingStyle& style, bool interior, bool exterior, bool walls,
                                           bool ceilings, bool roofs, const std::string& name)
{
    for (auto& [x, column] : mTiles)
        for (auto& [z, tile] : column)
            tile->addRenderablesToBatch(story, float(x), float(z), clutter, style, interior, exterior, walls, ceilings,
                                        roofs, name);
}

void StructureStory::addRenderablesToBatches(int story, int, int, int, int, int, int, BatchMap& batches,
                                             BuildingStyle& style, int blockSize, bool interior, bool exterior,
                                             bool walls, bool ceilings, bool roofs, const std::string& name)
{
    // Mended: a block size of 0 divided by zero and turned the infinity into a block number.
    if (blockSize < 1)
        throw ZylEngine::Exception("A structure's block size must be 1 or more.");
    for (auto& [x, column] : mTiles) {
        for (auto& [z, tile] : column) {
            // The story number is part of the key, so a block does not span stories. With a block
            // size of 8, tile (-1, 3) of story 0 goes to "0_-1_0".
            const std::string key = ZylEngine::Tools::IntToString(story) + "_" +
                                    ZylEngine::Tools::IntToString(floorDivide(x, blockSize)) + "_" +
                                    ZylEngine::Tools::IntToString(floorDivide(z, blockSize));
            auto& clutter = batches[key];
            if (!clutter) {
                clutter = new ZylGraphics::Clutter(
                    ZylEngine::Math::AABB(Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX), Vector3(FLT_MAX, FLT_MAX, FLT_MAX)), 1);
                clutter->setLightSortMode(ZylGraphics::LightSortBySphere);
            }
            tile->addRenderablesToBatch(story, float(x), float(z), *clutter, style, interior, exterior, walls,
                                        ceilings, roofs, name);
        }
    }
}

} // namespace Serkala
