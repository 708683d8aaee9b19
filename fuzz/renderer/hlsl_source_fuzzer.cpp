// Program source: the input is split at NUL bytes into the main file and the files "a", "b" and
// "c" that its include lines may name; any other name is a missing file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ZylD3D9Renderer/HLSLProgram.h"
#include "ZylEngine/Exception.h"

namespace {

struct Files {
    std::vector<std::string> parts;
    static std::string open(const std::string& name, void* context)
    {
        const auto& parts = static_cast<Files*>(context)->parts;
        if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'c') {
            const size_t index = size_t(name[0] - 'a') + 1;
            if (index < parts.size())
                return parts[index];
        }
        throw ZylEngine::Exception("missing " + name);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Files files;
    files.parts.emplace_back();
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            files.parts.emplace_back();
        else
            files.parts.back() += char(data[i]);
    }
    ZylD3D9Renderer::HLSLSourceParser parser(&Files::open, &files);
    try {
        parser.parse(files.parts[0], "main");
    } catch (const ZylEngine::Exception&) {
    }
    return 0;
}
