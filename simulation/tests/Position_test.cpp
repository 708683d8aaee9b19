/*
 * Checks a position stored as a page number and a local offset within that page. It covers the
 * defaults of a new position, the conversion from absolute coordinates to pages and back, and a
 * round trip through a value map and JSON. The conversion cases concentrate on negative
 * coordinates and on offsets that single precision rounds onto a page edge.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Serkala/SimulationPosition.h"
#include "support/SimulationTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

using Serkala::SimulationPosition;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

TEST(SimulationPosition, StartsEmptyAndReadsMissingCustomValuesAsZero)
{
    SimulationPosition position;
    EXPECT_EQ(position.getSceneID(), "");
    EXPECT_EQ(position.getPosition().x, 0.0f);
    // The default orientation is the identity rotation.
    EXPECT_EQ(position.getOrientation().w, 1.0f);
    EXPECT_EQ(position.getLOD(), 0);
    EXPECT_EQ(position.getPageX(), 0);
    EXPECT_EQ(position.getPageZ(), 0);
    EXPECT_EQ(position.getRoomID(), "");
    // Page values are custom values, not reflected ones.
    EXPECT_EQ(position.getValue("lod").getType(), Variant::ValueType::None);
    EXPECT_THROW(position.translateClient(Vector3(1, 0, 0)), ZylEngine::Exception);
}

TEST(SimulationPosition, PagedConversionFollowsFloorDivision)
{
    struct Case {
        float pageSize;
        int base;
        int lod;
        double x, z;
        int pageX, pageZ;
        float localX, localZ;
    };
    // A page is pageSize × base^lod wide. In the first case that is 256 × 2 = 512: x = 1000.5 lies
    // on page 1 at 1000.5 - 512 = 488.5, and z = -1 on page -1 at -1 + 512 = 511. At level 0 the
    // base has no effect.
    const Case cases[] = {
        {256, 2, 1, 1000.5, -1, 1, -1, 488.5f, 511.0f},
        {100, 2, 0, -30, -100, -1, -1, 70.0f, 0.0f},
        {100, 3, 0, 250, 0, 2, 0, 50.0f, 0.0f},
        // A tiny negative coordinate rounds to the page edge in single precision: it belongs to
        // the start of the next page, never to a local coordinate equal to the edge.
        {120, 2, 0, -1e-9, -1e-12, 0, 0, 0.0f, 0.0f},
        // The same at the far edge: an offset that rounds to the extent starts the next page.
        {100, 2, 0, 199.9999999, 1e-6 - 2e-6, 2, 0, 0.0f, 0.0f},
        {100, 2, 0, -0.00000001, 299.99999999, 0, 3, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SimulationPosition position;
        position.setPagedPositionDouble(c.pageSize, c.base, c.lod, c.x, 10.0, c.z);
        SCOPED_TRACE(c.x);
        EXPECT_EQ(position.getPageX(), c.pageX);
        EXPECT_EQ(position.getPageZ(), c.pageZ);
        EXPECT_FLOAT_EQ(position.getPosition().x, c.localX);
        EXPECT_FLOAT_EQ(position.getPosition().z, c.localZ);
        EXPECT_FLOAT_EQ(position.getPosition().y, 10.0f);
        EXPECT_EQ(position.getLOD(), c.lod);
        // The local offset stays in the half-open range from 0 up to the page width, so each point
        // belongs to one page only.
        EXPECT_LT(position.getPosition().x, c.pageSize * std::pow(c.base, c.lod));
        EXPECT_GE(position.getPosition().x, 0.0f);
        double x = 0, y = 0, z = 0;
        // The way back is page × width + local offset. The offset is held in single precision,
        // hence the tolerance of 1e-3.
        position.getPagedPositionDouble(c.pageSize, static_cast<float>(c.base), x, y, z);
        EXPECT_NEAR(x, c.x, 1e-3);
        EXPECT_NEAR(z, c.z, 1e-3);
    }
    SimulationPosition negative;
    // Negative levels shrink the page: 100 × 2^-2 = 25, and page 3 with a local offset of 0 starts
    // at 75.
    negative.setLOD(-2);
    negative.setPageX(3);
    double x = 0, y = 0, z = 0;
    negative.getPagedPositionDouble(100.0f, 2.0f, x, y, z);
    EXPECT_DOUBLE_EQ(x, 75.0);
}

TEST(SimulationPosition, ValueMapAndJSONRoundTrip)
{
    SimulationTest::SimulationEnvironment environment;
    SimulationPosition position;
    position.setValue("scene-id", Variant("world"));
    position.setValue("position", Variant(Vector3(1, 2, 3)));
    position.setValue("orientation", Variant(Quaternion(0, 1, 0, 0)));
    position.setRoomID("hall");
    position.setPageX(-4);
    ValueMap form;
    position.writeToValueMap(form);
    // Five values were set but there are four entries: room and page are custom values and share
    // one.
    EXPECT_EQ(form.size(), 4u);

    ValueMap outer;
    // A heap copy goes into the map, because the original lives on the stack and is used again
    // below.
    outer["p"] = Variant(static_cast<ZylEngine::Base::Object*>(new SimulationPosition(position)));
    std::string text;
    ZylEngine::Tools::writeValueMapToJSON(outer, text);
    ValueMap back;
    ZylEngine::Tools::readValueMapFromJSON(text, back, true);
    // The map back keeps the object alive. The cast gives null if the reader produced anything
    // else, so it is checked before use.
    auto* read = dynamic_cast<SimulationPosition*>(back["p"].getRefCounted());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getSceneID(), "world");
    EXPECT_EQ(read->getPosition().z, 3.0f);
    EXPECT_EQ(read->getOrientation().y, 1.0f);
    EXPECT_EQ(read->getRoomID(), "hall");
    EXPECT_EQ(read->getPageX(), -4);

    // A value of the wrong kind is refused and leaves the position as it was.
    EXPECT_THROW(position.setValue("position", Variant("north")), ZylEngine::Exception);
    EXPECT_EQ(position.getPosition().x, 1.0f);
}
