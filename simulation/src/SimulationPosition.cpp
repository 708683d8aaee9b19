/*
 * Stores where an object stands: a scene id, a position, an orientation and a map of custom
 * values. The level of detail, page indices and room id have no fields of their own; their
 * accessors read and write entries of the custom map, so they travel with it through copies,
 * setValue and applyToSceneNode. Two conversions translate between absolute double coordinates and
 * a page index plus a float position within the page. A small digest class with position, tags and
 * checksum is copied here as well.
 */
#include "Serkala/SimulationPosition.h"

#include <cmath>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/PagedPosition.h"
#include "ZylGraphics/Scene/SceneNode.h"

using ZylEngine::Tools::Variant;
using ZylEngine::Tools::ValueMap;

namespace Serkala {

SimulationPosition::SimulationPosition() = default;

// The RefCounted base is built anew instead of copied, because references held on the source say
// nothing about who holds the copy.
SimulationPosition::SimulationPosition(const SimulationPosition& other)
    : ZylEngine::Base::RefCounted(), Object(other), mSceneID(other.mSceneID), mPosition(other.mPosition),
      mOrientation(other.mOrientation), mCustomValues(other.mCustomValues)
{
}

// Copies the four data fields and leaves the base classes alone, so references already held on
// this object remain counted.
SimulationPosition& SimulationPosition::operator=(const SimulationPosition& other)
{
    mSceneID = other.mSceneID;
    mPosition = other.mPosition;
    mOrientation = other.mOrientation;
    mCustomValues = other.mCustomValues;
    return *this;
}

SimulationPosition::~SimulationPosition() = default;

void* SimulationPosition::factory(const ValueMap& values)
{
    auto* position = new SimulationPosition();
    // A value of the wrong kind may throw during conversion; the half-filled object is then
    // deleted before the exception travels on, since no caller has its pointer yet.
    try {
        for (const auto& [name, value] : values)
            position->setValue(name, value);
    } catch (...) {
        delete position;
        throw;
    }
    return position;
}

void SimulationPosition::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    // The names listed here must match the strings compared in setValue and getValue.
    entries.emplace_back("scene-id", "text", "Scene ID", "");
    entries.emplace_back("position", "vector3", "Position", "");
    entries.emplace_back("orientation", "quaternion", "Orientation", "");
    entries.emplace_back("values", "valuemap", "CustomSceneValues", "");
}

void SimulationPosition::setValue(const std::string& name, const Variant& value)
{
    // Unknown names are ignored without an error. Setting "values" replaces the whole custom map,
    // including any level of detail, page or room entries set earlier.
    if (name == "scene-id")
        mSceneID = value.getAsString();
    else if (name == "position")
        mPosition = value.getVector3();
    else if (name == "orientation")
        mOrientation = value.getQuaternion();
    else if (name == "values")
        mCustomValues = value.getMap();
}

Variant SimulationPosition::getValue(const std::string& name) const
{
    if (name == "scene-id")
        return Variant(mSceneID);
    if (name == "position")
        return Variant(mPosition);
    if (name == "orientation")
        return Variant(mOrientation);
    if (name == "values")
        return Variant(mCustomValues);
    return Variant();
}

namespace {
int customInteger(const ValueMap& values, const char* key)
{
    // An absent key reads as 0, so a position that was never paged reports level 0 and page 0, 0.
    auto it = values.find(key);
    return it == values.end() ? 0 : it->second.getAsInteger();
}
} // namespace

int SimulationPosition::getLOD() const { return customInteger(mCustomValues, "lod"); }
int SimulationPosition::getPageX() const { return customInteger(mCustomValues, "page-x"); }
int SimulationPosition::getPageZ() const { return customInteger(mCustomValues, "page-z"); }
void SimulationPosition::setLOD(int lod) { mCustomValues["lod"] = Variant(lod); }
void SimulationPosition::setPageX(int x) { mCustomValues["page-x"] = Variant(x); }
void SimulationPosition::setPageZ(int z) { mCustomValues["page-z"] = Variant(z); }

std::string SimulationPosition::getRoomID() const
{
    auto it = mCustomValues.find("room-id");
    return it == mCustomValues.end() ? std::string() : it->second.getAsString();
}

void SimulationPosition::setRoomID(const std::string& id) { mCustomValues["room-id"] = Variant(id); }

void SimulationPosition::setPagedPositionDouble(float pageSize, int base, int lod, double x, double y, double z)
{
    // A page's edge grows by the factor base with each level: size 100, base 2 and level 3 give
    // 800, and level -1 gives 50. The result is rounded to float first and then widened, so both
    // forms handed to the split hold the same number.
    const float extent = static_cast<float>(static_cast<double>(pageSize) * std::pow(static_cast<double>(base), lod));
    const double e = extent;
    int pageX = 0;
    int pageZ = 0;
    float localX = 0.0f;
    float localZ = 0.0f;
    // The page edge follows the engine's paged positions: an offset that rounds onto the far
    // edge is the start of the next page.
    ZylEngine::Math::splitPageCoordinate(x, e, extent, pageX, localX);
    ZylEngine::Math::splitPageCoordinate(z, e, extent, pageZ, localZ);
    mPosition = ZylEngine::Math::Vector3(localX, static_cast<float>(y), localZ);
    setLOD(lod);
    setPageX(pageX);
    setPageZ(pageZ);
}

void SimulationPosition::getPagedPositionDouble(float pageSize, float base, double& x, double& y, double& z) const
{
    const int lod = getLOD();
    float power = 1.0f;
    float factor = base;
    // Raises base to |lod| by repeated squaring. For lod 5 (binary 101) power takes base, skips
    // base^2, then takes base^4, giving base^5.
    for (unsigned int n = static_cast<unsigned int>(std::abs(lod)); n; n >>= 1) {
        if (n & 1u)
            power *= factor;
        factor *= factor;
    }
    // Negative levels use the reciprocal: base 2 and lod -2 give 0.25.
    if (lod < 0)
        power = 1.0f / power;
    const float extent = pageSize * power;
    // The page product is formed in double so that far pages keep their precision. With an extent
    // of 800, page 2 and a local x of 100 the result is 1700. Height is not paged and passes
    // straight through.
    x = static_cast<double>(getPageX()) * extent + mPosition.x;
    y = mPosition.y;
    z = static_cast<double>(getPageZ()) * extent + mPosition.z;
}

void SimulationPosition::applyToSceneNode(ZylGraphics::SceneNode* node) const
{
    // A null node is skipped. The scale is fixed at 1 on each axis, as a position carries none.
    if (node)
        node->setTransformValues(mPosition, mOrientation, mCustomValues, ZylEngine::Math::Vector3(1.0f, 1.0f, 1.0f));
}

void SimulationPosition::translateClient(const ZylEngine::Math::Vector3&)
{
    throw ZylEngine::Exception("Not Implemented");
}

// As with SimulationPosition, the copy starts with its own reference count.
SimulationObjectInstanceDigest::SimulationObjectInstanceDigest(const SimulationObjectInstanceDigest& other)
    : ZylEngine::Base::RefCounted(), mPosition(other.mPosition), mTags(other.mTags), mChecksum(other.mChecksum)
{
}

SimulationObjectInstanceDigest& SimulationObjectInstanceDigest::operator=(const SimulationObjectInstanceDigest& other)
{
    mPosition = other.mPosition;
    mTags = other.mTags;
    mChecksum = other.mChecksum;
    return *this;
}

} // namespace Serkala
