// Web site answers for the program's tests and benchmarks: an address where no site answers, and
// an answer's texts grown to a megabyte.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "ZylEngine/Tools/Variant.h"

namespace DemoTest {

/// An address on which nothing listens: a port the system handed out and that was closed again.
inline std::string closedAddress()
{
    int port = 9;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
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
