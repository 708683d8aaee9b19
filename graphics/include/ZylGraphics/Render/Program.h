/*
 * The interface through which drawing code hands values to a device program. A caller turns a
 * parameter name into an index once, then passes that index to the setter matching the value's
 * type. Every operation has a default body that does nothing or answers a fixed value, so a
 * back-end overrides just what it supports, and a call it leaves out is silently dropped.
 */
#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/Resource.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Math/Vector4.h"

namespace ZylEngine::Base {
class Stream;
}

namespace ZylGraphics {

class SamplerState;
class Texture;

/// A device program, loaded as a resource of class "Program". Parameters are addressed by the
/// index `getParameterIndex` answers; a back-end answers -1 for a name it does not have and
/// its setters ignore indices outside its parameter table.
class Program : public ZylEngine::Base::Resource {
public:
    ~Program() override = default;

    virtual void setInt(int index, int value) {}
    // In the array setters count is the number of elements, not bytes, and the values stay the
    // caller's, passed as pointers to const.
    virtual void setIntArray(int index, int count, const int* values) {}
    // Booleans travel as int, so an array of them has the same element type as setIntArray.
    virtual void setBool(int index, int value) {}
    virtual void setBoolArray(int index, int count, const int* values) {}
    virtual void setFloat(int index, float value) {}
    virtual void setFloatArray(int index, int count, const float* values) {}
    virtual void setMatrix4(int index, const ZylEngine::Math::Matrix& value) {}
    virtual void setMatrix4Array(int index, int count, const ZylEngine::Math::Matrix* values) {}
    virtual void setSamplerState(int index, SamplerState* state, Texture* texture) {}
    virtual void setVector2(int index, const ZylEngine::Math::Vector2& value) {}
    virtual void setVector2Array(int index, int count, const ZylEngine::Math::Vector2* values) {}
    virtual void setVector3(int index, const ZylEngine::Math::Vector3& value) {}
    virtual void setVector3Array(int index, int count, const ZylEngine::Math::Vector3* values) {}
    virtual void setVector4(int index, const ZylEngine::Math::Vector4& value) {}
    virtual void setVector4Array(int index, int count, const ZylEngine::Math::Vector4* values) {}
    virtual void setColor(int index, const ZylEngine::Math::Color& value) {}
    virtual void setColorArray(int index, int count, const ZylEngine::Math::Color* values) {}
    virtual bool hasParameter(int index) { return false; }
    // Without an override each name gets index 0, while hasParameter answers false for that same
    // index.
    virtual int getParameterIndex(const std::string& name) { return 0; }
    virtual void getParameters(std::vector<std::string>& names) {}
    virtual void compile(ZylEngine::Base::Stream& stream) {}
};

} // namespace ZylGraphics
