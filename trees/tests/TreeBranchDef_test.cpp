// Branch definitions: the attribute table, value kinds, refusals and removal of definitions.
#include <gtest/gtest.h>

#include "TreeTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylTrees/TreeBranchDef.h"
#include "ZylTrees/TreeBranchDefClutter.h"

using namespace ZylTrees;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::Variant;

namespace {

class TreeBranchDefTest : public ::testing::Test {
protected:
    // Built before each test body and destroyed after it, so no test sees another's environment.
    TreeTest::TreeEnvironment environment;
};

} // namespace

TEST_F(TreeBranchDefTest, TheTableListsSixtyTwoEntriesAfterWhatIsThere)
{
    TreeBranchDef def("Bough");
    // Three entries are already there, so the call has to append: 3 + 62 = 65, with the first new
    // one at index 3 and the last at 64.
    std::vector<ZylEngine::Base::Object::ObjectValueEntry> entries(3);
    def.getValueList(entries);
    ASSERT_EQ(entries.size(), 65u);
    EXPECT_EQ(entries[3].name, "name");
    EXPECT_EQ(entries[3].label, "Branch Layer Name");
    EXPECT_EQ(entries[64].name, "clutter");
    EXPECT_EQ(entries[64].type, "objectlist|TreeBranchDefClutter");
    EXPECT_EQ(entries[64].category, "A - Clutter Geometry");
    // Every listed key answers with a value.
    for (size_t i = 3; i < entries.size(); ++i)
        EXPECT_NE(def.getValue(entries[i].name).getType(), Variant::ValueType::None) << entries[i].name;
    // Keys are matched exactly: a capitalised "Length" is no key, and an unknown key answers with
    // None instead of throwing.
    EXPECT_EQ(def.getValue("Length").getType(), Variant::ValueType::None);
}

// Each row sets one key on a fresh definition, checks the member behind it, then checks the kind
// that getValue answers with. The kind can differ from the one that was set: 4.9 goes in as a
// floating-point number and comes back as the Integer 4.
TEST_F(TreeBranchDefTest, OneRowPerValueKind)
{
    RefPointer<ZylGraphics::Material> material(new ZylGraphics::Material());
    RefPointer<TreeBranchDefClutter> clutter(new TreeBranchDefClutter());
    ValueList curve{Variant(Vector2(0.25f, 0.0f)), Variant(Vector2(0.75f, 1.0f))};
    ValueList clutterList{Variant(static_cast<ZylEngine::Base::Object*>(clutter.get()))};
    struct Row {
        const char* key;
        Variant value;
        Variant::ValueType kind;
        std::function<void(const TreeBranchDef&)> check;
    };
    // Conversions to integer cut toward zero: 2.7 becomes 2 and -1.5 becomes -1, where rounding
    // down would give -2. An integer 5 is taken for a float, and an integer 1 for a bool.
    const std::vector<Row> rows = {
        {"name", Variant("Twig"), Variant::ValueType::String, [](auto& d) { EXPECT_EQ(d.name, "Twig"); }},
        {"count", Variant(4.9), Variant::ValueType::Integer, [](auto& d) { EXPECT_EQ(d.count, 4); }},
        {"u_repeats", Variant(2.7f), Variant::ValueType::Integer, [](auto& d) { EXPECT_EQ(d.u_repeats, 2); }},
        {"v_repeats", Variant(-1.5f), Variant::ValueType::Integer, [](auto& d) { EXPECT_EQ(d.v_repeats, -1); }},
        {"frond_width_y", Variant(5), Variant::ValueType::Float,
         [](auto& d) {
             // The suffix _y selects fronds[1]; fronds[0] must keep its default width of 10.
             EXPECT_EQ(d.fronds[1].width, 5.0f);
             EXPECT_EQ(d.fronds[0].width, 10.0f);
         }},
        {"leaves_quadrant3_size", Variant(2.5f), Variant::ValueType::Float,
         [](auto& d) {
             // Quadrants are numbered from 1 in the keys and from 0 in the array, so quadrant3 is
             // index 2. Its neighbour at index 1 keeps the default 5.
             EXPECT_EQ(d.leaves.quadrant_size[2], 2.5f);
             EXPECT_EQ(d.leaves.quadrant_size[1], 5.0f);
         }},
        {"leaves_enabled", Variant(1), Variant::ValueType::Bool, [](auto& d) { EXPECT_TRUE(d.leaves.enabled); }},
        {"frond_color_x", Variant(ZylEngine::Math::Color(0.1f, 0.2f, 0.3f, 0.4f)), Variant::ValueType::Color,
         [](auto& d) { EXPECT_EQ(d.fronds[0].color.b, 0.3f); }},
        {"gravity_by_self", Variant(curve), Variant::ValueType::List,
         [](auto& d) { EXPECT_EQ(d.gravity_by_self.getPointList().size(), 2u); }},
        {"leaves_material", Variant(static_cast<ZylEngine::Base::Object*>(material.get())), Variant::ValueType::Object,
         [&](auto& d) { EXPECT_EQ(d.leaves.material.get(), material.get()); }},
        {"clutter", Variant(clutterList), Variant::ValueType::List,
         [&](auto& d) {
             ASSERT_EQ(d.clutter.size(), 1u);
             EXPECT_EQ(d.clutter[0].get(), clutter.get());
         }},
    };
    for (const Row& row : rows) {
        // A new definition per row keeps one row's value from hiding a failure in the next.
        TreeBranchDef def("Bough");
        def.setValue(row.key, row.value);
        row.check(def);
        EXPECT_EQ(def.getValue(row.key).getType(), row.kind) << row.key;
        // Setting the same value twice changes nothing more (lists replace, never append).
        def.setValue(row.key, row.value);
        row.check(def);
    }
}

