#pragma once

#include <map>
#include <string>
#include <vector>

#include "Serkala/SimulationPosition.h"
#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace Serkala {

using DigestMap = std::map<std::string, ZylEngine::Tools::RefPointer<SimulationObjectInstanceDigest>>;

/// A scene of the server: one digest (position, tags, checksum) per object, and the answers the
/// spacial service needs about places. It has no lock of its own: the spacial service's lock
/// guards it (changes exclusively, questions shared), so its questions never change it.
class ServerSimulationScene : public ZylEngine::Base::RefCounted {
public:
    ServerSimulationScene(const std::string& clientClassName, const ZylEngine::Tools::ValueMap& sceneValues,
                          const ZylEngine::Tools::ValueMap& sceneGeometry,
                          const ZylEngine::Tools::ValueMap& backgroundScene);
    ~ServerSimulationScene() override = default;

    virtual const std::string& getClientClassName() const { return mClientClassName; }
    virtual const ZylEngine::Tools::ValueMap& getSceneValues() const { return mSceneValues; }
    virtual const ZylEngine::Tools::ValueMap& getSceneGeometry() const { return mSceneGeometry; }
    virtual const ZylEngine::Tools::ValueMap& getBackgroundScene() const { return mBackgroundScene; }

    virtual void addSimulationObjectInstance(const std::string& id, const SimulationPosition& position,
                                             SimulationObjectInstanceDigest* digest) = 0;
    virtual void moveSimulationObjectInstance(const std::string& id, const SimulationPosition& from,
                                              const SimulationPosition& to) = 0;
    virtual void removeSimulationObjectInstance(const std::string& id, const SimulationPosition& position) = 0;
    virtual SimulationObjectInstanceDigest* getSimulationObjectInstanceDigest(
        const std::string& id, const SimulationPosition& position) const = 0;
    virtual void findSimulationObjectIDsInRange(std::vector<std::string>& ids, const SimulationPosition& centre,
                                                float range, const std::vector<std::string>& required,
                                                const std::vector<std::string>& excluded) const = 0;
    virtual void findSimulationObjectIDsInside(std::vector<std::string>& ids, const SimulationPosition& first,
                                               const SimulationPosition& second,
                                               const std::vector<std::string>& required,
                                               const std::vector<std::string>& excluded) const = 0;
    virtual bool isInListenerArea(const SimulationPosition& listener, const SimulationPosition& position) const = 0;
    virtual bool isListenerInRange(const SimulationPosition& listener, const SimulationPosition& position,
                                   float range) const = 0;
    virtual bool isListenerInside(const SimulationPosition& listener, const SimulationPosition& first,
                                  const SimulationPosition& second) const = 0;
    virtual void getSceneObjectDigests(const SimulationPosition& position, DigestMap& out) const = 0;
    virtual void displayStatistics(const std::string& sceneID, const std::string& prefix) const = 0;
    /// Whether a position from outside (a client's) can be placed in this scene: finite
    /// coordinates, a level the scene queries and page indices it can compute with.
    virtual bool isValidPosition(const SimulationPosition& position) const = 0;

private:
    std::string mClientClassName;
    ZylEngine::Tools::ValueMap mSceneValues;
    ZylEngine::Tools::ValueMap mSceneGeometry;
    ZylEngine::Tools::ValueMap mBackgroundScene;
};

/// One square page of a paged scene at one level of detail: the digests filed there by id.
class SimulationPage : public ZylEngine::Base::RefCounted {
public:
    SimulationPage(int level, int pageX, int pageZ) : mLevel(level), mPageX(pageX), mPageZ(pageZ) {}
    ~SimulationPage() override = default;

    void addSimulationObjectDigest(const std::string& id, SimulationObjectInstanceDigest* digest);
    void removeSimulationObject(const std::string& id) { mDigests.erase(id); }
    SimulationObjectInstanceDigest* getSimulationObjectInstanceDigest(const std::string& id) const;
    int getSimulationObjectCount() const { return static_cast<int>(mDigests.size()); }
    const DigestMap& getSimulationObjectDigests() const { return mDigests; }
    int getLevel() const { return mLevel; }
    int getPageX() const { return mPageX; }
    int getPageZ() const { return mPageZ; }

