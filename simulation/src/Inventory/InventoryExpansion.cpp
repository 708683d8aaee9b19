/*
 * Describes a grid of inventory slots and builds the geometry that shows it. The settings arrive
 * by name through setValue, which keeps the grid small enough for its frame, and getValue returns
 * them in the same form. Slot positions, slot sizes, the group height and the frame geometry are
 * all computed from these settings with the same factor of 0.2, so a change to that factor in one
 * place must be made in the others, or items will no longer sit in their slots. Later changes to
 * the settings do not alter geometry already built; createSceneRenderables has to be called again.
 */
#include "Serkala/Inventory/InventoryExpansion.h"

#include "../SimulationLog.h"
#include "ZylEngine/Exception.h"
#include "Serkala/Inventory/InventoryExpansionGeometry.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Shading/Material.h"

namespace Serkala {

using ZylEngine::Math::Vector3;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::Variant;

// An empty map leaves the default settings in place; otherwise the values are read before the
// object is handed out.
void* ProceduralInventoryExpansionComponent::factory(const ZylEngine::Tools::ValueMap& values)
{
    auto* made = new ProceduralInventoryExpansionComponent();
    if (!values.empty())
        made->readFromValueMap(values);
    return made;
}

void ProceduralInventoryExpansionComponent::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("slots-x", "int", "Slots X", "");
    entries.emplace_back("slots-y", "int", "Slots Y", "");
    entries.emplace_back("slot-type", "text", "Slot Type", "");
    entries.emplace_back("slot-width", "float", "Slot Width", "");
    entries.emplace_back("slot-height", "float", "Slot Height", "");
    entries.emplace_back("slot-depth", "float", "Slot Depth", "");
    entries.emplace_back("border-thickness", "int", "Border Thickness", "");
    entries.emplace_back("corner-thickness", "int", "Corner Thickness", "");
    entries.emplace_back("back-color", "color", "Back Color", "");
    entries.emplace_back("border-color", "color", "Border Color", "");
    entries.emplace_back("corner-color", "color", "Corner Color", "");
    entries.emplace_back("slot-tags", "valuelist", "Slot Tags", "");
}

ProceduralInventoryExpansionComponent::ProceduralInventoryExpansionComponent() = default;
ProceduralInventoryExpansionComponent::~ProceduralInventoryExpansionComponent() = default;

void ProceduralInventoryExpansionComponent::setValue(const std::string& name, const Variant& value)
{
    if (name == "slots-x" || name == "slots-y") {
        // Mended: any count was taken, so a negative or huge grid gave a negative slot count,
        // searches over billions of slots and a frame past its 16-bit indices.
        const int count = value.getAsInteger();
        // The new count is tested together with the other dimension's current value, because the
        // two arrive one at a time. Whether a count is accepted can therefore depend on which one
        // is set first.
        const int x = name == "slots-x" ? count : mSlotsX;
        const int y = name == "slots-y" ? count : mSlotsY;
        // The count's own limits are tested first, so vertexCount is never asked about a negative
        // or huge number. A refused count leaves the old one in force.
        if (count < 0 || count > MaxFrameVertices || ProceduralInventoryExpansionGeometry::vertexCount(x, y, true) > MaxFrameVertices) {
            logSimulationEvent("Refused " + name + " " + ZylEngine::Tools::IntToString(count) +
                               " of an inventory expansion: the grid must be at least 0 and its frame within " +
                               ZylEngine::Tools::IntToString(MaxFrameVertices) + " vertices.");
            return;
        }
        (name == "slots-x" ? mSlotsX : mSlotsY) = count;
    } else if (name == "slot-type") {
        mSlotType = value.getAsString();
    } else if (name == "slot-width") {
        mSlotWidth = value.getAsFloat();
    } else if (name == "slot-height") {
        mSlotHeight = value.getAsFloat();
    } else if (name == "slot-depth") {
        mSlotDepth = value.getAsFloat();
    } else if (name == "border-thickness") {
        mBorderThickness = value.getAsFloat();
    } else if (name == "corner-thickness") {
        mCornerThickness = value.getAsFloat();
    } else if (name == "back-color") {
        mBackColor = value.getAsColor();
    } else if (name == "border-color") {
        mBorderColor = value.getAsColor();
    } else if (name == "corner-color") {
        mCornerColor = value.getAsColor();
    } else if (name == "slot-tags") {
        // The tags are collected aside, so an entry that fails to convert leaves the old list
        // untouched.
        std::vector<std::string> tags;
        for (const Variant& entry : value.getList())
            tags.push_back(entry.getAsString());
        mSlotTags = std::move(tags);
    }
}

Variant ProceduralInventoryExpansionComponent::getValue(const std::string& name) const
{
    if (name == "slots-x")
        return Variant(mSlotsX);
    if (name == "slots-y")
        return Variant(mSlotsY);
    if (name == "slot-type")
        return Variant(mSlotType);
    if (name == "slot-width")
        return Variant(mSlotWidth);
    if (name == "slot-height")
        return Variant(mSlotHeight);
    if (name == "slot-depth")
        return Variant(mSlotDepth);
    if (name == "border-thickness")
        return Variant(mBorderThickness);
    if (name == "corner-thickness")
        return Variant(mCornerThickness);
    if (name == "back-color")
        return Variant(mBackColor);
    if (name == "border-color")
        return Variant(mBorderColor);
    if (name == "corner-color")
        return Variant(mCornerColor);
    if (name == "slot-tags") {
        ValueList tags;
        for (const std::string& tag : mSlotTags)
            tags.push_back(Variant(tag));
        return Variant(tags);
    }
    return Variant();
}

