/*
 * Places scene nodes by three integer page indices, a level of detail and a page-local float
 * position, and tells callbacks which pages to load and unload. The scene holds the page settings,
 * the callbacks and the map of loaded pages, while a node carries its own page and a changed flag.
 * Page lists are kept current from frame messages, and drawing asks a node for bounds and a matrix
 * that depend on the given camera.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneNode.h"

namespace ZylGraphics {

class PagedSceneXYZ;

/// One cubic page: its level of detail and its three indices.
struct PagedSceneXYZID {
    int lod = 0;
    int x = 0;
    int y = 0;
    int z = 0;
};

class PagedSceneXYZCallback : public ZylEngine::Base::RefCounted {
public:
    virtual void onLoadPage(PagedSceneXYZ& scene, int x, int y, int z, int lod) = 0;
    virtual void onUnloadPage(PagedSceneXYZ& scene, int x, int y, int z, int lod) = 0;
};

/// A node with three integer page indices next to its page-local position.
class PagedSceneXYZNode : public SceneNode {
public:
    PagedSceneXYZNode();
    // Copies the page and the changed flag as they stand, so a copy of a node whose flag was
    // cleared does not report a change.
    PagedSceneXYZNode(const PagedSceneXYZNode& other) = default;
    PagedSceneXYZNode& operator=(const PagedSceneXYZNode& other) = default;

    void getRenderBounds(const Camera& camera, ZylEngine::Math::AABB& out) const override;
    void setPosition(const ZylEngine::Math::Vector3& position) override;
    void translate(const ZylEngine::Math::Vector3& offset) override;
    void setMatrix(const ZylEngine::Math::Matrix& matrix) override;
    void getRenderMatrix(const Camera& camera, ZylEngine::Math::Matrix& out) const override;
    virtual void setPage(int x, int y, int z, int lod);

    void getPage(int& x, int& y, int& z, int& lod) const;
    ZylEngine::Math::Vector3 getWorldPosition() const;
    // Doubles keep detail far from the origin: near 1,000,000 neighbouring floats lie 0.0625
    // apart.
    void getWorldPositionHP(double& x, double& y, double& z) const;
    void getLODPosition(int lod, int& x, int& y, int& z, ZylEngine::Math::Vector3& local) const;
    bool getPageChanged() const { return mPageChanged; }
    // A latch, not a counter: two calls before one clearPageChanged leave the same true, so
    // several page changes can be handled as one.
    void flagPageChanged() { mPageChanged = true; }
    void clearPageChanged() { mPageChanged = false; }

protected:
    PagedSceneXYZ* getPagedScene() const;
    ZylEngine::Math::Vector3 getRenderOffset(const Camera& camera) const;

    int mPageX = 0;
    int mPageY = 0;
    int mPageZ = 0;
    int mLOD = 0;
    bool mPageChanged = true;
};

/// A scene divided into cubic pages on several levels of detail; pages around its cameras are
/// loaded and unloaded through the registered callbacks whenever a camera node changes page.
class PagedSceneXYZ : public Scene {
public:
    using PageMap = std::map<std::string, PagedSceneXYZID>;
    using CallbackList = std::vector<ZylEngine::Tools::RefPointer<PagedSceneXYZCallback>>;

    PagedSceneXYZ();
    /// Copies the settings, callbacks and loaded pages; the copy listens to frames itself.
    PagedSceneXYZ(const PagedSceneXYZ& other);
    PagedSceneXYZ& operator=(const PagedSceneXYZ& other);
    ~PagedSceneXYZ() override;

    // Matches Scene::FactoryFunction, so it can be registered by name with Scene::addFactory.
    static Scene* factory();
    // The level comes before the indices here and in the two conversions, but after them in
    // setPage, getPage, getPageOffset and the callbacks. All are int, so swapped arguments still
    // compile.
    static std::string makeKey(int lod, int x, int y, int z);

    void intitialize(float pageSize, int lodChildPages, int maxLOD, int pageLoadingRange);
    bool isInitialized() const { return mInitialized; }
    float getPageSize(int lod) const;
    int getLODChildPages() const { return mLODChildPages; }
    int getMaxLOD() const { return mMaxLOD; }
    int getPageLoadingRange() const { return mPageLoadingRange; }
    ZylEngine::Math::Vector3 getPageOffset(int x, int y, int z, int lod) const;
    void convertPageToWorldPosition(int lod, int x, int y, int z, const ZylEngine::Math::Vector3& local, double& wx,
                                    double& wy, double& wz) const;
    void convertWorldToPagePosition(double wx, double wy, double wz, int lod, int& x, int& y, int& z,
                                    ZylEngine::Math::Vector3& local) const;

    SceneNode* createSceneNode() override;
    void addCallback(PagedSceneXYZCallback* callback, bool loadPages);
    void removeCallback(PagedSceneXYZCallback* callback, bool unloadPages);
    void removeSceneNodesOnPage(int x, int y, int z, int lod);
    const PageMap& getLoadedPages() const { return mLoadedPages; }

protected:
    void updatePageLists();
    void onFrame(const std::string& name, const ZylEngine::Tools::ValueMap& values);

private:
    void listenToFrames();
    void stopListening();
    template <typename F> void forEachCameraPage(F&& visit) const;

    bool mInitialized = false;
    float mPageSize = 0.0f;
    int mLODChildPages = 0;
    int mMaxLOD = 0;
    int mPageLoadingRange = 0;
    ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2> mFrameListener;
    // Holds references, so a registered callback that also holds a reference to the scene forms a
    // cycle that lasts until one side lets go.
    CallbackList mCallbacks;
    // Iteration follows the string order of the keys, not the numeric order of the pages; the
    // values carry the indices, so no key needs parsing.
    PageMap mLoadedPages;
};

} // namespace ZylGraphics
