/*
 * Stores positions in large worlds as whole page numbers plus a small float offset, so precision
 * does not fade far from the origin. A page is base^lod * unitSize wide; the 2D class pages x and
 * z and keeps y as a plain height, while the 3D class pages all three axes. Plain setters store
 * what they are given, and updatePage afterwards moves whole pages out of the offset. Work across
 * pages or levels goes through absolute double coordinates: getPositionDouble joins page and
 * offset, setPositionDouble splits them again. The same unitSize and base must be passed on each
 * call, because the objects do not store them.
 */
#include "ZylEngine/Math/PagedPosition.h"

#include <climits>
#include <cmath>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylEngine::Math {

using Tools::Variant;
using Tools::ValueMap;

namespace {

// base^lod * unitSize: the power rounded to float, the product in float.
float pageSize32(float unitSize, int base, int lod)
{
    // Base 2, level 3 and unit size 100 give 800; level 0 gives the unit size itself.
    return static_cast<float>(std::pow(static_cast<double>(base), lod)) * unitSize;
}

// base^lod * unitSize with the product in double.
double pageSize64(float unitSize, int base, int lod)
{
    return std::pow(static_cast<double>(base), lod) * static_cast<double>(unitSize);
}

void checkPageSize(double size)
{
    // Written as a negated test so that NaN is refused along with zero and negative sizes;
    // infinity needs the second check. Running this first keeps the later division by the size
    // meaningful.
    if (!(size > 0.0) || !std::isfinite(size))
        throw Exception("Invalid page size for a paged position: " + std::to_string(size));
}

int toPage(double page)
{
    // Converting a double outside the int range is undefined behaviour, so the range is tested
    // before the cast. The negated form also refuses NaN.
    if (!(page >= static_cast<double>(INT_MIN) && page <= static_cast<double>(INT_MAX)))
        throw Exception("Paged position lies beyond the range of page indices");
    return static_cast<int>(page);
}

// Moves one offset into [0, size) by whole pages, in one division rather than page by page.
// Offsets that are not finite stay where they are.
void stepAxis(float& local, int& page, float size)
{
    // Offsets already within the page skip the division and keep their exact bits.
    if (!std::isfinite(local) || (local >= 0.0f && local < size))
        return;
    int pages = 0;
    // The split is relative to the current page. With size 100 and page 2, an offset of 250
    // becomes page 4, offset 50, and an offset of -30 becomes page 1, offset 70.
    splitPageCoordinate(static_cast<double>(local), static_cast<double>(size), size, pages, local);
    // Added in double so that a sum past the int range reaches toPage and throws instead of
    // overflowing.
    page = toPage(static_cast<double>(page) + static_cast<double>(pages));
}

const Variant& lookup(const ValueMap& values, const char* key, const Variant& fallback)
{
    return Tools::getValueFromMap(values, key, fallback);
}

} // namespace

// Mended: an offset that rounded onto the far edge in single precision (x 199.9999999 at
// extent 100, or -1e-6) was kept as an offset of exactly one extent, which lies outside its
// page; such a coordinate is the start of the next page.
void splitPageCoordinate(double value, double size, float size32, int& page, float& local)
{
    // Infinity and NaN have no page. stepAxis filters such offsets out beforehand, so this
    // exception concerns absolute coordinates.
    if (!std::isfinite(value))
        throw Exception("Unable to place a paged position at a coordinate that is not finite");
    // floor rather than truncation keeps offsets positive on the negative side: -30 at size 100
    // gives page -1 and rest 70.
    double pages = std::floor(value / size);
    double rest = value - pages * size;
    // The quotient may round up to the next whole number, which makes floor one page too high and
    // the rest negative; one page is taken back.
    if (rest < 0.0) {
        pages -= 1.0;
        rest += size;
    }
    float offset = static_cast<float>(rest);
    // Compared with the float size, since that is the bound the stored float offset must stay
    // below.
    if (offset >= size32) {
        pages += 1.0;
        offset = 0.0f;
    }
    // toPage may throw, so it runs before local is written; on failure both outputs keep their old
    // values.
    page = toPage(pages);
    local = offset < 0.0f ? 0.0f : offset;
}

// ---------------------------------------------------------------------------------------------
// PagedPosition2D

PagedPosition2D::PagedPosition2D() = default;

