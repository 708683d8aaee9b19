#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Math/Vector3.h"

namespace ZylEngine::Math {

/// Splits an absolute coordinate into a page index and the offset inside that page, for pages
/// of the given extent (size32 is the extent as stored in single precision). The offset lies in
/// [0, size32): a coordinate whose offset rounds onto the far edge belongs to the next page.
/// Non-finite coordinates and pages beyond the 32-bit range throw a ZylEngine::Exception.
void splitPageCoordinate(double value, double size, float size32, int& page, float& local);

/// A place in a world too large for float coordinates: integer pages along x and z, taken at
/// a level of detail, plus a float offset inside the page (y is not paged and lives in the
/// offset), plus the paged scene it belongs to.
///
/// The page size is not stored: operations that need it take (unitSize, base), and the page
/// size of level L is base^L * unitSize. Only those operations bring the offset into
/// [0, page size); the plain setters store what they are given. Page sizes that are not
/// positive and finite, non-finite coordinates and pages beyond the 32-bit range are
/// reported with a ZylEngine::Exception and leave the position unchanged.
class PagedPosition2D : public Base::Object {
public:
    PagedPosition2D();
    PagedPosition2D(const std::string& sceneId, int lod, int pageX, int pageZ, const Vector3& local);
    /// Copies the position; the saved defaults of the copy start empty.
    PagedPosition2D(const PagedPosition2D& other);
    /// Copies the position; the saved defaults stay as they are.
    void operator=(const PagedPosition2D& other);
    ~PagedPosition2D() override;

    void set(const std::string& sceneId, int lod, int pageX, int pageZ, const Vector3& local);
    void setPosition(int lod, int pageX, int pageZ, const Vector3& local);
    void setPosition(int pageX, int pageZ, const Vector3& local);
    void setPagePosition(const Vector3& local);
    /// Sets the offset and moves it into its page; true when a page index changed.
    bool setPagePosition(float unitSize, int base, const Vector3& local);
    /// Splits the absolute position into pages and offset at level lod.
    void setPositionDouble(float unitSize, int base, int lod, double x, double y, double z);
    void getPositionDouble(float unitSize, int base, double& x, double& y, double& z) const;
    /// The same absolute position expressed at level lod.
    void changeLOD(float unitSize, int base, int lod);
    /// Adds offset to the local position and moves it into its page; true when a page changed.
    bool translate(float unitSize, int base, const Vector3& offset);
    /// Adds the absolute position of other and splits the sum at this level.
    bool translate(float unitSize, int base, const PagedPosition2D& other);
    double squaredDistance(float unitSize, int base, const PagedPosition2D& other) const;
    /// The square root of squaredDistance at single precision.
    double distance(float unitSize, int base, const PagedPosition2D& other) const;
    /// To the local position only; pages are ignored.
    float squaredDistance(const Vector3& point) const;
    float distance(const Vector3& point) const;

    void getPosition(std::string& sceneId, int& lod, int& pageX, int& pageZ, Vector3& local) const;
    void getPage(int& lod, int& pageX, int& pageZ) const;
    void getPage(int& pageX, int& pageZ) const;
    int getLOD() const { return mLOD; }
    const Vector3& getPagePosition() const { return mLocal; }
    void setSceneID(const std::string& sceneId) { mSceneID = sceneId; }
    const std::string& getSceneID() const { return mSceneID; }

    /// Exact: scene, level, pages and every offset component (NaN is never equal).
    bool operator==(const PagedPosition2D& other) const;
    bool operator!=(const PagedPosition2D& other) const { return !(*this == other); }

    std::string getClassName() const override { return "PagedPosition2D"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const Tools::Variant& value) override;
    Tools::Variant getValue(const std::string& name) const override;
    using Object::writeToValueMap;
    /// "scene-id", "page-lod", "page-x", "page-z", "position".
    void writeToValueMap(Tools::ValueMap& out) const override;
    /// Absent keys take "", 0 and (0, 0, 0).
    void readFromValueMap(const Tools::ValueMap& values) override;

    /// A new default position, filled from the values when there are any.
    static void* factory(const Tools::ValueMap& values);

protected:
    /// Moves the x and z offsets into [0, page size) of the current level.
    bool updatePage(float unitSize, int base);

    int mLOD = 0;
    int mPageX = 0;
    int mPageZ = 0;
    Vector3 mLocal;
    std::string mSceneID;
};

/// The same with all three axes paged.
class PagedPosition3D : public Base::Object {
public:
    PagedPosition3D();
    PagedPosition3D(const std::string& sceneId, int lod, int pageX, int pageY, int pageZ, const Vector3& local);
    PagedPosition3D(const PagedPosition3D& other);
    void operator=(const PagedPosition3D& other);
    ~PagedPosition3D() override;

    void set(const std::string& sceneId, int lod, int pageX, int pageY, int pageZ, const Vector3& local);
    void setPosition(int lod, int pageX, int pageY, int pageZ, const Vector3& local);
    void setPosition(int pageX, int pageY, int pageZ, const Vector3& local);
    void setPagePosition(const Vector3& local);
    bool setPagePosition(float unitSize, int base, const Vector3& local);
    void setPositionDouble(float unitSize, int base, int lod, double x, double y, double z);
    void getPositionDouble(float unitSize, int base, double& x, double& y, double& z) const;
    void changeLOD(float unitSize, int base, int lod);
    bool translate(float unitSize, int base, const Vector3& offset);
    bool translate(float unitSize, int base, const PagedPosition3D& other);
    double squaredDistance(float unitSize, int base, const PagedPosition3D& other) const;
    double distance(float unitSize, int base, const PagedPosition3D& other) const;
    float squaredDistance(const Vector3& point) const;
    float distance(const Vector3& point) const;

    void getPosition(std::string& sceneId, int& lod, int& pageX, int& pageY, int& pageZ, Vector3& local) const;
    void getPage(int& lod, int& pageX, int& pageY, int& pageZ) const;
    void getPage(int& pageX, int& pageY, int& pageZ) const;
    const Vector3& getPagePosition() const { return mLocal; }
    void setSceneID(const std::string& sceneId) { mSceneID = sceneId; }
    const std::string& getSceneID() const { return mSceneID; }

    bool operator==(const PagedPosition3D& other) const;
    bool operator!=(const PagedPosition3D& other) const { return !(*this == other); }

    std::string getClassName() const override { return "PagedPosition3D"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const Tools::Variant& value) override;
    Tools::Variant getValue(const std::string& name) const override;
    using Object::writeToValueMap;
    void writeToValueMap(Tools::ValueMap& out) const override;
    void readFromValueMap(const Tools::ValueMap& values) override;

    static void* factory(const Tools::ValueMap& values);

protected:
    bool updatePage(float unitSize, int base);

    int mLOD = 0;
    int mPageX = 0;
    int mPageY = 0;
    int mPageZ = 0;
    Vector3 mLocal;
    std::string mSceneID;
};

} // namespace ZylEngine::Math
