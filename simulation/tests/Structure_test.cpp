// Buildings: the building-style reader, element and roof generation, drawing into clutter, the
// building stream and the structure component, on the recording renderer with meshes in a
// temp folder.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <new>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Serkala/SimulationObjectInstance.h"
#include "Serkala/Structures/Structure.h"
#include "support/GeometrySupport.h"
#include "support/ServiceEnvironment.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

using namespace Serkala;
using ZylEngine::IO::MemoryStream;
using ZylEngine::Math::AABB;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

// The peak of the bytes held through operator new while counting is on, for the cases that
// bound what a reader allocates.
namespace {
// These three are atomic because the replaced operator new below serves the whole program, so an
// allocation on another thread may reach them while a test is counting.
std::atomic<bool> gCounting{false};
// The net change since counting began, not the total the program holds. It can fall below zero,
// since a block allocated before counting and freed during it is only subtracted.
std::atomic<long long> gHeld{0};
std::atomic<long long> gPeak{0};

// fetch_add returns the value from before the addition, so the change is added once more to get
// the total this call produced. When compare_exchange_weak fails it reloads peak, so the loop ends
// either with held stored or with another thread's higher value left in place.
void countHeld(long long change)
{
    const long long held = gHeld.fetch_add(change) + change;
    long long peak = gPeak.load();
    while (held > peak && !gPeak.compare_exchange_weak(peak, held)) {
    }
}

// Clears both counters before switching counting on, then returns the highest net amount held at
// one moment, so memory freed and taken again does not add up. The work must catch its own
// exceptions, because counting is switched off by a plain statement after it. The counters are
// shared, so calls must not be nested or overlap.
long long peakBytesOf(const std::function<void()>& work)
{
    gHeld = 0;
    gPeak = 0;
    gCounting = true;
    work();
    gCounting = false;
    return gPeak.load();
}
} // namespace

// Replaces the global operator for the whole test program, so allocations inside the code under
// test are counted too. The default array form ends up here as well, while the forms for
// over-aligned types do not.
void* operator new(std::size_t size)
{
    // malloc may answer a request for 0 bytes with null, while operator new has to return a real
    // pointer, so 0 is raised to 1.
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    // Counts the usable size of the block rather than the size asked for. The delete below gets
    // only the pointer and can look up the same figure again, so a block allocated and freed
    // during counting comes out as zero.
    if (gCounting.load(std::memory_order_relaxed))
        countHeld(static_cast<long long>(malloc_usable_size(block)));
    return block;
}

void operator delete(void* block) noexcept
{
    // The size has to be read before free, since the block may not be queried afterwards. Deleting
    // null is legal and changes no counter.
    if (block && gCounting.load(std::memory_order_relaxed))
        countHeld(-static_cast<long long>(malloc_usable_size(block)));
    std::free(block);
}

// The compiler may call this sized form instead of the plain one. Forwarding keeps the counting in
// one place, so each block is subtracted once whichever form is used.
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace {

// Single-precision values that the roof table compares with EXPECT_EQ, so they have to match the
// angles from chooseRoofPiece exactly, to the last bit.
constexpr float Pi = 3.1415927f;
constexpr float HalfPi = 1.5707964f;

ValueMap parse(const std::string& json)
{
    ValueMap values;
    ZylEngine::Tools::readValueMapFromJSON(json, values);
    return values;
}

// Makes a JSON list with a single element. The name is pasted in without escaping, so it must not
// hold quotes or backslashes.
std::string elements(const std::string& mesh) { return R"([{"mesh": ")" + mesh + R"("}])"; }

std::string wallEntry(const std::string& name)
{
    return "\"" + name + R"(": {"wall-elements": )" + elements(name + ".mesh") + R"(, "corner-elements": )" +
           elements(name + "-corner.mesh") + "}";
}

/// A style that names every generated element, each with meshes of its own name, and a roof of
/// two layers (max layer index 2 and 1000, pitch offset 30).
const std::string FixtureStyle = R"({
    "tile-size": 40, "story-heights": {"default": 100 },
    "element-styles": {
        "foundation": {)" + wallEntry("_FoundationDefault") + R"(},
        "ceilings": {"_Default": {"elements": )" + elements("ceiling.mesh") + R"(}},
        "interior": {"floor": {"_DefaultInterior": {"elements": )" + elements("floor-interior.mesh") + R"(}},
                     "walls": {)" + wallEntry("_InteriorDefault") + "," + wallEntry("_InteriorDefault_Door") + "," +
                                  wallEntry("_InteriorBalcony") + "," + wallEntry("_InteriorPillar") + R"(}},
        "exterior": {"floor": {"_DefaultExterior": {"elements": )" + elements("floor-exterior.mesh") + R"(},
                               "_DefaultDeck": {"elements": )" + elements("floor-deck.mesh") + R"(}},
                     "walls": {)" + wallEntry("_ExteriorDefault") + "," + wallEntry("_ExteriorBalcony") + "," +
                                  wallEntry("_ExteriorPillar") + R"(},
                     "support-walls": {)" + wallEntry("_SupportDefault") + "," + wallEntry("_SupportBalcony") + R"(}},
        "roofs": {"a": {"layers": [
            {"pitch-offset": 30, "max-layer-index": 2,
             "exterior": {"straight-elements": )" + elements("roof-straight.mesh") + R"(,
                          "inside-corner-elements": )" + elements("roof-inside.mesh") + R"(,
                          "outside-corner-elements": )" + elements("roof-outside.mesh") + R"(}},
            {"pitch-offset": 30,
             "exterior": {"straight-elements": )" + elements("roof-straight.mesh") + R"(,
                          "inside-corner-elements": )" + elements("roof-inside.mesh") + R"(,
                          "outside-corner-elements": )" + elements("roof-outside.mesh") + R"(}}]}}
    }})";