    void getPageSimulationObjectIDs(std::vector<std::string>& ids, const std::vector<std::string>& required,
                                    const std::vector<std::string>& excluded) const;

private:
    friend class PagedServerSimulationScene;
    static bool filterByTags(const SimulationObjectInstanceDigest& digest, const std::vector<std::string>& required,
                             const std::vector<std::string>& excluded);

    DigestMap mDigests;
    int mLevel;
    int mPageX;
    int mPageZ;
};

/// The server scene that files digests into square pages by level of detail and page indices.
/// Range and box queries compare world coordinates, so objects on neighbouring pages are
/// measured the same way as those on the query's own page.
class PagedServerSimulationScene : public ServerSimulationScene {
public:
    PagedServerSimulationScene(const std::string& clientClassName, const ZylEngine::Tools::ValueMap& sceneValues,
                               const ZylEngine::Tools::ValueMap& sceneGeometry,
                               const ZylEngine::Tools::ValueMap& backgroundScene);
    ~PagedServerSimulationScene() override = default;

    /// Reads "client-class-name", "settings", "geometry" (all required) and "background-scene".
    static void* factory(const ZylEngine::Tools::ValueMap& values);
    std::string getClassName() const { return "Serkala.PagedServerSimulationScene"; }

    void addSimulationObjectInstance(const std::string& id, const SimulationPosition& position,
                                     SimulationObjectInstanceDigest* digest) override;
    void moveSimulationObjectInstance(const std::string& id, const SimulationPosition& from,
                                      const SimulationPosition& to) override;
    void removeSimulationObjectInstance(const std::string& id, const SimulationPosition& position) override;
    SimulationObjectInstanceDigest* getSimulationObjectInstanceDigest(const std::string& id,
                                                                      const SimulationPosition& position) const override;
    void findSimulationObjectIDsInRange(std::vector<std::string>& ids, const SimulationPosition& centre, float range,
                                        const std::vector<std::string>& required,
                                        const std::vector<std::string>& excluded) const override;
    void findSimulationObjectIDsInside(std::vector<std::string>& ids, const SimulationPosition& first,
                                       const SimulationPosition& second, const std::vector<std::string>& required,
                                       const std::vector<std::string>& excluded) const override;
    bool isInListenerArea(const SimulationPosition& listener, const SimulationPosition& position) const override;
    bool isListenerInRange(const SimulationPosition& listener, const SimulationPosition& position,
                           float range) const override;
    bool isListenerInside(const SimulationPosition& listener, const SimulationPosition& first,
                          const SimulationPosition& second) const override;
    void getSceneObjectDigests(const SimulationPosition& position, DigestMap& out) const override;
    void displayStatistics(const std::string& sceneID, const std::string& prefix) const override;
    bool isValidPosition(const SimulationPosition& position) const override;

    float getPageSize() const { return mPageSize; }
    int getMaxLOD() const { return mMaxLOD; }
    int getChildPages() const { return mChildPages; }
    /// Width of a page at the level, in single precision.
    float getLevelSize(int level) const;
    /// World coordinates of a position (its page and level applied).
    void getWorldPosition(const SimulationPosition& position, double& x, double& y, double& z) const;
    /// The page index of a world coordinate at the level (the floor of coordinate / size).
    int getPageIndex(double coordinate, int level) const;
    /// The page, or null; never creates one.
    SimulationPage* findPage(int level, int pageX, int pageZ) const;
    int getPageCount() const;

private:
    SimulationPage* findOrCreatePage(int level, int pageX, int pageZ);
    void collectPages(std::vector<SimulationPage*>& pages, double lowX, double lowZ, double highX,
                      double highZ) const;

    using PageColumn = std::map<int, ZylEngine::Tools::RefPointer<SimulationPage>>;
    using PageGrid = std::map<int, PageColumn>;

    float mPageSize = 1000.0f;
    int mMaxLOD = 4;
    int mChildPages = 4;
    std::map<int, PageGrid> mPages;
};

} // namespace Serkala
