/*
 * Holds an item's place in an inventory, its slot look and its stack count, and exposes them as
 * named values. The names in getValueList, setValue and getValue have to agree for a value to
 * survive being read and written back. Changes to the count or its maximum keep the count from
 * rising above the maximum, which is what addCount relies on when it works out the free room.
 */
#include "Serkala/Inventory/InventoryItemComponent.h"

#include <algorithm>
#include <map>

namespace Serkala {

using ZylEngine::Math::Color;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::Variant;

void InventoryItemComponent::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("group-id", "text", "Group ID", "");
    entries.emplace_back("slot-index", "int", "Slot Index", "");
    entries.emplace_back("slot-color", "color", "Slot Color", "");
    entries.emplace_back("slot-fit-scalar", "vector3", "Slot Fit Scalar", "");
    entries.emplace_back("slot-types", "stringlist", "Slot Types", "");
    entries.emplace_back("slot-size-tag", "text", "Slot Size Tag", "");
    entries.emplace_back("display-rotations", "vector3", "Inventory Display Rotation Angles", "");
    entries.emplace_back("count", "int", "Count", "");
    entries.emplace_back("max-count", "int", "Max Stack Count", "");
}

// Names that match no branch are ignored without an error.
void InventoryItemComponent::setValue(const std::string& name, const Variant& value)
{
    if (name == "group-id") {
        mGroupID = value.getAsString();
    } else if (name == "slot-index") {
        mSlotIndex = value.getAsInteger();
    } else if (name == "slot-color") {
        mSlotColor = value.getAsColor();
    } else if (name == "slot-fit-scalar") {
        mSlotFitScalar = value.getVector3();
    } else if (name == "slot-types") {
        // The list replaces the old types instead of adding to them, and it is built aside first
        // so that a failing conversion leaves the old types whole.
        std::vector<std::string> types;
        for (const Variant& entry : value.getList())
            types.push_back(entry.getAsString());
        mSlotTypes = std::move(types);
    } else if (name == "slot-size-tag") {
        mSlotSizeTag = value.getAsString();
    } else if (name == "display-rotations") {
        mDisplayRotations = value.getVector3();
    } else if (name == "count") {
        // Clamped against the maximum held at this moment, so a larger max-count has to be set
        // before the count: 20 set under a maximum of 10 is stored as 10.
        setCount(value.getAsInteger());
    } else if (name == "max-count") {
        // Mended: a max-count below 1 or a count above it (from a saved file or forged values)
        // let the stack arithmetic hand out more units than were added.
        mMaxStackCount = std::max(value.getAsInteger(), 1);
        mCount = std::min(mCount, mMaxStackCount);
    }
}

Variant InventoryItemComponent::getValue(const std::string& name) const
{
    if (name == "group-id")
        return Variant(mGroupID);
    if (name == "slot-index")
        return Variant(mSlotIndex);
    if (name == "slot-color")
        return Variant(mSlotColor);
    if (name == "slot-fit-scalar")
        return Variant(mSlotFitScalar);
    if (name == "slot-types") {
        ValueList types;
        for (const std::string& type : mSlotTypes)
            types.push_back(Variant(type));
        return Variant(types);
    }
    if (name == "slot-size-tag")
        return Variant(mSlotSizeTag);
    if (name == "display-rotations")
        return Variant(mDisplayRotations);
    if (name == "count")
        return Variant(mCount);
    if (name == "max-count")
        return Variant(mMaxStackCount);
    return Variant();
}

void InventoryItemComponent::setInventoryPosition(const std::string& groupID, int slotIndex)
{
    mGroupID = groupID;
    mSlotIndex = slotIndex;
}

// Out-of-range counts are pulled to the nearest bound; a negative one becomes 0.
void InventoryItemComponent::setCount(int count)
{
    mCount = std::clamp(count, 0, mMaxStackCount);
}

// Adds as many units as fit and returns those left over, which the caller still has to place. With
// 7 of 10 held, adding 5 fills the stack and returns 2. Zero or negative amounts change nothing
// and return 0, so this cannot be used to remove units.
int InventoryItemComponent::addCount(int n)
{
    if (n <= 0)
        return 0;
    // Comparing against the free room avoids forming mCount + n, which could overflow an int.
    const long room = long(mMaxStackCount) - long(mCount);
    if (long(n) > room) {
        mCount = mMaxStackCount;
        return int(long(n) - room);
    }
    mCount += n;
    return 0;
}

Color InventoryItemComponent::getSlotColor() const
{
    // An alpha of zero means that no colour was chosen for the item, and the types decide instead.
    if (mSlotColor.a > 0.0f)
        return mSlotColor;
    static const std::map<std::string, Color> colours = {
        {"ingredient", Color(1.0f, 0.75f, 0.1f, 0.25f)}, {"food", Color(0.0f, 1.0f, 0.75f, 0.25f)},
        {"fish", Color(0.0f, 0.5f, 1.0f, 0.25f)},        {"fishing", Color(0.0f, 0.5f, 1.0f, 0.25f)},
        {"gear", Color(0.5f, 0.5f, 0.5f, 0.35f)},        {"tent", Color(0.4f, 0.0f, 0.8f, 0.25f)},
        {"fuel", Color(0.0f, 1.0f, 0.0f, 0.25f)},        {"resource", Color(0.0f, 0.0f, 0.0f, 0.35f)},
        {"wood", Color(0.0f, 1.0f, 0.0f, 0.25f)},        {"magic", Color(0.5f, 0.0f, 1.0f, 0.25f)},
    };
    // Searched from the back, so the last type with a known colour wins: "food" followed by "fish"
    // gives the fish colour, and unknown types are passed over.
    for (auto type = mSlotTypes.rbegin(); type != mSlotTypes.rend(); ++type) {
        auto found = colours.find(*type);
        if (found != colours.end())
            return found->second;
    }
    return Color(1.0f, 0.0f, 0.0f, 0.5f);
}

} // namespace Serkala