// Constructing with true starts from empty style maps instead of the built-in styles, so whatever
// a test finds in this style comes from FixtureStyle alone.
RefPointer<BuildingStyle> fixtureStyle()
{
    RefPointer<BuildingStyle> style(new BuildingStyle(true));
    style->readFromValueMap(parse(FixtureStyle));
    return style;
}

// Copies the whole content into a vector, so that two streams can be compared byte by byte and
// damaged copies can be made without touching the stream.
std::vector<uint8_t> bytesOf(const MemoryStream& stream)
{
    const auto* data = reinterpret_cast<const uint8_t*>(stream.getData());
    return std::vector<uint8_t>(data, data + stream.getSize());
}

/// A one-story building (plus the top story 1) of 6 × 6 footprint tiles and one margin tile,
/// with story 0 typed from rows of letters, z from −3 (first row) and x from −3 (first column):
/// . Buildable, I Interior, X Exterior, L ExteriorLoadBearing, E Extended, B ExtendedBalcony,
/// D Deck, A Balcony, F Loft.
RefPointer<StructureState> layout(BuildingStyle* style, const std::vector<std::string>& rows, int story = 0)
{
    // The first two arguments are the stories below and above the ground. One more story is added
    // above the typed one, so the typed story is not the top story and a roof over it has tiles to
    // be stored in.
    RefPointer<StructureState> building(new StructureState(0, story + 1, 3, 3, 1, 1, 1, 1, style));
    const std::map<char, StructureTileType> types = {{'.', Buildable}, {'I', Interior}, {'X', Exterior},
                                                     {'L', ExteriorLoadBearing}, {'E', Extended},
                                                     {'B', ExtendedBalcony}, {'D', Deck}, {'A', Balcony},
                                                     {'F', Loft}};
    // Row 2, column 2 is tile (-1, -1), so "..II.." as the third row types the tiles (-1, -1) and
    // (0, -1). Tiles beyond the given rows stay Buildable. A letter missing from the table throws
    // from at(), and a picture larger than the building would dereference the null that getTile
    // returns.
    for (size_t row = 0; row < rows.size(); ++row)
        for (size_t column = 0; column < rows[row].size(); ++column)
            building->getTile(story, int(column) - 3, int(row) - 3)->mType = types.at(rows[row][column]);
    return building;
}

// Gives each test a recording environment, a folder of small meshes and the fixture style read
// afresh. The meshes map links the pieces the style draws to readable names, which contents() uses
// to turn a filled clutter into text that a test can compare.
class StructureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name :
             {"_FoundationDefault", "_InteriorDefault", "_InteriorDefault_Door", "_InteriorBalcony", "_InteriorPillar",
              "_ExteriorDefault", "_ExteriorBalcony", "_ExteriorPillar", "_SupportDefault", "_SupportBalcony"}) {
            // The mesh pointer is the key, since that is all a clutter geometry gives back when
            // contents() looks for a name. A new mesh in FixtureStyle has to be added to these
            // lists too, or the lookup there throws.
            meshes[folder.ring(std::string(name) + ".mesh", 24, 36)] = name;
            meshes[folder.ring(std::string(name) + "-corner.mesh", 24, 36)] = std::string(name) + "-corner";
        }
        for (const char* name : {"ceiling", "floor-interior", "floor-exterior", "floor-deck", "roof-straight",
                                 "roof-inside", "roof-outside"})
            meshes[folder.ring(std::string(name) + ".mesh", 24, 36)] = name;
        style = fixtureStyle();
    }

    /// "mesh @ x,y,z" for every copy in the clutter, sorted.
    std::multiset<std::string> contents(const ZylGraphics::Clutter& clutter)
    {
        // A multiset keeps duplicates, so a piece drawn twice at one place appears twice and fails
        // a test that expects it once.
        std::multiset<std::string> out;
        for (const auto& quadrant : clutter.getQuadrants())
            for (const auto& geometry : quadrant->getGeometries())
                for (const auto& matrix : geometry->getInstances()) {
                    // Positions are rounded to whole units, so a small float error from the
                    // rotation of a piece, such as 19.99999 for 20, does not change the text.
                    const Vector3 p = matrix.getPosition();
                    out.insert(meshes.at(geometry->getMesh()) + " @ " + std::to_string(int(std::lround(p.x))) + "," +
                               std::to_string(int(std::lround(p.y))) + "," + std::to_string(int(std::lround(p.z))));
                }
        return out;
    }

    // The box reaches 1000 units each way, while the largest fixture building, 10 tiles of 40
    // units and a margin tile on each side, reaches 440. Cases take a new clutter so that pieces
    // of an earlier case are not counted again.
    RefPointer<ZylGraphics::Clutter> newClutter()
    {
        return RefPointer<ZylGraphics::Clutter>(
            new ZylGraphics::Clutter(AABB(Vector3(-1000, -1000, -1000), Vector3(1000, 1000, 1000)), 2));
    }

    // The order of these members matters: folder is constructed from env, so env has to stand
    // before it. Destruction runs the other way round, which releases the style and the folder
    // while the environment still exists.
    ServiceTest::ServiceEnvironment env;
    GeometryTest::MeshFolder folder{env, "structures"};
    std::map<ZylGraphics::Mesh*, std::string> meshes;
    RefPointer<BuildingStyle> style;
};

// An empty result means that nothing was thrown. Only ZylEngine::Exception is caught here, so an
// exception of another kind leaves the function and fails the test instead of passing as a
// message.
std::string variantMessage(const std::function<void()>& run)
{
    try {
        run();
    } catch (const ZylEngine::Exception& error) {
        return error.getMessage();
    }
    return "";
}

} // namespace

