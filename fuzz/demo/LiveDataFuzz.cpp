// Any web site answer through the live-data readers: the channels kept from an answer, the
// version check, the slides with their cache ids, the development team, the libraries and the
// supporter groups. Nothing throws, every kept cache id is a plain picture name, and every kept
// channel reads back from the cache file written for it as the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "SerkalaCharacterDemo/LiveData.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

using namespace SerkalaCharacterDemo;
using ZylEngine::Tools::ValueMap;

namespace {

void readChannel(const std::string& name, const ValueMap& channel)
{
    std::vector<std::string> dropped;
    for (const LiveData::Slide& slide : LiveData::readSlides(LiveData::listAt(channel, "slides"), dropped))
        if (!LiveData::isSlideCacheID(slide.cacheID) || slide.cacheID.find('/') != std::string::npos ||
            slide.cacheID.find("..") == 0)
            std::abort();
    for (const char* key : {"halvern-developers", "contributing-developers", "past-contributions", "moderators",
                            "aspiring-developers"})
        (void)LiveData::readPeople(LiveData::listAt(channel, key));
    (void)LiveData::readLibraries(LiveData::listAt(channel, "software-libraries"));
    (void)LiveData::readSupporterGroups(channel);
    auto version = channel.find("current-version");
    if (version != channel.end() && version->second.getType() == ZylEngine::Tools::Variant::ValueType::String) {
        int parts[3];
        (void)LiveData::versionParts(version->second.getString(), parts);
        (void)LiveData::isNewerVersion("0.7.6", version->second.getString());
        (void)LiveData::isNewerVersion(version->second.getString(), "0.7.6");
    }
    (void)name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        Fuzz::quietLog();
        return true;
    }();
    (void)quiet;
    ValueMap answer;
    try {
        ZylEngine::Tools::readValueMapFromJSON(std::string(reinterpret_cast<const char*>(data), size), answer, false);
    } catch (const ZylEngine::Exception&) {
        return 0;
    }
    std::vector<std::string> dropped;
    const ValueMap kept = LiveData::selectChannels(LiveData::mapAt(answer, "channels"), dropped);
    for (const auto& [name, value] : kept) {
        if (!LiveData::isChannelName(name))
            std::abort();
        readChannel(name, value.getMap());
        std::string cached;
        ZylEngine::Tools::writeValueMapToJSON(value.getMap(), cached, true);
        ValueMap back;
        try {
            ZylEngine::Tools::readValueMapFromJSON(cached, back, false);
        } catch (const ZylEngine::Exception&) {
            std::abort();
        }
        std::string again;
        ZylEngine::Tools::writeValueMapToJSON(back, again, true);
        if (again != cached)
            std::abort();
    }
    // A cached channel file is one channel's map on its own.
    readChannel("", answer);
    return 0;
}
