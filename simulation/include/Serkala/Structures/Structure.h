#pragma once

#include <array>
#include <map>
#include <string>

#include "Serkala/SimulationObjectComponent.h"
#include "Serkala/Structures/BuildingStyle.h"
#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Transform.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Scene/Clutter.h"
#include "ZylGraphics/Scene/SceneNode.h"

namespace ZylEngine::Services {
class ResourceManager;
}

namespace Serkala {

class StructureState;

/// Kind of a tile; one value at a time, compared for equality.
enum StructureTileType : int32_t {
    None = 0,
    Buildable = 1,
    Outside = 2,
    Interior = 4,
    ExteriorLoadBearing = 8,
    Extended = 16,
    Exterior = 32,
    Deck = 64,
    Balcony = 128,
    ExtendedBalcony = 256,
    Loft = 512,
};

/// Tile edges: North at the smaller Z, South larger Z, West smaller X, East larger X.
enum WallIndex : int { North = 0, South = 1, West = 2, East = 3 };
enum CornerIndex : int { NorthWest = 0, NorthEast = 1, SouthWest = 2, SouthEast = 3 };

/// One placed roof piece.
class StructureTileRoofTile : public ZylEngine::Base::RefCounted {
public:
    ZylEngine::Math::Vector3 mPosition;
    ZylEngine::Math::Quaternion mOrientation;
    ElementList mElements;
};

/// One cell of a story: its type, the names set by users and stored data, the names element
/// generation derived, and the roof pieces placed on it.
class StructureTile : public ZylEngine::Base::RefCounted {
public:
    using Names = std::array<std::string, 4>;

    bool hasFoundation() const;
    bool isLoadBearing() const;
    bool isInterior() const;
    bool isLoft() const { return mType == Loft; }
    bool isExtended() const { return mType == Extended || mType == ExtendedBalcony; }
    bool isDeck() const { return mType == Deck; }

    /// Effective names: the user's when set, else the generated one.
    std::string getFloorStyle() const;
    std::string getCeilingStyle() const;
    std::string getWallStyle(WallIndex edge, bool withVariant) const;
    std::string getCornerStyle(CornerIndex corner) const;
    std::string getFoundationWallStyle(WallIndex edge) const { return mGeneratedFoundationWallStyles[edge]; }
    std::string getFoundationCornerStyle(CornerIndex corner) const { return mGeneratedFoundationCornerStyles[corner]; }
    std::string getTileEdgeStyle(WallIndex edge) const { return mGeneratedTileEdgeStyles[edge]; }
    std::string getTileEdgeCornerStyle(CornerIndex corner) const { return mGeneratedTileEdgeCornerStyles[corner]; }

    /// Type None, user names (not variants or extras) and generated names emptied.
    void clear();
    bool isClear() const;
    void clearGeneratedElements();

    /// Adds the tile's meshes at grid cell (x, z) of the story to the clutter.
    void addRenderablesToBatch(int story, float x, float z, ZylGraphics::Clutter& clutter, BuildingStyle& style,
                               bool interior, bool exterior, bool walls, bool ceilings, bool roofs,
                               const std::string& name);
    static void addFloorTile(ZylGraphics::Clutter& clutter, FloorStyle* style, const ZylEngine::Math::Vector3& position);
    static void addCeilingTile(ZylGraphics::Clutter& clutter, CeilingStyle* style,
                               const ZylEngine::Math::Vector3& position);
    static void addWallTile(ZylGraphics::Clutter& clutter, WallStyle* style, const ZylEngine::Math::Vector3& position,
                            float rotation);
    static void addWallCornerTile(ZylGraphics::Clutter& clutter, WallStyle* style,
                                  const ZylEngine::Math::Vector3& position, float rotation);

    /// Type and user names; generated names and roof pieces are derived again after reading.
    void writeStream(ZylEngine::Base::Stream& stream) const;
    /// Throws `ZylEngine::Exception` when the stream ends early or a name is too long.
    void readStream(const ZylEngine::Base::Stream& stream);

