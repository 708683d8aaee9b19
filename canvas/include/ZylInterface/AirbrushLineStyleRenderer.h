#pragma once

#include "ZylEngine/Base/Stream.h"
#include "ZylInterface/BandLineStyleRenderer.h"

namespace ZylInterface {

/// A soft band: across its width five lines (outer, mid-point, centre, mid-point, outer) carry
/// the outer, mid-point and inner opacities, so a stroke fades from its core to its rim. Ends
/// are cut straight or closed by round caps. Untextured, blended by alpha.
class AirbrushLineStyleRenderer : public BandLineStyleRenderer {
public:
    enum EndPointStyle : int32_t { Straight = 0, Round = 1 };

    AirbrushLineStyleRenderer() = default;
    AirbrushLineStyleRenderer(const AirbrushLineStyleRenderer& other) = default;
    AirbrushLineStyleRenderer& operator=(const AirbrushLineStyleRenderer& other) = default;
    ~AirbrushLineStyleRenderer() override = default;

    static std::string getClassNameStatic() { return "ZylInterface.AirbrushLineStyleRenderer"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);
    std::string getTitle() const override { return "Airbrush"; }

    static std::string convertEndPointStyleToString(EndPointStyle style);
    static EndPointStyle convertStringToEndPointStyle(const std::string& text);

    void setEndPointStyle(EndPointStyle style) { mEndPointStyle = style; }
    EndPointStyle getEndPointStyle() const { return mEndPointStyle; }
    void setMidPoint(float value) { mMidPoint = value; }
    float getMidPoint() const { return mMidPoint; }
    void setInnerOpacity(float value) { mInnerOpacity = value; }
    float getInnerOpacity() const { return mInnerOpacity; }
    void setMidPointOpacity(float value) { mMidPointOpacity = value; }
    float getMidPointOpacity() const { return mMidPointOpacity; }
    void setOuterOpacity(float value) { mOuterOpacity = value; }
    float getOuterOpacity() const { return mOuterOpacity; }

    /// Writes a half disc of 8 steps (72 vertices) around the point, bulging towards the
    /// direction.
    virtual void renderRoundEndCap(const Point2D& point, const ZylEngine::Math::Vector2& direction,
                                   RenderOperation& operation, ZylEngine::Base::Stream& stream) const;

protected:
    void onGetValueList(std::vector<ObjectValueEntry>& entries) const override;
    void onSetValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant onGetValue(const std::string& name) const override;
    void onBuildRenderOperations(const std::vector<Point2D>& points, bool closed, bool skipStartCap, bool skipEndCap,
                                 RenderOperationList& out, std::vector<ZylEngine::Math::Triangle>* collision,
                                 ZylEngine::Math::Rectangle* bounds) const override;
    void onWriteToValueMap(ZylEngine::Tools::ValueMap& out) const override;
    void onReadFromValueMap(const ZylEngine::Tools::ValueMap& values) override;

    EndPointStyle mEndPointStyle = Round;
    float mInnerOpacity = 1.0f;
    float mMidPointOpacity = 0.5f;
    float mOuterOpacity = 0.0f;
    float mMidPoint = 0.5f;
};

} // namespace ZylInterface