PagedPosition2D::PagedPosition2D(const std::string& sceneId, int lod, int pageX, int pageZ, const Vector3& local)
    : mLOD(lod), mPageX(pageX), mPageZ(pageZ), mLocal(local), mSceneID(sceneId)
{
}

// The bases are default-constructed rather than copied, so the new object does not take over the
// reference-counting state of the source.
PagedPosition2D::PagedPosition2D(const PagedPosition2D& other)
    : RefCounted(), Object(), mLOD(other.mLOD), mPageX(other.mPageX), mPageZ(other.mPageZ), mLocal(other.mLocal),
      mSceneID(other.mSceneID)
{
}

// Goes through set, which assigns the position fields and leaves the base class state of this
// object alone. It returns nothing, so assignments cannot be chained.
void PagedPosition2D::operator=(const PagedPosition2D& other)
{
    set(other.mSceneID, other.mLOD, other.mPageX, other.mPageZ, other.mLocal);
}

PagedPosition2D::~PagedPosition2D() = default;

void PagedPosition2D::set(const std::string& sceneId, int lod, int pageX, int pageZ, const Vector3& local)
{
    mSceneID = sceneId;
    setPosition(lod, pageX, pageZ, local);
}

void PagedPosition2D::setPosition(int lod, int pageX, int pageZ, const Vector3& local)
{
    mLOD = lod;
    setPosition(pageX, pageZ, local);
}

// The innermost setter, which set and the overload with a level pass through. local is stored as
// given, even when it lies outside the page; updatePage brings it into range.
void PagedPosition2D::setPosition(int pageX, int pageZ, const Vector3& local)
{
    mPageX = pageX;
    mPageZ = pageZ;
    mLocal = local;
}

void PagedPosition2D::setPagePosition(const Vector3& local)
{
    mLocal = local;
}

// Stores the offset before normalising it, so if updatePage throws, the new offset stays together
// with the old page. Returns whether the page changed.
bool PagedPosition2D::setPagePosition(float unitSize, int base, const Vector3& local)
{
    mLocal = local;
    return updatePage(unitSize, base);
}

// Brings the x and z offsets into [0, size) and shifts the page numbers to match; y may take any
// value. Returns true if either page number changed.
bool PagedPosition2D::updatePage(float unitSize, int base)
{
    const float size = pageSize32(unitSize, base, mLOD);
    checkPageSize(size);
    // Works on copies and stores them after both axes have succeeded, so an exception from
    // stepAxis cannot leave one axis moved and the other not.
    Vector3 local = mLocal;
    int pageX = mPageX;
    int pageZ = mPageZ;
    stepAxis(local.x, pageX, size);
    stepAxis(local.z, pageZ, size);
    const bool moved = pageX != mPageX || pageZ != mPageZ;
    mLocal = local;
    mPageX = pageX;
    mPageZ = pageZ;
    return moved;
}

// Splits absolute x and z into page and offset at the given level. The fields are set in the last
// step, so a refused size or coordinate leaves the position unchanged. The scene ID is kept.
void PagedPosition2D::setPositionDouble(float unitSize, int base, int lod, double x, double y, double z)
{
    const float size = pageSize32(unitSize, base, lod);
    checkPageSize(size);
    int pageX = 0;
    int pageZ = 0;
    Vector3 local;
    splitPageCoordinate(x, size, size, pageX, local.x);
    splitPageCoordinate(z, size, size, pageZ, local.z);
    // Height is not paged, so it is simply narrowed to float and loses precision at large values.
    local.y = static_cast<float>(y);
    setPosition(lod, pageX, pageZ, local);
}

void PagedPosition2D::getPositionDouble(float unitSize, int base, double& x, double& y, double& z) const
{
    const double size = pageSize32(unitSize, base, mLOD);
    // The product is formed in double, which keeps far pages exact enough: page 3 at size 100 with
    // offset 25 gives 325.
    x = mPageX * size + mLocal.x;
    y = mLocal.y;
    z = mPageZ * size + mLocal.z;
}

// Keeps the absolute place while changing the page size. With base 2 and unit size 100, level 0,
// page 3, offset 50 is 350; at level 1 pages are 200 wide, giving page 1, offset 150.
void PagedPosition2D::changeLOD(float unitSize, int base, int lod)
{
    double x, y, z;
    getPositionDouble(unitSize, base, x, y, z);
    setPositionDouble(unitSize, base, lod, x, mLocal.y, z);
}

