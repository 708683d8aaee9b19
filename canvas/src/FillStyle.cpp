/*
 * Turns a list of fill triangles into render operations, and saves or loads the settings that
 * shape them. A FillStyle passes the triangles to its renderers in table order. A visible renderer
 * forwards them to its onBuildRenderOperations hook, and both the solid and the textured one end
 * in buildFillOperation, which appends to the caller's list. Settings are reached by name: the
 * base class picks out its own flags and hands other names to the subclass hooks. The renderer's
 * map methods reuse that route for whatever getValueList reports.
 */
#include "ZylInterface/FillStyle.h"

#include "CanvasSupport.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylInterface/TextureFillRenderer.h"
#include "ZylInterface/TextureResources.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Triangle;
using ZylEngine::Tools::getValueFromMap;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace ZylInterface {

// Effects

void FillStyleEffect::setValue(const std::string& name, const Variant& value)
{
    if (name == "Enabled")
        mEnabled = value.getBool();
    else
        onSetValue(name, value);
}

Variant FillStyleEffect::getValue(const std::string& name) const
{
    return name == "Enabled" ? Variant(mEnabled) : onGetValue(name);
}

// Renderers

void FillStyleRenderer::setValue(const std::string& name, const Variant& value)
{
    // A non-null result points at mVisible or mEffectsEnabled itself, so the write lands in the
    // member; null means the name belongs to the subclass.
    if (bool* flag = Support::rendererFlag(name, mVisible, mEffectsEnabled))
        *flag = value.getBool();
    else
        onSetValue(name, value);
}

Variant FillStyleRenderer::getValue(const std::string& name) const
{
    if (const bool* flag = Support::rendererFlag(name, mVisible, mEffectsEnabled))
        return Variant(*flag);
    return onGetValue(name);
}

void FillStyleRenderer::writeToValueMap(ValueMap& out) const
{
    out["_class-name"] = getClassName();
    out["visible"] = mVisible;
    out["effects-enabled"] = mEffectsEnabled;
    // Subclass settings need no code here: a name reported by getValueList is fetched through
    // getValue and stored under that same name. Settings kept out of the list have to be written
    // by onWriteToValueMap.
    std::vector<ObjectValueEntry> entries;
    getValueList(entries);
    for (const ObjectValueEntry& entry : entries)
        out[entry.name] = getValue(entry.name);
    onWriteToValueMap(out);
}

void FillStyleRenderer::readFromValueMap(const ValueMap& values)
{
    // The current value is the fallback, so a map without this key leaves the flag unchanged.
    mVisible = getValueFromMap(values, "visible", Variant(mVisible)).getBool();
    mEffectsEnabled = getValueFromMap(values, "effects-enabled", Variant(mEffectsEnabled)).getBool();
    std::vector<ObjectValueEntry> entries;
    getValueList(entries);
    for (const ObjectValueEntry& entry : entries) {
        const auto found = values.find(entry.name);
        // An entry missing from the map is skipped and keeps its present value, which lets a
        // partial map update just some settings.
        if (found != values.end())
            setValue(entry.name, found->second);
    }
    onReadFromValueMap(values);
}

void FillStyleRenderer::buildRenderOperations(const FillTriangleList& triangles, RenderOperationList& out,
                                              std::vector<Triangle>* collision, Rectangle* bounds) const
{
    // A hidden renderer adds nothing to the collision triangles or the bounds either, since the
    // hook that receives them is not reached.
    if (!mVisible)
        return;
    onBuildRenderOperations(triangles, out, collision, bounds);
}

// Styles

void FillStyle::buildRenderOperations(const FillTriangleList& triangles, RenderOperationList& out,
                                      std::vector<Triangle>* collision, Rectangle* bounds, const std::string&) const
{
    // All renderers append to the same list, so table order becomes the order of their operations
    // in it.
    mRenderers.forEachInOrder([&](const std::string&, FillStyleRenderer* renderer) {
        renderer->buildRenderOperations(triangles, out, collision, bounds);
    });
}

void FillStyle::writeToValueMap(ValueMap& out) const
{
    Support::writeTable(mRenderers, out, "fill-style-renderers", "fill-style-renderer-order");
}

void FillStyle::readFromValueMap(const ValueMap& values)
{
    Support::readWholeTable(values, "fill-style-renderers", "fill-style-renderer-order", mRenderers, getClassName());
}

// Packs the whole triangle list into a single operation with one colour, texture and blend mode.
// Collision and bounds are passed on to the vertex buffer step, which sees just the vertices
// written to the stream.
void buildFillOperation(const FillTriangleList& triangles, const Color& color, ZylGraphics::Texture* texture,
                        ZylGraphics::BrushBlendMode blend, RenderOperationList& out, std::vector<Triangle>* collision,
                        Rectangle* bounds)
{
    // Leaving before the operation is created keeps an operation without geometry out of the list.
    if (triangles.empty())
        return;
    ZylEngine::Tools::RefPointer<RenderOperation> operation(new RenderOperation());
    operation->initializeVertexDeclaration();
    operation->initializeDefaultMaterial(texture, blend, ZylGraphics::BrushFilterNearest);
    ZylEngine::IO::MemoryStream stream(0);
    for (const auto& triangle : triangles) {
        // Null entries are tolerated and contribute no vertices.
        if (!triangle)
            continue;
        // Vertices are written out in full for each triangle, so corners shared by neighbours are
        // repeated instead of indexed.
        for (const FillTriangle::Vertex& vertex : triangle->vertices)
            RenderOperation::writeStandardVertex(stream, vertex.position, color, vertex.texCoord);
    }
    operation->initializeVertexBufferFromStream(stream, collision, bounds);
    out.push_back(operation);
}

// Solid fill

void* SolidFillRenderer::factory(const ValueMap&) { return new SolidFillRenderer(); }

void ColoredFillRenderer::onGetValueList(std::vector<ObjectValueEntry>& entries) const
{
    // This name must match the one tested in onSetValue and onGetValue, because the map methods
    // look the colour up by it.
    entries.emplace_back("fillcolor", "color", "Fill Color", "Attributes");
}

void ColoredFillRenderer::onSetValue(const std::string& name, const Variant& value)
{
    if (name == "fillcolor")
        mFillColor = value.getColor();
}

Variant ColoredFillRenderer::onGetValue(const std::string& name) const
{
    return name == "fillcolor" ? Variant(mFillColor) : Variant();
}

void SolidFillRenderer::onBuildRenderOperations(const FillTriangleList& triangles, RenderOperationList& out,
                                                std::vector<Triangle>* collision, Rectangle* bounds) const
{
    buildFillOperation(triangles, mFillColor, nullptr, ZylGraphics::BrushBlendAlpha, out, collision, bounds);
}

// Texture fill

void* TextureFillRenderer::factory(const ValueMap&) { return new TextureFillRenderer(); }

void TextureFillRenderer::onBuildRenderOperations(const FillTriangleList& triangles, RenderOperationList& out,
                                                  std::vector<Triangle>* collision, Rectangle* bounds) const
{
    buildFillOperation(triangles, mFillColor, mTexture.get(), mBlendMode, out, collision, bounds);
}

void TextureFillRenderer::onWriteToValueMap(ValueMap& out) const
{
    // A renderer without a texture stores an empty id, which onReadFromValueMap takes as no
    // lookup.
    out["texture-resource-id"] = mTexture ? mTexture->getResourceID() : std::string();
    out["blend-mode"] = int(mBlendMode);
}

void TextureFillRenderer::onReadFromValueMap(const ValueMap& values)
{
    const std::string textureId = getValueFromMap(values, "texture-resource-id", Variant("")).getString();
    const int blend = getValueFromMap(values, "blend-mode", Variant(int(mBlendMode))).getAsInteger();
    // With an empty or absent id the texture already held stays in place.
    if (!textureId.empty())
        mTexture = findTextureResource(textureId);
    mBlendMode = ZylGraphics::BrushBlendMode(blend);
}

} // namespace ZylInterface
