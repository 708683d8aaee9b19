/*
 * Keeps the items of a simulation object together with the groups that give them slots, and passes
 * changes on to the owner's client. mItems maps a key to an item instance, and the item's own
 * InventoryItemComponent records its group and slot, so occupancy is worked out from the items and
 * not stored. mGroups maps group ids to expansion instances, and mGroupOrder sets the order in
 * which they are searched. A change on the server edits these maps, flags the owner for saving and
 * sends the full contents; the client reads them back through setValue and broadcasts a message.
 * Groups and their order must be set before an item can take a free slot.
 */
#include "Serkala/Inventory/InventoryComponent.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "../SimulationLog.h"
#include "Serkala/Inventory/InventoryExpansion.h"
#include "Serkala/Inventory/InventoryItemComponent.h"
#include "Serkala/ServerCallbackFunctions.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/Guid.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/StringTools.h"

namespace Serkala {

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// Gives null both for a null instance and for one without the component, so callers need a single
// check.
InventoryItemComponent* itemOf(const SimulationObjectInstance* instance)
{
    return instance ? dynamic_cast<InventoryItemComponent*>(
                          instance->findComponent(InventoryItemComponent::getClassNameStatic()))
                    : nullptr;
}

// The component is looked up under the procedural class's name but returned as the general
// expansion type, so the code here relies only on slot counts and slot tags.
InventoryExpansionComponent* expansionOf(const SimulationObjectInstance* instance)
{
    return instance ? dynamic_cast<InventoryExpansionComponent*>(
                          instance->findComponent(ProceduralInventoryExpansionComponent::getClassNameStatic()))
                    : nullptr;
}

// Every required tag must be among the slot's tags, while extra slot tags do no harm. An empty
// requirement is accepted by any slot.
bool acceptsAll(const std::vector<std::string>& slotTags, const std::vector<std::string>& required)
{
    for (const std::string& tag : required)
        if (!ZylEngine::Tools::StringInList(tag, slotTags, true))
            return false;
    return true;
}

Variant instanceMap(const InventoryComponent::ItemMap& items)
{
    ValueMap out;
    for (const auto& [key, instance] : items)
        out[key] = Variant(static_cast<ZylEngine::Base::Object*>(instance.get()));
    return Variant(out);
}

void readInstanceMap(const Variant& value, InventoryComponent::ItemMap& into)
{
    // Entries are read into a local map and swapped in at the end, so a bad entry throws while the
    // target still holds its former contents.
    InventoryComponent::ItemMap read;
    for (const auto& [key, entry] : value.getMap()) {
        auto* instance = dynamic_cast<SimulationObjectInstance*>(entry.getSerializable());
        if (!instance)
            throw ZylEngine::Exception("An inventory entry is no simulation object instance: " + key);
        read[key] = instance;
    }
    into.swap(read);
}

} // namespace

void InventoryComponent::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("items", "", "Items", "");
    entries.emplace_back("groups", "", "Groups", "");
    entries.emplace_back("group-order", "", "Group Order", "");
}

// Each value replaces the former one as a whole; nothing is merged. Names other than these three
// are ignored, which lets the client pass in every entry of a message.
void InventoryComponent::setValue(const std::string& name, const Variant& value)
{
    if (name == "items") {
        readInstanceMap(value, mItems);
    } else if (name == "groups") {
        readInstanceMap(value, mGroups);
    } else if (name == "group-order") {
        GroupOrder order;
        // The order is a list of lists of group ids, for example [["a","b"],["c"]]. It is built
        // aside and swapped in once complete, so a failed conversion leaves the old order
        // standing.
        for (const Variant& list : value.getList()) {
            order.emplace_back();
            for (const Variant& id : list.getList())
                order.back().push_back(id.getAsString());
        }
        mGroupOrder.swap(order);
    }
}

Variant InventoryComponent::getValue(const std::string& name) const
{
    if (name == "items")
        return instanceMap(mItems);
    if (name == "groups")
        return instanceMap(mGroups);
    // Rebuilds the nested list in the shape setValue reads, so the order survives a save or a trip
    // to the client.
    if (name == "group-order") {
        ValueList order;
        for (const auto& list : mGroupOrder) {
            ValueList ids;
            for (const std::string& id : list)
                ids.push_back(Variant(id));
            order.push_back(Variant(ids));
        }
        return Variant(order);
    }
    return Variant();
}