    StructureTileType mType = None;
    std::string mUserFloorStyle;
    Names mUserWallStyles;
    Names mUserWallVariants;
    Names mUserWallExtras;
    Names mUserCornerStyles;
    std::string mUserCeilingStyle;
    Names mGeneratedFoundationWallStyles;
    Names mGeneratedFoundationCornerStyles;
    std::string mGeneratedFloorStyle;
    Names mGeneratedWallStyles;
    Names mGeneratedCornerStyles;
    Names mGeneratedTileEdgeStyles;
    Names mGeneratedTileEdgeCornerStyles;
    std::string mGeneratedCeilingStyle;
    /// Two groups of four quarters, quarter q = sz + 2·sx; roof generation fills the second.
    std::array<ZylEngine::Tools::RefPointer<StructureTileRoofTile>, 8> mRoofPieces;
};

enum StoryType : int32_t { Below = -1, Ground = 0, Middle = 1, Top = 2 };

enum RoofPiece { RoofNoPiece, RoofStraight, RoofInsideCorner, RoofOutsideCorner };

/// Which of a roof cell's eight neighbours still need roof.
struct RoofNeighbours {
    bool north, south, west, east, northWest, northEast, southWest, southEast;
};

/// One story: a grid of tiles over the footprint (half-extents tilesX, tilesZ) and its margins.
class StructureStory : public ZylEngine::Base::RefCounted {
public:
    using TileMap = std::map<int, std::map<int, ZylEngine::Tools::RefPointer<StructureTile>>>;
    using BatchMap = std::map<std::string, ZylEngine::Tools::RefPointer<ZylGraphics::Clutter>>;

    StructureStory() = default;
    StructureStory(StoryType type, int tilesX, int tilesZ, int north, int south, int west, int east);

    /// The piece a roofed cell that is not surrounded gets, and its rotation about Y.
    static RoofPiece chooseRoofPiece(const RoofNeighbours& neighbours, float& angle);

    StoryType getStoryType() const { return mStoryType; }
    StructureTile* getTile(int x, int z) const;

    /// Derives the generated floor, foundation, trim, wall and corner names from the tile types.
    void generateRequiredElements(BuildingStyle& style, int story, int tilesX, int tilesZ, int north, int south,
                                  int west, int east);
    /// Lays roof pieces over the part of the story below that this story leaves open.
    void generateRoof(BuildingStyle& style, StructureState& building, int story, int tilesX, int tilesZ, int north,
                      int south, int west, int east, bool layering);
    void addRenderablesToBatch(int story, int tilesX, int tilesZ, int north, int south, int west, int east,
                               ZylGraphics::Clutter& clutter, BuildingStyle& style, bool interior, bool exterior,
                               bool walls, bool ceilings, bool roofs, const std::string& name);
    /// Each tile into the clutter of its block of blockSize × blockSize tiles (made when missing).
    /// Throws `ZylEngine::Exception` for a block size below 1.
    void addRenderablesToBatches(int story, int tilesX, int tilesZ, int north, int south, int west, int east,
                                 BatchMap& batches, BuildingStyle& style, int blockSize, bool interior, bool exterior,
                                 bool walls, bool ceilings, bool roofs, const std::string& name);

    StoryType mStoryType = Ground;
    TileMap mTiles;
};

/// A building: stories by index sharing one footprint and margins, a style and a change counter.
class StructureState : public ZylEngine::Base::Object {
public:
    /// Bounds a read stream may ask for.
    static constexpr int MaxTilesPerAxis = 256;
    static constexpr int MaxStories = 64;
    static constexpr int MaxMargin = 64;

    StructureState() = default;
    StructureState(int storiesBelow, int storiesAbove, int tilesX, int tilesZ, int north, int south, int west,
                   int east, BuildingStyle* style);
    StructureState(const StructureState& other) = default;
    StructureState& operator=(const StructureState& other) = default;

