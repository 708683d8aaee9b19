// The creature-mind values: the disposition sums its impressions, copies share them, and an AI
// simulation copies its routines.
#include <gtest/gtest.h>

#include "Serkala/Client/CreatureAI.h"

using namespace Serkala;
using ZylEngine::Tools::RefPointer;

// The sum is 0.5 - 0.25 + 1.0 = 1.25. Raising the first impression from 0.5 to 2.5 through the
// original makes it 3.25 in both objects, because copying a disposition copies the pointers and
// not the impressions.
TEST(ClientCreatureAI, DispositionsSumSharedImpressions)
{
    AIDisposition disposition;
    EXPECT_EQ(disposition.getImpression(0.0), 0.0f);
    for (float v : {0.5f, -0.25f, 1.0f}) {
        RefPointer<AIImpression> impression(new AIImpression());
        impression->value = v;
        disposition.impressions.push_back(impression);
    }
    EXPECT_FLOAT_EQ(disposition.getImpression(123.0), 1.25f);
    AIDisposition copy(disposition);
    disposition.impressions.front()->value = 2.5f;
    EXPECT_FLOAT_EQ(copy.getImpression(0.0), 3.25f);
    EXPECT_FLOAT_EQ(disposition.getImpression(0.0), 3.25f);

    AISimulation simulation;
    RefPointer<AIKnowledge> fact(new AIKnowledge());
    simulation.needs["hunger"] = AIReference(fact.get());
    AISimulation copied(simulation);
    EXPECT_EQ(copied.routines.size(), 6u);
    EXPECT_EQ(copied.routines[5].states.size(), 16u);
    // The copied need still refers to the same knowledge object; copying the simulation does not
    // duplicate facts.
    EXPECT_EQ(copied.needs["hunger"].get(), fact.get());
}
