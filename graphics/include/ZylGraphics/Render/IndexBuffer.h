#pragma once

#include <cstdint>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylGraphics/Render/VertexBuffer.h"

namespace ZylGraphics {

enum IndexType : int32_t {
    Index16 = 0,
    /// Any value other than 0 means 32-bit indices.
    Index32 = 1,
};

/// Device index storage, filled like a vertex buffer.
class IndexBuffer : public ZylEngine::Base::RefCounted {
public:
    IndexBuffer() = default;
    IndexBuffer(const IndexBuffer&) = delete;
    IndexBuffer& operator=(const IndexBuffer&) = delete;
    ~IndexBuffer() override = default;

    virtual void* lock(LockMode mode) = 0;
    virtual void unlock() = 0;
    virtual void releaseResource() = 0;
    virtual void restoreResource() = 0;
    virtual void create() = 0;
    virtual void free() = 0;

    void initialize(unsigned indexCount, int usage, IndexType type);

    void lockStream(LockMode mode);
    /// Unlocks, then throws "Overwrote Index Buffer." or "Underwrote Index Buffer." when the
    /// bytes written differ from the described size.
    void unlockStream();
    bool isStreamLocked() const { return mStreamLocked; }

    void writeInt16(int value);
    void writeInt32(int value);

    unsigned getIndexCount() const { return mIndexCount; }
    IndexType getIndexType() const { return mIndexType; }
    int getUsage() const { return mUsage; }
    unsigned getIndexSize() const { return mIndexType == Index16 ? 2u : 4u; }
    uint64_t getSizeInBytes() const { return uint64_t(mIndexCount) * getIndexSize(); }
    unsigned getWrittenBytes() const { return mWrittenBytes; }

    void setIndexCount(unsigned count) { mIndexCount = count; }
    void setIndexType(IndexType type) { mIndexType = type; }
    void setUsage(int usage) { mUsage = usage; }

protected:
    uint32_t mIndexCount = 0;
    int32_t mUsage = 0;
    uint8_t* mCursor = nullptr;
    uint32_t mWrittenBytes = 0;
    IndexType mIndexType = Index16;

private:
    void write(const void* data, unsigned bytes);

    bool mStreamLocked = false;
};

} // namespace ZylGraphics
