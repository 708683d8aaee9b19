// Queuing the web requests of the live data and the windows on the thread pool.
#include "WebTaskQueue.h"

namespace SerkalaCharacterDemo {

void queueImageDownload(ZylGraphics::Texture*, const std::string&, const std::string&, const ZylEngine::Tools::ValueMap&) {}
void queueWidgetImageDownload(ZylGUI::ImageWidget*, const std::string&) {}

void queueApplicationUpdates(const std::vector<std::string>&, const std::string&) {}

} // namespace SerkalaCharacterDemo
