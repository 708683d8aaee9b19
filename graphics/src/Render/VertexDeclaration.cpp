/*
 * Describes a vertex layout as a list of components and answers questions about offsets and sizes.
 * VertexDeclarationRef::create obtains its declaration from the current renderer and throws when
 * there is none.
 */
#include "ZylGraphics/Render/VertexDeclaration.h"

#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void VertexDeclaration::addComponent(int stream, VertexComponentSemantic semantic, VertexComponentType type,
                                     int offset, int index)
{
    mComponents.emplace_back(semantic, type, stream, offset, index);
}

void VertexDeclaration::clear()
{
    mComponents.clear();
}

// Returns the first match whatever its stream or index, or -1 when the semantic is absent.
int VertexDeclaration::getComponentOffset(int semantic) const
{
    for (const VertexComponent& c : mComponents) {
        if (c.semantic == semantic)
            return c.offset;
    }
    return -1;
}

// Adds component sizes across all streams and ignores offsets, so gaps are not counted. A 12-byte
// position and an 8-byte texture coordinate give 20.
int VertexDeclaration::getVertexSize() const
{
    int size = 0;
    for (const VertexComponent& c : mComponents)
        size += getComponentSize(c.type);
    return size;
}

int VertexDeclaration::getComponentSize(int type)
{
    static const int sizes[] = {4, 8, 12, 16, 2, 4, 6, 8, 4, 4};
    // Keeps the index within the ten table entries.
    if (type < 0 || type > 9)
        throw ZylEngine::Exception("Unknown component type:" + ZylEngine::Tools::IntToString(type));
    return sizes[type];
}

void VertexDeclarationRef::create()
{
    Renderer* renderer = Renderer::Get();
    if (!renderer)
        throw ZylEngine::Exception("No renderer to create a vertex declaration");
    set(renderer->createVertexDeclaration());
}

} // namespace ZylGraphics
