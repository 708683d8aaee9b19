/*
 * Holds a character's creation choices as plain fields and exposes them through the named-value
 * methods of its component base. It keeps single texts as strings, numeric groups as maps keyed by
 * name, and bonuses and handicaps as ordered lists.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Serkala/SimulationObjectComponent.h"
#include "ZylEngine/Math/Color.h"

namespace Serkala {

/// Everything a player chose when creating a character; pure data read and written by name.
class CharacterComponent : public SimulationObjectComponent {
public:
    using NumberMap = std::map<std::string, float>;

    CharacterComponent() = default;
    CharacterComponent(const CharacterComponent&) = default;
    CharacterComponent& operator=(const CharacterComponent&) = default;

    static std::string getClassNameStatic() { return "CharacterComponent"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    // The result is untyped, so the caller must cast it back to the pointer type it was made from.
    static void* factory(const ZylEngine::Tools::ValueMap& values);

    /// Lists the core attributes and disciplines the constants define, so it needs the
    /// "ConstantsService" with "core-attributes" and "disciplines".
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;

private:
    std::string* textField(const std::string& name);
    // The const overload hands out a read-only pointer, so const methods such as getValue cannot
    // alter a field through it.
    const std::string* textField(const std::string& name) const;

    std::string mSpecies;
    std::string mSex;
    std::string mPrimaryBloodline;
    std::string mSecondaryBloodline;
    std::string mName;
    std::string mOrigin;
    // In these maps operator[] inserts a zero for a missing name, so a pure lookup needs find or
    // at.
    NumberMap mSurvivalStats;
    NumberMap mCoreAttributes;
    NumberMap mDisciplines;
    ZylEngine::Tools::ValueMap mPersonality;
    ZylEngine::Tools::ValueMap mDisposition;
    std::string mFathersName;
    std::string mFathersOccupation;
    std::string mMothersName;
    std::string mMothersOccupation;
    std::string mSchool;
    std::string mAcademy;
    std::string mDifficulty;
    std::vector<std::string> mBonuses;
    std::vector<std::string> mHandicaps;
    std::string mDescription;
    std::string mQuote;
    ZylEngine::Math::Color mFavoriteColor;
    // Without this initializer a default-initialized component would hold an indeterminate age.
    float mAge = 0.0f;
};

} // namespace Serkala
