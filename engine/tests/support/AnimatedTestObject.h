/*
 * Lets animation tests drive two plain fields by name through the Object interface. The names
 * listed by getValueList must match those that setValue and getValue compare against.
 */
#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Tools/Variant.h"

// A reflected object with two values, "x" (float) and "flag" (bool), for animation tests.
class AnimatedTestObject : public ZylEngine::Base::Object {
public:
    std::string getClassName() const override { return "ZylEngineTest.AnimatedTestObject"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override
    {
        entries.emplace_back("x", "float", "X", "Test");
        entries.emplace_back("flag", "bool", "Flag", "Test");
    }
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override
    {
        // Converts the value to the field's own type; an unknown name changes nothing.
        if (name == "x")
            x = value.getAsFloat();
        else if (name == "flag")
            flag = value.getAsBool();
    }
    ZylEngine::Tools::Variant getValue(const std::string& name) const override
    {
        if (name == "x")
            return ZylEngine::Tools::Variant(x);
        if (name == "flag")
            return ZylEngine::Tools::Variant(flag);
        // An unknown name gives a default-constructed Variant instead of an error.
        return ZylEngine::Tools::Variant();
    }

    // Public, so a test can also read or set it directly.
    float x = 0.0f;
    bool flag = false;
};
