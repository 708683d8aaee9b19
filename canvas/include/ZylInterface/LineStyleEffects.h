/*
 * Four stroke modifiers rewrite sample points before a renderer turns them into geometry: they
 * shift positions, vary or replace colours, and change sizes. A renderer runs them in its effect
 * order on one copy of the stroke, so a later effect works on what an earlier one left. Tangents
 * are computed after the effects, so moved points get offset directions that fit their new places.
 * The settings are plain members, reached through typed setters, by name through the value hooks,
 * or from a value map through the read and write hooks.
 */
#pragma once

#include "ZylInterface/LineStyle.h"

namespace ZylInterface {

/// Moves every point by a fixed offset plus a random offset within ± the variation.
class ModifyPositionLineStyleEffect : public LineStyleEffect {
public:
    ModifyPositionLineStyleEffect() = default;
    ModifyPositionLineStyleEffect(const ModifyPositionLineStyleEffect& other) = default;
    ModifyPositionLineStyleEffect& operator=(const ModifyPositionLineStyleEffect& other) = default;
    ~ModifyPositionLineStyleEffect() override = default;

    static std::string getClassNameStatic() { return "ZylInterface.ModifyPositionLineStyleEffect"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    // The result is an untyped pointer, so the caller must know which type to cast it back to.
    static void* factory(const ZylEngine::Tools::ValueMap& values);
    std::string getTitle() const override { return "Modify Position"; }
    // Being const, it leaves the settings alone, so one effect can serve many strokes; what
    // differs between runs comes in through the points and the seed.
    void apply(std::vector<Point2D>& points, const std::string& seedKey, const std::string& seedPath,
               int seed) const override;

    void setOffset(const ZylEngine::Math::Vector2& offset) { mOffset = offset; }
    ZylEngine::Math::Vector2 getOffset() const { return mOffset; }
    void setRandomVariation(const ZylEngine::Math::Vector2& variation) { mRandomVariation = variation; }
    ZylEngine::Math::Vector2 getRandomVariation() const { return mRandomVariation; }

protected:
    void onGetValueList(std::vector<ObjectValueEntry>& entries) const override;
    void onSetValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant onGetValue(const std::string& name) const override;
    void onWriteToValueMap(ZylEngine::Tools::ValueMap& out) const override;
    // The effect's own keys are required, unlike "enabled", so adding a key here makes maps
    // written without it fail to read.
    void onReadFromValueMap(const ZylEngine::Tools::ValueMap& values) override;

    // With offset (10, 0) and variation (2, 0), a point at x = 100 lands between 108 and 112.
    ZylEngine::Math::Vector2 mOffset;
    ZylEngine::Math::Vector2 mRandomVariation;
};

/// Varies hue, saturation, value and alpha of every point at random (each clamped to 0..1).
class ColorVariationLineStyleEffect : public LineStyleEffect {
public:
    static std::string getClassNameStatic() { return "ZylInterface.ColorVariationLineStyleEffect"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);
    std::string getTitle() const override { return "Color Variation"; }
    void apply(std::vector<Point2D>& points, const std::string& seedKey, const std::string& seedPath,
               int seed) const override;

    // Takes four floats in the order hue, saturation, value, alpha; swapped arguments still
    // compile. They are stored as given, since the clamping applies to the resulting colour.
    void setVariations(float hue, float saturation, float value, float alpha)
    {
        mHueVariation = hue;
        mSaturationVariation = saturation;
        mValueVariation = value;
        mAlphaVariation = alpha;
    }

protected:
    void onGetValueList(std::vector<ObjectValueEntry>& entries) const override;
    void onSetValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant onGetValue(const std::string& name) const override;
    void onWriteToValueMap(ZylEngine::Tools::ValueMap& out) const override;
    void onReadFromValueMap(const ZylEngine::Tools::ValueMap& values) override;

    // Zero means no variation. Hue is clamped like the rest instead of wrapping round: 0.9 raised
    // by 0.3 ends at 1, not at 0.2.
    float mHueVariation = 0.0f;
    float mSaturationVariation = 0.0f;
    float mValueVariation = 0.0f;
    float mAlphaVariation = 0.0f;
};

/// Replaces every point's colour.
class ModifyColorLineStyleEffect : public LineStyleEffect {
public:
    static std::string getClassNameStatic() { return "ZylInterface.ModifyColorLineStyleEffect"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);
    std::string getTitle() const override { return "Modify Color"; }
    void apply(std::vector<Point2D>& points, const std::string& seedKey, const std::string& seedPath,
               int seed) const override;

    void setColor(const ZylEngine::Math::Color& color) { mColor = color; }
    // The reference points into the effect: it shows later changes and must not outlive the
    // effect.
    const ZylEngine::Math::Color& getColor() const { return mColor; }

protected:
    void onGetValueList(std::vector<ObjectValueEntry>& entries) const override;
    void onSetValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant onGetValue(const std::string& name) const override;
    void onWriteToValueMap(ZylEngine::Tools::ValueMap& out) const override;
    void onReadFromValueMap(const ZylEngine::Tools::ValueMap& values) override;

    // A new effect is not neutral: it paints the stroke white until a colour is set. It also
    // discards what a colour variation placed earlier in the order did.
    ZylEngine::Math::Color mColor = ZylEngine::Math::Color::White;
};

/// Sets, adds to or multiplies every point's size ("Set", "Add", "Multiply", "Add-Random",
/// "Multiply-Random"; any other text changes nothing).
class ModifySizeLineStyleEffect : public LineStyleEffect {
public:
    static std::string getClassNameStatic() { return "ZylInterface.ModifySizeLineStyleEffect"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);
    std::string getTitle() const override { return "Modify Size"; }
    void apply(std::vector<Point2D>& points, const std::string& seedKey, const std::string& seedPath,
               int seed) const override;

    // The text is stored unchecked, so a misspelt operation goes unnoticed here and simply leaves
    // the sizes as they were.
    void setOperation(const std::string& operation) { mOperation = operation; }
    const std::string& getOperation() const { return mOperation; }
    // Not called setValue, because an overload of that name here would hide the inherited setValue
    // that takes a name and a Variant.
    void setValueAmount(float value) { mValue = value; }
    float getValueAmount() const { return mValue; }

protected:
    void onGetValueList(std::vector<ObjectValueEntry>& entries) const override;
    void onSetValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant onGetValue(const std::string& name) const override;
    void onWriteToValueMap(ZylEngine::Tools::ValueMap& out) const override;
    void onReadFromValueMap(const ZylEngine::Tools::ValueMap& values) override;

    std::string mOperation = "Set";
    // Its meaning depends on the operation: with 3, a point of size 4 becomes 3 under "Set", 7
    // under "Add" and 12 under "Multiply". The defaults give every point size 1.
    float mValue = 1.0f;
};

} // namespace ZylInterface
