/*
 * Files object digests in a sparse grid of square pages, with one grid per level and pages that
 * grow wider by the child page count at each level. A position names a level, a page and an offset
 * inside that page; getWorldPosition and getPageIndex convert between this form and world
 * coordinates. Adding, moving and removing go straight to the page a position names, so callers
 * must give the position under which the object is filed. Area queries first collect the pages
 * that overlap the area on x and z, then test each digest's exact world position.
 */
#include "Serkala/ServerSimulationScene.h"

#include <algorithm>
#include <cmath>

#include "../SimulationLog.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/StringTools.h"

namespace Serkala {

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// Page indices a position may name: far beyond any world, well inside what the arithmetic holds.
constexpr int MaxPageIndex = 1 << 20;
// Levels a scene may query: child pages to this power still fits a float.
constexpr int MaxLevels = 16;

// The fallback covers only a missing key; a value that is present is converted, whatever its type.
int readInteger(const ValueMap& values, const char* key, int fallback)
{
    auto it = values.find(key);
    return it == values.end() ? fallback : it->second.getAsInteger();
}

float readFloat(const ValueMap& values, const char* key, float fallback)
{
    auto it = values.find(key);
    return it == values.end() ? fallback : it->second.getAsFloat();
}

// Accepts the two limits in either order and includes both.
bool between(double value, double a, double b)
{
    return value >= std::min(a, b) && value <= std::max(a, b);
}

} // namespace

ServerSimulationScene::ServerSimulationScene(const std::string& clientClassName, const ValueMap& sceneValues,
                                             const ValueMap& sceneGeometry, const ValueMap& backgroundScene)
    : mClientClassName(clientClassName), mSceneValues(sceneValues), mSceneGeometry(sceneGeometry),
      mBackgroundScene(backgroundScene)
{
}

// ---- Pages --------------------------------------------------------------------------------

void SimulationPage::addSimulationObjectDigest(const std::string& id, SimulationObjectInstanceDigest* digest)
{
    // An entry already filed under this id is replaced.
    mDigests[id] = digest;
}

// The page keeps its reference, so a caller that needs the digest after it is removed must hold
// its own.
SimulationObjectInstanceDigest* SimulationPage::getSimulationObjectInstanceDigest(const std::string& id) const
{
    auto it = mDigests.find(id);
    return it == mDigests.end() ? nullptr : it->second.get();
}

// A digest passes if it has every required tag and none of the excluded ones. With required {a}
// and excluded {b}, tags a and c pass, while a and b fail. Empty lists pass everything.
bool SimulationPage::filterByTags(const SimulationObjectInstanceDigest& digest,
                                  const std::vector<std::string>& required, const std::vector<std::string>& excluded)
{
    for (const std::string& tag : required)
        if (!ZylEngine::Tools::StringInList(tag, digest.mTags))
            return false;
    for (const std::string& tag : excluded)
        if (ZylEngine::Tools::StringInList(tag, digest.mTags))
            return false;
    return true;
}

// Appends to ids without clearing it, so results from several pages can be gathered in one list.
void SimulationPage::getPageSimulationObjectIDs(std::vector<std::string>& ids, const std::vector<std::string>& required,
                                                const std::vector<std::string>& excluded) const
{
    const bool filter = !required.empty() || !excluded.empty();
    for (const auto& [id, digest] : mDigests)
        if (!filter || filterByTags(*digest, required, excluded))
            ids.push_back(id);
}

// ---- Paged scene --------------------------------------------------------------------------

