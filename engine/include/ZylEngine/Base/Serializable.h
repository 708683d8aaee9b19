#pragma once

#include <string>

#include "ZylEngine/Base/RefCounted.h"

namespace ZylEngine::Base {

class Stream;

/// An object that writes its data to a stream, reads it back and names its registered class.
/// RefCounted is a virtual base so that a class can reach it through several bases and still
/// have one count.
class Serializable : public virtual RefCounted {
public:
    Serializable() = default;
    Serializable(const Serializable&) = default;
    Serializable& operator=(const Serializable&) = default;
    ~Serializable() override = default;

    /// The registered class name: library, a dot, the class ("ZylEngine.Meters").
    virtual std::string getClassName() const = 0;
    virtual void writeStream(Stream& stream) const = 0;
    virtual void readStream(const Stream& stream) = 0;

    /// Writes the class name, the u32 byte count of the data and the data itself.
    void writeStreamCreatable(Stream& stream) const;

    /// Reads what writeStreamCreatable wrote and makes a new object of the named class through
    /// the class factory; the object reads only its own bytes, and the stream is left after
    /// them. The object is unreferenced and belongs to the caller. Only classes registered
    /// with their type that really are Serializable are created.
    static Serializable* createFromStream(const Stream& stream);

    /// A new object of the same class with the same data, made through the class factory.
    Serializable* clone() const;
};

} // namespace ZylEngine::Base
