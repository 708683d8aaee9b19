// Inventory values as saved files and clients deliver them: JSON read into an inventory's
// "items", "groups" and "group-order" (objects not created from outside bytes), then the same
// map taken as the values of a move.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Serkala/Inventory/InventoryComponent.h"
#include "Serkala/Inventory/InventoryItemComponent.h"
#include "Serkala/ServerCallbackFunctions.h"
#include "SimulationFuzzCore.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

namespace {

class NoServer : public Serkala::ServerCallbackFunctions {
public:
    NoServer() : Serkala::ServerCallbackFunctions(nullptr) {}
    // The inventory sends its contents to the owner's client: without a server they go nowhere.
    void sendMessageToOwnerClientInstance(const Serkala::SimulationObjectInstance&, const std::string&,
                                          const ZylEngine::Tools::ValueMap&) override
    {
    }
    void sendMessageToAllClientInstances(const Serkala::SimulationObjectInstance&, const std::string&,
                                         const ZylEngine::Tools::ValueMap&) override
    {
    }
    Serkala::ServerSimulationService& getServerSimulationService() override { std::abort(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimulationFuzz::core();
    ZylEngine::Tools::ValueMap values;
    try {
        ZylEngine::Tools::readValueMapFromJSON(std::string(reinterpret_cast<const char*>(data), size), values);
    } catch (const ZylEngine::Exception&) {
        return 0;
    }
    ZylEngine::Tools::RefPointer<Serkala::InventoryComponent> inventory(new Serkala::InventoryComponent());
    ZylEngine::Tools::RefPointer<Serkala::InventoryItemComponent> item(new Serkala::InventoryItemComponent());
    for (const auto& [key, value] : values) {
        try {
            inventory->setValue(key, value);
        } catch (const ZylEngine::Exception&) {
        }
        try {
            item->setValue(key, value);
        } catch (const ZylEngine::Exception&) {
        }
    }
    if (item->getCount() < 0 || item->getCount() > item->getMaxStackCount() || item->addCount(3) > 3)
        std::abort(); // units made from nothing
    ZylEngine::Tools::RefPointer<Serkala::SimulationObjectInstance> owner(new Serkala::SimulationObjectInstance());
    NoServer server;
    try {
        auto get = [&](const char* key) { return ZylEngine::Tools::getValueFromMap(values, key); };
        inventory->moveInventoryItem(*owner, get("item-instance-id").getAsString(), get("count").getAsInteger(),
                                     get("group-id").getAsString(), get("slot-index").getAsInteger(), server);
    } catch (const ZylEngine::Exception&) {
    }
    return 0;
}
