#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylEngine/Tools/Variant.h"

namespace ZylEngine::Base {

class Resource;

/// One place resource files come from (a folder tree, a packed archive). Besides the files it
/// carries the meta data of its "metadata.json.txt" and the key/value index of its "index.txt",
/// both read when the resource manager adds the source.
class ResourceManagerSource : public RefCounted {
public:
    explicit ResourceManagerSource(const std::string& sourceID);
    ResourceManagerSource(const ResourceManagerSource& other) = default;
    ResourceManagerSource& operator=(const ResourceManagerSource& other) = default;
    ~ResourceManagerSource() override = default;

    const std::string& getSourceID() const { return mSourceID; }

    /// A new stream over the file's bytes (no reference taken), or null when the source does
    /// not have the file.
    virtual Stream* getResourceStream(const std::string& file) const = 0;
    virtual bool resourceFileExists(const std::string& file) const = 0;
    virtual void saveResource(Resource& resource) = 0;
    virtual void getFileList(std::vector<std::string>& out, const std::string& folder,
                             bool includeUnderscored) const = 0;
    virtual void getDirectoryList(std::vector<std::string>& out, const std::string& folder,
                                  bool includeUnderscored) const = 0;

    /// Merges "metadata.json.txt" into the meta data; a parse failure is logged.
    virtual void loadMetaData();
    virtual const Tools::ValueMap& getMetaData() const { return mMetaData; }
    /// Copies the value of key and returns true; false (value untouched) when it is missing.
    virtual bool getMetaDataValue(const std::string& key, Tools::Variant& value) const;

    /// Adds the "key:value" lines of "index.txt" to the index; a read failure is logged.
    virtual void loadIndex();
    virtual const std::map<std::string, std::string>& getIndex() const { return mIndex; }
    /// Keys whose first character is one of the characters of text, in key order, each once.
    virtual void getIndexesAt(const std::string& text, std::vector<std::string>& out) const;
    /// Keys holding at least one of the characters of text, in key order, each once.
    virtual void searchIndex(const std::string& text, std::vector<std::string>& out) const;

    /// Resolves "." and ".." in a resource name ('/' and '\\' both separate). False when the
    /// name is empty, absolute, starts with a drive, or climbs above its source's root;
    /// otherwise simplified holds the name with "/" between its parts.
    static bool simplifyResourcePath(const std::string& name, std::string& simplified);

protected:
    /// Adds the entries of an index text by the "key:value" line rules.
    void parseIndexText(const std::string& text);

    std::string mSourceID;
    Tools::ValueMap mMetaData;
    std::map<std::string, std::string> mIndex;
};

} // namespace ZylEngine::Base
