#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Tools/ValueMap.h"

/// Readers of the live application data: the channels the web site sends and the program
/// caches, and what the windows take out of them. Everything here is pure: values in, plain
/// records out, nothing thrown for a value of the wrong kind.
namespace SerkalaCharacterDemo::LiveData {

/// The channels asked for at start-up, in the order of the request.
const std::vector<std::string>& channelNames();
bool isChannelName(const std::string& name);

/// The requested channels of an answer's "channels" map that hold a value map. Everything else
/// (an unknown name such as "../../x", a channel that is no map) is left out and described in
/// `dropped`, one line each.
ZylEngine::Tools::ValueMap selectChannels(const ZylEngine::Tools::ValueMap& channels, std::vector<std::string>& dropped);

/// A slide picture's file name in the cache folder: one plain name (no folder, no "..", no
/// control character) ending ".png" or ".jpg", at most 128 characters.
bool isSlideCacheID(const std::string& id);

struct Slide {
    std::string imageURL;
    std::string linkURL;
    std::string cacheID;
};

/// The slides of a list in order; an entry that is no map or whose cache id is not a plain
/// picture name is left out and described in `dropped`.
std::vector<Slide> readSlides(const ZylEngine::Tools::ValueList& list, std::vector<std::string>& dropped);

struct Person {
    std::string name = "???";
    std::string title;
    int userID = 0;
    std::vector<std::string> contributions;
};
std::vector<Person> readPeople(const ZylEngine::Tools::ValueList& list);

struct Library {
    std::string title;
    std::string description;
    std::string website;
    std::string image;
};
std::vector<Library> readLibraries(const ZylEngine::Tools::ValueList& list);

struct SupporterGroup {
    std::string key;
    std::string title = "???";
    std::vector<std::string> patrons;
};
/// The groups in key order.
std::vector<SupporterGroup> readSupporterGroups(const ZylEngine::Tools::ValueMap& groups);

/// The map under `name` in `map`; empty when absent or of another kind.
ZylEngine::Tools::ValueMap mapAt(const ZylEngine::Tools::ValueMap& map, const std::string& name);
/// The list under `name` in `map`; empty when absent or of another kind.
ZylEngine::Tools::ValueList listAt(const ZylEngine::Tools::ValueMap& map, const std::string& name);

/// The three numbers of a version text split at "." with empty parts dropped; false unless
/// there are exactly three parts.
bool versionParts(const std::string& text, int parts[3]);
/// Whether `latest` names a newer version than `running` (both of three parts).
bool isNewerVersion(const std::string& running, const std::string& latest);

} // namespace SerkalaCharacterDemo::LiveData