// Adding is registered for messages between servers only, while moving is the one request taken
// from clients. The contents message is handled on the client side.
void InventoryComponent::onRegisterMessageListeners(SimulationObjectInstance& instance)
{
    using Server = MemberFunctionServerComponentMessageListener<InventoryComponent>;
    using Client = MemberFunctionClientComponentMessageListener<InventoryComponent>;
    instance.addServerToServerListener("Inventory.AddItem",
                                       new Server(&InventoryComponent::onAddInventoryItem_ServerToServer, this));
    instance.addClientToServerListener("Inventory.MoveItem",
                                       new Server(&InventoryComponent::onMoveInventoryItem_ClientToServer, this));
    instance.addServerToClientListener("Inventory.NotifyContents",
                                       new Client(&InventoryComponent::onNotifyInventory_ServerToClient, this));
}

// Tops up existing stacks of the same template first, then places the item itself, then clones of
// it, and returns the units that found no room. For 25 units with a stack limit of 10, no stack
// yet and an item that starts at one unit, the item takes 10, a first clone 10 and a second 5, so
// 0 is returned. With two free slots the result would be 5.
int InventoryComponent::addInventoryItem(SimulationObjectInstance& owner, SimulationObjectInstance* item,
                                         ServerCallbackFunctions& callbacks, int count)
{
    InventoryItemComponent* unit = itemOf(item);
    if (!unit)
        throw ZylEngine::Exception("Cannot add item to inventory - item does not have an InventoryItemComponent.");
    int left = count;
    if (unit->getMaxStackCount() > 1) {
        // findStackingSlot only names stacks below their limit, so each pass either uses up the
        // units or fills a stack and moves on to the next. An empty key means that no stack has
        // room.
        while (left > 0) {
            const std::string key = findStackingSlot(item->getSimulationObjectTemplateID());
            if (key.empty())
                break;
            left = itemOf(mItems.at(key).get())->addCount(left);
        }
    }
    // When stacking took all the units, the passed item is never stored; its units live on in the
    // other stacks.
    if (left >= 1) {
        const std::vector<std::string> tags = {unit->getSlotSizeTag()};
        std::string groupID;
        int slotIndex = 0;
        if (findEmptySlot(tags, groupID, slotIndex)) {
            RefPointer<SimulationObjectInstance> keep(item);
            mItems[ZylEngine::Platform::Guid::generateString()] = keep;
            unit->setInventoryPosition(groupID, slotIndex);
            // The placed item stands for one unit by itself, so only the rest is added to its
            // count. What addCount returns is still to be placed.
            --left;
            left = unit->addCount(left);
            // Mended: the units beyond the one placed stack were lost; they go as copies of the
            // item into further free slots, and only what finds no slot is returned.
            while (left > 0 && findEmptySlot(tags, groupID, slotIndex)) {
                RefPointer<SimulationObjectInstance> copy(item->clone());
                copy->setInstanceID(ZylEngine::Platform::Guid::generateString());
                // The clone carries over the original's position and count, so both are set anew
                // before it is stored.
                InventoryItemComponent* copied = itemOf(copy.get());
                copied->setInventoryPosition(groupID, slotIndex);
                copied->setCount(std::min(left, copied->getMaxStackCount()));
                left -= copied->getCount();
                // The copy has to be in mItems before the loop searches again, because
                // findEmptySlot derives the used slots from that map; otherwise the same slot
                // would be found twice.
                mItems[ZylEngine::Platform::Guid::generateString()] = copy;
            }
        }
    }
    // Saving and sending happen even if nothing found room, so the owner's client is brought level
    // with the server either way.
    owner.flagServerSaveDirty(0.0f);
    sendInventoryToOwnerClientInstance(owner, callbacks);
    // A negative count skips both stages above and is reported as 0 units left over.
    return std::max(left, 0);
}

// The key is that of the mItems entry, which addInventoryItem generates separately from the item's
// instance id.
SimulationObjectInstance* InventoryComponent::getInventoryItem(const std::string& key) const
{
    auto it = mItems.find(key);
    return it == mItems.end() ? nullptr : it->second.get();
}

