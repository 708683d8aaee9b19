/*
 * Gives generic code access to a character's data by string name. The plain texts are found
 * through one table of member pointers that reading and writing share; the lists, the colour and
 * the age are handled by name, and dotted names such as "disciplines.x" lead into the per-table
 * maps. getValueList reports the names, and getValue and setValue must understand the same ones,
 * because copying and saving a character works by listing names and passing the values across. A
 * name that nothing matches is ignored on writing and gives an empty value on reading.
 */
#include "Serkala/CharacterComponent.h"

#include <algorithm>

#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ConstantsService.h"
#include "ZylEngine/Tools/StringTools.h"

using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace Serkala {

// The values passed in are ignored, so the new component starts with its defaults and is filled
// through setValue. The pointer leaves as void*, so it must be cast back to CharacterComponent*
// before it is converted to a base class.
void* CharacterComponent::factory(const ValueMap&) { return new CharacterComponent(); }

std::string* CharacterComponent::textField(const std::string& name)
{
    // Uses the const overload so that the name table exists once. The const_cast takes away just
    // the const added in this line: the object itself is not const here, so setValue may write
    // through the result.
    return const_cast<std::string*>(static_cast<const CharacterComponent*>(this)->textField(name));
}

const std::string* CharacterComponent::textField(const std::string& name) const
{
    // Holds member pointers instead of addresses, so one static table serves all instances. A new
    // text field needs a row here and one in getValueList; without the second it can be set but is
    // not listed.
    static const std::pair<const char*, std::string CharacterComponent::*> fields[] = {
        {"species", &CharacterComponent::mSpecies},
        {"sex", &CharacterComponent::mSex},
        {"primary-bloodline", &CharacterComponent::mPrimaryBloodline},
        {"secondary-bloodline", &CharacterComponent::mSecondaryBloodline},
        {"name", &CharacterComponent::mName},
        {"origin", &CharacterComponent::mOrigin},
        {"fathers-name", &CharacterComponent::mFathersName},
        {"fathers-occupation", &CharacterComponent::mFathersOccupation},
        {"mothers-name", &CharacterComponent::mMothersName},
        {"mothers-occupation", &CharacterComponent::mMothersOccupation},
        {"school", &CharacterComponent::mSchool},
        {"academy", &CharacterComponent::mAcademy},
        {"difficulty", &CharacterComponent::mDifficulty},
        {"description", &CharacterComponent::mDescription},
        {"quote", &CharacterComponent::mQuote},
    };
    for (const auto& [key, member] : fields)
        if (name == key)
            return &(this->*member);
    // Null means "not a plain text field" and sends getValue and setValue on to the other kinds of
    // names.
    return nullptr;
}

// Appends to entries without clearing them: first the fixed fields, then the numbers defined in
// the constants, then the keys that this character holds in its own maps.
void CharacterComponent::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    static const std::pair<const char*, const char*> fixed[] = {
        {"species", "Species"},
        {"sex", "Sex"},
        {"primary-bloodline", "Primary Bloodline"},
        {"secondary-bloodline", "Secondary Bloodline"},
        {"name", "Name"},
        {"origin", "Origin"},
        {"age", "Age"},
        {"fathers-name", "Father's Name"},
        {"fathers-occupation", "Father's Occupation"},
        {"mothers-name", "Mother's Name"},
        {"mothers-occupation", "Mother's Occupation"},
        {"school", "School"},
        {"academy", "Academy"},
        {"difficulty", "Difficulty"},
        {"bonuses", "Bonuses"},
        {"handicaps", "Handicaps"},
        {"description", "Description"},
        {"quote", "Character Quote"},
        {"favorite-color", "Favorite Color"},
    };
    for (const auto& [name, label] : fixed) {
        // "text" fits the fields served by textField; the four names tested below have storage of
        // their own and need their own type.
        std::string type = "text";
        if (std::string(name) == "age")
            type = "float";
        else if (std::string(name) == "bonuses" || std::string(name) == "handicaps")
            type = "stringlist";
        else if (std::string(name) == "favorite-color")
            type = "color";
        entries.emplace_back(name, type, label, "General", Everyone);
    }
    auto& constants =
        dynamic_cast<ZylEngine::Services::ConstantsService&>(*ZylEngine::Core::Get().getService("ConstantsService"));
    // These rows follow the definitions and not the character's own maps, so a listed name may
    // have no number yet; getValue then answers with an empty value.
    for (const char* table : {"core-attributes", "disciplines"}) {
        // Kept in a local so that the map walked below lives as long as the loop.
        const Variant definitions = constants.getConstant(table);
        for (const auto& [key, entry] : definitions.getMap()) {
            const ValueMap& fields = entry.getMap();
            auto title = fields.find("title");
            // The label falls back to the key when the definition has no title.
            entries.emplace_back(std::string(table) + "." + key, "float",
                                 title == fields.end() ? key : title->second.getAsString(), "General", Everyone);
        }
    }
    // Personality and disposition keep Variants as they were given, so no fixed type is named for
    // them, and just the keys already set are listed.
    for (const auto& entry : mPersonality)
        entries.emplace_back("personality." + entry.first, "", entry.first, "General", Everyone);
    for (const auto& entry : mDisposition)
        entries.emplace_back("disposition." + entry.first, "", entry.first, "General", Everyone);
    // Mended: survival statistics used to be left out of the list, so clones, saves and what
    // clients receive silently lost them.
    for (const auto& entry : mSurvivalStats)
        entries.emplace_back("survival-stats." + entry.first, "float", entry.first, "General", Everyone);
}

