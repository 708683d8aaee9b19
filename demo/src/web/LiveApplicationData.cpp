// The live application data: the channels of the web site, filled at start-up from the cache
// folder or the media archive, replaced by the web site's answer and written to the cache.
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"

#include "SerkalaCharacterDemo/AboutWindow.h"
#include "SerkalaCharacterDemo/LiveData.h"
#include "SerkalaCharacterDemo/WebRequests.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/IO/Files.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

constexpr const char* SetLiveDataMessage = "Application.SetLiveMessageData";

ZylEngine::Services::MessageService& messageService(SerkalaCharacterDemo& application)
{
    return dynamic_cast<ZylEngine::Services::MessageService&>(*application.getService("MessageService"));
}

} // namespace

void SerkalaCharacterDemo::requestLiveApplicationData()
{
    mLiveApplicationData.clear();
    const std::vector<std::string>& channels = LiveData::channelNames();
    for (const std::string& channel : channels) {
        try {
            loadCachedLiveApplicationData(channel);
        } catch (const ZylEngine::Exception& e) {
            log("The live data channel " + channel + " cannot be read: " + e.getMessage());
        }
    }
    messageService(*this).addListener(SetLiveDataMessage,
                                      new ZylEngine::Base::MemberFunctionMessageListener<SerkalaCharacterDemo>(
                                          this, &SerkalaCharacterDemo::onSetLiveMessageData));
    (new GetApplicationUpdatesTask(channels, SetLiveDataMessage, ValueMap()))->queue();
}

void SerkalaCharacterDemo::loadCachedLiveApplicationData(const std::string& channel)
{
    // The channels come from the web site: objects named in them are never made
    // (readValueMapFromJSON's createObjects stays off).
    const std::string cached = mSaveGameDataLocation + "/cache/" + channel + ".json";
    ValueMap map;
    if (ZylEngine::IO::FileExists(cached)) {
        std::string text;
        ZylEngine::IO::FileStream::readFileIntoString(cached, text);
        ZylEngine::Tools::readValueMapFromJSON(text, map, false, false, false);
    } else {
        auto& resources = dynamic_cast<ZylEngine::Services::ResourceManager&>(*getService("ResourceManager"));
        const std::string copy = "applicationdata/" + channel + ".json";
        if (resources.resourceFileExists(copy)) {
            std::string text;
            resources.getTextResourceContents(copy, text);
            ZylEngine::Tools::readValueMapFromJSON(text, map, false, false, false);
        }
    }
    mLiveApplicationData[channel] = Variant(map);
}

void SerkalaCharacterDemo::onSetLiveMessageData(const std::string&, const ValueMap& values)
{
    const ValueMap channels = LiveData::mapAt(values, "channels");
    // Mended: every channel of the answer was written to "cache/" + its name, so a name such as
    // "../../x" wrote outside the cache folder. Only the channels asked for, holding value maps,
    // are kept and written.
    std::vector<std::string> dropped;
    mLiveApplicationData = LiveData::selectChannels(channels, dropped);
    for (const std::string& reason : dropped)
        log("A live data channel was left out: " + reason);
    for (const auto& [name, value] : mLiveApplicationData) {
        try {
            std::string text;
            ZylEngine::Tools::writeValueMapToJSON(value.getMap(), text, true);
            ZylEngine::IO::FileStream::replaceFileWithString(mSaveGameDataLocation + "/cache/" + name + ".json", text);
        } catch (const ZylEngine::Exception& e) {
            log("The live data channel " + name + " cannot be cached: " + e.getMessage());
        }
    }
    messageService(*this).broadcastMessage("Application.OnLiveApplicationDataSet", ValueMap());
}

void SerkalaCharacterDemo::onLiveApplicationDataSet(const std::string&, const ValueMap&)
{
    auto about = mLiveApplicationData.find("application-about");
    if (!mAboutWindow || about == mLiveApplicationData.end() || about->second.getType() != Variant::ValueType::Map)
        return;
    const ValueMap& channel = about->second.getMap();
    auto slides = channel.find("slides");
    if (slides != channel.end() && slides->second.getType() == Variant::ValueType::List)
        mAboutWindow->setSlides(slides->second.getList());
}

} // namespace SerkalaCharacterDemo