// Each row is read into a new empty style. The check runs after a failed read too, which is how
// the last row can tell what was stored before the fault from what was not.
TEST(BuildingStyleReader, ReadsFilesAsTheCatalogueSays)
{
    struct Case {
        const char* what;
        std::string json;
        std::string error; // part of the message, or empty
        std::function<void(const BuildingStyle&)> check;
    };
    const std::vector<Case> cases = {
        {"only a tile size", R"({"tile-size": 5 })", "",
         [](const BuildingStyle& s) {
             EXPECT_EQ(s.mTileSize, 5.0f);
             EXPECT_TRUE(s.mStoryHeights.empty());
             EXPECT_TRUE(s.mWallStyles.empty() && s.mFloorStyles.empty() && s.mCeilingStyles.empty());
             ASSERT_TRUE(s.mRoofStyle);
             EXPECT_TRUE(s.mRoofStyle->mLayers.empty());
         }},
        {"no tile size reads as 3", R"({"story-heights": {"default": "12.5"}})", "",
         [](const BuildingStyle& s) {
             // The height in this row is the text "12.5" and still reads as a number, while the
             // list in the row on story heights is refused.
             EXPECT_EQ(s.mTileSize, 3.0f);
             EXPECT_EQ(s.mStoryHeights.at("default"), 12.5f);
         }},
        {"a tile size of 0", R"({"tile-size": 0 })", "tile-size", nullptr},
        {"a story height as a list", R"({"story-heights": {"default": [1 ]}})", "Unable to convert value to number",
         nullptr},
        {"the last roof wins, layer defaults 10 and 1000",
         R"({"element-styles": {"roofs": {"b": {"layers": [{}, {"pitch-offset": 4, "max-layer-index": 7 }]},
                                          "a": {"layers": [{}]}}}})",
         "",
         [](const BuildingStyle& s) {
             // Roof "b" stands first in the text and "a" second, yet the two layers of "b" are the
             // ones kept. The last roof is therefore the last by name, not by its place in the
             // file.
             ASSERT_EQ(s.mRoofStyle->mLayers.size(), 2u);
             EXPECT_EQ(s.mRoofStyle->mLayers.front()->mPitchOffset, 10.0f);
             EXPECT_EQ(s.mRoofStyle->mLayers.front()->mMaxLayerIndex, 1000);
             EXPECT_EQ(s.mRoofStyle->mLayers.back()->mPitchOffset, 4.0f);
             EXPECT_EQ(s.mRoofStyle->mLayers.back()->mMaxLayerIndex, 7);
         }},
        {"one name inside and outside makes two styles",
         R"({"element-styles": {"interior": {"floor": {"StoneTile": {"elements": [{"mesh": "a"}]}}},
                                "exterior": {"floor": {"StoneTile": {"random-orientation": "true"}},
                                             "walls": {"W": {"wall-elements": [{}]}}}}})",
         "",
         [](const BuildingStyle& s) {
             // The interior and exterior maps each keep their own StoneTile, but mFloorStyles has
             // one entry per name and the exterior style holds it. A lookup by plain name
             // therefore gets the exterior floor wherever both exist.
             FloorStyle* inside = s.mInteriorFloorStyles.at("StoneTile").get();
             FloorStyle* outside = s.mExteriorFloorStyles.at("StoneTile").get();
             EXPECT_NE(inside, outside);
             EXPECT_EQ(s.mFloorStyles.at("StoneTile").get(), outside);
             EXPECT_EQ(inside->mElements.front()->mMeshPath, "a");
             EXPECT_TRUE(outside->mRandomOrientation);
             EXPECT_TRUE(outside->mElements.empty());
             const WallStyle& wall = *s.mWallStyles.at("W");
             EXPECT_TRUE(wall.mCornerElements.empty());
             EXPECT_EQ(wall.mWallElements.front()->mMeshPath, "");
             EXPECT_FALSE(wall.mWallElements.front()->mMesh); // asked for only when drawn
         }},
        {"an element list given as a map",
         R"({"element-styles": {"foundation": {"F": {}}, "ceilings": {"C": {"elements": {"mesh": "x"}}}}})",
         "Variant is not a list",
         [](const BuildingStyle& s) {
             EXPECT_EQ(s.mFoundationWallStyles.count("F"), 1u); // read before the fault: kept
             EXPECT_TRUE(s.mCeilingStyles.empty());            // the faulty style is not stored
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildingStyle style(true);
        // The message is kept instead of using EXPECT_THROW, so that one path serves both kinds of
        // row: an empty error column demands a read without an exception, and other text must
        // occur in the message.
        const std::string message = variantMessage([&] { style.readFromValueMap(parse(c.json)); });
        if (c.error.empty())
            EXPECT_EQ(message, "");
        else
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
        if (c.check)
            c.check(style);
    }

    // A second file adds its styles and replaces those of the same names.
    BuildingStyle style(true);
    style.readFromValueMap(parse(R"({"element-styles": {"ceilings": {"A": {}, "B": {}}}})"));
    CeilingStyle* first = style.mCeilingStyles.at("B").get();
    // The names left are A, B and C: the new B takes the place of the old one and is not counted
    // twice. The old pointer is only compared with the new one, not followed, because the map no
    // longer holds that style.
    style.readFromValueMap(parse(R"({"element-styles": {"ceilings": {"B": {}, "C": {}}}})"));
    EXPECT_EQ(style.mCeilingStyles.size(), 3u);
    EXPECT_NE(style.mCeilingStyles.at("B").get(), first);
}

TEST_F(StructureTest, AStyleWithoutTheDefaultStoryHeightIsRefusedByName)
{
    RefPointer<BuildingStyle> bare(new BuildingStyle(true));
    bare->readFromValueMap(parse(R"({"tile-size": 40 })"));
    // The building can be constructed with such a style; the refusal comes when the height is
    // needed. Both generating and drawing are tried, because a caller may reach drawing after a
    // failed generation.
    StructureState building(0, 1, 2, 2, 1, 1, 1, 1, bare.get());
    const std::string message = variantMessage([&] { building.generateRequiredElements(); });
    EXPECT_NE(message.find("\"default\""), std::string::npos) << message;
    auto clutter = newClutter();
    EXPECT_THROW(building.addRenderablesToBatch(*clutter, true, true, -10, 10, true, true, true, ""),
                 ZylEngine::Exception);
}