// Null means the slot is free. An item without its component throws here, so code that gets an
// occupant back may use its InventoryItemComponent unchecked.
SimulationObjectInstance* InventoryComponent::getInventoryItemInSlot(const std::string& groupID, int slotIndex) const
{
    for (const auto& [key, item] : mItems) {
        InventoryItemComponent* unit = itemOf(item.get());
        if (!unit)
            throw ZylEngine::Exception("Item in inventory does not have an InventoryItemComponent.");
        if (unit->getGroupID() == groupID && unit->getSlotIndex() == slotIndex)
            return item.get();
    }
    return nullptr;
}

// Items without an InventoryItemComponent hold no slot and are passed over, where
// getInventoryItemInSlot throws.
bool InventoryComponent::isSlotOccupied(const std::string& groupID, int slotIndex) const
{
    for (const auto& [key, item] : mItems) {
        InventoryItemComponent* unit = itemOf(item.get());
        if (unit && unit->getGroupID() == groupID && unit->getSlotIndex() == slotIndex)
            return true;
    }
    return false;
}

// Returns the first free slot by group order and then by lowest index. If the first fitting group
// has 4 slots and 0, 1 and 3 are taken, the result is index 2 of that group. The output arguments
// are written only on success.
bool InventoryComponent::findEmptySlot(const std::vector<std::string>& tags, std::string& groupID,
                                       int& slotIndex) const
{
    // The occupied slots once per search, instead of a walk over every item for every slot.
    std::unordered_map<std::string, std::unordered_set<int>> occupied;
    for (const auto& [key, item] : mItems)
        if (InventoryItemComponent* unit = itemOf(item.get()))
            occupied[unit->getGroupID()].insert(unit->getSlotIndex());
    for (const auto& list : mGroupOrder) {
        for (const std::string& id : list) {
            // Mended: an id of the order without a group (after a clear) threw the map's
            // out-of-range error; it is skipped.
            auto group = mGroups.find(id);
            if (group == mGroups.end())
                continue;
            InventoryExpansionComponent* expansion = expansionOf(group->second.get());
            if (!expansion)
                throw ZylEngine::Exception("Inventory group does not have an ProceduralInventoryExpansionComponent.");
            // A group that refuses the tags is skipped as a whole, since the tags belong to the
            // expansion and not to single slots.
            if (!acceptsAll(expansion->getSlotTags(), tags))
                continue;
            auto used = occupied.find(id);
            const int slots = expansion->getSlotCount();
            for (int i = 0; i < slots; ++i) {
                // A group missing from the map of used slots holds no items, so its first slot is
                // free.
                if (used == occupied.end() || !used->second.count(i)) {
                    groupID = id;
                    slotIndex = i;
                    return true;
                }
            }
        }
    }
    return false;
}

// Returns the key of a stack with the same template and room left, or an empty string if there is
// none.
std::string InventoryComponent::findStackingSlot(const std::string& templateID) const
{
    for (const auto& [key, item] : mItems) {
        InventoryItemComponent* unit = itemOf(item.get());
        if (unit && item->getSimulationObjectTemplateID() == templateID && unit->getCount() < unit->getMaxStackCount())
            return key;
    }
    return std::string();
}

// Says whether a slot exists and fits the item, not whether it is free. The group must be known
// and also appear in the group order, the index must lie within the slot count, and the slot tags
// must include the item's size tag. moveInventoryItem asks this for the target, and in a swap for
// the source slot too.
bool InventoryComponent::slotTakes(const std::string& groupID, int slotIndex, const InventoryItemComponent& item) const
{
    auto group = mGroups.find(groupID);
    if (group == mGroups.end())
        return false;
    bool ordered = false;
    for (const auto& list : mGroupOrder)
        ordered = ordered || std::find(list.begin(), list.end(), groupID) != list.end();
    InventoryExpansionComponent* expansion = expansionOf(group->second.get());
    return ordered && expansion && slotIndex >= 0 && slotIndex < expansion->getSlotCount() &&
           acceptsAll(expansion->getSlotTags(), {item.getSlotSizeTag()});
}