// Adds in float within the current page and then normalises. Cheaper than the overload taking a
// position, as there is no trip through absolute coordinates.
bool PagedPosition2D::translate(float unitSize, int base, const Vector3& offset)
{
    mLocal = mLocal + offset;
    return updatePage(unitSize, base);
}

// Adds the absolute coordinates of both positions. other is resolved at its own level, so the
// levels may differ; the sum is stored at this object's level, and scene IDs are not compared.
bool PagedPosition2D::translate(float unitSize, int base, const PagedPosition2D& other)
{
    double x, y, z, ox, oy, oz;
    getPositionDouble(unitSize, base, x, y, z);
    other.getPositionDouble(unitSize, base, ox, oy, oz);
    // Remembered before setPositionDouble overwrites them, since the result reports whether the
    // page changed.
    const int pageX = mPageX;
    const int pageZ = mPageZ;
    setPositionDouble(unitSize, base, mLOD, x + ox, y + oy, z + oz);
    return pageX != mPageX || pageZ != mPageZ;
}

// Each position is resolved at its own level, so positions of different levels can be compared.
// Scene IDs are ignored, so a distance is returned even across scenes.
double PagedPosition2D::squaredDistance(float unitSize, int base, const PagedPosition2D& other) const
{
    double x, y, z, ox, oy, oz;
    getPositionDouble(unitSize, base, x, y, z);
    other.getPositionDouble(unitSize, base, ox, oy, oz);
    const double dx = x - ox, dy = y - oy, dz = z - oz;
    return dx * dx + dy * dy + dz * dz;
}

double PagedPosition2D::distance(float unitSize, int base, const PagedPosition2D& other) const
{
    // The square is narrowed to float before the root, so the returned double has float precision.
    return std::sqrt(static_cast<float>(squaredDistance(unitSize, base, other)));
}

// Measures from the local offset alone; point must be given relative to this same page, as page
// numbers do not enter the result.
float PagedPosition2D::squaredDistance(const Vector3& point) const
{
    const float dx = mLocal.x - point.x, dy = mLocal.y - point.y, dz = mLocal.z - point.z;
    return dx * dx + dy * dy + dz * dz;
}

float PagedPosition2D::distance(const Vector3& point) const
{
    return std::sqrt(squaredDistance(point));
}

void PagedPosition2D::getPosition(std::string& sceneId, int& lod, int& pageX, int& pageZ, Vector3& local) const
{
    sceneId = mSceneID;
    getPage(lod, pageX, pageZ);
    local = mLocal;
}

void PagedPosition2D::getPage(int& lod, int& pageX, int& pageZ) const
{
    lod = mLOD;
    getPage(pageX, pageZ);
}

void PagedPosition2D::getPage(int& pageX, int& pageZ) const
{
    pageX = mPageX;
    pageZ = mPageZ;
}

// Compares the stored form, not the place: at size 100, page 0 with offset 100 differs from page 1
// with offset 0. Offsets are compared exactly, so NaN is unequal to itself.
bool PagedPosition2D::operator==(const PagedPosition2D& other) const
{
    return mSceneID == other.mSceneID && mLOD == other.mLOD && mPageX == other.mPageX && mPageZ == other.mPageZ &&
           mLocal.x == other.mLocal.x && mLocal.y == other.mLocal.y && mLocal.z == other.mLocal.z;
}

// Lists the property names that setValue and getValue understand. The scene is called "sceneid"
// here but "scene-id" in the value map, so the two sets of keys are not interchangeable.
void PagedPosition2D::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("sceneid", "text", "Scene ID", "");
    entries.emplace_back("page-lod", "integer", "Page LOD", "");
    entries.emplace_back("page-x", "integer", "Page X", "");
    entries.emplace_back("page-z", "integer", "Page Z", "");
    entries.emplace_back("position", "vector3", "Position", "");
}

// Sets one property and ignores unknown names. Offsets are not normalised, and changing the level
// leaves page and offset as they are, so the absolute place shifts; changeLOD is the call that
// preserves it.
void PagedPosition2D::setValue(const std::string& name, const Variant& value)
{
    if (name == "sceneid")
        mSceneID = value.getAsString();
    else if (name == "page-lod")
        mLOD = value.getAsInteger();
    else if (name == "page-x")
        mPageX = value.getAsInteger();
    else if (name == "page-z")
        mPageZ = value.getAsInteger();
    else if (name == "position")
        mLocal = value.getAsVector3();
}

