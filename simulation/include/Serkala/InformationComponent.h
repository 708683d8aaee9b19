/*
 * Two components that carry data: one has two fixed text fields, the other an open ValueMap of
 * named values. Both override getValueList, setValue and getValue, so code holding only a
 * SimulationObjectComponent can reach the contents by name.
 */
#pragma once

#include <string>

#include "Serkala/SimulationObjectComponent.h"

namespace Serkala {

/// A title and a description for display, visible to everyone.
class InformationComponent : public SimulationObjectComponent {
public:
    // Has to be spelled out, because declaring a copy constructor removes the implicit default
    // one. The declared copies also suppress implicit moves, so moving a component copies its
    // strings.
    InformationComponent() = default;
    InformationComponent(const InformationComponent&) = default;
    InformationComponent& operator=(const InformationComponent&) = default;

    static std::string getClassNameStatic() { return "InformationComponent"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);

    // Assigns the field and nothing more: no change notice is sent from here.
    void setTitle(const std::string& title) { mTitle = title; }
    // Refers to the member itself, so a later setTitle changes what the caller sees. Copy the
    // string to keep the old title.
    const std::string& getTitle() const { return mTitle; }
    void setDescription(const std::string& description) { mDescription = description; }
    const std::string& getDescription() const { return mDescription; }

    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;

private:
    std::string mTitle;
    std::string mDescription;
};

/// Any named values attached to an object, visible to everyone.
class MetaDataComponent : public SimulationObjectComponent {
public:
    MetaDataComponent() = default;
    MetaDataComponent(const MetaDataComponent&) = default;
    MetaDataComponent& operator=(const MetaDataComponent&) = default;

    static std::string getClassNameStatic() { return "MetaDataComponent"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);

    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;

private:
    // The only storage this class adds, so a new kind of metadata needs a new name rather than a
    // new member.
    ZylEngine::Tools::ValueMap mValues;
};

} // namespace Serkala
