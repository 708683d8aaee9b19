/*
 * Holds the name and blend mode that generator layers share and makes them editable by key and
 * storable in a stream. getValueList decides which keys exist; writeStream walks that list and
 * saves what getValue returns, and readStream feeds the pairs back through setValue. A new
 * property therefore has to be added to all three value methods.
 */
#include "ZylPagedTerrain/TerrainGeneratorLayer.h"

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/Variant.h"

namespace ZylPagedTerrain {

using ZylEngine::Tools::Variant;

namespace {
// These words must match the enum list in getValueList and the comparisons in setValue. A mode
// outside the four gives null, which getValue turns into an empty Variant.
const char* blendModeText(TerrainBlendMode mode)
{
    switch (mode) {
    case TerrainBlendSet:
        return "Set";
    case TerrainBlendAdd:
        return "Add";
    case TerrainBlendSubtract:
        return "Subtract";
    case TerrainBlendMultiply:
        return "Multiply";
    }
    return nullptr;
}
} // namespace

void TerrainGeneratorLayer::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("name", "text", "Layer Name", "1. Basic Properties");
    entries.emplace_back("blendmode", "enum|Set|Add|Multiply|Subtract", "Blend Mode", "2. Blending");
}

// Unknown keys and unknown blend mode words are ignored, and the present value stays.
void TerrainGeneratorLayer::setValue(const std::string& key, const Variant& value)
{
    if (key == "name") {
        mName = value.getAsString();
    } else if (key == "blendmode") {
        const std::string text = value.getAsString();
        if (text == "Set")
            mBlendMode = TerrainBlendSet;
        else if (text == "Add")
            mBlendMode = TerrainBlendAdd;
        else if (text == "Multiply")
            mBlendMode = TerrainBlendMultiply;
        else if (text == "Subtract")
            mBlendMode = TerrainBlendSubtract;
    }
}

Variant TerrainGeneratorLayer::getValue(const std::string& key) const
{
    if (key == "name")
        return Variant(mName);
    if (key == "blendmode") {
        if (const char* text = blendModeText(mBlendMode))
            return Variant(std::string(text));
    }
    return Variant();
}

// Writes a 4 byte count and then, for each entry, a 4 byte key length, the key without a
// terminator and the value. For "name" that is 4, the four letters and the Variant.
void TerrainGeneratorLayer::writeStream(ZylEngine::Base::Stream& stream) const
{
    std::vector<ObjectValueEntry> entries;
    getValueList(entries);
    const int32_t count = static_cast<int32_t>(entries.size());
    stream.writeData(&count, 4);
    for (const ObjectValueEntry& entry : entries) {
        const uint32_t length = static_cast<uint32_t>(entry.name.size());
        stream.writeData(&length, 4);
        stream.writeData(entry.name.data(), static_cast<long>(length));
        getValue(entry.name).write(stream);
    }
}

void TerrainGeneratorLayer::writeStream(ZylEngine::Base::Stream& stream)
{
    // The cast selects the const overload; without it the method would call itself without end.
    static_cast<const TerrainGeneratorLayer&>(*this).writeStream(stream);
}

void TerrainGeneratorLayer::readStream(const ZylEngine::Base::Stream& stream)
{
    int32_t count = 0;
    stream.readExact(&count, 4, "a layer's value count");
    // A count of zero or less reads nothing and leaves the layer as it is.
    for (int32_t i = 0; i < count; ++i) {
        // Mended: a damaged count (up to 2³¹) kept the loop reading an exhausted stream; the
        // read now ends with a clear error at the first entry that is not there.
        if (stream.getBytesLeft() <= 0)
            throw ZylEngine::Exception("The layer stream ended after " + ZylEngine::Tools::IntToString(i) + " of its " +
                                       ZylEngine::Tools::IntToString(count) + " values.");
        std::string key;
        ZylEngine::Base::ReadStream<std::string>(stream, key, ZylEngine::Base::MaxStreamStringLength);
        Variant value;
        value.read(stream);
        // The value is read before the key is judged, so an entry with an unknown key is skipped
        // without losing the place in the stream.
        setValue(key, value);
    }
}

} // namespace ZylPagedTerrain