Variant PagedPosition2D::getValue(const std::string& name) const
{
    if (name == "sceneid")
        return Variant(mSceneID);
    if (name == "page-lod")
        return Variant(mLOD);
    if (name == "page-x")
        return Variant(mPageX);
    if (name == "page-z")
        return Variant(mPageZ);
    if (name == "position")
        return Variant(mLocal);
    // An unknown name yields a default-constructed Variant instead of an error.
    return Variant();
}

// Writes the keys readFromValueMap looks for, replacing those entries and leaving other content of
// the map in place.
void PagedPosition2D::writeToValueMap(ValueMap& out) const
{
    out["scene-id"] = Variant(mSceneID);
    out["page-lod"] = Variant(mLOD);
    out["page-x"] = Variant(mPageX);
    out["page-z"] = Variant(mPageZ);
    out["position"] = Variant(mLocal);
}

// Replaces all fields: a key absent from the map resets its field to the fallback rather than
// keeping the current value. No normalisation takes place, as the page size is unknown here.
void PagedPosition2D::readFromValueMap(const ValueMap& values)
{
    // Kept as named objects because lookup returns a reference; they stay alive for all the reads
    // below.
    const Variant noText{std::string()}, zero(0), origin{Vector3()};
    mSceneID = lookup(values, "scene-id", noText).getAsString();
    mLOD = lookup(values, "page-lod", zero).getAsInteger();
    mPageX = lookup(values, "page-x", zero).getAsInteger();
    mPageZ = lookup(values, "page-z", zero).getAsInteger();
    mLocal = lookup(values, "position", origin).getVector3();
}

// Creates an object for callers that know the type only by name. The result must be cast back from
// void* to exactly PagedPosition2D, and the caller takes charge of it. An empty map keeps the
// state of the default constructor.
void* PagedPosition2D::factory(const ValueMap& values)
{
    auto* position = new PagedPosition2D();
    if (!values.empty()) {
        try {
            position->readFromValueMap(values);
        } catch (...) {
            // The raw pointer has no other owner yet, so it is freed before the exception travels
            // on.
            delete position;
            throw;
        }
    }
    return position;
}

// ---------------------------------------------------------------------------------------------
// PagedPosition3D

PagedPosition3D::PagedPosition3D() = default;

PagedPosition3D::PagedPosition3D(const std::string& sceneId, int lod, int pageX, int pageY, int pageZ,
                                 const Vector3& local)
    : mLOD(lod), mPageX(pageX), mPageY(pageY), mPageZ(pageZ), mLocal(local), mSceneID(sceneId)
{
}

// As in the 2D class, the bases start fresh and only the position fields are taken from other.
PagedPosition3D::PagedPosition3D(const PagedPosition3D& other)
    : RefCounted(), Object(), mLOD(other.mLOD), mPageX(other.mPageX), mPageY(other.mPageY), mPageZ(other.mPageZ),
      mLocal(other.mLocal), mSceneID(other.mSceneID)
{
}

void PagedPosition3D::operator=(const PagedPosition3D& other)
{
    set(other.mSceneID, other.mLOD, other.mPageX, other.mPageY, other.mPageZ, other.mLocal);
}

PagedPosition3D::~PagedPosition3D() = default;

// Passes through both setPosition overloads and stores the offset unnormalised; y now has a page
// number of its own.
void PagedPosition3D::set(const std::string& sceneId, int lod, int pageX, int pageY, int pageZ, const Vector3& local)
{
    mSceneID = sceneId;
    setPosition(lod, pageX, pageY, pageZ, local);
}

void PagedPosition3D::setPosition(int lod, int pageX, int pageY, int pageZ, const Vector3& local)
{
    mLOD = lod;
    setPosition(pageX, pageY, pageZ, local);
}

void PagedPosition3D::setPosition(int pageX, int pageY, int pageZ, const Vector3& local)
{
    mPageX = pageX;
    mPageY = pageY;
    mPageZ = pageZ;
    mLocal = local;
}

