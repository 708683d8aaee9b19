// The frame and base block of procedural inventory groups, built into buffers of the recording
// renderer.
#include <gtest/gtest.h>

#include "Serkala/Inventory/InventoryExpansionGeometry.h"
#include "support/ServiceEnvironment.h"
#include "ZylEngine/Exception.h"
#include "ZylGraphics/Render/VertexBuffer.h"

using Serkala::ProceduralInventoryExpansionBaseGeometry;
using Serkala::ProceduralInventoryExpansionGeometry;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

TEST(InventoryGeometry, FramesAndBlocksAreSizedExactly)
{
    ServiceTest::ServiceEnvironment env;
    env.startRenderer();
    const Color bar(0.8f, 0.6f, 0.4f, 1.0f), corner(0.5f, 0.3f, 0.2f, 1.0f);
    struct Case {
        int columns, rows;
        float panelAlpha;
        int vertices, indices;
    };
    RefPointer<ProceduralInventoryExpansionGeometry> frame(new ProceduralInventoryExpansionGeometry());
    for (const Case& c : std::vector<Case>{{1, 1, 0.0f, 192, 288}, {1, 1, 0.5f, 196, 294}, {0, 0, 0.0f, 24, 36},
                                           {29, 29, 0.0f, 63360, 63360 * 3 / 2}, {3, 2, 1.0f, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        frame->build(c.columns, c.rows, 0.2f, 0.2f, 0.02f, 0.2f, 0.03f, 0.21f, bar, corner,
                     Color(1.0f, 1.0f, 1.0f, c.panelAlpha));
        const long vertices = ProceduralInventoryExpansionGeometry::vertexCount(c.columns, c.rows, c.panelAlpha > 0);
        const long indices = ProceduralInventoryExpansionGeometry::indexCount(c.columns, c.rows, c.panelAlpha > 0);
        if (c.vertices) {
            EXPECT_EQ(vertices, c.vertices);
            EXPECT_EQ(indices, c.indices);
        }
        // A second build replaces the first: the buffers and the draw record are the new ones.
        EXPECT_EQ(frame->getRenderOp().vertexCount, vertices);
        EXPECT_EQ(frame->getRenderOp().indexCount, indices);
        EXPECT_EQ(long(frame->getIndexBuffer()->getIndexCount()), indices);
        EXPECT_TRUE(frame->getRenderOp().indexed);
    }
    // 3 × 2 slots of 0.2: x ±0.3 (corner posts 0.015 beyond), y 0 … 0.4, the panel at the back.
    EXPECT_NEAR(frame->getBounds().getMin().x, -0.315f, 1e-5f);
    EXPECT_NEAR(frame->getBounds().getMax().y, 0.415f, 1e-5f);
    EXPECT_NEAR(frame->getBounds().getMax().z, 0.11f - 0.1f + 0.105f, 1e-5f);
    EXPECT_THROW(frame->build(30, 30, 0.2f, 0.2f, 0.02f, 0.2f, 0.03f, 0.21f, bar, corner, Color()),
                 ZylEngine::Exception);

    RefPointer<ProceduralInventoryExpansionBaseGeometry> base(new ProceduralInventoryExpansionBaseGeometry());
    base->build(0.6f, 0.2f, 0.2f, Color(0.4f, 0.4f, 0.4f, 1.0f), Color(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(base->getRenderOp().vertexCount, 48);
    EXPECT_EQ(base->getRenderOp().indexCount, 72);
    // The band stands out beyond the block by 5 % in x and z.
    EXPECT_NEAR(base->getBounds().getMin().x, -0.315f, 1e-5f);
    EXPECT_NEAR(base->getBounds().getMax().z, 0.105f, 1e-5f);
    EXPECT_NEAR(base->getBounds().getMin().y, -0.2f, 1e-6f);
    EXPECT_NEAR(base->getBounds().getMax().y, 0.0f, 1e-6f);
}
