#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Math/Vector3.h"

namespace ZylEngine::IO {

/// One line of a nested-section text file: a name and its text parameters. The typed getters
/// convert the parameter at an index; an index at or past getParamCount throws.
class DataComponent {
public:
    DataComponent() = default;
    DataComponent(const DataComponent& other) = default;
    DataComponent& operator=(const DataComponent& other) = default;
    ~DataComponent() = default;

    void setName(const std::string& name) { mName = name; }
    const std::string& getName() const { return mName; }
    void addParam(const std::string& param) { mParameters.push_back(param); }
    const std::string& getParam(unsigned int index) const;
    unsigned int getParamCount() const { return static_cast<unsigned int>(mParameters.size()); }

    /// The leading integer of the text, 0 when there is none.
    int getParamInt(unsigned int index) const;
    /// The leading number of the text, 0 when there is none.
    float getParamFloat(unsigned int index) const;
    /// True only for "true" in any letter case.
    bool getParamBool(unsigned int index) const;
    Math::Color getParamColor(unsigned int index) const;
    Math::Vector2 getParamVector2(unsigned int index) const;
    Math::Vector3 getParamVector3(unsigned int index) const;
    /// x, y, width, height.
    Math::Rectangle getParamRectangle(unsigned int index) const;
    /// left, top, right, bottom.
    Math::Rectangle getParamRectangleLTRB(unsigned int index) const;

private:
    std::string mName;
    std::vector<std::string> mParameters;
};

} // namespace ZylEngine::IO
