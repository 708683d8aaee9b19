// Queuing the web requests of the live data and the windows on the thread pool (priority average).
#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGUI/ZylGUI.h"
#include "ZylGraphics/Render/Texture.h"

namespace SerkalaCharacterDemo {

/// Fills `texture` from the picture at `url` (PNG, else JPEG) on a worker; on success the reply
/// message (when named) is broadcast with `values` and "texture".
void queueImageDownload(ZylGraphics::Texture* texture, const std::string& url, const std::string& replyMessage,
                        const ZylEngine::Tools::ValueMap& values);
/// Shows the picture at `url` in `image` once it has arrived; a failed download leaves it as it was.
void queueWidgetImageDownload(ZylGUI::ImageWidget* image, const std::string& url);

/// Asks the web site for the channels; a successful answer is broadcast as `replyMessage` with
/// "channels".
void queueApplicationUpdates(const std::vector<std::string>& channels, const std::string& replyMessage);

} // namespace SerkalaCharacterDemo
