#pragma once

#include <cstdint>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Math/Vector4.h"

namespace ZylGraphics {

enum LockMode : int32_t {
    LockNormal = 0,
    /// Drops the previous contents; honoured for dynamic buffers only.
    LockDiscard = 1,
    LockReadOnly = 2,
};

enum BufferUsage : int32_t {
    BufferUsageDynamic = 2,
    BufferUsageWriteOnly = 4,
};

/// Device vertex storage. The base keeps the description and fills the buffer between
/// `lockStream` and `unlockStream`; every write is checked against the described size before
/// it touches memory, and a failed fill leaves the buffer unlocked.
class VertexBuffer : public ZylEngine::Base::RefCounted {
public:
    VertexBuffer() = default;
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;
    ~VertexBuffer() override = default;

    /// Gives up device storage before a device reset (the reference count owns `release`).
    virtual void releaseResource() = 0;
    /// Rebuilds device storage, with its contents, after a device reset.
    virtual void restoreResource() = 0;
    virtual void* lock(LockMode mode) = 0;
    virtual void unlock() = 0;
    virtual void create() = 0;
    virtual void free() = 0;

    /// Stores the description, then frees and creates the device storage.
    void initialize(unsigned vertexSize, unsigned vertexCount, int usage);

    void lockStream(LockMode mode);
    /// Throws "Overwrote Vertex Buffer." or "Underwrote Vertex Buffer." (after unlocking) when
    /// the bytes written differ from vertex count x vertex size.
    void unlockStream();
    bool isStreamLocked() const { return mStreamLocked; }

    void writeFloat(float value);
    void writeInt32(int value);
    void writeInt16(int value);
    void writeVector2(const ZylEngine::Math::Vector2& value);
    void writeVector3(const ZylEngine::Math::Vector3& value);
    void writeVector4(const ZylEngine::Math::Vector4& value);
    void writeColor(const ZylEngine::Math::Color& value);
    void writeMatrix(const ZylEngine::Math::Matrix& value);
    void write(const void* data, int bytes);

    unsigned getVertexCount() const { return mVertexCount; }
    unsigned getVertexSize() const { return mVertexSize; }
    int getUsage() const { return mUsage; }
    unsigned getWrittenBytes() const { return mWrittenBytes; }
    /// Vertex count x vertex size.
    uint64_t getSizeInBytes() const { return uint64_t(mVertexCount) * mVertexSize; }

    void setVertexCount(unsigned count) { mVertexCount = count; }
    void setVertexSize(unsigned size) { mVertexSize = size; }
    void setUsage(int usage) { mUsage = usage; }

protected:
    uint32_t mVertexCount = 0;
    uint32_t mVertexSize = 0;
    int32_t mUsage = 0;
    uint32_t mWrittenBytes = 0;
    uint8_t* mCursor = nullptr;

private:
    void abortFill(const char* message);

    bool mStreamLocked = false;
};

} // namespace ZylGraphics
