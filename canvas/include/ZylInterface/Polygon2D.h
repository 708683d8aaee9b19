#pragma once

#include "ZylInterface/FixedElement.h"
#include "ZylInterface/Spline2D.h"

namespace ZylInterface {

/// A closed, filled shape through handles: the spline's handle model, an outline that ends
/// where it starts, filled and stroked. It keeps nothing in documents.
class Polygon2D : public Spline2D {
public:
    Polygon2D() = default;
    Polygon2D(const Polygon2D& other) = default;
    Polygon2D& operator=(const Polygon2D& other) = default;
    ~Polygon2D() override = default;

    static std::string getClassNameStatic() { return "ZylInterface.Polygon2D"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);

    /// No overlay of its own: `Polygon2DHandles` shows a polygon's handles.
    ElementHandles* getElementHandles() override { return nullptr; }

    /// Without anchors: all handles as one closed curve (level 3 from three handles, else
    /// level 0), ending where it starts. With anchors the curve runs from the first anchor
    /// through every segment back to it, so it is one closed outline as well.
    std::vector<Point2D> getOutline() const override;

protected:
    void onBuildRenderOperations(const LineStyleMap& lineStyles, LineStyle* defaultLineStyle,
                                 const FillStyleMap& fillStyles, FillStyle* defaultFillStyle,
                                 CanvasResourceProvider* provider) override;
    void onWriteToValueMap(ZylEngine::Tools::ValueMap&) const override {}
    void onReadFromValueMap(const ZylEngine::Tools::ValueMap&) override {}
};

/// The editing overlay of a polygon, drawn as an element with fixed pens: control polygons,
/// curves, stems from control handles and a dot on every handle.
class Polygon2DHandles : public FixedElement {
public:
    Polygon2DHandles() = default;
    Polygon2DHandles(const Polygon2DHandles& other) = default;
    Polygon2DHandles& operator=(const Polygon2DHandles& other) = default;
    ~Polygon2DHandles() override = default;

    static std::string getClassNameStatic() { return "ZylInterface.Polygon2DHandles"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);

    void setPolygon2D(Polygon2D* polygon)
    {
        mPolygon = polygon;
        flagDirty();
    }
    Polygon2D* getPolygon2D() const { return mPolygon.get(); }

protected:
    /// Mended: an overlay without a polygon failed to build; it now draws nothing.
    void onBuildRenderOperations(const LineStyleMap& lineStyles, LineStyle* defaultLineStyle,
                                 const FillStyleMap& fillStyles, FillStyle* defaultFillStyle,
                                 CanvasResourceProvider* provider) override;
    Point2D::PointHandleMode onGetHandleMode(const std::string&) override { return Point2D::FreeHandle; }

    ZylEngine::Tools::RefPointer<Polygon2D> mPolygon;
};

} // namespace ZylInterface
