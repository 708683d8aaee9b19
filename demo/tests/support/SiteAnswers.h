// Web site answers for the program's tests and benchmarks: an address where no site answers, and
// an answer's texts grown to a megabyte.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "ZylEngine/Tools/Variant.h"

namespace DemoTest {

/// An address on which nothing listens: a loopback port held for the whole process by a socket
/// that is bound and never listens, so a connect to it is refused.
/// Mended: the port used to be closed again at once, and on a busy machine another program could
/// take it before the test connected, which then reached that program instead of nothing.
inline std::string closedAddress()
{
    static const int port = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            return static_cast<int>(ntohs(address.sin_port));  // the socket stays open until exit
        if (fd >= 0)
            ::close(fd);
        return 9;
    }();
    return "http://127.0.0.1:" + std::to_string(port);
}

/// The value with every text but an address (names, titles, contributions, descriptions)
/// repeated to at least 1 MiB.
inline ZylEngine::Tools::Variant grownTexts(const ZylEngine::Tools::Variant& value)
{
    using ZylEngine::Tools::Variant;
    if (value.getType() == Variant::ValueType::Map) {
        ZylEngine::Tools::ValueMap map;
        for (const auto& [key, item] : value.getMap())
            map[key] = grownTexts(item);
        return Variant(map);
    }
    if (value.getType() == Variant::ValueType::List) {
        ZylEngine::Tools::ValueList list;
        for (const Variant& item : value.getList())
            list.push_back(grownTexts(item));
        return Variant(list);
    }
    if (value.getType() != Variant::ValueType::String || value.getAsString().empty() ||
        value.getAsString().find("://") != std::string::npos)
        return value;
    std::string text;
    while (text.size() < (1u << 20))
        text += value.getAsString() + " ";
    return Variant(text);
}

} // namespace DemoTest