void CharacterComponent::setValue(const std::string& name, const Variant& value)
{
    // Text fields are tried first; whatever is left is matched by name and finally split at the
    // dots.
    if (std::string* field = textField(name)) {
        *field = value.getAsString();
        return;
    }
    if (name == "bonuses" || name == "handicaps") {
        // Mended: the list used to be cleared before a conversion that can fail; it is
        // converted first and replaces the old one only when that succeeded.
        std::vector<std::string> converted;
        for (const Variant& element : value.getList())
            converted.push_back(element.getAsString());
        (name == "bonuses" ? mBonuses : mHandicaps) = std::move(converted);
        return;
    }
    if (name == "favorite-color") {
        mFavoriteColor = value.getColor();
        return;
    }
    if (name == "age") {
        mAge = value.getAsFloat();
        return;
    }
    std::vector<std::string> parts = ZylEngine::Tools::SplitString(name, ".", false, true);
    // Empty parts are dropped, so "disciplines..x" means the same as "disciplines.x".
    parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
    // Ends an unknown name without a dot, and also a table name without a key such as
    // "disciplines.".
    if (parts.size() < 2)
        return;
    const std::string& table = parts[0];
    const std::string& key = parts[1];
    // Mended: a listed table number that was never set is written as an empty value; reading
    // that back used to store 0 in its place, so a save and load changed the character.
    if (value.getType() == Variant::ValueType::None &&
        (table == "core-attributes" || table == "survival-stats" || table == "disciplines"))
        return;
    // Core attributes take exactly two parts: "core-attributes.a.b" stores nothing, while
    // "survival-stats.a.b" stores under "a". getValue applies the same rule.
    if (table == "core-attributes") {
        if (parts.size() == 2)
            mCoreAttributes[key] = value.getAsFloat();
    } else if (table == "survival-stats") {
        mSurvivalStats[key] = value.getAsFloat();
    } else if (table == "disciplines") {
        mDisciplines[key] = value.getAsFloat();
    } else if (table == "personality") {
        // Empty values are stored here too, as the check above covers the number tables alone; the
        // key is listed from then on.
        mPersonality[key] = value;
    } else if (table == "disposition") {
        mDisposition[key] = value;
    }
}

// Follows the same order of names as setValue, so that a value read under a name can be written
// back under it.
Variant CharacterComponent::getValue(const std::string& name) const
{
    if (const std::string* field = textField(name))
        return Variant(*field);
    if (name == "bonuses" || name == "handicaps")
        return Variant(ZylEngine::Tools::convertStringListToValueList(name == "bonuses" ? mBonuses : mHandicaps));
    if (name == "favorite-color")
        return Variant(mFavoriteColor);
    if (name == "age")
        return Variant(mAge);
    std::vector<std::string> parts = ZylEngine::Tools::SplitString(name, ".", false, true);
    parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
    if (parts.size() < 2)
        return Variant();
    const std::string& table = parts[0];
    const std::string& key = parts[1];
    // An unset number comes back as an empty value, not as 0, which is what setValue relies on to
    // skip it. Using find keeps the read from adding the key.
    auto number = [&key](const NumberMap& map) {
        auto it = map.find(key);
        return it == map.end() ? Variant() : Variant(it->second);
    };
    if (table == "core-attributes")
        return parts.size() == 2 ? number(mCoreAttributes) : Variant();
    if (table == "survival-stats")
        return number(mSurvivalStats);
    if (table == "disciplines")
        return number(mDisciplines);
    if (table == "personality") {
        auto it = mPersonality.find(key);
        return it == mPersonality.end() ? Variant() : it->second;
    }
    if (table == "disposition") {
        auto it = mDisposition.find(key);
        // An unset disposition reads as 0.5, unlike the other tables, which give an empty value.
        // The default is not stored, so getValueList does not list the key.
        return it == mDisposition.end() ? Variant(0.5f) : it->second;
    }
    return Variant();
}

} // namespace Serkala
