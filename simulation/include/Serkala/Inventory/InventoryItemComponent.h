#pragma once

#include <string>
#include <vector>

#include "Serkala/SimulationObjectComponent.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Vector3.h"

namespace Serkala {

/// Makes an object an inventory item: where it lies (group and slot), how many units its stack
/// holds and may hold, which slots it fits and how it is shown in a slot.
class InventoryItemComponent : public SimulationObjectComponent {
public:
    InventoryItemComponent() = default;
    static void* factory(const ZylEngine::Tools::ValueMap&) { return new InventoryItemComponent(); }
    static std::string getClassNameStatic() { return "InventoryItemComponent"; }
    std::string getClassName() const override { return getClassNameStatic(); }

    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    /// Counts are kept within 0 … max-count, and a max-count below 1 counts as 1.
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;
    bool getStatisticAffectors(const std::string&, float&, float&, float&, float&) override { return false; }

    const std::string& getGroupID() const { return mGroupID; }
    int getSlotIndex() const { return mSlotIndex; }
    void setInventoryPosition(const std::string& groupID, int slotIndex);
    int getCount() const { return mCount; }
    int getMaxStackCount() const { return mMaxStackCount; }
    void setCount(int count);
    /// Adds up to the free room of the stack; returns the units that did not fit. Units are
    /// never made from nothing: a negative n adds nothing.
    int addCount(int n);
    /// The explicit colour when its alpha is above 0, else the colour of the last listed type
    /// the table knows, else red.
    ZylEngine::Math::Color getSlotColor() const;
    const ZylEngine::Math::Vector3& getSlotFitScalar() const { return mSlotFitScalar; }
    const ZylEngine::Math::Vector3& getDisplayRotations() const { return mDisplayRotations; }
    const std::string& getSlotSizeTag() const { return mSlotSizeTag; }
    /// The item's types: its slot types.
    const std::vector<std::string>& getItemTypes() const { return mSlotTypes; }

private:
    std::string mGroupID;
    int mSlotIndex = 0;
    std::vector<std::string> mSlotTypes;
    int mMaxStackCount = 1;
    int mCount = 1;
    ZylEngine::Math::Color mSlotColor{0.0f, 0.0f, 0.0f, 0.0f};
    ZylEngine::Math::Vector3 mSlotFitScalar{1.0f, 1.0f, 1.0f};
    ZylEngine::Math::Vector3 mDisplayRotations{0.0f, 0.0f, 0.0f};
    std::string mSlotSizeTag = "small";
};

} // namespace Serkala
