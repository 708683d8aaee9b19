#pragma once

#include <string>
#include <vector>

#include "Serkala/SimulationObjectComponent.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylGraphics/Scene/SceneNode.h"

namespace ZylGraphics {
class Scene;
}

namespace Serkala {

class ProceduralInventoryExpansionGeometry;
class ProceduralInventoryExpansionBaseGeometry;

/// One slot record of an expansion.
class InventoryExpansionSlot : public ZylEngine::Base::RefCounted {
public:
    ZylEngine::Math::Vector3 mPosition{0.0f, 0.0f, 0.0f};
    std::string mFirst;
    std::string mSecond;
};

/// What an inventory group offers: its slots, where they lie, how large they are and which
/// size tags they accept.
class InventoryExpansionComponent : public SimulationObjectComponent {
public:
    void getValueList(std::vector<ObjectValueEntry>&) const override {}
    void setValue(const std::string&, const ZylEngine::Tools::Variant&) override {}
    ZylEngine::Tools::Variant getValue(const std::string&) const override { return {}; }

    /// Builds the group's renderables under the node.
    virtual void createSceneRenderables(ZylGraphics::Scene* scene, ZylGraphics::SceneNode* node) = 0;
    virtual ZylEngine::Math::Vector3 getSlotPosition(int index) = 0;
    virtual int getSlotCount() const = 0;
    virtual ZylEngine::Math::Vector3 getSlotSize(int index) = 0;
    virtual const std::vector<std::string>& getSlotTags() const = 0;

protected:
    std::vector<ZylEngine::Tools::RefPointer<InventoryExpansionSlot>> mSlots;
};

/// A grid of slots-x × slots-y equal slots; lengths are in layout units of 0.2 world units.
class ProceduralInventoryExpansionComponent : public InventoryExpansionComponent {
public:
    /// The largest grid whose frame fits 16-bit indices (65,535 vertices): 29 × 29.
    static constexpr int MaxFrameVertices = 65535;

    ProceduralInventoryExpansionComponent();
    ~ProceduralInventoryExpansionComponent() override;
    static void* factory(const ZylEngine::Tools::ValueMap& values);
    static std::string getClassNameStatic() { return "ProceduralInventoryExpansionComponent"; }
    std::string getClassName() const override { return getClassNameStatic(); }

    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    /// A slots-x or slots-y below 0, or one whose frame would pass 65,535 vertices, is logged
    /// and refused: the old value stays.
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;

    /// The frame and the base block, each under a new node of the scene added to the node; the
    /// nodes of an earlier call are taken off first.
    void createSceneRenderables(ZylGraphics::Scene* scene, ZylGraphics::SceneNode* node) override;
    ProceduralInventoryExpansionGeometry* getFrameGeometry() const { return mFrameGeometry.get(); }
    ProceduralInventoryExpansionBaseGeometry* getBaseGeometry() const { return mBaseGeometry.get(); }
    ZylGraphics::SceneNode* getFrameNode() const { return mFrameNode.get(); }
    ZylGraphics::SceneNode* getBaseNode() const { return mBaseNode.get(); }

    /// Throws `ZylEngine::Exception` "Slot Index out of range." outside 0 … count − 1.
    ZylEngine::Math::Vector3 getSlotPosition(int index) override;
    int getSlotCount() const override { return mSlotsX * mSlotsY; }
    ZylEngine::Math::Vector3 getSlotSize(int index) override;
    const std::vector<std::string>& getSlotTags() const override { return mSlotTags; }
    virtual float getInventoryGroupHeight() const;

    /// Vertices of the frame of a grid, with or without a back panel.

private:
    int mSlotsX = 0;
    int mSlotsY = 0;
    std::string mSlotType;
    float mSlotHeight = 0.0f;
    float mSlotWidth = 0.0f;
    float mSlotDepth = 0.0f;
    float mBorderThickness = 0.0f;
    float mCornerThickness = 0.0f;
    ZylEngine::Math::Color mBackColor{0.0f, 0.0f, 0.0f, 0.0f};
    ZylEngine::Math::Color mBorderColor{0.0f, 0.0f, 0.0f, 0.0f};
    ZylEngine::Math::Color mCornerColor{0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<std::string> mSlotTags;
    ZylEngine::Tools::RefPointer<ProceduralInventoryExpansionBaseGeometry> mBaseGeometry;
    ZylEngine::Tools::RefPointer<ProceduralInventoryExpansionGeometry> mFrameGeometry;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mFrameNode;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mBaseNode;
};

} // namespace Serkala
