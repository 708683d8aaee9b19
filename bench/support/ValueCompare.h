// Deep comparison of the engine's value trees for the benchmarks' result checks (Variant's own
// == compares lists, maps, buffers and objects by identity; here objects compare by their class
// and the bytes they write).
#pragma once

#include <cstring>
#include <string>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Base/Serializable.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylEngine/Tools/Variant.h"

namespace ZylBench {

// Declared ahead because the two overloads call each other: the map one needs this for each value,
// and this one goes back to it for nested maps.
std::string valueDifference(const ZylEngine::Tools::Variant& a, const ZylEngine::Tools::Variant& b, const std::string& path);

/// "" when both maps hold the same keys with the same values (lists, maps and buffers by
/// content), else the path of the first difference.
inline std::string valueDifference(const ZylEngine::Tools::ValueMap& a, const ZylEngine::Tools::ValueMap& b,
                                   const std::string& path = "$")
{
    // Equal sizes let the loop below test only the left iterator, since the right one then cannot
    // run out first.
    if (a.size() != b.size())
        return path + ": " + std::to_string(a.size()) + " entries against " + std::to_string(b.size());
    // Entries are paired by their place in the iteration, not looked up by key. Keys a, b against
    // a, c stop at the second pair with "$: key b against c".
    for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right) {
        if (left->first != right->first)
            return path + ": key " + left->first + " against " + right->first;
        // Each level adds its own step to the path, so a difference in the third item of a list
        // under "rows" is reported at "$.rows[2]".
        if (std::string at = valueDifference(left->second, right->second, path + "." + left->first); !at.empty())
            return at;
    }
    return {};
}

inline std::string valueDifference(const ZylEngine::Tools::Variant& a, const ZylEngine::Tools::Variant& b,
                                   const std::string& path)
{
    using Type = ZylEngine::Tools::Variant::ValueType;
    // The switch looks only at the kind of `a` and reads both sides with the same getter, so the
    // kinds must match first. The same number held as two different kinds therefore counts as a
    // difference.
    if (a.getType() != b.getType())
        return path + ": kind " + std::to_string(int(a.getType())) + " against " + std::to_string(int(b.getType()));
    switch (a.getType()) {
    case Type::Map:
        return valueDifference(a.getMap(), b.getMap(), path);
    case Type::List: {
        const auto& left = a.getList();
        const auto& right = b.getList();
        // Checked before the loop, which indexes `right` by the length of `left`.
        if (left.size() != right.size())
            return path + ": " + std::to_string(left.size()) + " items against " + std::to_string(right.size());
        for (size_t i = 0; i < left.size(); ++i)
            if (std::string at = valueDifference(left[i], right[i], path + "[" + std::to_string(i) + "]"); !at.empty())
                return at;
        return {};
    }
    case Type::Buffer: {
        const auto& left = a.getBuffer();
        const auto& right = b.getBuffer();
        // The size test comes first so that memcmp stays within both buffers; two empty ones are
        // equal without their pointers being used.
        if (left.getSize() != right.getSize() ||
            (left.getSize() > 0 && std::memcmp(left.get(), right.get(), left.getSize()) != 0))
            return path + ": different bytes";
        return {};
    }
    case Type::SerializableStream: {
        // An object that came as its bytes (an instance's position off the wire): by its class,
        // its stored kind and the bytes.
        const ZylEngine::Tools::Variant::SerializableStream* left = a.getSerializableStream();
        const ZylEngine::Tools::Variant::SerializableStream* right = b.getSerializableStream();
        // Two null pointers count as equal and one alone as a difference; past this point both can
        // be dereferenced.
        if (!left || !right)
            return left == right ? std::string() : path + ": a stream against none";
        const auto& leftBytes = left->getBuffer();
        const auto& rightBytes = right->getBuffer();
        // Any one of class, stored kind, size or bytes is enough to differ, so the message may
        // name the same class twice.
        if (left->getClassName() != right->getClassName() || left->getStoredType() != right->getStoredType() ||
            leftBytes.getSize() != rightBytes.getSize() ||
            (leftBytes.getSize() > 0 && std::memcmp(leftBytes.get(), rightBytes.get(), leftBytes.getSize()) != 0))
            return path + ": the streams of " + left->getClassName() + " and " + right->getClassName() + " differ";
        return {};
    }
    case Type::Serializable:
    case Type::Object: {
        // Brings both kinds to one base pointer, so that they share the comparison below.
        const auto serializable = [](const ZylEngine::Tools::Variant& value) -> ZylEngine::Base::Serializable* {
            return value.getType() == ZylEngine::Tools::Variant::ValueType::Object ? value.getObject()
                                                                                   : value.getSerializable();
        };
        const ZylEngine::Base::Serializable* left = serializable(a);
        const ZylEngine::Base::Serializable* right = serializable(b);
        if (!left || !right)
            return left == right ? std::string() : path + ": an object against none";
        // Compared before the bytes, since objects of two classes could write the same ones.
        if (left->getClassName() != right->getClassName())
            return path + ": " + left->getClassName() + " against " + right->getClassName();
        // The comparison sees only what writeStream puts out; state an object does not write
        // cannot show up as a difference.
        ZylEngine::IO::MemoryStream leftBytes, rightBytes;
        left->writeStream(leftBytes);
        right->writeStream(rightBytes);
        if (leftBytes.getSize() != rightBytes.getSize() ||
            std::memcmp(leftBytes.getData(), rightBytes.getData(), static_cast<size_t>(leftBytes.getSize())) != 0)
            return path + ": " + left->getClassName() + " objects that write different bytes";
        return {};
    }
    case Type::Long:
        return a.getLong() == b.getLong() ? std::string() : path + ": different numbers";
    // The remaining kinds rely on Variant's own ==; the text forms serve the message and do not
    // decide the result.
    default:
        return a == b ? std::string() : path + ": " + a.getAsString() + " against " + b.getAsString();
    }
}

} // namespace ZylBench
