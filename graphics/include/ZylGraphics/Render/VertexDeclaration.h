#pragma once

#include <cstdint>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylGraphics {

enum VertexComponentSemantic : int32_t {
    SemanticPosition = 0,
    SemanticTextureCoordinate = 1,
    SemanticNormal = 2,
    SemanticBinormal = 3,
    SemanticTangent = 4,
    SemanticColor = 5,
    SemanticBlendWeights = 6,
    SemanticBlendIndices = 7,
};

enum VertexComponentType : int32_t {
    ComponentFloat1 = 0,
    ComponentFloat2 = 1,
    ComponentFloat3 = 2,
    ComponentFloat4 = 3,
    ComponentShort1 = 4,
    ComponentShort2 = 5,
    ComponentShort3 = 6,
    ComponentShort4 = 7,
    ComponentUByte4 = 8,
    ComponentPackedColor = 9,
};

class VertexComponent {
public:
    VertexComponent() = default;
    VertexComponent(VertexComponentSemantic semantic, VertexComponentType type, int32_t stream, int32_t offset,
                    int32_t index)
        : semantic(semantic), type(type), stream(stream), index(index), offset(offset) {}

    VertexComponentSemantic semantic = SemanticPosition;
    VertexComponentType type = ComponentFloat3;
    int32_t stream = 0;
    /// Usage index, e.g. which texture coordinate set.
    int32_t index = 0;
    /// Byte offset within the vertex.
    int32_t offset = 0;
};

/// The layout of a vertex. Back-ends override `addComponent` and `clear` to rebuild their
/// device declaration from the list.
class VertexDeclaration : public ZylEngine::Base::RefCounted {
public:
    VertexDeclaration() = default;
    ~VertexDeclaration() override = default;

    virtual void addComponent(int stream, VertexComponentSemantic semantic, VertexComponentType type, int offset,
                              int index);
    virtual void clear();

    int getComponentCount() const { return int(mComponents.size()); }
    VertexComponent& getComponent(int i) { return mComponents.at(size_t(i)); }
    const VertexComponent& getComponent(int i) const { return mComponents.at(size_t(i)); }
    const std::vector<VertexComponent>& getVertexComponentList() const { return mComponents; }

    /// The offset of the first component with the semantic, -1 when there is none.
    int getComponentOffset(int semantic) const;
    /// The sum of all component sizes, over every stream.
    int getVertexSize() const;
    /// Bytes of a component type; throws "Unknown component type:" followed by the number.
    static int getComponentSize(int type);

protected:
    std::vector<VertexComponent> mComponents;
};

/// Holds one reference to a declaration; `create` makes a new one through the active renderer.
class VertexDeclarationRef : public ZylEngine::Tools::RefPointer<VertexDeclaration> {
public:
    using ZylEngine::Tools::RefPointer<VertexDeclaration>::RefPointer;
    using ZylEngine::Tools::RefPointer<VertexDeclaration>::operator=;
    VertexDeclarationRef() = default;
    VertexDeclarationRef(const VertexDeclarationRef&) = default;
    VertexDeclarationRef& operator=(const VertexDeclarationRef&) = default;

    void create();
};

} // namespace ZylGraphics
