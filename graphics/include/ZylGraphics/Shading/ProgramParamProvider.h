#pragma once

#include "ZylEngine/Base/RefCounted.h"

namespace ZylGraphics {

class Program;
class Renderer;

/// Writes one program constant from the renderer's current drawing state. A pass binds a
/// provider to every program constant that carries the provider's registered name.
class ProgramParamProvider : public ZylEngine::Base::RefCounted {
public:
    ~ProgramParamProvider() override = default;

    virtual void setParameter(Renderer& renderer, Program& program, int index) = 0;
};

} // namespace ZylGraphics