void PagedPosition3D::setPagePosition(const Vector3& local)
{
    mLocal = local;
}

bool PagedPosition3D::setPagePosition(float unitSize, int base, const Vector3& local)
{
    mLocal = local;
    return updatePage(unitSize, base);
}

// Normalises all three axes, so y also stays in [0, size). A y offset of -1 at size 100 moves one
// page down and becomes 99.
bool PagedPosition3D::updatePage(float unitSize, int base)
{
    const float size = pageSize32(unitSize, base, mLOD);
    checkPageSize(size);
    // The copies are stored once the third axis has succeeded, so a page number out of range on z
    // leaves x and y untouched too.
    Vector3 local = mLocal;
    int pageX = mPageX;
    int pageY = mPageY;
    int pageZ = mPageZ;
    stepAxis(local.x, pageX, size);
    stepAxis(local.y, pageY, size);
    stepAxis(local.z, pageZ, size);
    const bool moved = pageX != mPageX || pageY != mPageY || pageZ != mPageZ;
    mLocal = local;
    mPageX = pageX;
    mPageY = pageY;
    mPageZ = pageZ;
    return moved;
}

void PagedPosition3D::setPositionDouble(float unitSize, int base, int lod, double x, double y, double z)
{
    const double size = pageSize64(unitSize, base, lod);
    checkPageSize(size);
    // The split divides by the double size, while the offset limit has to be the float value that
    // stored offsets are compared with.
    const float size32 = static_cast<float>(size);
    int pageX = 0, pageY = 0, pageZ = 0;
    Vector3 local;
    splitPageCoordinate(x, size, size32, pageX, local.x);
    splitPageCoordinate(y, size, size32, pageY, local.y);
    splitPageCoordinate(z, size, size32, pageZ, local.z);
    setPosition(lod, pageX, pageY, pageZ, local);
}

// Joins page and offset on each axis; changeLOD, translate and squaredDistance build on this.
void PagedPosition3D::getPositionDouble(float unitSize, int base, double& x, double& y, double& z) const
{
    const double size = static_cast<float>(pageSize64(unitSize, base, mLOD));
    x = mPageX * size + mLocal.x;
    y = mPageY * size + mLocal.y;
    z = mPageZ * size + mLocal.z;
}

// Goes through absolute coordinates, so y is divided into pages again as well: at base 2 and unit
// size 100, height 350 is page 3, offset 50 at level 0 and page 1, offset 150 at level 1.
void PagedPosition3D::changeLOD(float unitSize, int base, int lod)
{
    double x, y, z;
    getPositionDouble(unitSize, base, x, y, z);
    setPositionDouble(unitSize, base, lod, x, y, z);
}

bool PagedPosition3D::translate(float unitSize, int base, const Vector3& offset)
{
    mLocal = mLocal + offset;
    return updatePage(unitSize, base);
}

// The sum is stored at this object's level even if other has a different one. setPositionDouble
// stores its result last, so an exception leaves this position unchanged.
bool PagedPosition3D::translate(float unitSize, int base, const PagedPosition3D& other)
{
    double x, y, z, ox, oy, oz;
    getPositionDouble(unitSize, base, x, y, z);
    other.getPositionDouble(unitSize, base, ox, oy, oz);
    const int pageX = mPageX, pageY = mPageY, pageZ = mPageZ;
    setPositionDouble(unitSize, base, mLOD, x + ox, y + oy, z + oz);
    return pageX != mPageX || pageY != mPageY || pageZ != mPageZ;
}

double PagedPosition3D::squaredDistance(float unitSize, int base, const PagedPosition3D& other) const
{
    double x, y, z, ox, oy, oz;
    getPositionDouble(unitSize, base, x, y, z);
    other.getPositionDouble(unitSize, base, ox, oy, oz);
    const double dx = x - ox, dy = y - oy, dz = z - oz;
    return dx * dx + dy * dy + dz * dz;
}

double PagedPosition3D::distance(float unitSize, int base, const PagedPosition3D& other) const
{
    return std::sqrt(static_cast<float>(squaredDistance(unitSize, base, other)));
}

// Uses the offset within the page alone, so point must be relative to the same page on all three
// axes.
float PagedPosition3D::squaredDistance(const Vector3& point) const
{
    const float dx = mLocal.x - point.x, dy = mLocal.y - point.y, dz = mLocal.z - point.z;
    return dx * dx + dy * dy + dz * dz;
}