TEST_F(StructureTest, StoriesTakeTheirTypesAndTilesFromTheShape)
{
    // With no stories above or below, the single story counts as Ground, not as Top, although it
    // is also the highest.
    StructureState flat(0, 0, 10, 10, 1, 1, 1, 1, style.get());
    ASSERT_EQ(flat.getStories().size(), 1u);
    EXPECT_EQ(flat.getStory(0)->getStoryType(), Ground);

    StructureState building(2, 2, 10, 10, 1, 1, 1, 1, style.get());
    const std::map<int, StoryType> expected = {{-2, Below}, {-1, Below}, {0, Ground}, {1, Middle}, {2, Top}};
    for (const auto& [index, type] : expected)
        EXPECT_EQ(building.getStory(index)->getStoryType(), type) << index;
    // The sum below adds 1 for a Buildable or Outside tile and 0 for another type. As the two
    // counts must come to 484 together, which is all 22 × 22 tiles, the test also proves that a
    // new ground story holds no third type.
    int buildable = 0, outside = 0;
    for (const auto& [x, column] : building.getStory(0)->mTiles)
        for (const auto& [z, tile] : column)
            (tile->mType == Buildable ? buildable : outside) += tile->mType == Buildable || tile->mType == Outside;
    EXPECT_EQ(buildable, 400);
    EXPECT_EQ(outside, 22 * 22 - 400);
    // An extent of 10 gives footprint tiles -10 to 9, and the margin of one adds -11 and 10. So x
    // = -11 is still a tile, of type Outside, while x = 11 has none. Callers have to expect null
    // for a position or story beyond the building.
    EXPECT_EQ(building.getTile(0, -11, 5)->mType, Outside);
    EXPECT_EQ(building.getTile(0, 11, 0), nullptr);
    EXPECT_EQ(building.getTile(7, 0, 0), nullptr);
}

// The same room is placed on the ground story and on the one above, with another story over both.
// The only difference expected is the foundation, which belongs to story 0.
TEST_F(StructureTest, OneInteriorTileGetsWallsFoundationsAndCornersAround)
{
    for (int story : {0, 1}) {
        SCOPED_TRACE(story);
        StructureState building(0, 2, 10, 10, 1, 1, 1, 1, style.get());
        building.getTile(story, 0, 0)->mType = Interior;
        building.generateRequiredElements();
        StructureTile* t = building.getTile(story, 0, 0);
        EXPECT_EQ(t->getFloorStyle(), "_DefaultInterior");
        // The casts in this loop rely on the enumerators of WallIndex and CornerIndex being
        // numbered 0 to 3.
        for (int e = 0; e < 4; ++e) {
            EXPECT_EQ(t->getWallStyle(WallIndex(e), false), "_InteriorDefault");
            EXPECT_EQ(t->getCornerStyle(CornerIndex(e)), "");
        }
        const std::string foundation = story == 0 ? "_FoundationDefault" : "";
        struct Edge {
            int x, z;
            WallIndex facing;
        };
        // North is -z, so the neighbour at (0, -1) touches the room with its South edge. The
        // outside face of a wall and its foundation are stored on the neighbour and the inside
        // face on the room, so both tiles take part in one wall.
        for (const Edge& edge : {Edge{0, -1, South}, Edge{0, 1, North}, Edge{-1, 0, East}, Edge{1, 0, West}}) {
            StructureTile* n = building.getTile(story, edge.x, edge.z);
            EXPECT_EQ(n->getWallStyle(edge.facing, false), "_ExteriorDefault");
            EXPECT_EQ(n->getFoundationWallStyle(edge.facing), foundation);
            EXPECT_EQ(n->getFloorStyle(), "");
            for (int e = 0; e < 4; ++e) {
                // The edges turned away from the room must stay empty, or the open ground would
                // show walls that belong to no room.
                if (e != edge.facing) {
                    EXPECT_EQ(n->getWallStyle(WallIndex(e), false), "");
                }
            }
        }
        struct Diagonal {
            int x, z;
            CornerIndex touching;
        };
        // A diagonal neighbour meets the room in one point only: the tile at (-1, -1) touches it
        // with its SouthEast corner. The outer corner pieces are stored there, which is why the
        // room's own four corners were expected to be empty above.
        for (const Diagonal& d : {Diagonal{-1, -1, SouthEast}, Diagonal{1, -1, SouthWest}, Diagonal{-1, 1, NorthEast},
                                  Diagonal{1, 1, NorthWest}}) {
            StructureTile* n = building.getTile(story, d.x, d.z);
            EXPECT_EQ(n->getFoundationCornerStyle(d.touching), foundation);
            EXPECT_EQ(n->getCornerStyle(d.touching), "_ExteriorDefault");
        }
    }
}