PagedServerSimulationScene::PagedServerSimulationScene(const std::string& clientClassName,
                                                       const ValueMap& sceneValues, const ValueMap& sceneGeometry,
                                                       const ValueMap& backgroundScene)
    : ServerSimulationScene(clientClassName, sceneValues, sceneGeometry, backgroundScene)
{
    // With the three defaults, levels 0 to 3 have pages 1000, 4000, 16000 and 64000 units wide.
    mPageSize = readFloat(sceneValues, "page-size", 1000.0f);
    mMaxLOD = readInteger(sceneValues, "max-lod", 4);
    mChildPages = readInteger(sceneValues, "child-pages", 4);
    // Mended: a page size of 0 or a negative child count gave infinite or alternating page
    // widths, and a large level count overflowed them; such settings are refused.
    if (!std::isfinite(mPageSize) || mPageSize <= 0.0f)
        throw ZylEngine::Exception("Error in PagedServerSimulationScene - \"page-size\" must be above 0.");
    // A child count of 1 is allowed and makes the pages equally wide on all levels.
    if (mChildPages < 1)
        throw ZylEngine::Exception("Error in PagedServerSimulationScene - \"child-pages\" must be at least 1.");
    // This is a count of levels, not the highest one: 4 allows levels 0 to 3. With 0 the scene has
    // no level, and adding any object is refused.
    if (mMaxLOD < 0 || mMaxLOD > MaxLevels)
        throw ZylEngine::Exception("Error in PagedServerSimulationScene - \"max-lod\" must lie from 0 to " +
                                   std::to_string(MaxLevels) + ".");
}

// Returns a newly allocated scene as an untyped pointer, which the receiver must cast back and
// take over. Only the background scene may be missing. Settings the constructor refuses come out
// as its exception.
void* PagedServerSimulationScene::factory(const ValueMap& values)
{
    const std::string clientClass = ZylEngine::Tools::getValueFromMap(values, "client-class-name").getAsString();
    const ValueMap& settings = ZylEngine::Tools::getValueFromMap(values, "settings").getMap();
    const ValueMap& geometry = ZylEngine::Tools::getValueFromMap(values, "geometry").getMap();
    // Static because background may refer into it until the constructor has run.
    static const Variant none{ValueMap()};
    const ValueMap& background = ZylEngine::Tools::getValueFromMap(values, "background-scene", none).getMap();
    return new PagedServerSimulationScene(clientClass, settings, geometry, background);
}

// Multiplies once per level above 0 and divides once per level below it. With a page size of 1000
// and 4 child pages, level 2 gives 16000 and level -1 gives 250.
float PagedServerSimulationScene::getLevelSize(int level) const
{
    // Beyond these the width is infinite or 0 in single precision anyway.
    level = std::clamp(level, -160, 160);
    float size = mPageSize;
    for (int i = 0; i < level; ++i)
        size *= static_cast<float>(mChildPages);
    for (int i = 0; i > level; --i)
        size /= static_cast<float>(mChildPages);
    return size;
}

// Adds the page's corner to the local offset. On level 1 with pages 4000 wide, page 2 and a local
// x of 150 give 8150. Height is not paged, so y is the local value.
void PagedServerSimulationScene::getWorldPosition(const SimulationPosition& position, double& x, double& y,
                                                  double& z) const
{
    const float size = getLevelSize(position.getLOD());
    const auto& local = position.getPosition();
    x = static_cast<double>(static_cast<float>(position.getPageX()) * size + local.x);
    y = static_cast<double>(local.y);
    z = static_cast<double>(static_cast<float>(position.getPageZ()) * size + local.z);
}

int PagedServerSimulationScene::getPageIndex(double coordinate, int level) const
{
    // Rounding down, not towards zero, keeps pages equally wide on both sides of the origin: with
    // a width of 1000, 2500 lies on page 2 and -1 on page -1.
    const double quotient = std::floor(coordinate / static_cast<double>(getLevelSize(level)));
    // Far-off or non-finite coordinates are held to the edge instead of overflowing the index.
    if (!(quotient > -1073741824.0))
        return -1073741824;
    // The limit of 2^30 is half the range of a 32-bit int, so callers can still add or subtract a
    // neighbouring page. The negated test above also catches NaN, which fails every comparison and
    // lands on the lower edge.
    if (quotient > 1073741824.0)
        return 1073741824;
    return static_cast<int>(quotient);
}

// Checks that the offset is finite, that the level exists in this scene, and that both page
// indices lie within plus or minus 1048576. The offset is not compared with the page width.
bool PagedServerSimulationScene::isValidPosition(const SimulationPosition& position) const
{
    const auto& local = position.getPosition();
    if (!std::isfinite(local.x) || !std::isfinite(local.y) || !std::isfinite(local.z))
        return false;
    const int lod = position.getLOD();
    if (lod < 0 || lod >= mMaxLOD)
        return false;
    const int x = position.getPageX();
    const int z = position.getPageZ();
    return x >= -MaxPageIndex && x <= MaxPageIndex && z >= -MaxPageIndex && z <= MaxPageIndex;
}

