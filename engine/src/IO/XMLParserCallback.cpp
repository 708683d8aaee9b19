#include "ZylEngine/IO/XMLParserCallback.h"

#include <cstdio>
#include <mutex>

namespace ZylEngine::IO {

namespace {

std::mutex& handlerLock()
{
    static std::mutex lock;
    return lock;
}

std::function<void(const std::string&)>& handler()
{
    static std::function<void(const std::string&)> current;
    return current;
}

} // namespace

void logXMLMessage(const std::string& message)
{
    std::function<void(const std::string&)> target;
    {
        std::lock_guard<std::mutex> guard(handlerLock());
        target = handler();
    }
    if (target) {
        target(message);
        return;
    }
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
}

void setXMLLogHandler(std::function<void(const std::string&)> newHandler)
{
    std::lock_guard<std::mutex> guard(handlerLock());
    handler() = std::move(newHandler);
}

} // namespace ZylEngine::IO
