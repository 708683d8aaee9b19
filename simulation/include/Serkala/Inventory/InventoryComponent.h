#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "Serkala/SimulationObjectComponent.h"
#include "Serkala/SimulationObjectInstance.h"

namespace Serkala {

class InventoryItemComponent;

/// An object's inventory: item stacks (whole instances with an item component) in the slots of
/// group instances (with an expansion component), searched in the group order. The server owns
/// it and sends the whole contents to the owner's client after every change.
class InventoryComponent : public SimulationObjectComponent {
public:
    using ItemMap = std::map<std::string, ZylEngine::Tools::RefPointer<SimulationObjectInstance>>;
    using GroupOrder = std::list<std::list<std::string>>;

    InventoryComponent() = default;
    static void* factory(const ZylEngine::Tools::ValueMap&) { return new InventoryComponent(); }
    static std::string getClassNameStatic() { return "InventoryComponent"; }
    std::string getClassName() const override { return getClassNameStatic(); }

    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;
    void onRegisterMessageListeners(SimulationObjectInstance& instance) override;

    ItemMap& getInventory() { return mItems; }
    virtual const ItemMap& getGroups() const { return mGroups; }
    const GroupOrder& getGroupOrder() const { return mGroupOrder; }

    /// Puts count units of the item into the inventory: onto stacks of its template first, then
    /// the item itself and copies of it into free slots. Returns the units that found no place.
    /// Throws `ZylEngine::Exception` for an item without an item component.
    virtual int addInventoryItem(SimulationObjectInstance& owner, SimulationObjectInstance* item,
                                 ServerCallbackFunctions& callbacks, int count);
    SimulationObjectInstance* getInventoryItem(const std::string& key) const;
    SimulationObjectInstance* getInventoryItemInSlot(const std::string& groupID, int slotIndex) const;
    bool isSlotOccupied(const std::string& groupID, int slotIndex) const;
    /// The first free slot, in group order, whose group accepts every tag.
    bool findEmptySlot(const std::vector<std::string>& tags, std::string& groupID, int& slotIndex) const;
    std::string findStackingSlot(const std::string& templateID) const;
    /// Moves, merges, swaps or splits a stack. A target that is no slot of a group in the group
    /// order, or whose tags refuse the item (or, for a swap, the occupant), changes nothing and
    /// the contents are sent again; a move onto the item's own slot does nothing.
    void moveInventoryItem(SimulationObjectInstance& owner, const std::string& key, int count,
                           const std::string& groupID, int slotIndex, ServerCallbackFunctions& callbacks);
    void useInventoryItem(SimulationObjectInstance& owner, ServerCallbackFunctions& callbacks);
    void dropInventoryItem(SimulationObjectInstance& owner, const std::string& key, ServerCallbackFunctions& callbacks);
    void destroyInventoryItem(SimulationObjectInstance& owner, const std::string& key,
                              ServerCallbackFunctions& callbacks);
    void clearInventory(SimulationObjectInstance& owner, ServerCallbackFunctions& callbacks);

protected:
    /// Hands "Inventory.NotifyContents" to the owner's client only, so no other client ever sees
    /// the contents.
    virtual void sendToOwner(SimulationObjectInstance& owner, const std::string& messageType,
                             const ZylEngine::Tools::ValueMap& values, ServerCallbackFunctions& callbacks);

private:
    void sendInventoryToOwnerClientInstance(SimulationObjectInstance& owner, ServerCallbackFunctions& callbacks);
    /// Whether the group is in the groups and the order, the slot in range and its tags take
    /// the item.
    bool slotTakes(const std::string& groupID, int slotIndex, const InventoryItemComponent& item) const;
    void onAddInventoryItem_ServerToServer(const std::string& type, const ZylEngine::Tools::ValueMap& values,
                                           SimulationObjectInstance& instance, ServerCallbackFunctions& callbacks);
    void onMoveInventoryItem_ClientToServer(const std::string& type, const ZylEngine::Tools::ValueMap& values,
                                            SimulationObjectInstance& instance, ServerCallbackFunctions& callbacks);
    void onNotifyInventory_ServerToClient(const std::string& type, const ZylEngine::Tools::ValueMap& values,
                                          SimulationObjectInstance& instance, ClientCallbackFunctions& callbacks);

    ItemMap mItems;
    ItemMap mGroups;
    GroupOrder mGroupOrder;
};

} // namespace Serkala