// Looks a page up without creating anything, so queries do not fill the grid with empty pages.
// Null means that no page exists there.
SimulationPage* PagedServerSimulationScene::findPage(int level, int pageX, int pageZ) const
{
    auto grid = mPages.find(level);
    if (grid == mPages.end())
        return nullptr;
    auto column = grid->second.find(pageX);
    if (column == grid->second.end())
        return nullptr;
    auto page = column->second.find(pageZ);
    return page == column->second.end() ? nullptr : page->second.get();
}

SimulationPage* PagedServerSimulationScene::findOrCreatePage(int level, int pageX, int pageZ)
{
    // The index operators add any missing level and column on the way, leaving a null pointer
    // where the page is still to be made.
    RefPointer<SimulationPage>& page = mPages[level][pageX][pageZ];
    if (!page)
        page = new SimulationPage(level, pageX, pageZ);
    return page.get();
}

// Counted afresh on each call by adding up the column sizes, so there is no separate counter to
// keep in step.
int PagedServerSimulationScene::getPageCount() const
{
    int count = 0;
    for (const auto& [level, grid] : mPages)
        for (const auto& [x, column] : grid)
            count += static_cast<int>(column.size());
    return count;
}

// The level is checked before the page is looked up, so a refused object leaves no empty page
// behind. Only the named page is touched: an object already filed elsewhere must be moved, or it
// would be listed in both places.
void PagedServerSimulationScene::addSimulationObjectInstance(const std::string& id, const SimulationPosition& position,
                                                             SimulationObjectInstanceDigest* digest)
{
    // Mended: an object filed at a level the queries never visit could never be found again.
    const int lod = position.getLOD();
    if (lod < 0 || lod >= mMaxLOD)
        throw ZylEngine::Exception("Error in PagedServerSimulationScene::addSimulationObjectInstance - The level " +
                                   std::to_string(lod) + " lies outside the scene's levels.  ObjectID: " + id);
    // The digest is filed at the position given, and tells it: queries and clients read it there.
    if (digest)
        digest->mPosition = position;
    findOrCreatePage(lod, position.getPageX(), position.getPageZ())->addSimulationObjectDigest(id, digest);
}

// Refiles a digest when its page changes, and otherwise only updates its position. The from
// position must name the page that holds the object now.
void PagedServerSimulationScene::moveSimulationObjectInstance(const std::string& id, const SimulationPosition& from,
                                                              const SimulationPosition& to)
{
    // The origin is looked up before the target is created. The other way round, a move within a
    // page that is not loaded would find the page just made and return quietly instead of
    // throwing.
    SimulationPage* origin = findPage(from.getLOD(), from.getPageX(), from.getPageZ());
    SimulationPage* target = findOrCreatePage(to.getLOD(), to.getPageX(), to.getPageZ());
    if (!origin)
        throw ZylEngine::Exception("Error in PagedServerSimulationScene::moveSimulationObjectInstance - Object origin "
                                   "page is not loaded.  (There is no object to move.)  ObjectID: " +
                                   id);
    // Holds a reference of its own, because taking the object off the origin page may release the
    // last other one before the target page has it.
    RefPointer<SimulationObjectInstanceDigest> digest(origin->getSimulationObjectInstanceDigest(id));
    // Mended: the digest kept its old position, so the world-coordinate queries and the
    // clients' digests placed a moved object where it had been; it takes the new position.
    if (origin == target) {
        // Within one page, an unknown id is ignored; between two pages it raises the exception
        // below.
        if (digest)
            digest->mPosition = to;
        return;
    }
    if (!digest)
        throw ZylEngine::Exception(
            "Error in PagedServerSimulationScene::moveSimulationObjectInstance - Object not found in page.  ObjectID: " +
            id);
    origin->removeSimulationObject(id);
    digest->mPosition = to;
    target->addSimulationObjectDigest(id, digest.get());
}

