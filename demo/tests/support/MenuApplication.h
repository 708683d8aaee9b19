// The program for the web tests, its main menu state kept where the test can reach it, and an
// address where no web site answers.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "ProgramHarness.h"
#include "SerkalaCharacterDemo/MainMenuState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"

namespace DemoTest {

/// The main menu the program pushed last; null before.
inline SerkalaCharacterDemo::MainMenuState* gMenu = nullptr;

inline Serkala::ApplicationState* keepMenu(const ZylEngine::Tools::ValueMap&)
{
    gMenu = new SerkalaCharacterDemo::MainMenuState();
    return gMenu;
}

class MenuApplication : public SerkalaCharacterDemo::SerkalaCharacterDemo {
protected:
    void initializeApplicationStates() override
    {
        SerkalaCharacterDemo::SerkalaCharacterDemo::initializeApplicationStates();
        Serkala::ApplicationState::addFactory("MainMenu", &keepMenu);
    }
};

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

} // namespace DemoTest
