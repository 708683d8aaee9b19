/*
 * Supplies the memory blocks for map entries and the helpers that look up, merge, convert and
 * print value maps. Returned blocks go into lists of the current thread, one list per block size,
 * and are handed out again before operator new is asked. The text form writes one line per entry,
 * and its reader accepts lines of exactly three fields.
 */
#include "ZylEngine/Tools/ValueMap.h"

#include "ZylEngine/Tools/StringTools.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Under AddressSanitizer a kept block is poisoned, so that a stray use of a released entry is
// still reported. Code here must unpoison a block before it touches the link inside.
#define ZYL_HIDE_BLOCK(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define ZYL_SHOW_BLOCK(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define ZYL_HIDE_BLOCK(block, size) ((void)(block), (void)(size))
#define ZYL_SHOW_BLOCK(block, size) ((void)(block), (void)(size))
#endif

namespace ZylEngine::Tools {

using VT = Variant::ValueType;

// ---------------------------------------------------------------------------------------------
// Map entry blocks kept per thread

namespace {

constexpr std::size_t NodeStep = 16;
constexpr std::size_t NodeKinds = 16; // blocks up to 256 bytes, in steps of 16
// Limit of 1 MiB per thread, for all block sizes together.
constexpr std::size_t KeptNodeBytes = 1u << 20;

// Plain data, so it stays usable after the thread's destructors have run: a map destroyed then
// (a static one at exit) finds the store closed and deletes its blocks directly.
struct NodeStore {
    // Each head starts a singly linked list; the first bytes of a kept block hold the pointer to
    // the next one. The smallest block, 16 bytes, has room for it.
    void* heads[NodeKinds];
    std::size_t keptBytes;
    // Set once the closer's destructor is registered for this thread.
    bool opened;
    // Set once the closer has run; from then on no block is kept.
    bool closed;
};
// Zeroed without running any code, so it is usable before and after the thread's other objects
// exist.
constinit thread_local NodeStore tNodes{};

// Deletes what the thread still keeps when it ends.
struct NodeStoreCloser {
    ~NodeStoreCloser()
    {
        for (std::size_t kind = 0; kind < NodeKinds; ++kind) {
            void* block = tNodes.heads[kind];
            while (block) {
                ZYL_SHOW_BLOCK(block, (kind + 1) * NodeStep);
                // The link lies inside the block, so it is read before the block is deleted.
                void* next = *static_cast<void**>(block);
                ::operator delete(block);
                block = next;
            }
            tNodes.heads[kind] = nullptr;
        }
        tNodes.keptBytes = 0;
        tNodes.closed = true;
    }
};
thread_local NodeStoreCloser tNodeCloser;

// Rounds up to a step and counts from 0: 1 to 16 bytes give 0, 40 gives 2 (a 48-byte block), 256
// gives 15. 257 gives 16, which is past the lists. Size 0 wraps to the largest number and so
// bypasses the lists too.
std::size_t nodeKind(std::size_t size)
{
    return (size + NodeStep - 1) / NodeStep - 1;
}

} // namespace

void* Detail::takeMapNode(std::size_t size)
{
    const std::size_t kind = nodeKind(size);
    if (kind < NodeKinds) {
        if (void* block = tNodes.heads[kind]) {
            const std::size_t bytes = (kind + 1) * NodeStep;
            ZYL_SHOW_BLOCK(block, bytes);
            tNodes.heads[kind] = *static_cast<void**>(block);
            tNodes.keptBytes -= bytes;
            return block;
        }
        // Allocates the full rounded size, not the size asked for, because the block may later
        // serve any request of the same kind: one made for 40 bytes can return for 48.
        return ::operator new((kind + 1) * NodeStep);
    }
    return ::operator new(size);
}

// The size must be the one given to takeMapNode, since it alone selects the list. The block joins
// the list of the thread that returns it, which need not be the one that took it.
void Detail::giveMapNode(void* block, std::size_t size) noexcept
{
    const std::size_t kind = nodeKind(size);
    const std::size_t bytes = (kind + 1) * NodeStep;
    if (kind >= NodeKinds || tNodes.closed || tNodes.keptBytes + bytes > KeptNodeBytes) {
        ::operator delete(block);
        return;
    }
    if (!tNodes.opened) {
        // Touching the closer registers its destructor for this thread.
        static_cast<void>(&tNodeCloser);
        tNodes.opened = true;
    }
    *static_cast<void**>(block) = tNodes.heads[kind];
    tNodes.heads[kind] = block;
    tNodes.keptBytes += bytes;
    // Comes last, because the link above is written into the block itself.
    ZYL_HIDE_BLOCK(block, bytes);
}

// ---------------------------------------------------------------------------------------------
// Lookup and merging

const Variant& getValueFromMap(const ValueMap& map, const std::string& name)
{
    // The whole name is tried first, so a key that contains a dot wins over a nested path of the
    // same spelling.
    auto it = map.find(name);
    if (it != map.end())
        return it->second;
    // Splits at the first dot: "a.b.c" looks for a map under "a" and then for "b.c" inside it, by
    // the same rules.
    const size_t dot = name.find('.');
    if (dot != std::string::npos) {
        auto head = map.find(name.substr(0, dot));
        if (head != map.end() && head->second.getType() == VT::Map)
            return getValueFromMap(head->second.getMap(), name.substr(dot + 1));
    }
    // When a nested lookup fails, the message holds only the remaining part of the name: "b" for a
    // missing "a.b".
    throw Exception("A value named " + name + " was not included in the VariantMap.");
}

// May return a reference to defaultValue itself, so a temporary passed there must not be used
// beyond the calling expression.
const Variant& getValueFromMap(const ValueMap& map, const std::string& name, const Variant& defaultValue)
{
    try {
        return getValueFromMap(map, name);
    } catch (...) {
        return defaultValue;
    }
}

// Entries of target that source lacks stay. Where both hold the same type, maps merge recursively,
// lists are joined and other values are overwritten; where the types differ, the source value
// replaces the target's.
void mergeVariantMaps(const ValueMap& source, ValueMap& target)
{
    for (const auto& [key, value] : source) {
        auto it = target.find(key);
        if (it == target.end() || it->second.getType() != value.getType()) {
            // An empty source value neither creates an entry nor erases one.
            if (value.getType() != VT::None)
                target[key] = value;
            continue;
        }
        Variant& existing = it->second;
        if (value.getType() == VT::Map) {
            mergeVariantMaps(value.getMap(), existing.getMap());
        } else if (value.getType() == VT::List) {
            // Target elements come first: [1, 2] merged with [3] gives [1, 2, 3].
            ValueList merged(existing.getList());
            merged.insert(merged.end(), value.getList().begin(), value.getList().end());
            existing.setList(merged);
        } else {
            existing = value;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Conversions

void convertStringListToValueList(const std::vector<std::string>& strings, ValueList& out)
{
    // Appends; what out already holds stays, as in the other conversions that fill a caller's
    // container.
    for (const std::string& text : strings)
        out.emplace_back(text);
}

ValueList convertStringListToValueList(const std::vector<std::string>& strings)
{
    ValueList out;
    convertStringListToValueList(strings, out);
    return out;
}

void convertValueListToStringList(const ValueList& values, std::vector<std::string>& out)
{
    for (const Variant& value : values)
        out.push_back(value.getAsString());
}

std::vector<std::string> convertValueListToStringList(const ValueList& values)
{
    std::vector<std::string> out;
    // Reads with getString, while the appending form uses getAsString, so the two are not
    // interchangeable for values that are not strings.
    for (const Variant& value : values)
        out.push_back(value.getString());
    return out;
}

void convertVector2ListToValueList(const std::vector<Math::Vector2>& vectors, ValueList& out)
{
    for (const Math::Vector2& vector : vectors)
        out.emplace_back(vector);
}

ValueList convertVector2ListToValueList(const std::vector<Math::Vector2>& vectors)
{
    ValueList out;
    convertVector2ListToValueList(vectors, out);
    return out;
}

void convertValueListToVector2List(const ValueList& values, std::vector<Math::Vector2>& out)
{
    for (const Variant& value : values)
        out.push_back(value.getVector2());
}

std::vector<Math::Vector2> convertValueListToVector2List(const ValueList& values)
{
    std::vector<Math::Vector2> out;
    convertValueListToVector2List(values, out);
    return out;
}

void convertStringMapToValueMap(const std::map<std::string, std::string>& strings, ValueMap& out)
{
    for (const auto& [key, text] : strings)
        out[key] = Variant(text);
}

void convertValueMapToStringMap(const ValueMap& values, std::map<std::string, std::string>& out)
{
    for (const auto& [key, value] : values)
        out[key] = value.getAsString();
}

// ---------------------------------------------------------------------------------------------
// Text form

void writeValueMapToString(const ValueMap& map, std::string& text)
{
    // Earlier content is dropped, whereas writeValueMapToJSON appends. An integer 5 under "speed"
    // becomes the line speed|INTEGER|5.
    text.clear();
    for (const auto& [key, value] : map) {
        text += key;
        text += '|';
        switch (value.getType()) {
        case VT::None:
            // The 0 is a filler that gives the line the third field the reader requires.
            text += "NONE|0";
            break;
        case VT::Bool:
            text += "BOOL|" + value.getAsString();
            break;
        case VT::Integer:
            text += "INTEGER|" + value.getAsString();
            break;
        case VT::Float:
            text += "FLOAT|" + value.getAsString();
            break;
        case VT::Double:
            text += "DOUBLE|" + value.getAsString();
            break;
        case VT::String:
            // The string goes in unescaped, so the line reads back only if the text holds no bar
            // or line break.
            text += "STRING|" + value.getString();
            break;
        case VT::Vector2:
            text += "VECTOR2|" + value.getAsString();
            break;
        case VT::Vector3:
            text += "VECTOR3|" + value.getAsString();
            break;
        case VT::Quaternion:
            text += "QUATERNION|" + value.getAsString();
            break;
        case VT::Rectangle:
            text += "RECTANGLE|" + value.getAsString();
            break;
        case VT::Color:
            text += "COLOR|" + value.getAsString();
            break;
        // Other types get no type word, so the line falls short of three fields and the reader
        // skips it.
        default:
            break;
        }
        text += "\r\n";
    }
}

// Adds to the map without clearing it. A vector, quaternion, color or rectangle with too few
// numbers throws, and the entries of earlier lines then remain in the map.
void readValueMapFromString(const std::string& text, ValueMap& map)
{
    for (const std::string& line : SplitString(text, "\r\n", false, true, false)) {
        const std::vector<std::string> fields = SplitString(line, "|", false, true, false);
        if (fields.size() != 3)
            continue;
        const std::string& type = fields[1];
        const std::string& data = fields[2];
        // Stays as constructed when the type word matches no branch below, as with NONE; the entry
        // is stored all the same.
        Variant value;
        if (type == "FLOAT")
            value.setFloat(StringToFloat(data));
        else if (type == "INTEGER")
            value.setInteger(StringToInt(data));
        else if (type == "STRING")
            value.setString(data);
        else if (type == "COLOR")
            value.setColor(StringToColor(data));
        else if (type == "RECTANGLE")
            value.setRectangle(StringToRectangle(data));
        else if (type == "BOOL")
            value.setBool(StringToBool(data));
        else if (type == "VECTOR2")
            value.setVector2(StringToVector2(data));
        else if (type == "VECTOR3")
            value.setVector3(StringToVector3(data));
        else if (type == "QUATERNION")
            value.setQuaternion(StringToQuaternion(data));
        else if (type == "DOUBLE")
            value.setDouble(StringToDouble(data));
        // Replaces an existing entry, so the last line with a given key wins.
        map[fields[0]] = std::move(value);
    }
}

} // namespace ZylEngine::Tools
