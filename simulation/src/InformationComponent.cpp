/*
 * Holds descriptive values of a simulation object in two forms: InformationComponent has a fixed
 * title and description, while MetaDataComponent stores whatever names it is given. Both work
 * through the same three calls, which list, set and get values by name.
 */
#include "Serkala/InformationComponent.h"

using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace Serkala {

void* InformationComponent::factory(const ValueMap&) { return new InformationComponent(); }

void InformationComponent::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("title", "text", "Title", "General", Everyone);
    entries.emplace_back("description", "text", "Description", "General", Everyone);
}

void InformationComponent::setValue(const std::string& name, const Variant& value)
{
    if (name == "title")
        mTitle = value.getAsString();
    else if (name == "description")
        mDescription = value.getAsString();
}

Variant InformationComponent::getValue(const std::string& name) const
{
    if (name == "title")
        return Variant(mTitle);
    if (name == "description")
        return Variant(mDescription);
    // An unknown name reads as an empty Variant, and setValue ignores it without an error.
    return Variant();
}

void* MetaDataComponent::factory(const ValueMap&) { return new MetaDataComponent(); }

void MetaDataComponent::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    // The list follows the stored map, so a name shows up here only after it has been set.
    for (const auto& entry : mValues)
        entries.emplace_back(entry.first, "", entry.first, "General", Everyone);
}

// A new name is added and a known one is overwritten.
void MetaDataComponent::setValue(const std::string& name, const Variant& value) { mValues[name] = value; }

Variant MetaDataComponent::getValue(const std::string& name) const
{
    // Looked up with find, since operator[] would insert the missing name and cannot be used in a
    // const method.
    auto it = mValues.find(name);
    return it == mValues.end() ? Variant() : it->second;
}

} // namespace Serkala