// In these curves x holds the value and y the position along the parent, so the trunk's pitch goes
// from 0.5 to 0.8 at y = 1.
TEST_F(TreeBranchDefTest, CurvesAnswerWithTheirControlPointsNotTheTessellation)
{
    RefPointer<TreeGenerator> generator = TreeTest::singleBranch();
    TreeBranchDef& trunk = *generator->getTrunk();
    TreeMeshBuffer buffer;
    ZylEngine::Math::AABB bounds;
    // Generation evaluates the curves first; the list read afterwards must still hold the two
    // control points and no points added for drawing.
    generator->generate(buffer, bounds, 0, 1);
    const Variant value = trunk.getValue("pitch_by_parent");
    ASSERT_EQ(value.getList().size(), 2u);
    EXPECT_EQ(value.getList()[0].getVector2().x, 0.5f);
    EXPECT_EQ(value.getList()[1].getVector2().x, 0.8f);
    EXPECT_EQ(value.getList()[1].getVector2().y, 1.0f);
    // An empty list is a valid value and clears the curve.
    trunk.setValue("pitch_by_parent", Variant(ValueList()));
    EXPECT_TRUE(trunk.getValue("pitch_by_parent").getList().empty());
}

// A refused value has to throw and leave the definition as it was, so both the old material and
// the old clutter list are checked after the attempts.
TEST_F(TreeBranchDefTest, MaterialAndClutterValuesAcceptOnlyTheirOwnClass)
{
    TreeBranchDef def("Bough");
    ZylGraphics::Material* before = def.material.get();
    RefPointer<TreeBranchDefClutter> clutter(new TreeBranchDefClutter());
    RefPointer<ZylGraphics::Material> material(new ZylGraphics::Material());
    def.setValue("clutter", Variant(ValueList{Variant(static_cast<ZylEngine::Base::Object*>(clutter.get()))}));

    // Three kinds of refusal: an object of another class, a null object, and a value that is no
    // object at all.
    EXPECT_THROW(def.setValue("material", Variant(static_cast<ZylEngine::Base::Object*>(clutter.get()))),
                 ZylEngine::Exception);
    EXPECT_THROW(def.setValue("material", Variant(static_cast<ZylEngine::Base::Object*>(nullptr))),
                 ZylEngine::Exception);
    EXPECT_THROW(def.setValue("material", Variant(3)), ZylEngine::Exception);
    EXPECT_EQ(def.material.get(), before);
    EXPECT_THROW(def.setValue("clutter", Variant(ValueList{Variant(static_cast<ZylEngine::Base::Object*>(
                                             material.get()))})),
                 ZylEngine::Exception);
    // The clutter list is replaced as a whole, so the new elements must be checked before the old
    // list is dropped; otherwise the refused call would leave it empty here.
    ASSERT_EQ(def.clutter.size(), 1u);
    EXPECT_EQ(def.clutter[0].get(), clutter.get());
    EXPECT_THROW(clutter->setValue("material", Variant(static_cast<ZylEngine::Base::Object*>(clutter.get()))),
                 ZylEngine::Exception);
}

// The search goes down through the whole tree and returns the parent whose list lost the branch,
// or null when the branch is not found. Here the trunk holds the child, and the child holds the
// grandchild and the other.
TEST_F(TreeBranchDefTest, DeletingADefinitionReturnsTheOneThatHeldIt)
{
    RefPointer<TreeBranchDef> trunk(new TreeBranchDef("Trunk"));
    RefPointer<TreeBranchDef> child(new TreeBranchDef("Child"));
    RefPointer<TreeBranchDef> grandchild(new TreeBranchDef("Grandchild"));
    RefPointer<TreeBranchDef> other(new TreeBranchDef("Other"));
    child->children.push_back(grandchild);
    child->children.push_back(other);
    trunk->children.push_back(child);

    // Copied before any deletion: the copy has its own list of children, but the list points to
    // the same child object as the trunk's.
    TreeBranchDef copy(*trunk);
    RefPointer<TreeBranchDef> stranger(new TreeBranchDef("Stranger"));
    EXPECT_EQ(trunk->deleteTreeBranch(stranger.get()), nullptr);
    EXPECT_EQ(trunk->deleteTreeBranch(grandchild.get()), child.get());
    // Just the matching entry goes; its sibling moves up to index 0.
    ASSERT_EQ(child->children.size(), 1u);
    EXPECT_EQ(child->children[0].get(), other.get());
    // The copy shares its children: deleting through it removes from its own list only.
    EXPECT_EQ(copy.deleteTreeBranch(child.get()), &copy);
    EXPECT_TRUE(copy.children.empty());
    EXPECT_EQ(trunk->children.size(), 1u);
}
