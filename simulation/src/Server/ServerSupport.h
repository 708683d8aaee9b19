#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "ZylEngine/Tools/ValueMap.h"

namespace ZylEngine::Services {
class MessageService;
}

namespace Serkala {

class SimulationObjectInstance;

/// The pause before the first retry of a failed save (an instance's file, a login's record); each
/// further failure doubles it, up to the longest pause.
constexpr std::chrono::steady_clock::duration FirstSaveRetryPause = std::chrono::milliseconds(100);
constexpr std::chrono::steady_clock::duration LongestSaveRetryPause = std::chrono::milliseconds(3200);

/// Sends a packet to a client session through the connection pool's message; nothing when the
/// core has no message service.
void sendPacketToSession(const std::string& session, const std::string& packet,
                         const ZylEngine::Tools::ValueMap& values);
/// Broadcasts a message on the core's message service, when there is one.
void broadcastServerMessage(const std::string& name, const ZylEngine::Tools::ValueMap& values);
/// The core's message service, or null when there is no core or no such service.
ZylEngine::Services::MessageService* findMessageService();
/// The names of the files of a folder, in listing order (none when the folder is known to be
/// absent). Throws `ZylEngine::Exception` naming the folder and the reason when it cannot be listed.
std::vector<std::string> listFolderFiles(const std::string& folder);
/// The folder of the saved instances inside a save folder, ending with a slash.
std::string instanceFolderOf(const std::string& saveFolder);
/// The path of an instance's file inside that folder.
std::string instanceFilePath(const std::string& instanceFolder, const std::string& id);
/// Writes the instance's values to its file in the folder (made when missing), replacing the old
/// file whole; logs the save. Throws `ZylEngine::Exception` when it cannot be written.
void writeInstanceFile(const std::string& instanceFolder, const std::string& id, SimulationObjectInstance& instance);
/// Writes the instance's values whole to a new file beside its file, as `writeInstanceFile` does
/// before it moves that file over the old one, and returns the new file's path; the caller moves
/// it into place. Throws `ZylEngine::Exception` when it cannot be written.
std::string writeInstanceTemporaryFile(const std::string& instanceFolder, const std::string& id,
                                       SimulationObjectInstance& instance);

} // namespace Serkala
