/*
 * Saves and restores an object's named values by way of getValueList, getValue and setValue. The
 * binary form is a count followed by name and Variant pairs; the map form holds the same pairs in
 * a ValueMap. Writers either take all listed values or first narrow them by tags, then share
 * writeEntries. The same three calls also serve to keep a snapshot of default values and put it
 * back.
 */
#include "ZylEngine/Base/Object.h"

#include <algorithm>
#include <cstdint>

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/ValueHooks.h"

namespace ZylEngine::Base {

namespace {

bool hasTag(const Object::ObjectValueEntry& entry, const std::string& tag)
{
    return std::find(entry.tags.begin(), entry.tags.end(), tag) != entry.tags.end();
}

} // namespace

// An entry is kept when it has at least one include tag and no exclude tag, so exclusion wins:
// with include {"a"} and exclude {"b"}, an entry tagged a and b is dropped. An empty include list
// keeps nothing, and an untagged entry is never kept.
std::vector<Object::ObjectValueEntry> Object::entriesWithTags(const std::vector<std::string>& includeTags,
                                                              const std::vector<std::string>& excludeTags) const
{
    std::vector<ObjectValueEntry> all;
    getValueList(all);
    std::vector<ObjectValueEntry> kept;
    for (ObjectValueEntry& entry : all) {
        const bool included = std::any_of(includeTags.begin(), includeTags.end(),
                                          [&](const std::string& tag) { return hasTag(entry, tag); });
        const bool excluded = std::any_of(excludeTags.begin(), excludeTags.end(),
                                          [&](const std::string& tag) { return hasTag(entry, tag); });
        if (included && !excluded)
            kept.push_back(std::move(entry));
    }
    return kept;
}

void Object::writeEntries(Stream& stream, const std::vector<ObjectValueEntry>& entries) const
{
    // The count comes first because the entries have no end mark; readStream relies on it to know
    // when to stop.
    WriteStream<uint32_t>(stream, static_cast<uint32_t>(entries.size()));
    for (const ObjectValueEntry& entry : entries) {
        WriteStream<std::string>(stream, entry.name);
        getValue(entry.name).write(stream);
    }
}

void Object::writeEntries(Tools::ValueMap& out, const std::vector<ObjectValueEntry>& entries) const
{
    for (const ObjectValueEntry& entry : entries)
        out[entry.name] = getValue(entry.name);
}

void Object::writeStream(Stream& stream) const
{
    std::vector<ObjectValueEntry> entries;
    getValueList(entries);
    writeEntries(stream, entries);
}

void Object::writeStream(Stream& stream, const std::vector<std::string>& includeTags,
                         const std::vector<std::string>& excludeTags) const
{
    writeEntries(stream, entriesWithTags(includeTags, excludeTags));
}

void Object::writeStream(Stream& stream, const std::string& tag) const
{
    writeEntries(stream, entriesWithTags({tag}, {}));
}

void Object::readStream(const Stream& stream)
{
    int32_t count = 0;
    ReadStream<int>(stream, count);
    // A count of zero or below reads no entries.
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        ReadStream<std::string>(stream, name);
        Tools::Variant value;
        // The value is read in full before setValue is tried, so a value the object refuses is
        // logged and the stream already stands at the next name. Errors while reading are outside
        // the try and end the load, since the position would then be unknown.
        value.read(stream);
        try {
            setValue(name, value);
        } catch (const Exception&) {
            Tools::valueLogEvent("Error in Object::readStream.  A value named " + name +
                                 " could not be set on object of type " + getClassName());
        }
    }
}

void Object::writeToValueMap(Tools::ValueMap& out, const std::vector<std::string>& includeTags,
                             const std::vector<std::string>& excludeTags) const
{
    writeEntries(out, entriesWithTags(includeTags, excludeTags));
}

void Object::writeToValueMap(Tools::ValueMap& out, const std::string& tag) const
{
    writeEntries(out, entriesWithTags({tag}, {}));
}

void Object::writeToValueMap(Tools::ValueMap& out) const
{
    std::vector<ObjectValueEntry> entries;
    getValueList(entries);
    writeEntries(out, entries);
}

// Unlike readStream, an exception from setValue leaves this loop, and the values set before it
// stay set.
void Object::readFromValueMap(const Tools::ValueMap& values)
{
    for (const auto& [name, value] : values)
        setValue(name, value);
}

void Object::saveDefault()
{
    // Starts afresh, so a value that is no longer listed doesn't survive from an earlier snapshot.
    mDefaults.clear();
    std::vector<ObjectValueEntry> entries;
    getValueList(entries);
    for (const ObjectValueEntry& entry : entries)
        mDefaults[entry.name] = getValue(entry.name);
}

void Object::restoreDefault()
{
    // The snapshot is only read here, so it can be restored again later. Values that were not in
    // it keep their present state.
    for (const auto& [name, value] : mDefaults)
        setValue(name, value);
}

} // namespace ZylEngine::Base
