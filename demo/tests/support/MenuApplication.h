// The program for the web tests, its main menu state kept where the test can reach it.
#pragma once

#include <string>

#include "ProgramHarness.h"
#include "SerkalaCharacterDemo/MainMenuState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SiteAnswers.h"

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

} // namespace DemoTest