// Moves all or part of a stack to another slot. Depending on what is there, it merges with a stack
// of the same template, swaps places with a different item, moves whole into a free slot or splits
// off a copy.
void InventoryComponent::moveInventoryItem(SimulationObjectInstance& owner, const std::string& key, int count,
                                           const std::string& groupID, int slotIndex,
                                           ServerCallbackFunctions& callbacks)
{
    auto found = mItems.find(key);
    // An unknown key ends the move without any message to the client.
    if (found == mItems.end())
        return;
    // This reference keeps the item alive when its entry is erased in the merge below.
    RefPointer<SimulationObjectInstance> item = found->second;
    InventoryItemComponent* unit = itemOf(item.get());
    if (!unit)
        return;
    const std::string fromGroup = unit->getGroupID();
    const int fromSlot = unit->getSlotIndex();
    // Mended: a move onto the item's own slot merged the stack with itself.
    if (fromGroup == groupID && fromSlot == slotIndex)
        return;
    // Mended: the target was stored as given, whatever group, slot or size it named.
    if (!slotTakes(groupID, slotIndex, *unit)) {
        // The refused move changed nothing on the server, so sending the contents puts the client
        // back in line with it.
        sendInventoryToOwnerClientInstance(owner, callbacks);
        return;
    }
    SimulationObjectInstance* occupant = getInventoryItemInSlot(groupID, slotIndex);
    // Limited to 1 up to the stack's size: with 5 units, a count of 99 moves 5, and a count of 0
    // or -3 moves 1.
    const int moved = std::max(std::min(count, unit->getCount()), 1);

    if (occupant && occupant->getSimulationObjectTemplateID() == item->getSimulationObjectTemplateID()) {
        // Units that do not fit stay with the source. Moving 6 of 6 onto a stack of 7 with a limit
        // of 10 overflows by 3, so kept is 6 - 6 + 3 = 3; with no overflow it is 0 and the source
        // entry goes.
        const int overflow = itemOf(occupant)->addCount(moved);
        const int kept = unit->getCount() - moved + overflow;
        if (kept <= 0)
            mItems.erase(key);
        else
            unit->setCount(kept);
    } else if (occupant) {
        // A swap exchanges whole stacks and disregards the requested count, since the source slot
        // cannot hold a remainder and the other item at once.
        InventoryItemComponent* other = itemOf(occupant);
        // The displaced item must fit the source slot as well. This is checked before either
        // position changes, so a refusal leaves both items in place.
        if (!slotTakes(fromGroup, fromSlot, *other)) {
            sendInventoryToOwnerClientInstance(owner, callbacks);
            return;
        }
        unit->setInventoryPosition(groupID, slotIndex);
        other->setInventoryPosition(fromGroup, fromSlot);
    } else if (moved == unit->getCount()) {
        unit->setInventoryPosition(groupID, slotIndex);
    } else {
        // A split: moving 2 of 5 units leaves 3 in the original and puts 2 in the copy. The copy
        // gets its own key in mItems.
        unit->setCount(unit->getCount() - moved);
        RefPointer<SimulationObjectInstance> copy(item->clone());
        // Mended: the split copy kept the original's instance id.
        copy->setInstanceID(ZylEngine::Platform::Guid::generateString());
        InventoryItemComponent* copied = itemOf(copy.get());
        copied->setCount(moved);
        copied->setInventoryPosition(groupID, slotIndex);
        mItems[ZylEngine::Platform::Guid::generateString()] = copy;
    }
    owner.flagServerSaveDirty(0.0f);
    sendInventoryToOwnerClientInstance(owner, callbacks);
}

void InventoryComponent::useInventoryItem(SimulationObjectInstance& owner, ServerCallbackFunctions& callbacks)
{
    sendInventoryToOwnerClientInstance(owner, callbacks);
}

void InventoryComponent::dropInventoryItem(SimulationObjectInstance& owner, const std::string&,
                                           ServerCallbackFunctions& callbacks)
{
    sendInventoryToOwnerClientInstance(owner, callbacks);
}

// Removes the whole stack whatever its count. An unknown key or an empty entry changes nothing and
// sends nothing.
void InventoryComponent::destroyInventoryItem(SimulationObjectInstance& owner, const std::string& key,
                                              ServerCallbackFunctions& callbacks)
{
    auto found = mItems.find(key);
    if (found == mItems.end() || !found->second)
        return;
    mItems.erase(found);
    owner.flagServerSaveDirty(0.0f);
    sendInventoryToOwnerClientInstance(owner, callbacks);
}

