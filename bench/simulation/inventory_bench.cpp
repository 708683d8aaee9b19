// The inventory's free-slot search over 100 groups of 50 slots (80 of them for large items
// only) holding 1,000 items, with only the last small slot free, against a plain scan of an
// occupancy array built from the same items in the same call. After every round, untimed, both
// answers must be that last small slot; another answer stops the benchmark and the program exits
// with status 1.
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../support/BenchCompare.h"
#include "../support/Check.h"
#include "Serkala/Inventory/InventoryComponent.h"
#include "Serkala/Inventory/InventoryExpansion.h"
#include "Serkala/Inventory/InventoryItemComponent.h"
#include "Serkala/SimulationObjectTemplate.h"
#include "support/SimulationTestSupport.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

using namespace Serkala;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

// Builds the inventory once, then hands two lambdas and a check to checkedCompare. The lambdas
// share state with the check through foundGroup, foundSlot and plainFound: each side writes its
// answer there, and the check reads and resets them.
static void BM_FindEmptySlot(benchmark::State& state)
{
    // Declared first, so it is destroyed after every other local of this function, including the
    // objects built while its services were registered.
    ZylEngine::Core core("InventoryBench");
    core.addService("LogService", new ZylEngine::Services::LogService());
    core.addService("MessageService", new ZylEngine::Services::MessageService());
    core.addService("ClassFactory", new ZylEngine::Services::ClassFactory());
    core.addService("ResourceManager", new ZylEngine::Services::ResourceManager());
    SimulationTest::registerSimulationLibrary(core);
    SimulationObjectInstance::TemplateMap templates;
    for (const auto& [id, text] : std::map<std::string, std::string>{{"small.json", R"({"components": {"bag": "ProceduralInventoryExpansionComponent"},
                         "states": {"default": {"values": {"bag.slots-x": 10 , "bag.slots-y": 5 , "bag.slot-tags": ["small"]}}}})"},
                      {"large.json", R"({"components": {"bag": "ProceduralInventoryExpansionComponent"},
                         "states": {"default": {"values": {"bag.slots-x": 10 , "bag.slots-y": 5 , "bag.slot-tags": ["large"]}}}})"},
                      {"gem.json", R"({"components": {"item": "InventoryItemComponent"}, "states": {"default": {"values": {}}}})"}}) {
        ValueMap values;
        ZylEngine::Tools::readValueMapFromJSON(text, values);
        templates[id] = new SimulationObjectTemplate(values);
    }
    SimulationObjectInstance::setSimulationObjectTemplates(templates);
    RefPointer<InventoryComponent> inventory(new InventoryComponent());
    ValueMap groups;
    ValueList order;
    std::vector<std::string> ids;
    for (int g = 0; g < 100; ++g) {
        // Counting from 1000 gives every id four digits, so g1000 to g1099 sort as text in the
        // same order as by index.
        const std::string id = "g" + std::to_string(1000 + g);
        ids.push_back(id);
        // Groups 0 to 79 take the large template and 80 to 99 the small one, so the groups that
        // fit come last in the order.
        groups[id] = Variant(static_cast<ZylEngine::Base::Object*>(
            new SimulationObjectInstance(id, g < 80 ? "large.json" : "small.json", "default")));
        order.push_back(Variant(ValueList{Variant(id)}));
    }
    inventory->setValue("groups", Variant(groups));
    inventory->setValue("group-order", Variant(ValueList{Variant(order)}));
    ValueList flat;
    for (const auto& id : ids)
        flat.push_back(Variant(id));
    inventory->setValue("group-order", Variant(ValueList{Variant(flat)}));
    // Writes the item straight into the inventory's map, so its position has to be set on the item
    // itself. The cast result is used at once, which relies on gem.json declaring an
    // InventoryItemComponent. A distinct n gives a distinct key.
    auto place = [&](const std::string& group, int slot, int n) {
        RefPointer<SimulationObjectInstance> item(new SimulationObjectInstance("i" + std::to_string(n), "gem.json", "default"));
        dynamic_cast<InventoryItemComponent*>(item->findComponent("InventoryItemComponent"))->setInventoryPosition(group, slot);
        inventory->getInventory()["k" + std::to_string(100000 + n)] = item;
    };
    int n = 0;
    // The 20 small groups have 1,000 slots, and n < 999 leaves one of them empty: item 998 lands
    // in group 99, slot 48, and slot 49 is skipped.
    for (int g = 80; g < 100; ++g)
        for (int slot = 0; slot < 50 && n < 999; ++slot)
            place(ids[g], slot, n++);
    // The thousandth item goes into a large group, which brings the count to 1,000 without taking
    // the free small slot.
    place(ids[0], 0, n++);

    std::string foundGroup;
    int foundSlot = -1;
    int plainFound = -1;
    const std::vector<std::string> tags = {"small"};
    // Both must find the one free small slot: the last of the last group.
    const auto check = [&]() -> std::string {
        // Stays empty when both answers are right; otherwise it holds the message for the first
        // mismatch.
        std::string wrong;
        if (foundGroup != ids[99] || foundSlot != 49)
            wrong = "the search found slot " + std::to_string(foundSlot) + " of \"" + foundGroup + "\", not 49 of \"" +
                    ids[99] + "\"";
        else if (plainFound != 99 * 50 + 49)
            wrong = "the plain scan found slot " + std::to_string(plainFound) + " (group x 50 + slot), not " +
                    std::to_string(99 * 50 + 49);
        // Reset after the message is built, so a side that writes nothing in the next round cannot
        // pass with an old answer.
        foundGroup.clear();
        foundSlot = -1;
        plainFound = -1;
        return wrong;
    };
    ZylBench::checkedCompare(
        state,
        [&] {
            inventory->findEmptySlot(tags, foundGroup, foundSlot);
            benchmark::DoNotOptimize(foundSlot);
        },
        [&] {
            // The same answer from an occupancy array of group index × slot, built from the items.
            std::map<std::string, int> index;
            // The index and the occupancy array are rebuilt inside the lambda, so their cost
            // counts towards the plain scan.
            for (size_t g = 0; g < ids.size(); ++g)
                index[ids[g]] = int(g);
            std::vector<char> used(ids.size() * 50, 0);
            for (const auto& [key, item] : inventory->getInventory()) {
                auto* unit = dynamic_cast<InventoryItemComponent*>(item->findComponent("InventoryItemComponent"));
                auto at = index.find(unit->getGroupID());
                // Skips items of unknown groups or with slots outside 0 to 49, which keeps the
                // write inside the 5,000 flags. Group 80, slot 3 sets flag 80 * 50 + 3 = 4003.
                if (at != index.end() && unit->getSlotIndex() >= 0 && unit->getSlotIndex() < 50)
                    used[size_t(at->second) * 50 + size_t(unit->getSlotIndex())] = 1;
            }
            int found = -1;
            // The break below leaves only the slot loop; found < 0 is what ends this one.
            for (size_t g = 0; g < ids.size() && found < 0; ++g) {
                auto* bag = dynamic_cast<ProceduralInventoryExpansionComponent*>(
                    inventory->getGroups().at(ids[g])->findComponent("ProceduralInventoryExpansionComponent"));
                // The whole tag list must be equal, so the 80 large groups are passed over without
                // reading their flags.
                if (bag->getSlotTags() != tags)
                    continue;
                for (int slot = 0; slot < 50; ++slot)
                    if (!used[g * 50 + size_t(slot)]) {
                        found = int(g * 50) + slot;
                        break;
                    }
            }
            benchmark::DoNotOptimize(found);
            plainFound = found;
        },
        check);
    // Drops this reference while the templates are still set. The template table is set through a
    // static call and would otherwise outlast this function, so it is emptied next.
    inventory = nullptr;
    SimulationObjectInstance::setSimulationObjectTemplates({});
}
BENCHMARK(BM_FindEmptySlot)->Iterations(200);
ZYL_BENCHMARK_MAIN();
