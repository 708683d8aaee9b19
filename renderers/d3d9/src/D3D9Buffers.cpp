/*
 * Wraps Direct3D 9 vertex buffers, index buffers and vertex declarations as engine objects that
 * own the device interface they create. A buffer is created, then locked, written and unlocked as
 * often as needed. Bit 2 of its usage puts it into the default pool, which must be empty when the
 * device is reset, so such buffers are released before the reset and created again after it. A
 * declaration gathers its components first and builds the device object when it is asked for after
 * a change.
 */
#include "ZylD3D9Renderer/D3D9Buffers.h"

#include <vector>

#include "ZylD3D9Renderer/D3D9Mapper.h"
#include "ZylEngine/Exception.h"

namespace ZylD3D9Renderer {

namespace {

template <class T>
void releaseAndClear(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

} // namespace

// ---- Vertex buffer ----

D3D9VertexBuffer::~D3D9VertexBuffer() { releaseAndClear(mBuffer); }

void D3D9VertexBuffer::create()
{
    // The byte length is vertex size times count: 100 vertices of 32 bytes make 3200. The new
    // pointer overwrites mBuffer without a release, so an existing buffer is freed first.
    const HRESULT result = mDevice->CreateVertexBuffer(mVertexSize * mVertexCount, D3D9Mapper::getBufferUsage(mUsage),
                                                       0, D3D9Mapper::getBufferPool(mUsage), &mBuffer, nullptr);
    if (FAILED(result) || !mBuffer) {
        mBuffer = nullptr;
        throw ZylEngine::Exception("Unable to create Direct3D9 vertex buffer!");
    }
}

void D3D9VertexBuffer::free() { releaseAndClear(mBuffer); }

void* D3D9VertexBuffer::lock(ZylGraphics::LockMode mode)
{
    // Mended: a missing buffer or a refused lock used to hand out null, which the stream writers
    // then wrote through.
    void* data = nullptr;
    if (!mBuffer || FAILED(mBuffer->Lock(0, 0, &data, D3D9Mapper::getLockFlags(mode, mUsage))) || !data)
        throw ZylEngine::Exception("Unable to lock Direct3D9 vertex buffer!");
    return data;
}

void D3D9VertexBuffer::unlock()
{
    if (mBuffer)
        mBuffer->Unlock();
}

void D3D9VertexBuffer::releaseResource()
{
    if (mUsage & 2)
        free();
}

// The buffer comes back with undefined contents, as create makes a fresh one; whoever filled it
// has to write the data again.
void D3D9VertexBuffer::restoreResource()
{
    if (mUsage & 2)
        create();
}

// ---- Index buffer ----

D3D9IndexBuffer::~D3D9IndexBuffer() { releaseAndClear(mBuffer); }

void D3D9IndexBuffer::create()
{
    UINT length = 0;
    D3DFORMAT format;
    // 36 indices take 72 bytes as 16-bit values and 144 as 32-bit values; another type throws
    // before format, still unset, is used.
    if (mIndexType == ZylGraphics::Index16) {
        length = mIndexCount * 2;
        format = D3DFMT_INDEX16;
    } else if (mIndexType == ZylGraphics::Index32) {
        length = mIndexCount * 4;
        format = D3DFMT_INDEX32;
    } else {
        throw ZylEngine::Exception("Invalid index buffer type");
    }
    const HRESULT result = mDevice->CreateIndexBuffer(length, D3D9Mapper::getBufferUsage(mUsage), format,
                                                      D3D9Mapper::getBufferPool(mUsage), &mBuffer, nullptr);
    if (FAILED(result) || !mBuffer) {
        mBuffer = nullptr;
        throw ZylEngine::Exception("Unable to create D3D9 index buffer!");
    }
}

void D3D9IndexBuffer::free() { releaseAndClear(mBuffer); }

void* D3D9IndexBuffer::lock(ZylGraphics::LockMode mode)
{
    void* data = nullptr;
    if (!mBuffer || FAILED(mBuffer->Lock(0, 0, &data, D3D9Mapper::getLockFlags(mode, mUsage))) || !data)
        throw ZylEngine::Exception("Unable to lock D3D9 index buffer!");
    return data;
}

void D3D9IndexBuffer::unlock()
{
    if (mBuffer)
        mBuffer->Unlock();
}

void D3D9IndexBuffer::releaseResource()
{
    if (mUsage & 2)
        free();
}

void D3D9IndexBuffer::restoreResource()
{
    if (mUsage & 2)
        create();
}

// ---- Vertex declaration ----

D3D9VertexDeclaration::~D3D9VertexDeclaration() { releaseAndClear(mDeclaration); }

void D3D9VertexDeclaration::addComponent(int stream, ZylGraphics::VertexComponentSemantic semantic,
                                         ZylGraphics::VertexComponentType type, int offset, int index)
{
    VertexDeclaration::addComponent(stream, semantic, type, offset, index);
    // The device object is not rebuilt here: mDirty makes the next getD3DDeclaration call do it,
    // so several added components cost one rebuild.
    mDirty = true;
}

void D3D9VertexDeclaration::clear()
{
    VertexDeclaration::clear();
    mDirty = true;
}

// The returned pointer stays owned by this object; a call after a change releases it and builds a
// new one.
IDirect3DVertexDeclaration9* D3D9VertexDeclaration::getD3DDeclaration()
{
    if (!mDirty)
        return mDeclaration;
    // mDirty stays true until the end, so an exception on the way leaves no declaration behind and
    // the next call builds afresh.
    releaseAndClear(mDeclaration);
    // Mended: a declaration holds at most 64 elements before its end marker; a longer list used
    // to run past the element array.
    if (mComponents.size() > MAXD3DDECLLENGTH)
        throw ZylEngine::Exception("Too many components for a D3D9 vertex declaration!");
    std::vector<D3DVERTEXELEMENT9> elements;
    elements.reserve(mComponents.size() + 1);
    for (const ZylGraphics::VertexComponent& component : mComponents)
        elements.push_back({WORD(component.stream), WORD(component.offset),
                            D3D9Mapper::getDeclarationType(component.type), D3DDECLMETHOD_DEFAULT,
                            D3D9Mapper::getDeclarationUsage(component.semantic), BYTE(component.index)});
    // Direct3D finds the end of the list by this marker, since no count is passed; the extra
    // reserved slot is for it.
    elements.push_back(D3DDECL_END());
    if (FAILED(mDevice->CreateVertexDeclaration(elements.data(), &mDeclaration)) || !mDeclaration) {
        mDeclaration = nullptr;
        throw ZylEngine::Exception("Unable to create D3D9 vertex declaration!");
    }
    mDirty = false;
    return mDeclaration;
}

} // namespace ZylD3D9Renderer
