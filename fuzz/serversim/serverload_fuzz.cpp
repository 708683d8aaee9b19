// Files of a save folder as the server reads them: the first byte picks the reader (a saved
// object, a scene file, an ownership file, the record of a stop's instance files), the rest is
// the file. Each is read or refused with a log line; nothing else, and a record moves files
// only inside the instance folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "Serkala/GameSimulationLibrary.h"
#include "Serkala/ServerSimulationService.h"
#include "Serkala/ServerSpacialService.h"
#include "Serkala/SimulationOwnershipService.h"
#include "Serkala/SimulationThread.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace {

// Sets up the core and services once for the whole process. The core is held by a plain pointer
// and never deleted, so it outlives each input. Its initialiser runs before the constructor body,
// which registers the services first and initialises the game library on top of them.
struct Readers {
    ZylEngine::Core* core = new ZylEngine::Core("ServerLoadFuzz");
    Readers()
    {
        Fuzz::quietLog();
        core->addService("LogService", new ZylEngine::Services::LogService());
        core->addService("MessageService", new ZylEngine::Services::MessageService());
        core->addService("ClassFactory", new ZylEngine::Services::ClassFactory());
        ZylEngine::Tools::RefPointer<Serkala::GameSimulationLibrary> library(new Serkala::GameSimulationLibrary());
        library->initialize(*core, ZylEngine::Tools::ValueMap());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first call, even when that input is empty, and reused afterwards.
    static Readers readers;
    if (size < 1)
        return 0;
    // Built with a length, so zero bytes in the input reach the file.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto save = Fuzz::tempFolder() / "save";
    // Remainder 2 falls to the default branch: byte 6 reads an ownership file, byte 7 a record.
    // Only case 0 catches engine exceptions; one that escapes from another branch ends the run as
    // a failure.
    switch (data[0] % 4) {
    case 0: {
        const auto path = save / "simulationobjectinstances" / "fuzz.sceneobjectinstance.json";
        Fuzz::writeFile(path, text);
        std::string checksum;
        try {
            auto instance = Serkala::ServerSimulationService::readSimulationObjectInstanceFile(path.string(), "fuzz",
                                                                                              checksum);
            // An instance that was read is also written back to a map, inside the same try.
            ZylEngine::Tools::ValueMap written;
            instance->writeToValueMap(written);
        } catch (const ZylEngine::Exception&) {
        }
        break;
    }
    case 1: {
        Fuzz::writeFile(save / "scenes" / "fuzz.scene.json", text);
        Serkala::ServerSpacialService spacial;
        spacial.loadSimulationScenes((save / "scenes").string());
        Serkala::SimulationPosition position;
        // The scene is asked for by the name its file carries, so the range query can reach what
        // was just loaded.
        position.setSceneID("fuzz");
        std::vector<std::string> ids;
        spacial.findSimulationObjectIDsInRange(ids, position, 10.0f, {}, {});
        break;
    }
    case 3: {
        const auto folder = save / "simulationobjectinstances";
        Fuzz::writeFile(folder / Serkala::InstanceFilesRecordName, text);
        // Puts a file in place that a record may name, and renews it for every input because an
        // earlier record may have moved it.
        Fuzz::writeFile(folder / "fuzz.sceneobjectinstance.json.Rn8mQ2xT4aZ.tmp", "{}");
        Serkala::finishRecordedInstanceFiles(folder.string() + "/");
        break;
    }
    default: {
        Fuzz::writeFile(save / "ownership" / "fuzz.ownership.json", text);
        ZylEngine::Tools::RefPointer<Serkala::SimulationOwnershipService> ownership(
            new Serkala::SimulationOwnershipService());
        // The service gets the save folder, while the file lies in its ownership subfolder.
        ownership->setSourceDirectory(save.string());
        ownership->loadOwnershipInformation();
        ownership->getInstanceOwner("c1");
        break;
    }
    }
    return 0;
}