TEST_F(StructureTest, ElementRulesAsATable)
{
    struct Expect {
        int x, z;
        const char* field; // wall N/S/W/E or corner NW/NE/SW/SE
        const char* name;
    };
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::vector<Expect> expects;
    };
    // The length of the field name decides what is read: one letter is found in this map and means
    // a wall, and two letters fall through to the corner map.
    const std::map<std::string, int> walls = {{"N", North}, {"S", South}, {"W", West}, {"E", East}};
    const std::map<std::string, int> corners = {{"NW", NorthWest}, {"NE", NorthEast}, {"SW", SouthWest},
                                                {"SE", SouthEast}};
    const std::vector<Case> cases = {
        {"nothing built, nothing generated", {"......", "......"}, {{0, -3, "N", ""}, {0, -3, "NW", ""}}},
        {"two rooms side by side share no wall",
         {"......", "......", "..II..", "......"},
         {{-1, -1, "E", ""}, {0, -1, "W", ""}, {-1, -1, "N", "_InteriorDefault"}}},
        {"extended beside exterior: support both sides",
         {"......", "......", "..EX.."},
         {{-1, -1, "E", "_SupportDefault"}, {0, -1, "W", "_SupportDefault"}}},
        {"extended balcony beside deck and exterior",
         {"......", "......", "..DBX."},
         {{-1, -1, "E", "_SupportBalcony"}, {0, -1, "W", "_SupportBalcony"}, {0, -1, "E", "_SupportDefault"},
          {1, -1, "W", "_SupportDefault"}}},
        {"balcony beside open ground", {"......", "......", "..A..."}, {{-1, -1, "N", "_ExteriorBalcony"},
                                                                         {-1, -2, "S", "_ExteriorBalcony"}}},
        {"interior beside loft: an inner balcony",
         {"......", "......", "..IF.."},
         {{-1, -1, "E", "_InteriorBalcony"}, {0, -1, "W", "_InteriorBalcony"}, {-1, -1, "N", "_InteriorDefault"}}},
        {"a wall changing style along a straight line gets pillars",
         {"......", "......", "..IE..", "..XX.."},
         // Row z = 0 faces the room (exterior wall) and the extension (support wall) on its north edge.
         {{-1, 0, "N", "_ExteriorDefault"}, {0, 0, "N", "_SupportDefault"}, {-1, 0, "NE", "_ExteriorPillar"},
          {0, 0, "NW", "_ExteriorPillar"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto building = layout(style.get(), c.rows);
        building->generateRequiredElements();
        for (const Expect& e : c.expects) {
            StructureTile* tile = building->getTile(0, e.x, e.z);
            ASSERT_TRUE(tile);
            const std::string field = e.field;
            const std::string got = walls.count(field) ? tile->getWallStyle(WallIndex(walls.at(field)), false)
                                                       : tile->getCornerStyle(CornerIndex(corners.at(field)));
            EXPECT_EQ(got, e.name) << e.x << "," << e.z << " " << field;
        }
    }
}

TEST_F(StructureTest, RoofsGrowInShrinkingLayersOverTheOpenLoadBearingTiles)
{
    // One room in the middle of a large open footprint, so the roof's overhang is not cut off on
    // any side. The pieces for story 0 are looked up in the tiles of story 1, the story above the
    // room.
    StructureState building(0, 1, 10, 10, 1, 1, 1, 1, style.get());
    building.getTile(0, 0, 0)->mType = Interior;
    building.generateRequiredElements();
    // layer height → piece mesh → count
    std::map<int, std::map<std::string, int>> pieces;
    std::set<std::pair<int, int>> cells;
    for (const auto& [x, column] : building.getStory(1)->mTiles)
        for (const auto& [z, tile] : column) {
            for (int slot = 0; slot < 4; ++slot)
                EXPECT_FALSE(tile->mRoofPieces[slot]);
            for (int slot = 4; slot < 8; ++slot) {
                const auto& piece = tile->mRoofPieces[slot];
                if (!piece)
                    continue;
                // A tile of 40 units is split into four roof cells of 20, with q / 2 as the half
                // along x and q % 2 as the half along z. Tile (-1, 0) with slot 6 gives q = 2, so
                // the cell is (-1, 0) and its centre lies at x = -1 * 20 + 10 = -10 and z = 10.
                const int q = slot - 4;
                EXPECT_EQ(piece->mPosition.x, float(2 * x + q / 2) * 20.0f + 10.0f);
                EXPECT_EQ(piece->mPosition.z, float(2 * z + q % 2) * 20.0f + 10.0f);
                cells.insert({2 * x + q / 2, 2 * z + q % 2});
                pieces[int(piece->mPosition.y)][piece->mElements.front()->mMeshPath]++;
            }
        }
    // The centre and its one-tile overhang: cells −2 … 3 on both axes, all 36 handled.
    EXPECT_EQ(cells.size(), 36u);
    // The set is ordered by x and then z, so its first and last entries are opposite corners of
    // the outline. Together with the count of 36 they pin down the 6 × 6 square.
    EXPECT_EQ(*cells.begin(), std::make_pair(-2, -2));
    EXPECT_EQ(*cells.rbegin(), std::make_pair(3, 3));
    // Each layer is the border of a square two cells narrower than the one below it. The border of
    // 6 × 6 cells has 20 pieces, that of 4 × 4 has 12 and 2 × 2 has 4, together 36, one for each
    // cell. Heights start at the story height of 100 and rise by the pitch offset of 30.
    const std::map<int, std::map<std::string, int>> expected = {
        {100, {{"roof-inside.mesh", 4}, {"roof-straight.mesh", 16}}},
        {130, {{"roof-inside.mesh", 4}, {"roof-straight.mesh", 8}}},
        {160, {{"roof-inside.mesh", 4}}},
    };
    EXPECT_EQ(pieces, expected);

    // All load-bearing tiles covered by the story above: no roof at all.
    StructureState covered(0, 1, 10, 10, 1, 1, 1, 1, style.get());
    // The room's roof would cover the room and the ring of tiles around it, so all nine tiles
    // above have to be built on before it disappears.
    covered.getTile(0, 0, 0)->mType = Interior;
    for (int x = -1; x <= 1; ++x)
        for (int z = -1; z <= 1; ++z)
            covered.getTile(1, x, z)->mType = Exterior;
    covered.generateRequiredElements();
    for (const auto& [x, column] : covered.getStory(1)->mTiles)
        for (const auto& [z, tile] : column)
            for (const auto& piece : tile->mRoofPieces)
                EXPECT_FALSE(piece) << x << "," << z;
}

TEST(RoofPieces, ChoiceByNeighbourMask)
{
    // n s w e nw ne sw se → piece and angle; the first matching rule wins.
    struct Case {
        RoofNeighbours around;
        RoofPiece piece;
        float angle;
    };
    // The first four rows have all four sides and lack diagonals, the next four have two adjacent
    // sides, and the four after them have three. The second row lacks ne, sw and se but expects
    // the angle for ne, which shows that ne is tested before the two southern corners. The
    // remaining rows settle strips and cells with too few neighbours.
    const std::vector<Case> cases = {
        {{1, 1, 1, 1, 0, 1, 1, 1}, RoofOutsideCorner, Pi},
        {{1, 1, 1, 1, 1, 0, 0, 0}, RoofOutsideCorner, HalfPi},
        {{1, 1, 1, 1, 1, 1, 0, 1}, RoofOutsideCorner, -HalfPi},
        {{1, 1, 1, 1, 1, 1, 1, 0}, RoofOutsideCorner, 0.0f},
        {{0, 1, 0, 1, 0, 0, 0, 1}, RoofInsideCorner, Pi},
        {{0, 1, 1, 0, 0, 0, 1, 0}, RoofInsideCorner, HalfPi},
        {{1, 0, 0, 1, 0, 1, 0, 0}, RoofInsideCorner, -HalfPi},
        {{1, 0, 1, 0, 1, 0, 0, 0}, RoofInsideCorner, 0.0f},
        {{0, 1, 1, 1, 0, 0, 1, 1}, RoofStraight, Pi},
        {{1, 0, 1, 1, 1, 1, 0, 0}, RoofStraight, 0.0f},
        {{1, 1, 0, 1, 0, 1, 0, 1}, RoofStraight, -HalfPi},
        {{1, 1, 1, 0, 1, 0, 1, 0}, RoofStraight, HalfPi},
        {{0, 0, 1, 1, 0, 0, 0, 0}, RoofStraight, Pi}, // a strip one cell wide along X: north rule first
        {{0, 0, 0, 0, 0, 0, 0, 0}, RoofNoPiece, 0.0f},
        {{1, 1, 0, 0, 0, 0, 0, 0}, RoofStraight, -HalfPi},
        {{0, 1, 0, 0, 0, 0, 0, 0}, RoofNoPiece, 0.0f},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // The angle starts at a value that no rule gives, so a call that leaves it unset fails.
        // That holds for RoofNoPiece too, where 0 has to be written.
        float angle = 99.0f;
        EXPECT_EQ(StructureStory::chooseRoofPiece(cases[i].around, angle), cases[i].piece) << i;
        EXPECT_EQ(angle, cases[i].angle) << i;
    }
}

TEST_F(StructureTest, TilesDrawTheirPiecesByTheFlags)
{
    // One Loft tile at (0, 0) with a user ceiling and a door on its south wall, beside open ground.
    auto building = layout(style.get(), {"......", "......", "......", "...F.."});
    StructureTile* loft = building->getTile(0, 0, 0);
    // User settings sit beside the generated names on a tile. The variant is joined to the style's
    // name with an underscore, so "_InteriorDefault" with "Door" draws the style
    // "_InteriorDefault_Door", which the fixture has to define.
    loft->mUserCeilingStyle = "_Default";
    loft->mUserWallStyles[South] = "_InteriorDefault";
    loft->mUserWallVariants[South] = "Door";
    building->generateRequiredElements();
    struct Case {
        bool interior, exterior, walls;
        std::multiset<std::string> expected;
    };
    // Tile centre (20, 0, 20); edges at ±20; the loft's walls are interior walls with the
    // variant on the south edge only, corners without variants.
    const std::multiset<std::string> inside = {"floor-interior @ 20,0,20",
                                               "ceiling @ 20,0,20",
                                               "_InteriorDefault @ 20,0,0",
                                               "_InteriorDefault_Door @ 20,0,40",
                                               "_InteriorDefault @ 0,0,20",
                                               "_InteriorDefault @ 40,0,20"};
    // Everything this tile owns is an inside piece, so with interior off nothing is drawn even
    // though walls are on. Turning only the walls off leaves the floor and the ceiling.
    const std::vector<Case> cases = {
        {true, false, true, inside},
        {true, false, false, {"floor-interior @ 20,0,20", "ceiling @ 20,0,20"}},
        {false, false, true, {}},
    };
    for (const Case& c : cases) {
        auto clutter = newClutter();
        loft->addRenderablesToBatch(0, 0.0f, 0.0f, *clutter, *style, c.interior, c.exterior, c.walls, true, true, "");
        EXPECT_EQ(contents(*clutter), c.expected) << c.interior << c.exterior << c.walls;
    }
    // The tile north of the loft draws the outside face and the foundation only with exterior,
    // and the ceiling trim always.
    StructureTile* north = building->getTile(0, 0, -1);
    auto clutter = newClutter();
    // This tile lies at z = -1, so its centre is at z = -20 and its south edge at z = 0. Its wall
    // therefore lands on 20,0,0, the same place as the loft's north wall. Both calls draw into one
    // clutter, so the check for an empty one has to come before the second call.
    north->addRenderablesToBatch(0, 0.0f, -1.0f, *clutter, *style, true, false, true, true, true, "");
    EXPECT_TRUE(contents(*clutter).empty()); // the fixture style has no tile-edge trims
    north->addRenderablesToBatch(0, 0.0f, -1.0f, *clutter, *style, false, true, true, true, true, "");
    EXPECT_EQ(contents(*clutter), (std::multiset<std::string>{"_FoundationDefault @ 20,0,0", "_ExteriorDefault @ 20,0,0"}));

    // Wall pieces draw with a copied material holding the cut-out projection; corners share theirs.
    for (const auto& quadrant : clutter->getQuadrants())
        for (const auto& geometry : quadrant->getGeometries()) {
            // Compares addresses: the drawn material has to be a different object from the one in
            // the style, because the projection put on it belongs to this one wall, while the
            // style's material is shared by the walls that use it.
            EXPECT_NE(geometry->getMaterial(), style->mWallStyles.at("_ExteriorDefault")->mWallElements.front()->mMaterial.get());
            EXPECT_EQ(geometry->getMaterial()->getValues().count("cutoutprojection"), 1u);
        }
}

TEST_F(StructureTest, BuildingsDrawIntoClutterAndReportTheCount)
{
    // One story lies below the ground, so the floor of story -1 is drawn at y = -100. The roof's
    // corner piece at -30 is cell -2, since -2 * 20 + 10 = -30.
    StructureState building(1, 1, 10, 10, 1, 1, 1, 1, style.get());
    building.getTile(0, 0, 0)->mType = Interior;
    building.getTile(-1, 0, 0)->mType = Exterior;
    building.generateRequiredElements();
    auto all = newClutter();
    building.addRenderablesToBatch(*all, true, true, -1000, 1000, true, true, true, "");
    const auto everything = contents(*all);
    EXPECT_EQ(everything.count("floor-interior @ 20,0,20"), 1u);
    EXPECT_EQ(everything.count("floor-exterior @ 20,-100,20"), 1u);
    EXPECT_EQ(everything.count("roof-inside @ -30,100,-30"), 1u);
    EXPECT_TRUE(env.logged("All renderables in structure added to clutter batch.  Count: " +
                           std::to_string(all->getMaterialGroupCount())));

    auto ground = newClutter();
    building.addRenderablesToBatch(*ground, true, true, 0, 0, true, true, true, "");
    // An entry reads "mesh @ x,y,z", and only y has a comma on both sides, so finding ",0," proves
    // that y is 0 whatever x and z are.
    for (const std::string& entry : contents(*ground))
        EXPECT_NE(entry.find(",0,"), std::string::npos) << entry; // story 0 only

    // Blocks of 4 tiles: x = −4 … −1 fall into block −1 and x = 0 … 3 into block 0.
    StructureStory::BatchMap batches;
    // The map's keys join the story and the two block numbers with underscores. Block numbers
    // round down and not towards zero, so tile -1 falls into block -1 and not into block 0 with
    // its neighbour. A block size of 0 is refused with an exception.
    building.addRenderablesToBatches(batches, 4, true, true, 0, 0, true, true, true, "");
    ASSERT_EQ(batches.count("0_0_0"), 1u);
    EXPECT_EQ(contents(*batches.at("0_0_0")).count("floor-interior @ 20,0,20"), 1u);
    EXPECT_EQ(contents(*batches.at("0_-1_-1")).count("_ExteriorDefault-corner @ 0,0,0"), 1u);
    EXPECT_EQ(batches.at("0_0_0")->getLightSortMode(), ZylGraphics::LightSortBySphere);
    EXPECT_THROW(building.addRenderablesToBatches(batches, 0, true, true, 0, 0, true, true, true, ""),
                 ZylEngine::Exception);
}

TEST_F(StructureTest, BuildingStreamsRoundTripAndHostileStreamsChangeNothing)
{
    // The two extents and one of the margins differ from the others, so a reader that swapped such
    // counts would not write the same bytes again.
    StructureState building(2, 2, 3, 2, 1, 2, 1, 1, style.get());
    building.getTile(-2, 0, 0)->mType = Interior;
    building.getTile(0, 1, 1)->mUserWallVariants[East] = "Window";
    building.getTile(0, 1, 1)->mUserWallExtras[West] = "extra";
    building.getTile(1, -1, 0)->mUserCeilingStyle = "_Default";
    building.getTile(2, 0, 0)->mType = Interior; // the top story is not stored
    building.generateRequiredElements();

    MemoryStream first;
    building.writeStream(first);
    RefPointer<StructureState> read(dynamic_cast<StructureState*>(StructureState::factory()));
    // Writing left the stream's position at its end, so it has to go back to the start before it
    // is read.
    first.seek(0);
    read->readStream(first);
    EXPECT_EQ(read->getVersion(), 1);
    EXPECT_EQ(read->getStoriesBelow(), 2);
    EXPECT_EQ(read->getStory(2)->getStoryType(), Top);
    // The Interior set on the top story is gone after reading: the story exists again because the
    // header counts it, but its tiles are back at their default type.
    EXPECT_EQ(read->getTile(2, 0, 0)->mType, Buildable);
    EXPECT_EQ(read->getTile(-2, 0, 0)->mType, Interior);
    EXPECT_EQ(read->getTile(0, 1, 1)->mUserWallVariants[East], "Window");
    EXPECT_EQ(read->getTile(-2, 0, 0)->getWallStyle(North, false), ""); // generated names come later
    MemoryStream second;
    read->writeStream(second);
    EXPECT_EQ(bytesOf(first), bytesOf(second));

    // Header of the stream: the eight counts, then story −2's index.
    const std::vector<uint8_t> good = bytesOf(first);
    // Overwrites four bytes in a copy of the good stream. The header's eight counts take four
    // bytes each, so offset 0 is the number of stories below, 8 the first tile extent, 24 the
    // seventh count, and 32 the index of the first story.
    auto withInt = [&](size_t at, int32_t value) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    // The first 36 bytes are the header and a valid story index, followed by a tile type and the
    // length of its first name. The ten million letters are really appended, so the refusal has to
    // come from the length itself and not from the stream running out.
    std::vector<uint8_t> longName(good.begin(), good.begin() + 36);
    const int32_t type = Interior;
    const uint32_t tenMegabytes = 10000000;
    longName.insert(longName.end(), reinterpret_cast<const uint8_t*>(&type), reinterpret_cast<const uint8_t*>(&type) + 4);
    longName.insert(longName.end(), reinterpret_cast<const uint8_t*>(&tenMegabytes),
                    reinterpret_cast<const uint8_t*>(&tenMegabytes) + 4);
    longName.resize(longName.size() + tenMegabytes, 'a');
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> hostile = {
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 3)},
        {"only the header", std::vector<uint8_t>(good.begin(), good.begin() + 32)},
        {"10^6 tiles per axis", withInt(8, 1000000)},
        {"negative stories", withInt(0, -1)},
        {"negative margin", withInt(24, -5)},
        {"a story index out of place", withInt(32, 7)},
        {"a 10 MB name", longName},
    };
    // Reading must change all or nothing: after each refusal the same building has to write
    // exactly the bytes it wrote before. One object goes through all the cases, so harm done by
    // one of them would also show in the later ones.
    for (const auto& [what, bytes] : hostile) {
        SCOPED_TRACE(what);
        MemoryStream stream(bytes.data(), long(bytes.size()));
        EXPECT_THROW(read->readStream(stream), ZylEngine::Exception);
        EXPECT_EQ(read->getVersion(), 1);
        MemoryStream again;
        read->writeStream(again);
        EXPECT_EQ(bytesOf(again), good);
    }
}