// Gives the centre of a slot, with indices running along a row and then down to the next. In a
// grid of 4 by 2 with slots of size 1, index 5 is row 1, column 1, which gives x = (1 - 2 + 0.5) *
// 0.2 = -0.1 and y = (2 - 1 - 0.5) * 0.2 = 0.1.
Vector3 ProceduralInventoryExpansionComponent::getSlotPosition(int index)
{
    // This check also guards the division by mSlotsX below, which relies on getSlotCount being 0
    // for a grid without columns.
    if (index < 0 || index >= getSlotCount())
        throw ZylEngine::Exception("Slot Index out of range.");
    const int row = index / mSlotsX;
    const int column = index % mSlotsX;
    // The columns are centred on x = 0, while y is measured up from the bottom edge at 0, so row 0
    // is the top row.
    const float x = (float(column) * mSlotWidth - float(mSlotsX) * mSlotWidth * 0.5f + mSlotWidth * 0.5f) * 0.2f;
    const float y = (float(mSlotsY) * mSlotHeight - float(row) * mSlotHeight - mSlotHeight * 0.5f) * 0.2f;
    const float z = float(double(0.11f) - double(mSlotDepth * 0.2f) * 0.5);
    return Vector3(x, y, z);
}

// Returns half of each scaled dimension, so a slot of width 1 gives 0.1. All slots are alike, so
// the index is neither used nor checked.
Vector3 ProceduralInventoryExpansionComponent::getSlotSize(int)
{
    return Vector3(mSlotWidth * 0.2f * 0.5f, mSlotHeight * 0.2f * 0.5f, mSlotDepth * 0.2f * 0.5f);
}

namespace {

// Each call makes a new material, so the frame and the base can carry different shading over the
// same texture.
ZylEngine::Tools::RefPointer<ZylGraphics::Material> woodMaterial(const ZylEngine::Math::Color& shading)
{
    auto& resources =
        dynamic_cast<ZylEngine::Services::ResourceManager&>(*ZylEngine::Core::Get().getService("ResourceManager"));
    ZylEngine::Tools::RefPointer<ZylGraphics::Material> material(new ZylGraphics::Material());
    material->setShader("core/shaders/common.shader");
    material->setTexture("diffusetexture",
                         dynamic_cast<ZylGraphics::Texture*>(resources.getFileResource(
                             "Texture", "textures/WoodCubeSide.png", false, ZylEngine::Base::TaskPriorityAverage)));
    material->setColor("shading", shading);
    material->setFloat("specularstr", 0.0f);
    return material;
}

// Does nothing for a node that was never created or has no parent, so it can be called before the
// first build. The pointer itself is not cleared.
void detach(ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode>& node)
{
    if (node)
        if (ZylGraphics::SceneNode* parent = node->getParentSceneNode())
            parent->removeChildNode(node.get());
}

} // namespace

void ProceduralInventoryExpansionComponent::createSceneRenderables(ZylGraphics::Scene* scene, ZylGraphics::SceneNode* node)
{
    auto frameMaterial = woodMaterial(ZylEngine::Math::Color(1.0f, 1.0f, 1.0f, 1.0f));
    auto baseMaterial = woodMaterial(ZylEngine::Math::Color(0.6f, 0.6f, 0.6f, 1.0f));
    // Mended: a second call left the first call's nodes under the group, drawing it twice.
    detach(mFrameNode);
    // Both old nodes must be detached before the members are given new ones, since those members
    // are the only handles this component has on them.
    detach(mBaseNode);
    mFrameGeometry = new ProceduralInventoryExpansionGeometry();
    // Sizes are scaled here, so the geometry receives final units. The eighth argument is half the
    // border plus the slot depth: with both at 1 it is 0.1 + 0.2 = 0.3.
    mFrameGeometry->build(mSlotsX, mSlotsY, mSlotWidth * 0.2f, mSlotHeight * 0.2f, mBorderThickness * 0.2f,
                          mSlotDepth * 0.2f, mCornerThickness * 0.2f,
                          float(double(mBorderThickness * 0.2f) * 0.5 + double(mSlotDepth * 0.2f)), mBorderColor,
                          mCornerColor, mBackColor);
    mFrameGeometry->setMaterial(frameMaterial.get());
    mFrameNode = scene->createSceneNode();
    mFrameNode->addRenderable(mFrameGeometry.get());
    node->addChildNode(mFrameNode.get());
    mBaseGeometry = new ProceduralInventoryExpansionBaseGeometry();
    // The base has fixed measures and colours, so it looks the same whatever the grid's size.
    mBaseGeometry->build(0.6f, 0.2f, 0.2f, ZylEngine::Math::Color(0.4f, 0.4f, 0.4f, 1.0f),
                         ZylEngine::Math::Color(1.0f, 1.0f, 1.0f, 1.0f));
    mBaseGeometry->setMaterial(baseMaterial.get());
    mBaseNode = scene->createSceneNode();
    mBaseNode->addRenderable(mBaseGeometry.get());
    node->addChildNode(mBaseNode.get());
}

// The height of all rows plus one extra unit, then scaled: 2 rows of height 1 give (2 + 1) * 0.2 =
// 0.6. A grid without rows still has a height of 0.2.
float ProceduralInventoryExpansionComponent::getInventoryGroupHeight() const
{
    return (float(mSlotsY) * mSlotHeight + 1.0f) * 0.2f;
}

} // namespace Serkala
