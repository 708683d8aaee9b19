#pragma once

#include <string>

namespace ZylEngine::Base {
class Serializable;
}

namespace ZylEngine::Tools {

class ValueMap;

/// The two services the value readers and writers reach outside the Tools layer: the class
/// factory (objects embedded in binary streams and in JSON) and the log. The core fills
/// these in at start; until then object creation fails with "no class factory" and log
/// lines go to stderr.
struct ValueHooks {
    /// True when a factory is registered under the class name.
    bool (*factoryExists)(const std::string& className) = nullptr;

    /// Creates a new, unreferenced object of the named class from the values, handed back
    /// through its Serializable interface. Must hand back only objects that really derive
    /// from Serializable (never a reinterpreted untyped pointer); null when the class is not
    /// serialisable or its factory made nothing. Throws ZylEngine::Exception for an
    /// unregistered class ("A Factory has not been provided for type " + name).
    Base::Serializable* (*createSerializable)(const std::string& className, const ValueMap& values) = nullptr;
};

/// Replaces the hooks; pass a default-constructed ValueHooks to disconnect.
void setValueHooks(const ValueHooks& hooks);
const ValueHooks& getValueHooks();

/// The calls the value code makes through the hooks.
bool valueFactoryExists(const std::string& className);
/// Throws ZylEngine::Exception "no class factory" when none is connected.
Base::Serializable* valueCreateSerializable(const std::string& className, const ValueMap& values);
/// One log line at the Event level, through the engine's platform log (the log service once
/// a core has one, stderr before).
void valueLogEvent(const std::string& message);

/// Marks a class as safe to create from outside bytes (a peer's frames, files from outside):
/// a data-only value class whose reading sets plain values and nothing else. Readers told not
/// to create objects still create these; every other embedded object stays as its bytes.
void registerSafeValueClass(const std::string& className);
bool isSafeValueClass(const std::string& className);

} // namespace ZylEngine::Tools
