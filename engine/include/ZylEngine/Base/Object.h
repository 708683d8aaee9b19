#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/Serializable.h"

namespace ZylEngine::Tools {
class Variant;
class ValueMap;
} // namespace ZylEngine::Tools

namespace ZylEngine::Base {

/// A serialisable object whose state is a set of named values.
class Object : public Serializable {
public:
    /// Descriptor of one reflected value.
    struct ObjectValueEntry {
        ObjectValueEntry() = default;
        ObjectValueEntry(std::string name, std::string type, std::string label, std::string category,
                         std::vector<std::string> tags = {})
            : name(std::move(name)), type(std::move(type)), label(std::move(label)),
              category(std::move(category)), tags(std::move(tags))
        {
        }
        std::string name;
        std::string type;
        std::string label;
        std::string category;
        std::vector<std::string> tags;
    };

    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
    ~Object() override = default;

    virtual void getValueList(std::vector<ObjectValueEntry>& entries) const = 0;
    virtual void setValue(const std::string& name, const Tools::Variant& value) = 0;
    virtual Tools::Variant getValue(const std::string& name) const = 0;

    /// Writes every reflected value into out under its name.
    virtual void writeToValueMap(Tools::ValueMap& out) const = 0;
};

} // namespace ZylEngine::Base
