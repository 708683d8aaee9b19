#pragma once

#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylInterface/FixedElement.h"

namespace ZylInterface {

/// An axis-aligned rectangle: outlined as one closed stroke through its corners and filled by
/// two triangles whose texture coordinates span the texture once (u 0 at the left edge to 1 at
/// the right, v 1 at the top edge to 0 at the bottom). It has no editing handles: its hooks are
/// the fixed element's.
class Rectangle2D : public FixedElement {
public:
    Rectangle2D() = default;
    Rectangle2D(const Rectangle2D& other) = default;
    Rectangle2D& operator=(const Rectangle2D& other) = default;
    ~Rectangle2D() override = default;

    static std::string getClassNameStatic() { return "ZylInterface.Rectangle2D"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);

    void setRectangle(const ZylEngine::Math::Rectangle& rectangle);
    const ZylEngine::Math::Rectangle& getRectangle() const { return mRectangle; }
    void setTexture(ZylGraphics::Texture* texture) { mTexture = texture; }
    ZylGraphics::Texture* getTexture() const { return mTexture.get(); }

protected:
    void onBuildRenderOperations(const LineStyleMap& lineStyles, LineStyle* defaultLineStyle,
                                 const FillStyleMap& fillStyles, FillStyle* defaultFillStyle,
                                 CanvasResourceProvider* provider) override;
    /// Clearing the handles of a rectangle, which has none, succeeds.
    bool onClearHandles() override { return true; }
    /// "texture" (the texture's resource ID, "" without one) and "rectangle".
    void onWriteToValueMap(ZylEngine::Tools::ValueMap& out) const override;
    void onReadFromValueMap(const ZylEngine::Tools::ValueMap& values) override;

    ZylEngine::Math::Rectangle mRectangle;
    ZylEngine::Tools::RefPointer<ZylGraphics::Texture> mTexture;
};

} // namespace ZylInterface
