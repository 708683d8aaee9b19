#include "ServerSupport.h"

#include "../SimulationLog.h"
#include "Serkala/SimulationObjectInstance.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/IO/Files.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

namespace Serkala {

ZylEngine::Services::MessageService* findMessageService()
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    return core ? dynamic_cast<ZylEngine::Services::MessageService*>(core->findService("MessageService")) : nullptr;
}

void broadcastServerMessage(const std::string& name, const ZylEngine::Tools::ValueMap& values)
{
    if (auto* messages = findMessageService())
        messages->broadcastMessage(name, values);
}

std::vector<std::string> listFolderFiles(const std::string& folder)
{
    std::vector<ZylEngine::IO::DirectoryEntry> entries;
    // Mended: a folder that could not be listed (unreadable after a restore with wrong modes)
    // read as an empty one, so the save started as an empty world and was then written over.
    // Only a folder known to be absent is empty; any other failure is thrown with its reason.
    if (!ZylEngine::IO::getDirectoryListing(folder, entries, false, true)) {
        const ZylEngine::IO::PathCheck check = ZylEngine::IO::checkFolderForListing(folder);
        if (check.state == ZylEngine::IO::PathCheck::Absent)
            return {};
        throw ZylEngine::Exception("The folder " + folder + " cannot be listed: " +
                                   (check.reason.empty() ? std::string("the listing failed") : check.reason));
    }
    std::vector<std::string> names;
    for (const auto& entry : entries)
        if (entry.type == ZylEngine::IO::DirectoryEntry::RegularFile)
            names.push_back(entry.name);
    return names;
}

std::string instanceFolderOf(const std::string& saveFolder)
{
    return saveFolder + "/simulationobjectinstances/";
}

std::string instanceFilePath(const std::string& instanceFolder, const std::string& id)
{
    return instanceFolder + id + ".sceneobjectinstance.json";
}

namespace {

std::string instanceText(const std::string& instanceFolder, const std::string& id, SimulationObjectInstance& instance)
{
    ZylEngine::IO::createDirectoryIfMissing(instanceFolder);
    ZylEngine::Tools::ValueMap values;
    instance.writeToValueMap(values);
    std::string text;
    ZylEngine::Tools::writeValueMapToJSON(values, text, true);
    logSimulationEvent("Saving changes to instance.  InstanceID: " + id + ", File: " +
                       instanceFilePath(instanceFolder, id));
    return text;
}

} // namespace

void writeInstanceFile(const std::string& instanceFolder, const std::string& id, SimulationObjectInstance& instance)
{
    const std::string text = instanceText(instanceFolder, id, instance);
    // Written beside the file and renamed over it: a crash never leaves half a file.
    ZylEngine::IO::FileStream::replaceFileWithString(instanceFilePath(instanceFolder, id), text);
}

std::string writeInstanceTemporaryFile(const std::string& instanceFolder, const std::string& id,
                                       SimulationObjectInstance& instance)
{
    const std::string text = instanceText(instanceFolder, id, instance);
    return ZylEngine::IO::FileStream::writeTemporaryFile(instanceFilePath(instanceFolder, id), text.data(), text.size());
}

void sendPacketToSession(const std::string& session, const std::string& packet,
                         const ZylEngine::Tools::ValueMap& values)
{
    broadcastServerMessage("ClientConnectionPoolService.Connection." + session + ".Send." + packet, values);
}

} // namespace Serkala
