/*
 * These tests build small trees of scene nodes, change one node and check what its relatives
 * report: world matrices, opacity, material, bounds and ownership links. The later ones collect
 * renderables from a tree by flags, by ray and by camera. World values depend on the whole chain
 * of ancestors, so many cases read a value, change something higher up and read again. Trees are
 * built anew for each test or table row, which keeps changes from leaking between them.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

#include "support/PrimitiveTestSupport.h"
#include "support/SceneSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylGraphics/Primitives/GizmoPrimitive.h"
#include "ZylGraphics/Render/Material.h"
#include "ZylGraphics/Scene/RenderBatch.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Scene/SceneObject.h"

using namespace ZylGraphics;
using namespace ZylEngine::Math;
using ZylEngine::Tools::RefPointer;
using SceneTest::BoxRenderable;
using SceneTest::makeNode;

namespace {

// The chain is root, parent, child, with the child one unit along X so that moves and scales of
// its ancestors show in its world position. Default member initialisers run before the constructor
// body, so the nodes exist when they are linked.
struct Tree {
    RefPointer<SceneNode> root = makeNode();
    RefPointer<SceneNode> parent = makeNode();
    RefPointer<SceneNode> child = makeNode(Vector3(1.0f, 0.0f, 0.0f));
    Tree()
    {
        root->addChildNode(parent);
        parent->addChildNode(child);
    }
};

// The corners are compared exactly, without a tolerance. This works because the boxes tested here
// come from whole-number sizes, offsets and scales; a case with fractions or rotations may need a
// near comparison.
void expectBox(const AABB& box, const Vector3& min, const Vector3& max)
{
    EXPECT_EQ(box.getMin(), min);
    EXPECT_EQ(box.getMax(), max);
}

// A case receives its own fresh Tree by reference and may change it freely. The name is shown with
// a failure through SCOPED_TRACE.
struct TreeCase {
    const char* name;
    std::function<void(Tree&)> run;
};

// Every case reads the caches once before the change, so that a stale cache shows.
const TreeCase treeCases[] = {
    {"moving a parent moves the child's world matrix",
     [](Tree& t) {
         EXPECT_EQ(t.child->getWorldMatrix().getPosition(), Vector3(1.0f, 0.0f, 0.0f));
         t.parent->setPosition(Vector3(0.0f, 2.0f, 0.0f));
         EXPECT_EQ(t.child->getWorldMatrix().getPosition(), Vector3(1.0f, 2.0f, 0.0f));
         // The root is two levels above the child, so this checks that the change travels through
         // the parent, whose own position was not touched this time.
         t.root->translate(Vector3(0.0f, 0.0f, 3.0f));
         EXPECT_EQ(t.child->getWorldMatrix().getPosition(), Vector3(1.0f, 2.0f, 3.0f));
     }},
    {"a parent's scale scales the child's offset",
     [](Tree& t) {
         t.child->getWorldMatrix();
         // The parent's scale applies to the child's offset as well as to its size: 1 along X
         // becomes 2.
         t.parent->setScale(Vector3(2.0f, 2.0f, 2.0f));
         EXPECT_EQ(t.child->getWorldMatrix().getPosition(), Vector3(2.0f, 0.0f, 0.0f));
     }},
    {"opacities multiply down the tree",
     [](Tree& t) {
         EXPECT_EQ(t.child->getRenderOpacity(), 1.0f);
         t.parent->setOpacity(0.5f);
         t.child->setOpacity(0.5f);
         EXPECT_EQ(t.child->getRenderOpacity(), 0.25f);
         // The product is 0.5 * 0.5 * 0.5 = 0.125. Powers of two multiply without rounding, so
         // exact equality is fine.
         t.root->setOpacity(0.5f);
         EXPECT_EQ(t.child->getRenderOpacity(), 0.125f);
     }},
    {"bounds are the union of transformed child bounds and ready renderables",
     [](Tree& t) {
         // With nothing to enclose yet, the bounds equal those of a default AABB.
         expectBox(t.parent->getBounds(), AABB().getMin(), AABB().getMax());
         t.parent->addRenderable(new BoxRenderable("own"));
         RefPointer<BoxRenderable> notReady(new BoxRenderable("late", AABB(Vector3(50, 50, 50), Vector3(60, 60, 60))));
         // If a renderable that is not ready counted, its box from 50 to 60 would stretch the
         // maximum far beyond the 7 expected below.
         notReady->ready = false;
         t.parent->addRenderable(notReady);
         t.child->addRenderable(new BoxRenderable("child"));
         t.child->setScale(Vector3(2.0f, 2.0f, 2.0f));
         t.child->setPosition(Vector3(5.0f, 0.0f, 0.0f));
         // The child's box from -1 to 1 is doubled to -2 to 2 and then moved by 5, giving 3 to 7
         // along X. Joined with the parent's own box from -1 to 1, that is -1 to 7 along X and -2
         // to 2 along Y and Z.
         expectBox(t.parent->getBounds(), Vector3(-1.0f, -2.0f, -2.0f), Vector3(7.0f, 2.0f, 2.0f));
         t.root->setPosition(Vector3(0.0f, 10.0f, 0.0f));
         // Raising the root by 10 turns the Y range of -2 to 2 into 8 to 12. These are world
         // bounds, so the root's own position counts.
         expectBox(t.root->getWorldBounds(), Vector3(-1.0f, 8.0f, -2.0f), Vector3(7.0f, 12.0f, 2.0f));
     }},
    {"world bounds follow a moving ancestor",
     [](Tree& t) {
         t.child->addRenderable(new BoxRenderable("child"));
         expectBox(t.child->getWorldBounds(), Vector3(0.0f, -1.0f, -1.0f), Vector3(2.0f, 1.0f, 1.0f));
         t.root->setPosition(Vector3(0.0f, 0.0f, -10.0f));
         // The child itself did not move, yet its Z range of -1 to 1 becomes -11 to -9 because the
         // root went back by 10.
         expectBox(t.child->getWorldBounds(), Vector3(0.0f, -1.0f, -11.0f), Vector3(2.0f, 1.0f, -9.0f));
     }},
    {"re-parenting refreshes the inherited opacity, material and matrix",
     [](Tree& t) {
         RefPointer<Material> material(new Material());
         RefPointer<SceneNode> other = makeNode(Vector3(0.0f, 5.0f, 0.0f));
         other->setOpacity(0.5f);
         other->setOverrideMaterial(material);
         EXPECT_EQ(t.child->getRenderOpacity(), 1.0f);
         EXPECT_EQ(t.child->getRenderMaterial(), nullptr);
         t.child->getWorldMatrix();
         // The child keeps its local offset (1, 0, 0) and now adds it to the new parent's (0, 5,
         // 0). The three reads before this line matter: without them nothing would be cached, and
         // a missing refresh would go unnoticed.
         other->addChildNode(t.child);
         EXPECT_EQ(t.child->getRenderOpacity(), 0.5f);
         EXPECT_EQ(t.child->getRenderMaterial(), material.get());
         EXPECT_EQ(t.child->getWorldMatrix().getPosition(), Vector3(1.0f, 5.0f, 0.0f));
     }},
};

} // namespace

TEST(SceneNodeTest, TreeSemantics)
{
    // A new Tree for each case keeps the moves, opacities and renderables of one case out of the
    // next.
    for (const TreeCase& c : treeCases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        c.run(tree);
    }
}

TEST(SceneNodeTest, AddChildNodeMovesTheChildAndRefusesCycles)
{
    Tree t;
    RefPointer<SceneNode> other = makeNode();
    // The child still hangs under t.parent here. Adding it elsewhere also takes it out of the old
    // parent's list, so no separate removal is needed.
    other->addChildNode(t.child);
    EXPECT_EQ(t.parent->getChildNodeCount(), 0u);
    EXPECT_EQ(t.child->getParentSceneNode(), other.get());

    // Adding a child twice to the same parent still lists it once.
    other->addChildNode(t.child);
    EXPECT_EQ(other->getChildNodeCount(), 1u);

    // A node that only its parent held survives the move.
    SceneNode* moved = new SceneNode();
    t.parent->addChildNode(moved);
    // The old parent holds the sole reference to moved. The move has to take hold of the node
    // before the old parent lets go, or it would be destroyed halfway; a final count of 1 shows
    // that no extra reference is left behind either.
    other->addChildNode(moved);
    EXPECT_EQ(moved->getParentSceneNode(), other.get());
    EXPECT_EQ(moved->getReferenceCount(), 1u);

    // root -> {parent, other}, other -> {child, moved}
    t.root->addChildNode(other);
    // The name says what the rejected child is to the node receiving it. The three rows walk up
    // the chain by zero, one and two levels, so a check that looked no further than the direct
    // parent would miss the last.
    struct Refused {
        const char* name;
        SceneNode* parent;
        SceneNode* child;
    } refused[] = {
        {"itself", t.parent.get(), t.parent.get()},
        {"its parent", other.get(), t.root.get()},
        {"its grandparent", t.child.get(), t.root.get()},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        try {
            r.parent->addChildNode(r.child);
            // This is reached when the call returns normally. It records the failure and lets the
            // loop go on to the other rows.
            ADD_FAILURE() << "no exception";
        } catch (const ZylEngine::Exception& e) {
            EXPECT_EQ(e.getMessage(),
                      "ERROR: SceneNode::addChildNode was given the node itself or one of its ancestors.");
        }
    }
    // A refused call must leave the tree as it was: the root still has no parent and still lists
    // parent and other, and t.parent has gained nothing.
    EXPECT_EQ(t.root->getParentSceneNode(), nullptr);
    EXPECT_EQ(t.root->getChildNodeCount(), 2u);
    EXPECT_EQ(t.parent->getChildNodeCount(), 0u);
}

TEST(SceneNodeTest, RemovedNodesAndDeadOwnersLeaveNoLinks)
{
    Tree t;
    RefPointer<SceneNode> stranger = makeNode();
    t.root->addChildNode(stranger);
    t.parent->removeChildNode(stranger);
    EXPECT_EQ(stranger->getParentSceneNode(), nullptr);
    EXPECT_EQ(t.root->getChildNodeCount(), 2u);

    RefPointer<BoxRenderable> box(new BoxRenderable("box"));
    t.child->addRenderable(box);
    EXPECT_EQ(box->getOwner(), t.child.get());
    // Detaching from the renderable's side has to clear both ends, the owner pointer and the
    // node's entry for the box.
    box->detachFromOwner();
    EXPECT_EQ(box->getOwner(), nullptr);
    EXPECT_EQ(t.child->getRenderableCount(), 0u);

    t.child->addRenderable(box);
    // The tree, t.child and this handle each keep the node alive, so all three must let go before
    // it is destroyed. The box survives through its own handle, must not point at the dead node,
    // and falls back to opacity 1 and the identity matrix.
    RefPointer<SceneNode> child = t.child;
    t.parent->removeChildNode(child);
    t.child.release();
    child.release();
    EXPECT_EQ(box->getOwner(), nullptr);
    EXPECT_EQ(box->getRenderOpacity(), 1.0f);
    EXPECT_EQ(box->getWorldMatrix(), Matrix(true));
}

TEST(SceneNodeTest, RenderMaterialFollowsThePriority)
{
    RefPointer<Material> parentMaterial(new Material());
    RefPointer<Material> ownMaterial(new Material());
    // The parent node gets its material in all rows; withParent decides whether the node hangs
    // under it. That is why the rows without a parent can expect the node's own material or none,
    // even when the priority favours the parent.
    struct Case {
        const char* name;
        MaterialOvreridePriority priority;
        bool withParent;
        bool withOwn;
        Material* expected;
    } cases[] = {
        {"own override wins", MaterialPriorityOverride, true, true, ownMaterial.get()},
        {"parent's material without an own one", MaterialPriorityOverride, true, false, parentMaterial.get()},
        {"parent wins over own", MaterialPriorityParent, true, true, parentMaterial.get()},
        {"own without a parent", MaterialPriorityParent, false, true, ownMaterial.get()},
        {"root without an override has none", MaterialPriorityOverride, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPointer<SceneNode> parent = makeNode();
        RefPointer<SceneNode> node = makeNode();
        parent->setOverrideMaterial(parentMaterial);
        if (c.withParent)
            parent->addChildNode(node);
        node->setMaterialOverridePriority(c.priority, false);
        // A null override stands for no material of its own, which lets the parent's one through.
        node->setOverrideMaterial(c.withOwn ? ownMaterial.get() : nullptr);
        EXPECT_EQ(node->getRenderMaterial(), c.expected);
    }
}

TEST(SceneNodeTest, SearchRenderablesByFlags)
{
    RefPointer<SceneNode> root = makeNode();
    RefPointer<SceneNode> child = makeNode();
    root->addChildNode(child);
    auto flagged = [](const std::string& id, std::vector<std::string> flags) {
        auto* r = new BoxRenderable(id);
        r->setRenderFlags(flags);
        return r;
    };
    root->addRenderable(flagged("a", {"a"}));
    root->addRenderable(flagged("b", {"b"}));
    root->addRenderable(flagged("ab", {"a", "b"}));
    // This sits on the child node, yet "ac" leads the expected lists that contain it: renderables
    // of child nodes are collected before the node's own.
    child->addRenderable(flagged("ac", {"a", "c"}));

    using L = std::vector<std::string>;
    // An empty list sets no condition. When allOf is given it decides in place of anyOf: in the
    // third row "b" is found without flag a, while "a" and "ac" are left out. noneOf then drops
    // matches, as "ac" in the fifth row.
    struct Case {
        L anyOf, allOf, noneOf;
        std::string expected;
    } cases[] = {
        {{}, {}, {}, "ac a b ab"},
        {{"a"}, {}, {}, "ac a ab"},
        {{"a"}, {"b"}, {}, "b ab"},
        {{}, {"a", "b"}, {}, "ab"},
        {{"a"}, {}, {"c"}, "a ab"},
        {{}, {}, {"b"}, "ac a"},
        {{"x"}, {}, {}, ""},
    };
    for (const Case& c : cases) {
        std::vector<Renderable*> found;
        root->searchRenderables(found, c.anyOf, c.allOf, c.noneOf);
        std::string ids;
        for (Renderable* r : found)
            ids += (ids.empty() ? "" : " ") + r->getID();
        // The loop variable is a reference into the array, so subtracting the array's start gives
        // the row number. Iterating by value would break this.
        EXPECT_EQ(ids, c.expected) << "case " << (&c - cases);
    }
}

TEST(SceneNodeTest, RayIntersectSelectComparesWorldDistances)
{
    // The nearer cube sits under a node scaled by 0.1, so its hit is 10 times farther in its
    // own space than in the world.
    RefPointer<SceneNode> root = makeNode();
    // This cube's front face is at z = -3 + 1 = -2, so a ray from z = 10 meets it after 12 units.
    RefPointer<SceneNode> far = makeNode(Vector3(0.0f, 0.0f, -3.0f));
    RefPointer<SceneNode> near = makeNode();
    near->setScale(Vector3(0.1f, 0.1f, 0.1f));
    root->addChildNode(far);
    root->addChildNode(near);
    RefPointer<BoxRenderable> farCube(new BoxRenderable("far"));
    // Scaled by 0.1, this box spans -1 to 1 in the world and is hit at z = 1, 9 units from the
    // ray's origin. In its own space that distance is 90, so comparing unconverted distances would
    // wrongly prefer the far cube at 12.
    RefPointer<BoxRenderable> nearCube(new BoxRenderable("near", AABB(Vector3(-10, -10, -10), Vector3(10, 10, 10))));
    far->addRenderable(farCube);
    near->addRenderable(nearCube);

    const Ray ray(Vector3(0.0f, 0.0f, 10.0f), Vector3(0.0f, 0.0f, -1.0f));
    Vector3 hit;
    float distance = 0.0f;
    EXPECT_EQ(root->rayIntersectSelect(ray, hit, distance, true), nearCube.get());
    EXPECT_FLOAT_EQ(distance, 9.0f);
    EXPECT_NEAR(hit.z, 1.0f, 1e-5f);

    // With the last argument false the answer is the far cube, which was added first, and not the
    // nearest one. The distance belongs to the cube returned.
    EXPECT_EQ(root->rayIntersectSelect(ray, hit, distance, false), farCube.get());
    EXPECT_FLOAT_EQ(distance, 12.0f);

    // At x = 5 the ray passes beside both cubes, which reach x = 1. A miss also overwrites the
    // distance of 12 left by the previous call, with FLT_MAX.
    const Ray miss(Vector3(5.0f, 0.0f, 10.0f), Vector3(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(root->rayIntersectSelect(miss, hit, distance, true), nullptr);
    EXPECT_EQ(distance, FLT_MAX);
}

TEST(SceneNodeTest, BoundsBoxFollowsTheNodeBounds)
{
    PrimitiveTest::PrimitiveEnvironment env;
    SceneTest::PlacedCamera eye(Vector3(0.0f, 0.0f, 10.0f));
    RefPointer<SceneNode> node = makeNode();
    node->addRenderable(new BoxRenderable("box"));
    node->setRenderAABB(true, Color(0.0f, 1.0f, 0.0f, 1.0f));
    Renderable* box = node->getBoundsBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getOwner(), node.get());
    // The bounds box is owned by the node but is not counted among its renderables.
    EXPECT_EQ(node->getRenderableCount(), 1u);

    // Whatever the flag lists ask for, the box comes first.
    std::vector<Renderable*> found;
    // No renderable carries the flag "nothing", so the box is the one result left.
    node->searchRenderablesInCamera(*eye.camera, found, {"nothing"}, {}, {});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], box);
    expectBox(box->getBounds(), Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f));

    node->addRenderable(new BoxRenderable("more", AABB(Vector3(0, 0, 0), Vector3(3, 3, 3))));
    RenderBatch batch;
    // The earlier box reached from -1 to 1. Collecting for the camera brings it up to date with
    // the added renderable, so its maximum grows to 3 while its minimum stays at -1.
    node->batchRenderablesInCamera(*eye.camera, batch);
    ASSERT_FALSE(batch.getTranslucent().empty());
    EXPECT_EQ(batch.getTranslucent()[0], box);
    expectBox(box->getBounds(), Vector3(-1.0f, -1.0f, -1.0f), Vector3(3.0f, 3.0f, 3.0f));

    node->setRenderAABB(false, Color());
    EXPECT_EQ(node->getBoundsBox(), nullptr);

    // An object's box is drawn around its world bounds as they were when it was made.
    RefPointer<SceneObject> object(new SceneObject());
    object->attach(new BoxRenderable("object"));
    // The position has to be set before the box is switched on, because the box is taken from the
    // world bounds at that moment: -1 to 1 moved by 5 gives 4 to 6.
    object->setPosition(Vector3(5.0f, 0.0f, 0.0f));
    object->setRenderBounds(true, Color(1.0f, 1.0f, 1.0f, 1.0f));
    ASSERT_NE(object->getBoundsBox(), nullptr);
    expectBox(object->getBoundsBox()->getBounds(), Vector3(4.0f, -1.0f, -1.0f), Vector3(6.0f, 1.0f, 1.0f));
    object->batchRenderables(batch);
    // The batch was not begun anew and still holds the node's box, so the object's box is looked
    // for at the end of the list.
    EXPECT_EQ(batch.getTranslucent().back(), object->getBoundsBox());
}
