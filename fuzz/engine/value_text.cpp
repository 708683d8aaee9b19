// Numbers, colours, vectors and the other values as text.
#include <cstdint>

#include "FuzzSupport.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Math/Vector4.h"
#include "ZylEngine/Tools/StringTools.h"

// Runs one input through every text reader used here and hands each parsed value straight to its
// matching writer. The results are dropped, so what counts is that no conversion crashes or throws
// a foreign exception type. One try covers the whole chain: the first reader or writer to throw an
// engine exception ends this input, and the conversions after it do not run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ZylEngine::Tools;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        // Whatever was read writes back as text.
        BoolToString(StringToBool(text));
        IntToString(StringToInt(text));
        LongToString(StringToLong(text));
        IntToString(HexStringToInt(text));
        FloatToString(StringToFloat(text));
        DoubleToString(StringToDouble(text));
        Vector2ToString(StringToVector2(text));
        Vector3ToString(StringToVector3(text));
        Vector4ToString(StringToVector4(text));
        QuaternionToString(StringToQuaternion(text));
        ColorToString(StringToColor(text));
        RectangleToString(StringToRectangle(text));
        RectangleToString(StringToRectangleLTRB(text));
    } catch (const ZylEngine::Exception&) {
    }
    return 0;
}
