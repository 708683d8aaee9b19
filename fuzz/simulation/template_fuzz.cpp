// Simulation object templates, instance value maps (saves, caches, what a server sends) and
// text templates, from the engine's JSON reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Serkala/SimulationObjectInstance.h"
#include "Serkala/SimulationObjectTemplate.h"
#include "Serkala/TextTemplate.h"
#include "SimulationFuzzCore.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

// Uses the same bytes twice: first as the text of a text template, whatever they contain, then as
// JSON for an object template and for an instance. Input that is not JSON therefore still
// exercises the text template before the early return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimulationFuzz::core();
    const std::string text(reinterpret_cast<const char*>(data), size);

    Serkala::TextTemplate textTemplate;
    textTemplate.setData(text);
    // The value of "name" is at most the first 16 bytes of the input, so fuzzed text also arrives
    // through a tag; an empty input gives an empty value.
    Serkala::TagMap tags{{"name", {text.substr(0, 16), false, {}}}, {"x", {"false", false, {}}}};
    tags["list"].isList = true;
    // Both items are copies of the map as it stands before this assignment. Each holds "name", "x"
    // and a "list" that has no items yet, so the nesting stops after one level.
    tags["list"].items = {tags, tags};
    std::string expanded;
    textTemplate.parse(tags, expanded);

    ValueMap values;
    try {
        ZylEngine::Tools::readValueMapFromJSON(text, values);
    } catch (const ZylEngine::Exception&) {
        return 0;
    }
    try {
        RefPointer<Serkala::SimulationObjectTemplate> objectTemplate(new Serkala::SimulationObjectTemplate(values));
        ValueMap saved;
        objectTemplate->saveToValueMap(saved);
        // Registered before the loop because the instances find their template by the name
        // "fuzzed"; one instance is made for each state the template read.
        Serkala::SimulationObjectInstance::setSimulationObjectTemplates({{"fuzzed", objectTemplate}});
        for (const auto& state : objectTemplate->getStates()) {
            RefPointer<Serkala::SimulationObjectInstance> instance(
                new Serkala::SimulationObjectInstance("fuzz", "fuzzed", state.first));
            ValueMap form;
            instance->writeToValueMap(form);
        }
    } catch (const ZylEngine::Exception&) {
    }
    // A separate try block, so a template that was refused does not keep the same values from
    // being read as an instance.
    try {
        RefPointer<Serkala::SimulationObjectInstance> instance(new Serkala::SimulationObjectInstance());
        instance->readFromValueMap(values);
        ValueMap form;
        instance->writeToValueMap(form);
    } catch (const ZylEngine::Exception&) {
    }
    // The template table is shared by all inputs. Emptying it keeps this input's template from
    // affecting the next one and drops the table's hold on it before the cleanup.
    Serkala::SimulationObjectInstance::setSimulationObjectTemplates({});
    CompositingFuzz::resources().cleanup(true);
    return 0;
}
