// Building streams: a building reads the bytes whole or throws and keeps what it held; what it
// read writes back to the same bytes, and small buildings are generated and roofed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "Serkala/Structures/Structure.h"
#include "SimulationFuzzCore.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

namespace {

Serkala::BuildingStyle* style()
{
    static ZylEngine::Tools::RefPointer<Serkala::BuildingStyle> made = [] {
        ZylEngine::Tools::RefPointer<Serkala::BuildingStyle> fixture(new Serkala::BuildingStyle(true));
        ZylEngine::Tools::ValueMap values;
        ZylEngine::Tools::readValueMapFromJSON(
            R"({"tile-size": 40 , "story-heights": {"default": 100 }, "element-styles": {"roofs": {"r": {"layers": [{}]}}}})",
            values);
        fixture->readFromValueMap(values);
        return fixture;
    }();
    return made.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimulationFuzz::core();
    ZylEngine::Tools::RefPointer<Serkala::StructureState> building(new Serkala::StructureState(0, 1, 1, 1, 1, 1, 1, 1, style()));
    ZylEngine::IO::MemoryStream before;
    building->writeStream(before);
    ZylEngine::IO::MemoryStream input = Fuzz::streamOf(data, size);
    try {
        building->readStream(input);
    } catch (const ZylEngine::Exception&) {
        ZylEngine::IO::MemoryStream after;
        building->writeStream(after);
        if (after.getSize() != before.getSize() || std::memcmp(after.getData(), before.getData(), size_t(after.getSize())) != 0)
            std::abort(); // a refused stream changed the building
        return 0;
    }
    ZylEngine::IO::MemoryStream written;
    building->writeStream(written);
    if (size_t(written.getSize()) != size_t(input.getPosition()) ||
        std::memcmp(written.getData(), data, size_t(written.getSize())) != 0)
        std::abort(); // the building does not write back what it read
    int x = 0, z = 0;
    building->getTiles(x, z);
    if (x * z <= 64 && building->getStories().size() <= 4) {
        building->generateRequiredElements();
    }
    return 0;
}