// The position must be the one the object is filed under; other pages are not searched.
void PagedServerSimulationScene::removeSimulationObjectInstance(const std::string& id,
                                                                const SimulationPosition& position)
{
    SimulationPage* page = findPage(position.getLOD(), position.getPageX(), position.getPageZ());
    if (!page)
        throw ZylEngine::Exception("Error in PagedServerSimulationScene::removeSimulationObjectInstance - Object "
                                   "origin page is not loaded.  (There is no object to move.)  ObjectID: " +
                                   id);
    page->removeSimulationObject(id);
}

// Null covers both a page that does not exist and an id that is not on it. Nothing is created by
// asking.
SimulationObjectInstanceDigest* PagedServerSimulationScene::getSimulationObjectInstanceDigest(
    const std::string& id, const SimulationPosition& position) const
{
    SimulationPage* page = findPage(position.getLOD(), position.getPageX(), position.getPageZ());
    return page ? page->getSimulationObjectInstanceDigest(id) : nullptr;
}

// Gathers the existing pages that overlap a rectangle, one level after another. With the default
// sizes, x from -500 to 1500 covers pages -1 to 1 on level 0 and pages -1 to 0 on level 1. Low
// limits must not exceed high ones. Pages are chosen by index alone, so an object whose offset
// reaches beyond its page is found only if the page it is filed on overlaps.
void PagedServerSimulationScene::collectPages(std::vector<SimulationPage*>& pages, double lowX, double lowZ,
                                              double highX, double highZ) const
{
    for (int level = 0; level < mMaxLOD; ++level) {
        auto grid = mPages.find(level);
        if (grid == mPages.end())
            continue;
        // Indices are worked out anew for each level because the page width differs.
        const int firstX = getPageIndex(lowX, level);
        const int lastX = getPageIndex(highX, level);
        const int firstZ = getPageIndex(lowZ, level);
        const int lastZ = getPageIndex(highZ, level);
        // Only pages that exist are visited, in index order: x outer, z inner.
        for (auto column = grid->second.lower_bound(firstX);
             column != grid->second.end() && column->first <= lastX; ++column)
            for (auto page = column->second.lower_bound(firstZ);
                 page != column->second.end() && page->first <= lastZ; ++page)
                pages.push_back(page->second.get());
    }
}

// Appends the objects closer to the centre than the range, measured in all three axes, although
// the pages are picked by x and z only.
void PagedServerSimulationScene::findSimulationObjectIDsInRange(std::vector<std::string>& ids,
                                                                const SimulationPosition& centre, float range,
                                                                const std::vector<std::string>& required,
                                                                const std::vector<std::string>& excluded) const
{
    // Written as a negated test so that a NaN range is turned away together with zero and negative
    // ones.
    if (!(range > 0.0f))
        return;
    double cx, cy, cz;
    getWorldPosition(centre, cx, cy, cz);
    const double r = range;
    std::vector<SimulationPage*> pages;
    collectPages(pages, cx - r, cz - r, cx + r, cz + r);
    // Spares the tag check for each object when both lists are empty.
    const bool filter = !required.empty() || !excluded.empty();
    for (SimulationPage* page : pages) {
        for (const auto& [id, digest] : page->mDigests) {
            double x, y, z;
            getWorldPosition(digest->mPosition, x, y, z);
            const double dx = x - cx, dy = y - cy, dz = z - cz;
            // Comparing squares avoids a square root, and the limit itself is outside: offsets of
            // 3, 4 and 0 with a range of 5 give 25 >= 25, so that object is skipped.
            if (dx * dx + dy * dy + dz * dz >= r * r)
                continue;
            if (filter && !SimulationPage::filterByTags(*digest, required, excluded))
                continue;
            ids.push_back(id);
        }
    }
}

// Appends the objects in the box between two opposite corners, faces included. The corners may
// come in any order, since collectPages gets sorted limits and between sorts for itself.
void PagedServerSimulationScene::findSimulationObjectIDsInside(std::vector<std::string>& ids,
                                                               const SimulationPosition& first,
                                                               const SimulationPosition& second,
                                                               const std::vector<std::string>& required,
                                                               const std::vector<std::string>& excluded) const
{
    double ax, ay, az, bx, by, bz;
    getWorldPosition(first, ax, ay, az);
    getWorldPosition(second, bx, by, bz);
    std::vector<SimulationPage*> pages;
    collectPages(pages, std::min(ax, bx), std::min(az, bz), std::max(ax, bx), std::max(az, bz));
    const bool filter = !required.empty() || !excluded.empty();
    for (SimulationPage* page : pages) {
        for (const auto& [id, digest] : page->mDigests) {
            double x, y, z;
            getWorldPosition(digest->mPosition, x, y, z);
            // The exact test is still needed after collecting pages, because a page can reach
            // beyond the box and its objects can lie at any height.
            if (!between(x, ax, bx) || !between(y, ay, by) || !between(z, az, bz))
                continue;
            if (filter && !SimulationPage::filterByTags(*digest, required, excluded))
                continue;
            ids.push_back(id);
        }
    }
}

