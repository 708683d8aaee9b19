/*
 * Reads a resource source's optional metadata and index, answers lookups in them and tidies
 * relative resource names. Both loaders fetch a file of fixed name through the source's own
 * resourceFileExists and getResourceStream, then fill mMetaData or mIndex. A file that isn't there
 * is passed over silently, while an Exception is logged with the source ID and goes no further.
 * The lookups simply find nothing when no data was loaded.
 */
#include "ZylEngine/Base/ResourceManagerSource.h"

#include "ResourceLog.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

namespace ZylEngine::Base {

ResourceManagerSource::ResourceManagerSource(const std::string& sourceID) : mSourceID(sourceID) {}

void ResourceManagerSource::loadMetaData()
{
    const std::string name = "metadata.json.txt";
    if (!resourceFileExists(name))
        return;
    try {
        Tools::RefPointer<Stream> stream(getResourceStream(name));
        if (!stream)
            throw Exception("A resource file for " + name + " could not be found.");
        std::string text;
        stream->getContents(text);
        Tools::readValueMapFromJSON(text, mMetaData, true, false, false);
    } catch (const Exception&) {
        Detail::resourceLog("Failure parsing metadata file.  SourceID: " + mSourceID, Services::Error, "ZylEngine",
                            "ResourceManagerSource", "loadMetaData");
    }
}

// On a missing key value is left as it was, so a caller can set a default beforehand.
bool ResourceManagerSource::getMetaDataValue(const std::string& key, Tools::Variant& value) const
{
    auto it = mMetaData.find(key);
    if (it == mMetaData.end())
        return false;
    value.set(it->second);
    return true;
}

void ResourceManagerSource::loadIndex()
{
    const std::string name = "index.txt";
    if (!resourceFileExists(name))
        return;
    try {
        Tools::RefPointer<Stream> stream(getResourceStream(name));
        if (!stream)
            throw Exception("A resource file for " + name + " could not be found.");
        std::string text;
        stream->getContents(text);
        parseIndexText(text);
    } catch (const Exception&) {
        Detail::resourceLog("Failure parsing index file.  SourceID: " + mSourceID, Services::Error, "ZylEngine",
                            "ResourceManagerSource", "loadIndex");
    }
}

// Each line must be one key and one value: "tree:plants/tree.png" maps tree to plants/tree.png. A
// line with no colon or with two, such as "a:b:c", doesn't give two pieces and is skipped. A
// repeated key takes the later value.
void ResourceManagerSource::parseIndexText(const std::string& text)
{
    for (const std::string& line : Tools::SplitString(text, "\r\n")) {
        if (line.empty())
            continue;
        const Tools::StringList pieces = Tools::SplitString(line, ":");
        if (pieces.size() == 2)
            mIndex[pieces[0]] = pieces[1];
    }
}

// Selects keys whose first character occurs anywhere in text: "bt" finds the keys that start with
// b or t. Case matters. The results are added to what out already holds, without repeats.
void ResourceManagerSource::getIndexesAt(const std::string& text, std::vector<std::string>& out) const
{
    for (const auto& [key, value] : mIndex)
        if (!key.empty() && text.find(key[0]) != std::string::npos && !Tools::StringInList(key, out))
            out.push_back(key);
}

// One shared character is enough for a match: text "xyz" finds the key "box" because of its x.
// Empty text finds nothing.
void ResourceManagerSource::searchIndex(const std::string& text, std::vector<std::string>& out) const
{
    for (const auto& [key, value] : mIndex)
        if (key.find_first_of(text) != std::string::npos && !Tools::StringInList(key, out))
            out.push_back(key);
}

// Resolves "." and ".." and joins the parts with "/": "a/./b/../c.png" becomes "a/c.png". Returns
// false, leaving simplified unchanged, for an empty or absolute name, for one that climbs above
// its start, such as "a/../../b", and when no part is left.
bool ResourceManagerSource::simplifyResourcePath(const std::string& name, std::string& simplified)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return false;
    // Refuses names with a Windows drive, such as "C:tree.png", which don't start with a slash.
    if (name.size() >= 2 && name[1] == ':')
        return false;
    std::vector<std::string> parts;
    size_t start = 0;
    // With no separator left, end becomes the size and start moves past it, which ends the loop
    // after the last part. A trailing slash gives one empty part, which is dropped.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..") {
            if (parts.empty())
                return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    if (parts.empty())
        return false;
    simplified = Tools::CombineStringList(parts, "/");
    return true;
}

} // namespace ZylEngine::Base