    static ZylEngine::Base::Object* factory() { return new StructureState(); }
    static std::string getClassNameStatic() { return "StructureState"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    void getValueList(std::vector<ObjectValueEntry>&) const override {}
    void setValue(const std::string&, const ZylEngine::Tools::Variant&) override {}
    ZylEngine::Tools::Variant getValue(const std::string&) const override { return {}; }
    virtual bool isSerializable() const { return true; }

    StructureStory* getStory(int index) const;
    StructureTile* getTile(int story, int x, int z) const;
    void setBuildingStyle(BuildingStyle* style) { mBuildingStyle = style; }
    BuildingStyle* getBuildingStyle() const { return mBuildingStyle.get(); }
    int getStoriesBelow() const { return mStoriesBelow; }
    int getStoriesAbove() const { return mStoriesAbove; }
    void getTiles(int& x, int& z) const { x = mTilesX; z = mTilesZ; }
    void getMargins(int& north, int& south, int& west, int& east) const;
    int getVersion() const { return mVersion; }
    void incVersion() { ++mVersion; }
    const std::map<int, ZylEngine::Tools::RefPointer<StructureStory>>& getStories() const { return mStories; }

    /// Element generation of every story, then the roofs of the stories from 1 up.
    void generateRequiredElements();
    /// The stories from minStory to maxStory into the clutter, then a log line with its count.
    void addRenderablesToBatch(ZylGraphics::Clutter& clutter, bool interior, bool exterior, int minStory, int maxStory,
                               bool walls, bool ceilings, bool roofs, const std::string& name);
    void addRenderablesToBatches(StructureStory::BatchMap& batches, int blockSize, bool interior, bool exterior,
                                 int minStory, int maxStory, bool walls, bool ceilings, bool roofs,
                                 const std::string& name);

    using ZylEngine::Base::Object::writeStream;
    /// The building form: eight counts, then every story but the top one with its tiles.
    void writeStream(ZylEngine::Base::Stream& stream) const override;
    /// Reads the building form into a new building and takes it over only when the whole
    /// stream was read: a short or hostile stream throws `ZylEngine::Exception` and leaves the
    /// building unchanged.
    void readStream(const ZylEngine::Base::Stream& stream) override;

    static StoryType storyTypeOf(int index, int storiesAbove);

private:
    int mVersion = 0;
    ZylEngine::Tools::RefPointer<BuildingStyle> mBuildingStyle;
    std::map<int, ZylEngine::Tools::RefPointer<StructureStory>> mStories;
    int mStoriesBelow = 0;
    int mStoriesAbove = 0;
    int mTilesX = 0;
    int mTilesZ = 0;
    int mMarginNorth = 0;
    int mMarginSouth = 0;
    int mMarginWest = 0;
    int mMarginEast = 0;
};

/// Shows a building on the client: built from "meshes/buildingtiles/ombrel1.buildingstyle.json"
/// with the demonstration layout and drawn as one clutter under a node of its own.
class StructureComponent : public SimulationObjectComponent {
public:
    static constexpr const char* StyleFile = "meshes/buildingtiles/ombrel1.buildingstyle.json";

    StructureComponent();
    explicit StructureComponent(const ZylEngine::Tools::ValueMap& values);
    ~StructureComponent() override;

    static void* factory(const ZylEngine::Tools::ValueMap& values);
    static std::string getClassNameStatic() { return "StructureComponent"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    void onActivateClient(SimulationObjectInstance& instance, ZylGraphics::SceneNode& node,
                          ClientCallbackFunctions* callbacks) override;

    /// The building, made from the style file on first use (without the demonstration layout).
    StructureState* getStructureState();
    ZylGraphics::SceneNode* getSceneNode() const { return mSceneNode.get(); }
    ZylGraphics::Clutter* getClutter() const { return mClutter.get(); }

private:
    void updateSceneNode();

    ZylEngine::Math::Transform mTransform;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mSceneNode;
    ZylEngine::Tools::RefPointer<StructureState> mStructureState;
    ZylEngine::Tools::RefPointer<ZylGraphics::Clutter> mClutter;
};

/// Fade in and out of a selection highlight.
class SelectedEntityState : public ZylEngine::Base::RefCounted {
public:
    void select(const ZylEngine::Math::Color& color);
    void deselect();
    /// True when the strength is 0.
    bool update(float seconds);
    float getStrength() const { return mStrength; }
    const ZylEngine::Math::Color& getColor() const { return mColor; }

private:
    ZylEngine::Math::Color mColor;
    float mStrength = 0.0f;
    bool mSelecting = false;
    bool mDeselecting = false;
};

} // namespace Serkala
