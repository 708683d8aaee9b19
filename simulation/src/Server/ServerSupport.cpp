#include "ServerSupport.h"

#include "ZylEngine/Core.h"
#include "ZylEngine/IO/Files.h"
#include "ZylEngine/Services/MessageService.h"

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
    ZylEngine::IO::getDirectoryListing(folder, entries, false, true);
    std::vector<std::string> names;
    for (const auto& entry : entries)
        if (entry.type == ZylEngine::IO::DirectoryEntry::RegularFile)
            names.push_back(entry.name);
    return names;
}

void sendPacketToSession(const std::string& session, const std::string& packet,
                         const ZylEngine::Tools::ValueMap& values)
{
    broadcastServerMessage("ClientConnectionPoolService.Connection." + session + ".Send." + packet, values);
}

} // namespace Serkala
