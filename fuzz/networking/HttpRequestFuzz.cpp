// A request head as a server would receive it, and the request built back from it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ZylEngine/Exception.h"
#include "ZylNetworking/HTTPHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ZylNetworking::HTTPRequestHeader request;
    if (request.parse(text)) {
        request.setPostVar("field", text.substr(0, 32));
        try {
            (void)request.build();
        } catch (const ZylEngine::Exception&) {
        }
    }
    ZylNetworking::HTTPResponseHeader response;
    if (response.parse(text))
        (void)response.build();
    return 0;
}