float PagedPosition3D::distance(const Vector3& point) const
{
    return std::sqrt(squaredDistance(point));
}

void PagedPosition3D::getPosition(std::string& sceneId, int& lod, int& pageX, int& pageY, int& pageZ,
                                  Vector3& local) const
{
    sceneId = mSceneID;
    getPage(lod, pageX, pageY, pageZ);
    local = mLocal;
}

void PagedPosition3D::getPage(int& lod, int& pageX, int& pageY, int& pageZ) const
{
    lod = mLOD;
    getPage(pageX, pageY, pageZ);
}

void PagedPosition3D::getPage(int& pageX, int& pageY, int& pageZ) const
{
    pageX = mPageX;
    pageY = mPageY;
    pageZ = mPageZ;
}

// Equal places stored differently, such as an offset not yet normalised, count as unequal; call
// updatePage on both first if place is what matters.
bool PagedPosition3D::operator==(const PagedPosition3D& other) const
{
    return mSceneID == other.mSceneID && mLOD == other.mLOD && mPageX == other.mPageX && mPageY == other.mPageY &&
           mPageZ == other.mPageZ && mLocal.x == other.mLocal.x && mLocal.y == other.mLocal.y &&
           mLocal.z == other.mLocal.z;
}

void PagedPosition3D::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("sceneid", "text", "Scene ID", "");
    entries.emplace_back("page-lod", "integer", "Page LOD", "");
    entries.emplace_back("page-x", "integer", "Page X", "");
    entries.emplace_back("page-y", "integer", "Page Y", "");
    entries.emplace_back("page-z", "integer", "Page Z", "");
    entries.emplace_back("position", "vector3", "Position", "");
}

// The names match getValueList, with "page-y" in addition to those of the 2D class. Values are
// stored without moving pages.
void PagedPosition3D::setValue(const std::string& name, const Variant& value)
{
    if (name == "sceneid")
        mSceneID = value.getAsString();
    else if (name == "page-lod")
        mLOD = value.getAsInteger();
    else if (name == "page-x")
        mPageX = value.getAsInteger();
    else if (name == "page-y")
        mPageY = value.getAsInteger();
    else if (name == "page-z")
        mPageZ = value.getAsInteger();
    else if (name == "position")
        mLocal = value.getAsVector3();
}

Variant PagedPosition3D::getValue(const std::string& name) const
{
    if (name == "sceneid")
        return Variant(mSceneID);
    if (name == "page-lod")
        return Variant(mLOD);
    if (name == "page-x")
        return Variant(mPageX);
    if (name == "page-y")
        return Variant(mPageY);
    if (name == "page-z")
        return Variant(mPageZ);
    if (name == "position")
        return Variant(mLocal);
    return Variant();
}

void PagedPosition3D::writeToValueMap(ValueMap& out) const
{
    out["scene-id"] = Variant(mSceneID);
    out["page-lod"] = Variant(mLOD);
    out["page-x"] = Variant(mPageX);
    out["page-y"] = Variant(mPageY);
    out["page-z"] = Variant(mPageZ);
    out["position"] = Variant(mLocal);
}

// A map written by the 2D class has no "page-y", so the y page becomes 0 while the height stays in
// the offset until updatePage runs.
void PagedPosition3D::readFromValueMap(const ValueMap& values)
{
    const Variant noText{std::string()}, zero(0), origin{Vector3()};
    mSceneID = lookup(values, "scene-id", noText).getAsString();
    mLOD = lookup(values, "page-lod", zero).getAsInteger();
    mPageX = lookup(values, "page-x", zero).getAsInteger();
    mPageY = lookup(values, "page-y", zero).getAsInteger();
    mPageZ = lookup(values, "page-z", zero).getAsInteger();
    mLocal = lookup(values, "position", origin).getVector3();
}

// The void* refers to a PagedPosition3D and must be cast back to that type. The caller takes
// charge of the object.
void* PagedPosition3D::factory(const ValueMap& values)
{
    auto* position = new PagedPosition3D();
    if (!values.empty()) {
        try {
            position->readFromValueMap(values);
        } catch (...) {
            delete position;
            throw;
        }
    }
    return position;
}

} // namespace ZylEngine::Math
