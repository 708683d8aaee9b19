/*
 * Reads building styles from value maps: tile size, story heights, and the meshes and materials
 * for floors, ceilings, walls and roofs. BuildingStyle hands each category to the matching style
 * type, which in turn reads lists of ElementMesh entries. Meshes and cutout materials are not made
 * during reading but on first request, and are then cached. Most of the optional input falls back
 * to a default or leaves the present content in place, while an unusable tile size or a missing
 * default story height raises an engine exception.
 */
#include "Serkala/Structures/BuildingStyle.h"

#include <cmath>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/Variant.h"

namespace Serkala {

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

ZylEngine::Services::ResourceManager& resources()
{
    // The cast is to a reference, so a service of another type raises std::bad_cast instead of
    // yielding null.
    return dynamic_cast<ZylEngine::Services::ResourceManager&>(*ZylEngine::Core::Get().getService("ResourceManager"));
}

const Variant* findValue(const ValueMap& values, const std::string& key)
{
    auto it = values.find(key);
    // The pointer leads into the caller's map and is valid only as long as that entry exists.
    return it == values.end() ? nullptr : &it->second;
}

/// The map under the key; an absent key reads as an empty map.
const ValueMap& mapOf(const ValueMap& values, const std::string& key)
{
    // Static, so that the reference returned for an absent key outlives the call.
    static const ValueMap empty;
    const Variant* value = findValue(values, key);
    return value ? value->getMap() : empty;
}

float numberOf(const ValueMap& values, const std::string& key, float fallback)
{
    const Variant* value = findValue(values, key);
    return value ? value->getAsFloat() : fallback;
}

/// Reads every entry of the category into new styles stored under their names in each map.
template <class T, class... Maps>
void readCategory(const ValueMap& category, Maps&... maps)
{
    // One style object is created per entry and shared by all the maps passed in, so a change made
    // through one map shows in the others. A name already present is replaced.
    for (const auto& [name, entry] : category) {
        RefPointer<T> style(new T());
        style->readFromValueMap(entry.getMap());
        ((maps[name] = style), ...);
    }
}

} // namespace

// ElementMesh

ElementMesh::ElementMesh(const std::string& meshPath, ZylGraphics::Material* material)
    : mMeshPath(meshPath), mMaterial(material)
{
}

void ElementMesh::readFromValueMap(const ValueMap& values)
{
    const Variant* mesh = findValue(values, "mesh");
    mMeshPath = mesh ? mesh->getAsString() : std::string();
    // The cutout copy was derived from the previous material, so it is dropped and
    // getCutoutMaterial builds it again from the new one.
    mCutoutMaterial = nullptr;
    mMaterial = new ZylGraphics::Material();
    // The material's reader asks for a shader: an element without a material keeps a plain one.
    const ValueMap& material = mapOf(values, "material");
    if (!material.empty())
        mMaterial->readFromValueMap(material);
}

ZylGraphics::Mesh* ElementMesh::getMesh()
{
    // The resource is requested on first use. If it turns out to be of another type the cast gives
    // null, nothing is cached, and the next call asks again.
    if (!mMesh)
        mMesh = dynamic_cast<ZylGraphics::Mesh*>(
            resources().getFileResource("Mesh", mMeshPath, false, ZylEngine::Base::TaskPriorityAverage));
    return mMesh.get();
}

ZylGraphics::Material* ElementMesh::getCutoutMaterial()
{
    // Built once from the material as it stands at the first call; later edits to mMaterial do not
    // reach the cached copy until readFromValueMap clears it.
    if (!mCutoutMaterial) {
        ZylEngine::Math::Matrix scale(true);
        scale.setScale(ZylEngine::Math::Vector3(3.6f, 9.6f, 1.0f));
        ZylEngine::Math::Matrix offset(true);
        offset.setPosition(ZylEngine::Math::Vector3(0.0f, -1000.0f, 0.0f));
        ZylEngine::Math::Matrix cutout = scale * offset;
        // The inverse undoes the combined scale and the shift of -1000 in y, which turns the
        // placement into a projection back to local space.
        cutout.invert();
        // Works on a copy, so the projection matrix set below does not appear on the ordinary
        // material.
        mCutoutMaterial = mMaterial ? new ZylGraphics::Material(*mMaterial) : new ZylGraphics::Material();
        mCutoutMaterial->setMatrix("cutoutprojection", cutout);
    }
    return mCutoutMaterial.get();
}

void readElementList(const ValueMap& values, const std::string& key, ElementList& into)
{
    const Variant* list = findValue(values, key);
    // An absent key leaves the list untouched. Entries are otherwise appended, so reading twice
    // into one list keeps both sets.
    if (!list)
        return;
    for (const Variant& entry : list->getList()) {
        RefPointer<ElementMesh> element(new ElementMesh());
        element->readFromValueMap(entry.getMap());
        into.push_back(element);
    }
}

// Element styles

void FloorStyle::readFromValueMap(const ValueMap& values)
{
    // Each setting is changed only if its key is present; otherwise the floor keeps the value it
    // had.
    if (const Variant* value = findValue(values, "random-orientation"))
        mRandomOrientation = value->getAsBool();
    if (const Variant* value = findValue(values, "orientation"))
        mOrientation = value->getAsQuaternion();
    if (const Variant* value = findValue(values, "transform"))
        mTransform.readFromValueMap(value->getMap());
    readElementList(values, "elements", mElements);
}

