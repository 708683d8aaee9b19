#pragma once

#include <string>

namespace ZylEngine {

/// The engine's one failure type: a message and nothing else. Callers that can go on
/// catch `ZylEngine::Exception&` and log the message.
class Exception {
public:
    Exception() = default;
    explicit Exception(std::string message) : mMessage(std::move(message)) {}
    virtual ~Exception() = default;

    const std::string& getMessage() const { return mMessage; }
    const char* what() const noexcept { return mMessage.c_str(); }

protected:
    std::string mMessage;
};

} // namespace ZylEngine
