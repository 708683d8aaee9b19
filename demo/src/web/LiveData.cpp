// Readers of the live application data channels: which channels are kept, the slides, the
// development team, the libraries, the supporter groups and the version number.
#include "SerkalaCharacterDemo/LiveData.h"

#include <algorithm>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/StringTools.h"

namespace SerkalaCharacterDemo::LiveData {

using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// The limit counts bytes and is inclusive: an id of 128 bytes passes isSlideCacheID(), one of 129
// is refused.
constexpr size_t MaxCacheIDLength = 128;

/// The value under `name` converted by `get`, or `fallback` when absent or not convertible.
template <class T, class Get>
T valueAt(const ValueMap& map, const std::string& name, const T& fallback, Get get)
{
    // The lookup comes before the conversion, so a missing name costs no exception; textAt() and
    // integerAt() differ only in the `get` they pass.
    auto found = map.find(name);
    if (found == map.end())
        return fallback;
    // Conversion reports an unsuitable value by throwing. Only the engine's exceptions turn into
    // the fallback; others, such as std::bad_alloc, go on to the caller.
    try {
        return get(found->second);
    } catch (const ZylEngine::Exception&) {
        return fallback;
    }
}

std::string textAt(const ValueMap& map, const std::string& name, const std::string& fallback = std::string())
{
    return valueAt<std::string>(map, name, fallback, [](const Variant& v) { return v.getAsString(); });
}

int integerAt(const ValueMap& map, const std::string& name, int fallback)
{
    return valueAt<int>(map, name, fallback, [](const Variant& v) { return v.getAsInteger(); });
}

std::vector<std::string> textsOf(const ValueList& list)
{
    std::vector<std::string> texts;
    for (const Variant& value : list) {
        // The try stands inside the loop, so one entry that has no text form is left out and the
        // rest are still read. The result can be shorter than the list, so positions in the two
        // need not match.
        try {
            texts.push_back(value.getAsString());
        } catch (const ZylEngine::Exception&) {
        }
    }
    return texts;
}

// The text must be longer than the tail, so a bare ".png" fails. For "a.png" the comparison starts
// at 5 - 4 = 1 and finds ".png". Case counts: "a.PNG" does not match.
bool endsWith(const std::string& text, const char* tail)
{
    const std::string end(tail);
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

/// A short printable form of outside text for a log line.
std::string shown(const std::string& text)
{
    // Control characters become '?' so that a name from outside cannot break the log line. At most
    // 64 bytes are taken: a text of 70 bytes gives 64 and "...", 67 in all.
    std::string out;
    for (char c : text.substr(0, 64))
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return text.size() > 64 ? out + "..." : out;
}

} // namespace

const std::vector<std::string>& channelNames()
{
    // The list is built at the first call and lives until the program ends, so callers may keep
    // the reference. The same list is both requested and used as the filter for the answer, which
    // means a new channel needs adding only here.
    static const std::vector<std::string> names = {"application-data",  "application-version", "application-about",
                                                   "patron-supporters", "development-team",    "small-news-slides"};
    return names;
}

bool isChannelName(const std::string& name)
{
    const auto& names = channelNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

ValueMap selectChannels(const ValueMap& channels, std::vector<std::string>& dropped)
{
    // The answer's entries are sorted into kept ones and reasons for `dropped`, which is appended
    // to and not cleared. A channel missing from the answer is missing from the result too; no
    // empty entry is made for it.
    ValueMap kept;
    for (const auto& [name, value] : channels) {
        // The name is tested first, so an unknown channel gives one reason whatever its value. Its
        // name goes through shown() as outside text; in the next case the name equals one of the
        // fixed names and can be logged as it is.
        if (!isChannelName(name))
            dropped.push_back("the channel \"" + shown(name) + "\" was not asked for");
        else if (value.getType() != Variant::ValueType::Map)
            dropped.push_back("the channel " + name + " is no value map");
        else
            kept[name] = value;
    }
    return kept;
}

// Accepts an id only if it can stand as a single file name: "a.png" passes, "a/b.png" fails on the
// separator and "../a.png" already on its leading dot.
bool isSlideCacheID(const std::string& id)
{
    // The test for an empty id must come first, since id[0] is read in the same condition.
    if (id.empty() || id.size() > MaxCacheIDLength || id[0] == '.')
        return false;
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from counting as negative and so as
    // control characters where char is signed.
    for (char c : id)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return endsWith(id, ".png") || endsWith(id, ".jpg");
}

std::vector<Slide> readSlides(const ValueList& list, std::vector<std::string>& dropped)
{
    std::vector<Slide> slides;
    // Unfit entries are skipped with a reason each, and the remaining slides keep the order of the
    // list.
    for (const Variant& entry : list) {
        if (entry.getType() != Variant::ValueType::Map) {
            dropped.push_back("a slide is no value map");
            continue;
        }
        const ValueMap& map = entry.getMap();
        // Missing addresses become empty text and do not cost the slide its place. A missing cache
        // id also becomes empty, and that is refused below, so the cache id alone decides.
        Slide slide{textAt(map, "image-url"), textAt(map, "link-url"), textAt(map, "cache-id")};
        if (!isSlideCacheID(slide.cacheID)) {
            dropped.push_back("the slide cache id \"" + shown(slide.cacheID) +
                              "\" is not a plain file name ending .png or .jpg");
            continue;
        }
        slides.push_back(std::move(slide));
    }
    return slides;
}

std::vector<Person> readPeople(const ValueList& list)
{
    std::vector<Person> people;
    for (const Variant& entry : list) {
        // Entries of another type are passed over silently; unlike readSlides(), there is no list
        // of reasons to fill.
        if (entry.getType() != Variant::ValueType::Map)
            continue;
        const ValueMap& map = entry.getMap();
        Person person;
        person.name = textAt(map, "name", "???");
        person.title = textAt(map, "title");
        person.userID = integerAt(map, "user-id", 0);
        person.contributions = textsOf(listAt(map, "contributions"));
        people.push_back(std::move(person));
    }
    return people;
}

std::vector<Library> readLibraries(const ValueList& list)
{
    std::vector<Library> libraries;
    for (const Variant& entry : list) {
        if (entry.getType() != Variant::ValueType::Map)
            continue;
        const ValueMap& map = entry.getMap();
        // No field is required: an empty map still gives a library with four empty texts.
        libraries.push_back(
            {textAt(map, "title"), textAt(map, "description"), textAt(map, "website"), textAt(map, "image")});
    }
    return libraries;
}

std::vector<SupporterGroup> readSupporterGroups(const ValueMap& groups)
{
    std::vector<SupporterGroup> out;
    for (const auto& [key, value] : groups) {
        SupporterGroup group;
        group.key = key;
        if (value.getType() == Variant::ValueType::Map) {
            group.title = textAt(value.getMap(), "title", "???");
            group.patrons = textsOf(listAt(value.getMap(), "patrons"));
        }
        out.push_back(std::move(group));
    }
    return out;
}

// Absent and wrongly typed values both give an empty map, so a caller can search the result
// without testing first. It is returned by value and does not depend on `map` staying alive.
ValueMap mapAt(const ValueMap& map, const std::string& name)
{
    auto found = map.find(name);
    if (found == map.end() || found->second.getType() != Variant::ValueType::Map)
        return ValueMap();
    return found->second.getMap();
}

// The counterpart of mapAt() for lists: readPeople() and readSupporterGroups() can loop over the
// result even when the entry is missing.
ValueList listAt(const ValueMap& map, const std::string& name)
{
    auto found = map.find(name);
    if (found == map.end() || found->second.getType() != Variant::ValueType::List)
        return ValueList();
    return found->second.getList();
}

bool versionParts(const std::string& text, int parts[3])
{
    const ZylEngine::Tools::StringList split = ZylEngine::Tools::SplitString(text, ".", false, true, false);
    std::vector<std::string> nonEmpty;
    for (const std::string& part : split)
        if (!part.empty())
            nonEmpty.push_back(part);
    if (nonEmpty.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i)
        parts[i] = ZylEngine::Tools::StringToInt(nonEmpty[size_t(i)]);
    return true;
}

bool isNewerVersion(const std::string& running, const std::string& latest)
{
    // If either text is not a three-part version the answer is false, so an unreadable version is
    // never reported as newer.
    int have[3] = {}, offered[3] = {};
    if (!versionParts(running, have) || !versionParts(latest, offered))
        return false;
    // The first differing part decides, compared as a number. With 1.9.0 running and 1.10.0
    // offered, the first parts are equal and 9 < 10 gives true; compared as text, "10" would sort
    // before "9". Equal versions fall through to false.
    for (int i = 0; i < 3; ++i)
        if (have[i] != offered[i])
            return have[i] < offered[i];
    return false;
}

} // namespace SerkalaCharacterDemo::LiveData
