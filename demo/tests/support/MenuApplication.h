// The program for the web tests: its main menu state kept where the test can reach it.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace DemoTest
