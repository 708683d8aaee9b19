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

class PagedSceneXZ;

/// One page: its level of detail and its two indices.
struct PagedSceneXZID {
    int lod = 0;
    int x = 0;
    int z = 0;
};

/// Told which pages to load and unload; called on the main thread from the frame update.
class PagedSceneXZCallback : public ZylEngine::Base::RefCounted {
public:
    virtual void onLoadPage(PagedSceneXZ& scene, int x, int z, int lod) = 0;
    virtual void onUnloadPage(PagedSceneXZ& scene, int x, int z, int lod) = 0;
};

/// A node with an integer page next to its page-local position. A root node of a scene keeps
/// its X and Z in [0, page size); it is drawn moved by the distance from its page to the
/// camera's page.
class PagedSceneXZNode : public SceneNode {
public:
    PagedSceneXZNode();
    PagedSceneXZNode(const PagedSceneXZNode& other) = default;
    PagedSceneXZNode& operator=(const PagedSceneXZNode& other) = default;

    void getRenderBounds(const Camera& camera, ZylEngine::Math::AABB& out) const override;
    void setPosition(const ZylEngine::Math::Vector3& position) override;
    void setTransformValues(const ZylEngine::Math::Vector3& position, const ZylEngine::Math::Quaternion& orientation,
                            const ZylEngine::Tools::ValueMap& values, const ZylEngine::Math::Vector3& scale) override;
    void translate(const ZylEngine::Math::Vector3& offset) override;
    void setMatrix(const ZylEngine::Math::Matrix& matrix) override;
    void getRenderMatrix(const Camera& camera, ZylEngine::Math::Matrix& out) const override;
    /// Stores the page and flags bounds and matrix dirty; the page-changed flag stays.
    virtual void setPage(int x, int z, int lod);

    /// The page of the topmost ancestor.
    void getPage(int& x, int& z, int& lod) const;
    ZylEngine::Math::Vector3 getWorldPosition() const;
    void getWorldPositionHP(double& x, double& y, double& z) const;
    void getLODPosition(int lod, int& x, int& z, ZylEngine::Math::Vector3& local) const;
    bool getPageChanged() const { return mPageChanged; }
    void flagPageChanged() { mPageChanged = true; }
    void clearPageChanged() { mPageChanged = false; }

protected:
    PagedSceneXZ* getPagedScene() const;
    /// The camera-relative offset of this node's page.
    ZylEngine::Math::Vector3 getRenderOffset(const Camera& camera) const;

    int mPageX = 0;
    int mPageZ = 0;
    int mLOD = 0;
    bool mPageChanged = true;
};

/// A scene on the X/Z plane divided into square pages on several levels of detail. Every frame
/// it works out which pages its cameras need and tells the registered callbacks which pages to
/// unload and load, all unloads first.
class PagedSceneXZ : public Scene {
public:
    using PageMap = std::map<std::string, PagedSceneXZID>;
    using CallbackList = std::vector<ZylEngine::Tools::RefPointer<PagedSceneXZCallback>>;

    PagedSceneXZ();
    /// Copies the settings, callbacks and loaded pages; the copy listens to frames itself.
    PagedSceneXZ(const PagedSceneXZ& other);
    PagedSceneXZ& operator=(const PagedSceneXZ& other);
    ~PagedSceneXZ() override;

    static Scene* factory();
    static std::string makeKey(int lod, int x, int z);

    void intitialize(float pageSize, int lodChildPages, int maxLOD, int pageLoadingRange, bool updateByCamera);
    bool isInitialized() const { return mInitialized; }
    /// The edge length of a page of the level: page size × child pages ^ lod.
    float getPageSize(int lod) const;
    int getLODChildPages() const { return mLODChildPages; }
    int getMaxLOD() const { return mMaxLOD; }
    int getPageLoadingRange() const { return mPageLoadingRange; }
    int getCenterPageX() const { return mCenterPageX; }
    int getCenterPageZ() const { return mCenterPageZ; }
    ZylEngine::Math::Vector3 getPageOffset(int x, int z, int lod) const;
    void convertPageToWorldPosition(int lod, int x, int z, const ZylEngine::Math::Vector3& local, double& wx,
                                    double& wy, double& wz) const;
    void convertWorldToPagePosition(double wx, double wy, double wz, int lod, int& x, int& z,
                                    ZylEngine::Math::Vector3& local) const;

    SceneNode* createSceneNode() override;
    void setCenterPage(int x, int z, bool force);
    void addCallback(PagedSceneXZCallback* callback, bool loadPages);
    void removeCallback(PagedSceneXZCallback* callback, bool unloadPages);
    void removeSceneNodesOnPage(int x, int z, int lod);
    const PageMap& getLoadedPages() const { return mLoadedPages; }

protected:
    void updatePageListsByCamera();
    void setLoadedPages(const PageMap& required, bool force);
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
    bool mUpdateByCamera = false;
    int mCenterPageX = -1000000;
    int mCenterPageZ = -1000000;
    ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2> mFrameListener;
    CallbackList mCallbacks;
    PageMap mLoadedPages;
};

} // namespace ZylGraphics
