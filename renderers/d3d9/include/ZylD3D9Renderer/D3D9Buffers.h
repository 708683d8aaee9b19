#pragma once
// Direct3D 9 storage of the render core's vertex buffers, index buffers and vertex declarations.

#include "ZylD3D9/D3D9.h"
#include "ZylGraphics/Render/IndexBuffer.h"
#include "ZylGraphics/Render/VertexBuffer.h"
#include "ZylGraphics/Render/VertexDeclaration.h"

namespace ZylD3D9Renderer {

class D3D9VertexBuffer : public ZylGraphics::VertexBuffer {
public:
    explicit D3D9VertexBuffer(IDirect3DDevice9* device) : mDevice(device) {}
    ~D3D9VertexBuffer() override;

    /// Frees dynamic (default-pool) storage before a device reset; static buffers keep theirs.
    void releaseResource() override;
    void restoreResource() override;
    /// Throws when there is no storage or the device refuses the lock.
    void* lock(ZylGraphics::LockMode mode) override;
    void unlock() override;
    void create() override;
    void free() override;

    IDirect3DVertexBuffer9* getD3DVertexBuffer() const { return mBuffer; }

private:
    IDirect3DDevice9* mDevice;
    IDirect3DVertexBuffer9* mBuffer = nullptr;
};

class D3D9IndexBuffer : public ZylGraphics::IndexBuffer {
public:
    explicit D3D9IndexBuffer(IDirect3DDevice9* device) : mDevice(device) {}
    ~D3D9IndexBuffer() override;

    void* lock(ZylGraphics::LockMode mode) override;
    void unlock() override;
    void releaseResource() override;
    void restoreResource() override;
    void create() override;
    void free() override;

    IDirect3DIndexBuffer9* getD3DIndexBuffer() const { return mBuffer; }

private:
    IDirect3DDevice9* mDevice;
    IDirect3DIndexBuffer9* mBuffer = nullptr;
};

class D3D9VertexDeclaration : public ZylGraphics::VertexDeclaration {
public:
    explicit D3D9VertexDeclaration(IDirect3DDevice9* device) : mDevice(device) {}
    ~D3D9VertexDeclaration() override;

    void addComponent(int stream, ZylGraphics::VertexComponentSemantic semantic,
                      ZylGraphics::VertexComponentType type, int offset, int index) override;
    void clear() override;

    /// Built on the first request after a change; throws when the device refuses it or the list
    /// holds more components than a declaration can.
    IDirect3DVertexDeclaration9* getD3DDeclaration();

private:
    IDirect3DVertexDeclaration9* mDeclaration = nullptr;
    IDirect3DDevice9* mDevice;
    bool mDirty = true;
};

} // namespace ZylD3D9Renderer
