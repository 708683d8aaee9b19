#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Math/Spline2.h"
#include "ZylGUI/ZylGUI.h"

namespace Serkala {

/// A field of hue (left to right) and saturation (top 1 to bottom 0) with a round marker;
/// a press or a drag picks both and raises "Default" with (hue, saturation).
class HueSelectWidget : public ZylGUI::Widget {
public:
    explicit HueSelectWidget(ZylGUI::GuiManager* manager) : ZylGUI::Widget(manager) {}
    static ZylGUI::Widget* factory(ZylGUI::GuiManager* manager) { return new HueSelectWidget(manager); }
    static const char* getClassNameStatic() { return "Serkala.HueSelectWidget"; }

    std::string getClassName() const override { return getClassNameStatic(); }
    void onDraw(ZylGraphics::Brush& brush) override;
    void onMousePressed(ZylGUI::MouseButtonID button, const ZylGUI::Vector2& position) override;
    void onMouseReleased(ZylGUI::MouseButtonID button, const ZylGUI::Vector2& position) override;
    void onMouseMotion(const ZylGUI::Vector2& motion, const ZylGUI::Vector2& position) override;

    /// Takes hue and saturation of the colour; its value is dropped.
    void setSelectedColor(const ZylGUI::Color& color);
    void setHue(float hue);
    void setSaturation(float saturation);
    float getHue() const { return mHue; }
    float getSaturation() const { return mSaturation; }
    bool getDragging() const { return mDragging; }

private:
    void pick(const ZylGUI::Vector2& position);

    float mHue = 0.5f;
    float mSaturation = 0.5f;
    bool mDragging = false;
};

/// A vertical strip of brightness for one hue and saturation (top 1 to bottom 0); a press or a
/// drag picks the brightness and raises "Default" with (hue, saturation, luminance).
class LuminanceSelectWidget : public ZylGUI::Widget {
public:
    explicit LuminanceSelectWidget(ZylGUI::GuiManager* manager) : ZylGUI::Widget(manager) {}
    static ZylGUI::Widget* factory(ZylGUI::GuiManager* manager) { return new LuminanceSelectWidget(manager); }
    static const char* getClassNameStatic() { return "Serkala.LuminanceSelectWidget"; }

    std::string getClassName() const override { return getClassNameStatic(); }
    void onDraw(ZylGraphics::Brush& brush) override;
    void onMousePressed(ZylGUI::MouseButtonID button, const ZylGUI::Vector2& position) override;
    void onMouseReleased(ZylGUI::MouseButtonID button, const ZylGUI::Vector2& position) override;
    void onMouseMotion(const ZylGUI::Vector2& motion, const ZylGUI::Vector2& position) override;

    /// Takes hue, saturation and value of the colour.
    void setColor(const ZylGUI::Color& color) override;
    void setColor(float hue, float saturation, float luminance);
    void setLuminance(float luminance);
    float getLuminance() const { return mLuminance; }
    float getHue() const { return mHue; }
    float getSaturation() const { return mSaturation; }

private:
    void pick(const ZylGUI::Vector2& position);

    float mHue = 0.5f;
    float mSaturation = 0.5f;
    float mLuminance = 0.5f;
    bool mDragging = false;
};

/// A curve drawn as 48 bars mirrored about a centre line, coloured along the hue circle, with
/// optional markers; it takes no input.
class OlvennSpectrumWidget : public ZylGUI::Widget {
public:
    explicit OlvennSpectrumWidget(ZylGUI::GuiManager* manager) : ZylGUI::Widget(manager) {}
    static ZylGUI::Widget* factory(ZylGUI::GuiManager* manager) { return new OlvennSpectrumWidget(manager); }
    static const char* getClassNameStatic() { return "OlvennSpectrumWidget"; }

    std::string getClassName() const override { return getClassNameStatic(); }
    void onDraw(ZylGraphics::Brush& brush) override;

    void setSpectrum(const ZylEngine::Math::Spline2& spectrum);
    const ZylEngine::Math::Spline2& getSpectrum() const { return mSpectrum; }
    void setAffectors(std::vector<ZylGUI::Vector2> affectors);
    const std::vector<ZylGUI::Vector2>& setAffectors() const { return mAffectors; }

private:
    ZylEngine::Math::Spline2 mSpectrum;
    std::vector<ZylGUI::Vector2> mAffectors;
};

} // namespace Serkala