// The listener's world position is turned into a page on the level of the other position, so the
// two may be filed on different levels. The area is that page and its eight neighbours: a listener
// at x = 2500 on pages 1000 wide stands on page 2 and is reached from pages 1 to 3. Height plays
// no part.
bool PagedServerSimulationScene::isInListenerArea(const SimulationPosition& listener,
                                                  const SimulationPosition& position) const
{
    double lx, ly, lz;
    getWorldPosition(listener, lx, ly, lz);
    const int level = position.getLOD();
    const long dx = static_cast<long>(getPageIndex(lx, level)) - position.getPageX();
    const long dz = static_cast<long>(getPageIndex(lz, level)) - position.getPageZ();
    return dx > -2 && dx < 2 && dz > -2 && dz < 2;
}

// The distance must be strictly below the range, as in findSimulationObjectIDsInRange, so a range
// of 0 reaches nobody, not even a listener on the same spot.
bool PagedServerSimulationScene::isListenerInRange(const SimulationPosition& listener,
                                                   const SimulationPosition& position, float range) const
{
    double lx, ly, lz, px, py, pz;
    getWorldPosition(listener, lx, ly, lz);
    getWorldPosition(position, px, py, pz);
    const double dx = lx - px, dy = ly - py, dz = lz - pz;
    return std::sqrt(dx * dx + dy * dy + dz * dz) < static_cast<double>(range);
}

// Unlike findSimulationObjectIDsInside, this needs the corners sorted: first must be the lower one
// on each axis, or the result is false. The faces count as inside.
bool PagedServerSimulationScene::isListenerInside(const SimulationPosition& listener, const SimulationPosition& first,
                                                  const SimulationPosition& second) const
{
    double lx, ly, lz, ax, ay, az, bx, by, bz;
    getWorldPosition(listener, lx, ly, lz);
    getWorldPosition(first, ax, ay, az);
    getWorldPosition(second, bx, by, bz);
    return ax <= lx && lx <= bx && ay <= ly && ly <= by && az <= lz && lz <= bz;
}

// Collects the digests on the three by three pages around a position on each level, the same
// neighbourhood isInListenerArea accepts. With 4 levels that is at most 36 pages. The wider pages
// of higher levels make objects filed there visible from further away.
void PagedServerSimulationScene::getSceneObjectDigests(const SimulationPosition& position, DigestMap& out) const
{
    double x, y, z;
    getWorldPosition(position, x, y, z);
    for (int level = 0; level < mMaxLOD; ++level) {
        const int pageX = getPageIndex(x, level);
        const int pageZ = getPageIndex(z, level);
        for (int ox = -1; ox <= 1; ++ox)
            for (int oz = -1; oz <= 1; ++oz)
                if (SimulationPage* page = findPage(level, pageX + ox, pageZ + oz))
                    for (const auto& [id, digest] : page->mDigests)
                        out[id] = new SimulationObjectInstanceDigest(*digest);
    }
}

// Logs the number of pages and of filed objects by walking the whole grid. A page counts as loaded
// once it exists, even with no objects on it.
void PagedServerSimulationScene::displayStatistics(const std::string& sceneID, const std::string& prefix) const
{
    int digests = 0;
    for (const auto& [level, grid] : mPages)
        for (const auto& [x, column] : grid)
            for (const auto& [z, page] : column)
                digests += page->getSimulationObjectCount();
    logSimulationEvent(prefix + sceneID + " - Loaded Pages: " + std::to_string(getPageCount()) +
                       ", Simulation Objects: " + std::to_string(digests));
}

} // namespace Serkala