void InventoryComponent::clearInventory(SimulationObjectInstance& owner, ServerCallbackFunctions& callbacks)
{
    // mGroupOrder keeps its ids, but with no groups behind them findEmptySlot finds nothing, so
    // new items have no slot until groups are set again.
    mItems.clear();
    mGroups.clear();
    // Mended: the clear was not saved, so it came undone at the next start.
    owner.flagServerSaveDirty(0.0f);
    sendInventoryToOwnerClientInstance(owner, callbacks);
}

void InventoryComponent::sendToOwner(SimulationObjectInstance& owner, const std::string& messageType,
                                     const ValueMap& values, ServerCallbackFunctions& callbacks)
{
    callbacks.sendMessageToOwnerClientInstance(owner, messageType, values);
}

// Sends the complete state and not just the change, under the names setValue knows, so the client
// can apply each entry as it comes.
void InventoryComponent::sendInventoryToOwnerClientInstance(SimulationObjectInstance& owner,
                                                            ServerCallbackFunctions& callbacks)
{
    ValueMap values;
    values["group-order"] = getValue("group-order");
    values["groups"] = getValue("groups");
    values["items"] = getValue("items");
    sendToOwner(owner, "Inventory.NotifyContents", values, callbacks);
}

void InventoryComponent::onAddInventoryItem_ServerToServer(const std::string&, const ValueMap& values,
                                                           SimulationObjectInstance& instance,
                                                           ServerCallbackFunctions& callbacks)
{
    const std::string templateID = ZylEngine::Tools::getValueFromMap(values, "template-id").getAsString();
    // A message without a count adds one unit.
    const int count = ZylEngine::Tools::getValueFromMap(values, "count", Variant(1)).getAsInteger();
    // The pointer holds the new item during the call. If all units went into existing stacks or no
    // slot was free, the inventory keeps no reference and the item is released on return.
    RefPointer<SimulationObjectInstance> item(
        new SimulationObjectInstance(ZylEngine::Platform::Guid::generateString(), templateID, "default"));
    const int left = addInventoryItem(instance, item.get(), callbacks, count);
    if (left > 0)
        logSimulationEvent("Inventory of " + instance.getInstanceID() + " had no room for " +
                           ZylEngine::Tools::IntToString(left) + " of " + templateID + ".");
}

void InventoryComponent::onMoveInventoryItem_ClientToServer(const std::string&, const ValueMap& values,
                                                            SimulationObjectInstance& instance,
                                                            ServerCallbackFunctions& callbacks)
{
    // Mended: any signed-in client could move the items of any object; only the owner's
    // session, which the server marks "owned", may.
    auto owned = values.find("owned");
    // The type is checked before the value, so a number or text under this name is not converted
    // into a yes.
    if (owned == values.end() || owned->second.getType() != ZylEngine::Tools::Variant::ValueType::Bool ||
        !owned->second.getBool())
        return;
    // Despite its name, this value is used as a key of mItems and not compared with instance ids.
    const std::string key = ZylEngine::Tools::getValueFromMap(values, "item-instance-id").getAsString();
    const std::string groupID = ZylEngine::Tools::getValueFromMap(values, "group-id").getAsString();
    const int slotIndex = ZylEngine::Tools::getValueFromMap(values, "slot-index").getAsInteger();
    const int count = ZylEngine::Tools::getValueFromMap(values, "count").getAsInteger();
    // Group, slot and count go on as the client sent them; moveInventoryItem checks the slot and
    // limits the count.
    moveInventoryItem(instance, key, count, groupID, slotIndex, callbacks);
}

void InventoryComponent::onNotifyInventory_ServerToClient(const std::string&, const ValueMap& values,
                                                          SimulationObjectInstance&, ClientCallbackFunctions&)
{
    for (const auto& [key, value] : values)
        setValue(key, value);
    // The contents are already updated when the broadcast goes out, so a listener that reads the
    // inventory sees the new state. Without a core or a message service the update still counts
    // and only the broadcast is left out.
    if (auto* core = ZylEngine::Core::GetPointer())
        if (auto* messages = dynamic_cast<ZylEngine::Services::MessageService*>(core->findService("MessageService")))
            messages->broadcastMessage("Serkala.GameState.Inventory.OnInventoryChanged", ValueMap());
}

} // namespace Serkala