TEST_F(StructureTest, AShortStreamClaimingManyStoriesAllocatesOnlyWhatItsBytesFill)
{
    // 32 bytes: 64 stories of 256 × 256 tiles (31 below, 32 above, margins 32), and no tile.
    const int32_t header[8] = {31, 32, 96, 96, 32, 32, 32, 32};
    MemoryStream stream(reinterpret_cast<const uint8_t*>(header), long(sizeof header));
    // Made before counting starts, so the memory of this building does not enter the peak.
    RefPointer<StructureState> read(new StructureState(0, 1, 1, 1, 1, 1, 1, 1, style.get()));
    // EXPECT_THROW stands inside the lambda so that the exception does not reach peakBytesOf,
    // which still has to switch counting off.
    const long long peak = peakBytesOf([&] { EXPECT_THROW(read->readStream(stream), ZylEngine::Exception); });
    // The limit of 65536 bytes equals the tile count of a single claimed story, 256 × 256. A
    // reader that set aside even one byte per tile for one story before reading would fail, let
    // alone for all 64.
    EXPECT_LT(peak, 64 * 1024) << "bytes held while refusing the stream";
    EXPECT_EQ(read->getStories().size(), 2u) << "the building is kept";
}

TEST(SelectedEntity, FadesInAndOut)
{
    SelectedEntityState state;
    // The strength moves by ten times the time passed: 0.05 gives 0.5 and another 0.05 gives 1.
    // After deselecting, 0.2 would lead to -1, but the value stops at 0. In this sequence update
    // returns true only once the fade-out is complete, which tells a caller that the state is
    // finished.
    state.select(ZylEngine::Math::Color(1, 0, 0, 1));
    EXPECT_FALSE(state.update(0.05f));
    EXPECT_FLOAT_EQ(state.getStrength(), 0.5f);
    EXPECT_FALSE(state.update(0.05f));
    EXPECT_FLOAT_EQ(state.getStrength(), 1.0f);
    state.deselect();
    EXPECT_TRUE(state.update(0.2f));
    EXPECT_EQ(state.getStrength(), 0.0f);
}

