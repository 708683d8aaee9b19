#pragma once

#include "ZylEngine/Base/RefCounted.h"

namespace ZylPhysics {

/// A collision mesh of the physics layer. Held by counted references; weak back-pointers may be
/// registered with its count. Geometry arrives through `setGeometry`, raw as the caller keeps it.
class PhysicsMesh : public virtual ZylEngine::Base::RefCounted {
public:
    PhysicsMesh();
    ~PhysicsMesh() override;

    /// vertexData holds vertexCount vertices of vertexSize bytes each, the position (three
    /// floats) first; indexData holds indexCount indices of indexSize bytes (none when null).
    virtual void setGeometry(const void* vertexData, int vertexSize, int vertexCount, const void* indexData,
                             int indexSize, int indexCount) = 0;
};

} // namespace ZylPhysics
