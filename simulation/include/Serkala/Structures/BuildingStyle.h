#pragma once

#include <list>
#include <map>
#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Transform.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Shading/Material.h"

namespace Serkala {

/// One mesh of a tile element with the material it is drawn with; the mesh loads on first use.
class ElementMesh : public ZylEngine::Base::RefCounted {
public:
    ElementMesh() = default;
    ElementMesh(const std::string& meshPath, ZylGraphics::Material* material);

    /// Sets the path from "mesh" and replaces the material by one read from "material".
    void readFromValueMap(const ZylEngine::Tools::ValueMap& values);
    /// The "Mesh" resource of the path, asked for in the foreground on the first call and kept.
    ZylGraphics::Mesh* getMesh();
    /// A copy of the material with the wall pieces' cut-out projection, made on first use and
    /// shared by every wall piece of this element (the projection is the same for all).
    ZylGraphics::Material* getCutoutMaterial();

    std::string mMeshPath;
    ZylEngine::Tools::RefPointer<ZylGraphics::Mesh> mMesh;
    ZylEngine::Tools::RefPointer<ZylGraphics::Material> mMaterial;
    ZylEngine::Tools::RefPointer<ZylGraphics::Material> mCutoutMaterial;
};

using ElementList = std::list<ZylEngine::Tools::RefPointer<ElementMesh>>;

/// Appends one element per entry of the list under the key (absent: nothing).
void readElementList(const ZylEngine::Tools::ValueMap& values, const std::string& key, ElementList& into);

class FloorStyle : public ZylEngine::Base::RefCounted {
public:
    void readFromValueMap(const ZylEngine::Tools::ValueMap& values);

    ElementList mElements;
    bool mRandomOrientation = false;
    ZylEngine::Math::Transform mTransform;
    ZylEngine::Math::Quaternion mOrientation;
};

class CeilingStyle : public ZylEngine::Base::RefCounted {
public:
    void readFromValueMap(const ZylEngine::Tools::ValueMap& values);

    ElementList mElements;
};

class WallStyle : public ZylEngine::Base::RefCounted {
public:
    void readFromValueMap(const ZylEngine::Tools::ValueMap& values);

    ElementList mWallElements;
    ElementList mCornerElements;
};

class RoofLayerStyle : public ZylEngine::Base::RefCounted {
public:
    void readFromValueMap(const ZylEngine::Tools::ValueMap& values);

    ElementList mInteriorStraightElements;
    ElementList mInteriorInsideCornerElements;
    ElementList mInteriorOutsideCornerElements;
    ElementList mExteriorStraightElements;
    ElementList mExteriorInsideCornerElements;
    ElementList mExteriorOutsideCornerElements;
    float mPitchOffset = 0.0f;
    int mMaxLayerIndex = 0;
};

class RoofStyle : public ZylEngine::Base::RefCounted {
public:
    void readFromValueMap(const ZylEngine::Tools::ValueMap& values);

    std::list<ZylEngine::Tools::RefPointer<RoofLayerStyle>> mLayers;
};

template <class T>
using StyleMap = std::map<std::string, ZylEngine::Tools::RefPointer<T>>;

/// The catalogue buildings are assembled from: tile size, story heights and named floor,
/// ceiling, wall and roof styles. Filled from a building-style file or with the built-in content.
class BuildingStyle : public ZylEngine::Base::RefCounted {
public:
    /// Empty: no styles, no story heights, tile size 0 and a roof without layers. Otherwise the
    /// built-in catalogue, whose textures load at once.
    explicit BuildingStyle(bool empty = false);
    BuildingStyle(const BuildingStyle& other) = default;
    BuildingStyle& operator=(const BuildingStyle& other) = default;
    ~BuildingStyle() override;

    /// Adds the styles of a building-style value map; styles of the same names are replaced.
    /// Throws `ZylEngine::Exception` for a tile size that is not above 0 (a missing one reads
    /// as 3) and the variant's error for a value of the wrong kind.
    void readFromValueMap(const ZylEngine::Tools::ValueMap& values);

    /// The tile size, checked above 0, and the story height "default"; both throw
    /// `ZylEngine::Exception` naming what is missing.
    float checkedTileSize() const;
    float defaultStoryHeight() const;

    float mTileSize = 0.0f;
    std::map<std::string, float> mStoryHeights;
    StyleMap<FloorStyle> mFloorStyles;
    StyleMap<FloorStyle> mInteriorFloorStyles;
    StyleMap<FloorStyle> mExteriorFloorStyles;
    StyleMap<CeilingStyle> mCeilingStyles;
    StyleMap<WallStyle> mWallStyles;
    StyleMap<WallStyle> mInteriorWallStyles;
    StyleMap<WallStyle> mInteriorBalconyWallStyles;
    StyleMap<WallStyle> mExteriorWallStyles;
    StyleMap<WallStyle> mExteriorBalconyWallStyles;
    StyleMap<WallStyle> mFoundationWallStyles;
    StyleMap<WallStyle> mTileEdgeStyles;
    StyleMap<WallStyle> mSupportWallStyles;
    ZylEngine::Tools::RefPointer<RoofStyle> mRoofStyle;

private:
    void buildDefaultContent();
};

} // namespace Serkala