TEST_F(StructureTest, TheComponentShowsTheDemonstrationBuildingUnderItsOwnNode)
{
    // The style file the component reads, with the fixture's meshes, in a media folder of its own.
    const std::filesystem::path media = folder.path() / "media";
    // An ofstream creates no folders, so the style file's folder has to exist first.
    std::filesystem::create_directories(media / "meshes/buildingtiles");
    // The stream is a temporary that closes at the end of this statement, so the whole text is in
    // the file before the component opens it.
    std::ofstream(media / StructureComponent::StyleFile) << FixtureStyle;
    env.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("style", media.string()));

    RefPointer<StructureComponent> component(static_cast<StructureComponent*>(StructureComponent::factory(ValueMap())));
    EXPECT_EQ(component->getClassName(), "StructureComponent");
    SimulationObjectInstance instance;
    RefPointer<ZylGraphics::SceneNode> objectNode(new ZylGraphics::SceneNode());
    component->onActivateClient(instance, *objectNode, nullptr);
    ZylGraphics::SceneNode::NodeList children;
    objectNode->getChildNodes(children);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].get(), component->getSceneNode());
    EXPECT_EQ(component->getSceneNode()->getScale(), Vector3(0.04f, 0.04f, 0.04f));
    ZylGraphics::SceneNode::RenderableList renderables;
    component->getSceneNode()->getRenderables(renderables);
    ASSERT_EQ(renderables.size(), 1u);
    EXPECT_EQ(renderables[0].get(), component->getClutter());
    const int groups = component->getClutter()->getMaterialGroupCount();
    EXPECT_GT(groups, 0);
    EXPECT_TRUE(env.logged("All renderables in structure added to clutter batch.  Count: " + std::to_string(groups)));
    // Copies in the clutter keep the building's own units, since the scale of 0.04 sits on the
    // node. Tile 3 therefore has its centre at x = 3 * 40 + 20 = 140, and z = 80 is the edge
    // between the tiles (3, 1) and (3, 2).
    const auto drawn = contents(*component->getClutter());
    EXPECT_EQ(drawn.count("ceiling @ 140,0,20"), 1u); // the annex tile (3, 0)
    EXPECT_EQ(drawn.count("_InteriorDefault @ 140,0,80"), 1u);
    bool roofed = false;
    // With a start position of 0, rfind looks at the beginning of the entry only, so this asks
    // whether the mesh name starts with "roof-".
    for (const std::string& entry : drawn)
        roofed = roofed || entry.rfind("roof-", 0) == 0;
    EXPECT_TRUE(roofed);

    // A second activation replaces the node instead of adding another, and keeps the building.
    StructureState* building = component->getStructureState();
    component->onActivateClient(instance, *objectNode, nullptr);
    // The list is emptied first, so the count below covers only the nodes present after the second
    // activation.
    children.clear();
    objectNode->getChildNodes(children);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].get(), component->getSceneNode());
    EXPECT_EQ(component->getStructureState(), building);
    EXPECT_EQ(building->getTile(0, 3, 0)->mUserCeilingStyle, "_Default");

    // A building made before the first activation keeps its own tiles.
    RefPointer<StructureComponent> early(new StructureComponent());
    // Asking for the state makes the building at once, with plain Buildable tiles. The later
    // activation finds a building already there and does not put the demonstration layout over it,
    // so a caller can set its own tiles before activating.
    StructureState* plain = early->getStructureState();
    EXPECT_EQ(plain->getTile(0, 0, 0)->mType, Buildable);
    early->onActivateClient(instance, *objectNode, nullptr);
    EXPECT_EQ(early->getStructureState()->getTile(0, 0, 0)->mType, Buildable);
}
