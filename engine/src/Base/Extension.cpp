#include "ZylEngine/Base/Extension.h"

namespace ZylEngine::Base {

// Out of line so that the class's type information lives in the engine library alone and
// plug-ins share it.
Extension::~Extension() = default;

} // namespace ZylEngine::Base
