#pragma once

#include <list>

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Transform.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Primitives/SimpleRenderable.h"

namespace ZylEngine::IO {
class MemoryStream;
}

namespace ZylGraphics {

class MeshLOD;

/// One mesh and material of a static geometry leaf with the transforms of its copies. The
/// mesh's first level must be a single indexed 16-bit triangle list starting at 0.
class StaticGeometryRenderable : public SimpleRenderable {
public:
    using InstanceList = std::list<ZylEngine::Math::Transform>;

    /// Throws when the mesh cannot be baked.
    StaticGeometryRenderable(Mesh* mesh, Material* material);
    ~StaticGeometryRenderable() override;

    bool isReady() const override { return true; }
    using SimpleRenderable::render;
    virtual void render(Renderer& renderer, Camera& camera, const ZylEngine::Math::Matrix& matrix) = 0;
    /// Builds the drawable form; the streams (either may be null) receive the baked positions
    /// (three floats each) and 16-bit indices offset by the positions already in the stream.
    virtual void bakeInstances(ZylEngine::IO::MemoryStream* positions, ZylEngine::IO::MemoryStream* indices) = 0;
    virtual void addInstance(const ZylEngine::Math::Transform& transform);
    virtual Mesh* getMesh() const { return mMesh.get(); }
    virtual Material* getMaterial() const { return material.get(); }
    /// Drops the buffers; the instances stay and bake again on the next draw.
    virtual void clear();
    virtual bool getDirty() const { return mNeedsBaking; }
    virtual void setRenderDensity(float density);

    float getRenderDensity() const { return mDensity; }
    const InstanceList& getInstances() const { return mInstances; }
    void writeStream(ZylEngine::Base::Stream& stream) const;
    /// Throws when the count does not fit in the bytes left.
    void readStream(const ZylEngine::Base::Stream& stream);
    /// Logs a Warning for every instance the 18-byte form cannot keep; the bytes are the same.
    void writeStreamCompressed(ZylEngine::Base::Stream& stream, float min, float max) const;
    void readStreamCompressed(const ZylEngine::Base::Stream& stream, float min, float max);

protected:
    /// The number of instances the density keeps.
    int densityCount() const;
    MeshLOD* firstLevel() const;

    ZylEngine::Tools::RefPointer<Mesh> mMesh;
    InstanceList mInstances;
    float mDensity = 1.0f;
    bool mNeedsBaking = true;
};

/// Copies the mesh once per instance, transformed, into one vertex and one index buffer.
class BakedStaticGeometryRenderable : public StaticGeometryRenderable {
public:
    BakedStaticGeometryRenderable(Mesh* mesh, Material* material);
    static void* factory(const ZylEngine::Tools::ValueMap& values);

    void render(Renderer& renderer, Camera& camera, const ZylEngine::Math::Matrix& matrix) override;
    void bakeInstances(ZylEngine::IO::MemoryStream* positions, ZylEngine::IO::MemoryStream* indices) override;
};

/// Writes one matrix per instance into an instance buffer and draws the mesh instanced.
class InstancedStaticGeometryRenderable : public StaticGeometryRenderable {
public:
    InstancedStaticGeometryRenderable(Mesh* mesh, Material* material);
    static void* factory(const ZylEngine::Tools::ValueMap& values);

    void render(Renderer& renderer, Camera& camera, const ZylEngine::Math::Matrix& matrix) override;
    void bakeInstances(ZylEngine::IO::MemoryStream* positions, ZylEngine::IO::MemoryStream* indices) override;
    int getInstanceDrawCount() const { return mDrawCount; }

private:
    ZylEngine::Tools::RefPointer<VertexBuffer> mInstanceBuffer;
    int mDrawCount = 0;
};

/// Locks a buffer for a scope and unlocks it on every way out.
template <class Buffer> class ScopedBufferLock {
public:
    ScopedBufferLock(Buffer* buffer, LockMode mode) : mBuffer(buffer), mData(buffer->lock(mode))
    {
        if (!mData) {
            mBuffer->unlock();
            mBuffer = nullptr;
        }
    }
    ~ScopedBufferLock()
    {
        if (mBuffer)
            mBuffer->unlock();
    }
    ScopedBufferLock(const ScopedBufferLock&) = delete;
    ScopedBufferLock& operator=(const ScopedBufferLock&) = delete;
    void* data() const { return mData; }

private:
    Buffer* mBuffer;
    void* mData;
};

} // namespace ZylGraphics
