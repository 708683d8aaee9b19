/*
 * Creates vertex, index and depth buffers through the active renderer and keeps a counted
 * reference to each, so that device resources can be released and restored as a group. One manager
 * is reachable globally: the constructor registers it, Get throws when there is none, and
 * GetPointer returns null instead. flush drops the buffers that nobody else references.
 */
#include "ZylGraphics/Render/BufferManager.h"

#include <algorithm>

#include "ZylEngine/Exception.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

namespace {
BufferManager* gBufferManager = nullptr;

Renderer& activeRenderer()
{
    Renderer* renderer = Renderer::Get();
    if (!renderer)
        throw ZylEngine::Exception("No renderer to create a device buffer");
    return *renderer;
}

/// Erases entries whose only reference is the list's own.
template <class T>
void dropUnreferenced(std::vector<ZylEngine::Tools::RefPointer<T>>& list)
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const ZylEngine::Tools::RefPointer<T>& p) {
                                  // A count of 1 means the list holds the last reference, so
                                  // erasing the entry gives the buffer up.
                                  return p.isNull() || p->getReferenceCount() == 1;
                              }),
               list.end());
}
} // namespace

BufferManager::BufferManager()
{
    gBufferManager = this;
}

BufferManager::~BufferManager()
{
    // A newer manager may have registered itself since; destroying the older one must not
    // unregister it.
    if (gBufferManager == this)
        gBufferManager = nullptr;
}

BufferManager& BufferManager::Get()
{
    if (!gBufferManager)
        throw ZylEngine::Exception("No BufferManager exists");
    return *gBufferManager;
}

BufferManager* BufferManager::GetPointer()
{
    return gBufferManager;
}

// The returned pointer is raw, and the list holds the counted reference. A caller that keeps the
// buffer must take its own reference, or the next flush drops it.
VertexBuffer* BufferManager::createVertexBuffer(int vertexSize, int vertexCount, int usage)
{
    VertexBuffer* buffer = activeRenderer().createVertexBuffer();
    if (!buffer)
        throw ZylEngine::Exception("The renderer made no vertex buffer");
    // Listed before initialize, so the buffer already has an owner if that call throws.
    mVertexBuffers.emplace_back(buffer);
    buffer->initialize(unsigned(vertexSize), unsigned(vertexCount), usage);
    return buffer;
}

IndexBuffer* BufferManager::createIndexBuffer(int indexCount, IndexType type, int usage)
{
    IndexBuffer* buffer = activeRenderer().createIndexBuffer();
    if (!buffer)
        throw ZylEngine::Exception("The renderer made no index buffer");
    mIndexBuffers.emplace_back(buffer);
    buffer->initialize(unsigned(indexCount), usage, type);
    return buffer;
}

// No size is set here; the caller does that, as DeferredRenderTarget does with setSize.
DepthBuffer* BufferManager::createDepthBuffer()
{
    DepthBuffer* buffer = activeRenderer().createDepthBuffer();
    if (!buffer)
        throw ZylEngine::Exception("The renderer made no depth buffer");
    mDepthBuffers.emplace_back(buffer);
    return buffer;
}

void BufferManager::releaseResources()
{
    for (auto& b : mIndexBuffers)
        b->releaseResource();
    for (auto& b : mVertexBuffers)
        b->releaseResource();
    for (auto& b : mDepthBuffers)
        b->releaseResource();
}

void BufferManager::restoreResources()
{
    for (auto& b : mIndexBuffers)
        b->restoreResource();
    for (auto& b : mVertexBuffers)
        b->restoreResource();
    for (auto& b : mDepthBuffers)
        b->restoreResource();
}

void BufferManager::flush()
{
    dropUnreferenced(mIndexBuffers);
    dropUnreferenced(mVertexBuffers);
    dropUnreferenced(mDepthBuffers);
}

} // namespace ZylGraphics