void CeilingStyle::readFromValueMap(const ValueMap& values)
{
    readElementList(values, "elements", mElements);
}

void WallStyle::readFromValueMap(const ValueMap& values)
{
    readElementList(values, "wall-elements", mWallElements);
    readElementList(values, "corner-elements", mCornerElements);
}

void RoofLayerStyle::readFromValueMap(const ValueMap& values)
{
    // Unlike the floor's settings, this one and the maximum layer index are reset to a fallback
    // when absent, here 10 and below 1000.
    mPitchOffset = numberOf(values, "pitch-offset", 10.0f);
    // Without an "interior" entry this is the empty map, so the three reads that follow add
    // nothing; "exterior" works the same way.
    const ValueMap& interior = mapOf(values, "interior");
    readElementList(interior, "straight-elements", mInteriorStraightElements);
    readElementList(interior, "inside-corner-elements", mInteriorInsideCornerElements);
    readElementList(interior, "outside-corner-elements", mInteriorOutsideCornerElements);
    const ValueMap& exterior = mapOf(values, "exterior");
    readElementList(exterior, "straight-elements", mExteriorStraightElements);
    readElementList(exterior, "inside-corner-elements", mExteriorInsideCornerElements);
    readElementList(exterior, "outside-corner-elements", mExteriorOutsideCornerElements);
    const Variant* maxLayer = findValue(values, "max-layer-index");
    mMaxLayerIndex = maxLayer ? maxLayer->getAsInteger() : 1000;
}

void RoofStyle::readFromValueMap(const ValueMap& values)
{
    const Variant* layers = findValue(values, "layers");
    if (!layers)
        return;
    // Layers keep the order of the list and are added behind those already present.
    for (const Variant& entry : layers->getList()) {
        RefPointer<RoofLayerStyle> layer(new RoofLayerStyle());
        layer->readFromValueMap(entry.getMap());
        mLayers.push_back(layer);
    }
}

// BuildingStyle

BuildingStyle::BuildingStyle(bool empty) : mRoofStyle(new RoofStyle())
{
    // The roof style exists in either case, from the initializer, so an empty building style still
    // has a roof without layers.
    if (!empty)
        buildDefaultContent();
}

BuildingStyle::~BuildingStyle() = default;

void BuildingStyle::readFromValueMap(const ValueMap& values)
{
    // Mended: a file without "tile-size" could not be read at all, and a size of 0 or less
    // stacked every tile on one point; a missing size reads as 3 and a size not above 0 is refused.
    const float tileSize = numberOf(values, "tile-size", 3.0f);
    // Written as a negated comparison because NaN fails every comparison and would slip past a
    // test for 0 or less; infinity needs the second test. The check comes before any member is
    // changed, so a refused size leaves the style as it was.
    if (!(tileSize > 0.0f) || !std::isfinite(tileSize))
        throw ZylEngine::Exception("The building style's tile-size must be a number above 0.");
    mTileSize = tileSize;
    // Heights are merged by name: a file that lists only "attic" keeps an existing "default".
    for (const auto& [name, height] : mapOf(values, "story-heights"))
        mStoryHeights[name] = height.getAsFloat();

    const ValueMap& styles = mapOf(values, "element-styles");
    // mWallStyles gathers foundation, interior, exterior and support walls in that order. If
    // "brick" appears under both foundation and exterior, the shared map ends with the exterior
    // one, while mFoundationWallStyles keeps its own.
    readCategory<WallStyle>(mapOf(styles, "foundation"), mFoundationWallStyles, mWallStyles);
    readCategory<CeilingStyle>(mapOf(styles, "ceilings"), mCeilingStyles);
    const ValueMap& interior = mapOf(styles, "interior");
    readCategory<FloorStyle>(mapOf(interior, "floor"), mFloorStyles, mInteriorFloorStyles);
    readCategory<WallStyle>(mapOf(interior, "walls"), mWallStyles, mInteriorWallStyles);
    const ValueMap& exterior = mapOf(styles, "exterior");
    readCategory<FloorStyle>(mapOf(exterior, "floor"), mFloorStyles, mExteriorFloorStyles);
    readCategory<WallStyle>(mapOf(exterior, "walls"), mWallStyles, mExteriorWallStyles);
    readCategory<WallStyle>(mapOf(exterior, "support-walls"), mWallStyles, mSupportWallStyles);
    for (const auto& [name, entry] : mapOf(styles, "roofs")) {
        RefPointer<RoofStyle> roof(new RoofStyle());
        roof->readFromValueMap(entry.getMap());
        // There is a single roof slot, so with several entries the last one visited stays, and
        // with none the present roof remains.
        mRoofStyle = roof;
    }
}

float BuildingStyle::checkedTileSize() const
{
    // Checked again on use, since a style can be used without readFromValueMap having run; the
    // negated form also refuses NaN.
    if (!(mTileSize > 0.0f))
        throw ZylEngine::Exception("The building style has no tile size above 0.");
    return mTileSize;
}

float BuildingStyle::defaultStoryHeight() const
{
    // Mended: a style without the story height "default" let the map lookup's out-of-range
    // error escape, which the engine's handlers do not catch.
    auto it = mStoryHeights.find("default");
    if (it == mStoryHeights.end())
        throw ZylEngine::Exception("The building style has no story height \"default\".");
    return it->second;
}

} // namespace Serkala
