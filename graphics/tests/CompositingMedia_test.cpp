// The sample compositor descriptions under media/ build with the layer textures and meshes
// that the image fixture generator and the mesh writer make at build time.

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/CompositingSupport.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Compositing/MeshCompositor.h"
#include "ZylGraphics/Compositing/TextureCompositor.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Mesh/MeshLOD.h"
#include "ZylGraphics/Shading/Material.h"

using namespace ZylGraphics;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

namespace {

// Reads a sample description out of the source tree: the whole file goes through a string stream,
// because the JSON reader takes text and not a stream.
ValueMap readDescription(const std::string& name)
{
    std::ifstream in(std::string(ZYL_TEST_SOURCE_DIR) + "/media/samples/compositing/" + name);
    std::stringstream text;
    text << in.rdbuf();
    ValueMap description;
    ZylEngine::Tools::readValueMapFromJSON(text.str(), description);
    return description;
}

class CompositingMediaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The meshes and textures named by the samples are made in the build tree, so this source
        // has to be added before a test asks for them.
        env.resources().addSource(new ZylEngine::IO::FileResourceManagerSource(
            "fixtures", std::string(ZYL_TEST_BINARY_DIR) + "/fixtures"));
    }

    CompositingTest::CompositingEnvironment env;
};

TEST_F(CompositingMediaTest, TheSkinSampleDrawsItsTwoLayers)
{
    RefPointer<TextureCompositor> skin(new TextureCompositor("sample-skin", ZylEngine::Math::Vector2(64, 64)));
    skin->readFromValueMap(readDescription("skin.texturecompositor.json"));
    // Loading goes on over several frames, so each try asks for the resources again and then
    // checks whether they are ready.
    ASSERT_TRUE(env.runFramesUntil([&] {
        skin->loadResources();
        return skin->getResourcesReady();
    }));
    // Drops the calls recorded while loading, so that the draws counted below come from the build
    // alone.
    env.renderer().clearCalls();
    skin->build();
    const auto draws = CompositingTest::materialDraws(env.renderer().calls());
    ASSERT_EQ(draws.size(), 2u);
    // The order of the draws is the order of the layers: the first adds its alpha, the second
    // keeps the alpha already there and carries its tint.
    EXPECT_NE(draws[0].find("|alpha_add|"), std::string::npos) << draws[0];
    EXPECT_NE(draws[1].find("|alpha_keep|"), std::string::npos) << draws[1];
    EXPECT_NE(draws[1].find("color=0.2 0.12 0.08 0.8"), std::string::npos) << draws[1];
}

TEST_F(CompositingMediaTest, TheCharacterSampleComposesBodyShirtAndHat)
{
    RefPointer<MeshCompositor> character(new MeshCompositor());
    character->readFromValueMap(readDescription("character.meshcompositor.json"));
    ASSERT_TRUE(env.runFramesUntil([&] {
        character->loadResources();
        return character->getResourcesReady();
    }));
    character->build();
    Mesh* mesh = character->getOutputMesh();
    ASSERT_EQ(mesh->getLODCount(), 2);
    MeshLOD* lod = mesh->getLOD(0);
    ASSERT_NE(lod->getSkeleton(), nullptr);
    EXPECT_NE(lod->getSkeleton()->findBone("Head"), nullptr);
    EXPECT_EQ(lod->getSubmeshCount(), 3u); // each layer brings its own material
    EXPECT_EQ(lod->getVertexBuffer()->getVertexCount(), 72u);
    // Sub-materials are laid out level by level: three materials on each of two levels make six,
    // and index 0 is the first layer's on level 0.
    EXPECT_EQ(character->getOutputMaterial()->getSubMaterialCount(), 6u);
    EXPECT_EQ(character->getOutputMaterial()->getSubMaterial(0)->getValue("shading").getColor(),
              ZylEngine::Math::Color(0.55f, 0.42f, 0.3f, 1.0f));
}

} // namespace
