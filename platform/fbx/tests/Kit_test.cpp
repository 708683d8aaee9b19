/*
 * Checks that the FBX loader reproduces a bone chain exported from Blender. The test loads a
 * binary scene and a JSON file that lists the expected bone names, parents and head positions. It
 * gathers the scene's limb nodes into a map by name, then walks the expected list and compares
 * each bone's parent and global position with it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylFBX/ofbx.h"

namespace {

std::vector<uint8_t> fixture(const std::string& name)
{
    std::ifstream in(std::string(ZYL_TEST_SOURCE_DIR) + "/graphics/tests/fixtures/" + name, std::ios::binary);
    // A file that cannot be opened gives an empty vector, since the stream iterator then equals
    // the end iterator at once.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct SceneHolder {
    explicit SceneHolder(ofbx::IScene* s) : scene(s) {}
    ~SceneHolder()
    {
        // A failed ASSERT returns from the test at once, so the scene is released here; the
        // pointer is null when loading failed.
        if (scene)
            scene->destroy();
    }
    ofbx::IScene* scene;
};

} // namespace

// The bone chain of the Blender column: the kit's model transforms put every bone's head where
// the script put it, in the file's space (Blender turns the rig −90° about X and scales it by 100).
TEST(FBXKitTest, BlenderBonesSitWhereTheScriptPutThem)
{
    const std::vector<uint8_t> bytes = fixture("column.fbx");
    const std::vector<uint8_t> json = fixture("column.expected.json");
    ZylEngine::Tools::ValueMap expected;
    ZylEngine::Tools::readValueMapFromJSON(std::string(json.begin(), json.end()), expected);

    SceneHolder holder(ofbx::load(bytes.data(), bytes.size()));
    ASSERT_NE(holder.scene, nullptr);
    EXPECT_EQ(holder.scene->getVersion(), 7400u);
    std::map<std::string, const ofbx::Object*> bones;
    for (int i = 0; i < holder.scene->getAllObjectCount(); ++i) {
        const ofbx::Object* o = holder.scene->getAllObject(i);
        if (o->getType() == ofbx::Object::Type::LIMB_NODE)
            bones[o->name()] = o;
    }
    // The map keeps one entry per name, so three bones with a repeated name would give 2 and stop
    // here.
    ASSERT_EQ(bones.size(), 3u);
    const ZylEngine::Tools::ValueList& list = ZylEngine::Tools::getValueFromMap(expected, "bones").getList();
    const ZylEngine::Tools::ValueMap& heads =
        ZylEngine::Tools::getValueFromMap(expected, "heads").getMap();
    const ZylEngine::Tools::ValueMap& atFirst = ZylEngine::Tools::getValueFromMap(heads, "1").getMap();
    for (const ZylEngine::Tools::Variant& entry : list) {
        const ZylEngine::Tools::ValueMap& bone = entry.getMap();
        const std::string name = ZylEngine::Tools::getValueFromMap(bone, "name").getAsString();
        const std::string parent = ZylEngine::Tools::getValueFromMap(bone, "parent").getAsString();
        // This must come before the lookup below: operator[] would insert a null pointer for an
        // unknown name, and the code after it dereferences the result.
        ASSERT_TRUE(bones.count(name)) << name;
        const ofbx::Object* object = bones[name];
        if (!parent.empty()) {
            ASSERT_NE(object->getParent(), nullptr);
            EXPECT_EQ(object->getParent()->name(), parent);
        } else {
            // A bone with no expected parent is the root of the chain, and hangs from a null node
            // instead of another bone.
            EXPECT_EQ(object->getParent()->getType(), ofbx::Object::Type::NULL_NODE);
        }
        const ZylEngine::Tools::ValueList& head = ZylEngine::Tools::getValueFromMap(atFirst, name).getList();
        const double x = head[0].getAsFloat(), y = head[1].getAsFloat(), z = head[2].getAsFloat();
        // Elements 12 to 14 hold the translation, here the bone's head: an expected head of (1, 2,
        // 3) must come out as (100, 300, -200).
        const ofbx::Matrix global = object->getGlobalTransform();
        // (x, y, z) turned −90° about X and scaled by 100: (100 x, 100 z, −100 y).
        EXPECT_NEAR(global.m[12], 100.0 * x, 1e-3) << name;
        EXPECT_NEAR(global.m[13], 100.0 * z, 1e-3) << name;
        EXPECT_NEAR(global.m[14], -100.0 * y, 1e-3) << name;
    }
}
