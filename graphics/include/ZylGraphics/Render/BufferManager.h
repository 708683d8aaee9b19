#pragma once

#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/DepthBuffer.h"
#include "ZylGraphics/Render/IndexBuffer.h"
#include "ZylGraphics/Render/VertexBuffer.h"

namespace ZylGraphics {

/// Makes device buffers through the active renderer and keeps every one of them, so that they
/// can be released and restored around a device loss. A buffer that nobody else holds any more
/// is dropped by the next `flush`.
class BufferManager : public ZylEngine::Base::RefCounted {
public:
    BufferManager();
    ~BufferManager() override;
    BufferManager(const BufferManager&) = delete;
    BufferManager& operator=(const BufferManager&) = delete;

    /// The most recently constructed manager that still exists; throws when there is none.
    static BufferManager& Get();
    static BufferManager* GetPointer();

    VertexBuffer* createVertexBuffer(int vertexSize, int vertexCount, int usage);
    IndexBuffer* createIndexBuffer(int indexCount, IndexType type, int usage);
    DepthBuffer* createDepthBuffer();

    /// Gives up every buffer's device storage: index, then vertex, then depth buffers.
    void releaseResources();
    /// Rebuilds them in the same order.
    void restoreResources();
    /// Drops every buffer whose only reference is the manager's own.
    void flush();
    void update() { flush(); }

    size_t getVertexBufferCount() const { return mVertexBuffers.size(); }
    size_t getIndexBufferCount() const { return mIndexBuffers.size(); }
    size_t getDepthBufferCount() const { return mDepthBuffers.size(); }

protected:
    std::vector<ZylEngine::Tools::RefPointer<VertexBuffer>> mVertexBuffers;
    std::vector<ZylEngine::Tools::RefPointer<IndexBuffer>> mIndexBuffers;
    std::vector<ZylEngine::Tools::RefPointer<DepthBuffer>> mDepthBuffers;
};

} // namespace ZylGraphics
