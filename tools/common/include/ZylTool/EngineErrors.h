#pragma once
// For programs built on the engine: its exceptions become failures (exit 1, one line).

#include <functional>

#include "ZylEngine/Exception.h"
#include "ZylTool/CommandLine.h"

namespace ZylTool {

inline std::function<int(Arguments&)> withEngineErrors(std::function<int(Arguments&)> work)
{
    return [work = std::move(work)](Arguments& arguments) {
        try {
            return work(arguments);
        } catch (const ZylEngine::Exception& e) {
            throw Failure(e.getMessage());
        }
    };
}

} // namespace ZylTool
