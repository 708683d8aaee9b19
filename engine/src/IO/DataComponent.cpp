/*
 * Gives typed access to the parameters of a component, which are kept as text. The typed getters
 * fetch their string through getParam, so one range check covers them all, and then hand it to the
 * matching converter in Tools. Nothing converted is kept, so each call parses the text again.
 */
#include "ZylEngine/IO/DataComponent.h"

#include <string>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/StringTools.h"

namespace ZylEngine::IO {

const std::string& DataComponent::getParam(unsigned int index) const
{
    // The index is unsigned, so a caller's -1 arrives as a huge value and is refused here too.
    // With no parameters even index 0 throws.
    if (index >= mParameters.size())
        throw Exception("Error in DataComponent::getParam - Parameter index " + std::to_string(index) +
                        " out of range in component '" + mName + "' (" + std::to_string(mParameters.size()) +
                        " parameters)");
    return mParameters[index];
}

int DataComponent::getParamInt(unsigned int index) const
{
    return Tools::StringToInt(getParam(index));
}

float DataComponent::getParamFloat(unsigned int index) const
{
    return Tools::StringToFloat(getParam(index));
}

bool DataComponent::getParamBool(unsigned int index) const
{
    return Tools::StringToBool(getParam(index));
}

Math::Color DataComponent::getParamColor(unsigned int index) const
{
    return Tools::StringToColor(getParam(index));
}

Math::Vector2 DataComponent::getParamVector2(unsigned int index) const
{
    return Tools::StringToVector2(getParam(index));
}

Math::Vector3 DataComponent::getParamVector3(unsigned int index) const
{
    return Tools::StringToVector3(getParam(index));
}

Math::Rectangle DataComponent::getParamRectangle(unsigned int index) const
{
    return Tools::StringToRectangle(getParam(index));
}

Math::Rectangle DataComponent::getParamRectangleLTRB(unsigned int index) const
{
    return Tools::StringToRectangleLTRB(getParam(index));
}

} // namespace ZylEngine::IO
