// Simulation object instances in their binary form, with one template loaded that the stream
// may name; what was read is written again in both forms.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "Serkala/SimulationObjectInstance.h"
#include "Serkala/SimulationObjectTemplate.h"
#include "SimulationFuzzCore.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

using ZylEngine::Tools::RefPointer;

// libFuzzer calls this once, before the first input. The template registered here stays for the
// whole run, since the per-input function never replaces the table.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SimulationFuzz::core();
    ZylEngine::Tools::ValueMap values;
    ZylEngine::Tools::readValueMapFromJSON(
        R"({ "components" : { "movement" : "BasicMovementComponent" },
             "states" : { "default" : { "values" : { "movement.speed" : 2 } } } })",
        values);
    // A stream has to carry exactly this name to refer to the template; the seed writer uses the
    // same one.
    Serkala::SimulationObjectInstance::setSimulationObjectTemplates(
        {{"t.simulationobject.json", new Serkala::SimulationObjectTemplate(values)}});
    return 0;
}

// The instance lives inside the try block, so it is released before the cleanup whether reading
// succeeds or throws. A refused stream skips both writers and still counts as a normal input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZylEngine::IO::MemoryStream stream = Fuzz::streamOf(data, size);
    try {
        RefPointer<Serkala::SimulationObjectInstance> instance(new Serkala::SimulationObjectInstance());
        instance->readStream(stream);
        ZylEngine::IO::MemoryStream out;
        instance->writeStream(out);
        ZylEngine::Tools::ValueMap written;
        instance->writeToValueMap(written);
    } catch (const ZylEngine::Exception&) {
    }
    CompositingFuzz::resources().cleanup(true);
    return 0;
}
