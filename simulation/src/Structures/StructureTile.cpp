/*
 * Keeps what one square of a building story is made of and turns it into clutter for drawing.
 * Floors, ceilings, walls and corners have a style name set by the user and a generated one, and
 * the user's wins unless it is empty; foundations and edge trims are drawn from generated names
 * alone. addRenderablesToBatch looks the names up in the building style's maps and passes each
 * style it finds to a helper that places its elements. The stream methods carry only the type and
 * the user's names, so generated names and roof pieces must be filled in anew after a load.
 */
#include <cmath>
#include <cstdlib>

#include "Serkala/Structures/Structure.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/Matrix.h"

namespace Serkala {

using ZylEngine::Math::Matrix;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

constexpr float Pi = 3.1415927f;
constexpr float HalfPi = 1.5707964f;

/// Longest style name a tile record may carry: far above any real name, far below what would
/// let a damaged stream allocate megabytes per tile.
constexpr uint32_t MaxNameLength = 4096;

// Offsets from the tile centre in half tiles, and rotations, by WallIndex and by CornerIndex.
const float EdgeX[4] = {0.0f, 0.0f, -1.0f, 1.0f};
// Edge 0 lies towards -Z, 1 towards +Z, 2 towards -X and 3 towards +X. The six tables are read
// with one loop index, so reorder them together or a piece gets the turn of another side.
const float EdgeZ[4] = {-1.0f, 1.0f, 0.0f, 0.0f};
const float EdgeRotation[4] = {Pi, 0.0f, HalfPi, -HalfPi};
const float CornerX[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
// Corner 0 is (-X, -Z), 1 is (+X, -Z), 2 is (-X, +Z) and 3 is (+X, +Z).
const float CornerZ[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
const float CornerRotation[4] = {Pi, -HalfPi, HalfPi, 0.0f};

Matrix placement(float rotation, const Vector3& position)
{
    Matrix matrix;
    matrix.buildRotationY(rotation);
    matrix.setPosition(position);
    return matrix;
}

// One matrix serves all elements of a style, so their meshes must be modelled around a common
// origin.
void addElements(ZylGraphics::Clutter& clutter, const ElementList& elements, const Matrix& matrix)
{
    for (const auto& element : elements)
        clutter.addClutter(matrix, element->getMesh(), element->mMaterial.get(), false);
}

// Gives null for a name the map lacks, which callers take as "draw nothing". The pointer is
// borrowed from the map entry and must not outlive it.
template <class Style>
Style* findStyle(const StyleMap<Style>& map, const std::string& name)
{
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second.get();
}

// Returns a reference to one of its arguments, so pass strings that outlive the result, such as
// members; a temporary would dangle.
const std::string& effective(const std::string& user, const std::string& generated)
{
    return user.empty() ? generated : user;
}

} // namespace

bool StructureTile::hasFoundation() const
{
    switch (mType) {
    case Interior: case ExteriorLoadBearing: case Extended: case Exterior: case Balcony: case ExtendedBalcony:
    case Loft:
        return true;
    default:
        return false;
    }
}

// Differs from hasFoundation by two types: Exterior and Balcony have a foundation but bear no
// load.
bool StructureTile::isLoadBearing() const
{
    switch (mType) {
    case Interior: case ExteriorLoadBearing: case Extended: case ExtendedBalcony: case Loft:
        return true;
    default:
        return false;
    }
}

bool StructureTile::isInterior() const
{
    return mType == Interior || mType == Loft;
}

std::string StructureTile::getFloorStyle() const
{
    return effective(mUserFloorStyle, mGeneratedFloorStyle);
}

std::string StructureTile::getCeilingStyle() const
{
    return effective(mUserCeilingStyle, mGeneratedCeilingStyle);
}

std::string StructureTile::getWallStyle(WallIndex edge, bool withVariant) const
{
    const std::string& name = effective(mUserWallStyles[edge], mGeneratedWallStyles[edge]);
    // The variant is appended to whichever name won, user or generated: "stone" with variant
    // "window" gives "stone_window", which must be a key of the wall styles to be drawn.
    if (withVariant && !mUserWallVariants[edge].empty())
        return name + "_" + mUserWallVariants[edge];
    return name;
}

std::string StructureTile::getCornerStyle(CornerIndex corner) const
{
    return effective(mUserCornerStyles[corner], mGeneratedCornerStyles[corner]);
}

void StructureTile::clear()
{
    mType = None;
    mUserFloorStyle.clear();
    mUserCeilingStyle.clear();
    for (int i = 0; i < 4; ++i) {
        mUserWallStyles[i].clear();
        mUserCornerStyles[i].clear();
    }
    clearGeneratedElements();
}

// Judges by names the user set; the type and the generated names do not count, so a tile with only
// generated content is still clear.
bool StructureTile::isClear() const
{
    if (!mUserFloorStyle.empty() || !mUserCeilingStyle.empty())
        return false;
    for (int i = 0; i < 4; ++i)
        if (!mUserWallStyles[i].empty() || !mUserCornerStyles[i].empty())
            return false;
    return true;
}

// Empties what is derived from the layout and leaves the type and the user's names alone, so it
// can run before each new generation.
void StructureTile::clearGeneratedElements()
{
    for (Names* names : {&mGeneratedFoundationWallStyles, &mGeneratedFoundationCornerStyles, &mGeneratedWallStyles,
                         &mGeneratedCornerStyles, &mGeneratedTileEdgeStyles, &mGeneratedTileEdgeCornerStyles})
        for (auto& name : *names)
            name.clear();
    mGeneratedFloorStyle.clear();
    mGeneratedCeilingStyle.clear();
    for (auto& piece : mRoofPieces)
        piece = nullptr;
}

void StructureTile::addRenderablesToBatch(int story, float x, float z, ZylGraphics::Clutter& clutter,
                                          BuildingStyle& style, bool interior, bool exterior, bool walls,
                                          bool ceilings, bool roofs, const std::string&)
{
    const float size = style.checkedTileSize();
    const float height = style.defaultStoryHeight();
    const float half = size * 0.5f;
    // Tile coordinates become the middle of the square: with a tile size of 2, x = 3 spans 6 to 8
    // and gives 7. Height depends on the story alone.
    const Vector3 centre(x * size + half, float(story) * height, z * size + half);
    // A tile answers to just one of the two flags, picked by its type. It governs floor, ceiling,
    // walls and corners below.
    const bool shown = isInterior() ? interior : exterior;

    if (shown) {
        if (FloorStyle* floor = findStyle(style.mFloorStyles, getFloorStyle()))
            addFloorTile(clutter, floor, centre);
        if (ceilings)
            if (CeilingStyle* ceiling = findStyle(style.mCeilingStyles, getCeilingStyle()))
                addCeilingTile(clutter, ceiling, centre);
    }
    for (int e = 0; e < 4; ++e) {
        const Vector3 edge(centre.x + EdgeX[e] * half, centre.y, centre.z + EdgeZ[e] * half);
        const Vector3 corner(centre.x + CornerX[e] * half, centre.y, centre.z + CornerZ[e] * half);
        // Foundations follow the exterior flag whatever the tile's type, so an interior tile still
        // shows its foundation when the outside is drawn.
        if (exterior) {
            if (WallStyle* wall = findStyle(style.mWallStyles, mGeneratedFoundationWallStyles[e]))
                addWallTile(clutter, wall, edge, EdgeRotation[e]);
            if (WallStyle* wall = findStyle(style.mWallStyles, mGeneratedFoundationCornerStyles[e]))
                addWallCornerTile(clutter, wall, corner, CornerRotation[e]);
        }
        // Edge trims depend on none of the flags; an empty or unknown generated name is what keeps
        // them out.
        if (WallStyle* trim = findStyle(style.mTileEdgeStyles, mGeneratedTileEdgeStyles[e]))
            addWallTile(clutter, trim, edge, EdgeRotation[e]);
        if (WallStyle* trim = findStyle(style.mTileEdgeStyles, mGeneratedTileEdgeCornerStyles[e]))
            addWallCornerTile(clutter, trim, corner, CornerRotation[e]);
        if (shown && walls) {
            if (WallStyle* wall = findStyle(style.mWallStyles, getWallStyle(WallIndex(e), true)))
                addWallTile(clutter, wall, edge, EdgeRotation[e]);
            if (WallStyle* wall = findStyle(style.mWallStyles, getCornerStyle(CornerIndex(e))))
                addWallCornerTile(clutter, wall, corner, CornerRotation[e]);
        }
    }
    if (roofs) {
        for (int q = 0; q < 4; ++q) {
            // Slot 4 + q is added before slot q, so mRoofPieces needs eight entries. Empty slots
            // are normal and skipped.
            for (const auto& piece : {mRoofPieces[4 + q], mRoofPieces[q]}) {
                if (!piece)
                    continue;
                Matrix matrix(piece->mOrientation);
                // The piece's own position is used as it stands: neither the tile centre nor the
                // story height is added, so it must already be in the coordinates of the whole
                // building.
                matrix.setPosition(piece->mPosition);
                addElements(clutter, piece->mElements, matrix);
            }
        }
    }
}

// A style with random orientation draws one number from rand() on each call, so the turn may
// differ from batch to batch and depends on how many such tiles came before.
void StructureTile::addFloorTile(ZylGraphics::Clutter& clutter, FloorStyle* style, const Vector3& position)
{
    Quaternion turn;
    if (style->mRandomOrientation) {
        // glibc's rand() runs to 2^31 - 1: its low 15 bits give the 0 … 32767 the turn is made for.
        const int r = std::rand() & 0x7FFF;
        // Quarter turns 0 to 3: r = 8191 gives 0, r = 8192 gives 1 and r = 16384 gives 2. Only r =
        // 32767 reaches 4, a full turn that looks like 0.
        const int k = int((float(r) / 32767.0f) * 4.0f);
        turn.setRotationY(float(k) * HalfPi);
    }
    const Quaternion orientation = turn * style->mOrientation;
    Matrix matrix(orientation);
    matrix.setPosition(position);
    addElements(clutter, style->mElements, matrix);
}

void StructureTile::addCeilingTile(ZylGraphics::Clutter& clutter, CeilingStyle* style, const Vector3& position)
{
    Matrix matrix(true);
    matrix.setPosition(position);
    addElements(clutter, style->mElements, matrix);
}

// Walls take the cutout material where the other pieces use the element's plain one, which is why
// this does not go through addElements.
void StructureTile::addWallTile(ZylGraphics::Clutter& clutter, WallStyle* style, const Vector3& position,
                                float rotation)
{
    const Matrix matrix = placement(rotation, position);
    for (const auto& element : style->mWallElements)
        clutter.addClutter(matrix, element->getMesh(), element->getCutoutMaterial(), false);
}

void StructureTile::addWallCornerTile(ZylGraphics::Clutter& clutter, WallStyle* style, const Vector3& position,
                                      float rotation)
{
    addElements(clutter, style->mCornerElements, placement(rotation, position));
}

// Fields have no tags or version, so their order is the format: type, floor, then wall, variant,
// extra and corner for each of the four sides, then ceiling. Any change must be made in readStream
// too, and makes streams already written unreadable.
void StructureTile::writeStream(ZylEngine::Base::Stream& stream) const
{
    ZylEngine::WriteStream<int>(stream, int(mType));
    ZylEngine::WriteStream<std::string>(stream, mUserFloorStyle);
    for (int e = 0; e < 4; ++e) {
        ZylEngine::WriteStream<std::string>(stream, mUserWallStyles[e]);
        ZylEngine::WriteStream<std::string>(stream, mUserWallVariants[e]);
        ZylEngine::WriteStream<std::string>(stream, mUserWallExtras[e]);
        ZylEngine::WriteStream<std::string>(stream, mUserCornerStyles[e]);
    }
    ZylEngine::WriteStream<std::string>(stream, mUserCeilingStyle);
}

// Overwrites the fields one by one in the order of writeStream. Generated names and roof pieces
// keep their old values, so clear them when reusing a tile.
void StructureTile::readStream(const ZylEngine::Base::Stream& stream)
{
    int type = 0;
    ZylEngine::ReadStream<int>(stream, type);
    mType = StructureTileType(type);
    ZylEngine::ReadStream<std::string>(stream, mUserFloorStyle, MaxNameLength);
    for (int e = 0; e < 4; ++e) {
        ZylEngine::ReadStream<std::string>(stream, mUserWallStyles[e], MaxNameLength);
        ZylEngine::ReadStream<std::string>(stream, mUserWallVariants[e], MaxNameLength);
        ZylEngine::ReadStream<std::string>(stream, mUserWallExtras[e], MaxNameLength);
        ZylEngine::ReadStream<std::string>(stream, mUserCornerStyles[e], MaxNameLength);
    }
    ZylEngine::ReadStream<std::string>(stream, mUserCeilingStyle, MaxNameLength);
}

} // namespace Serkala
