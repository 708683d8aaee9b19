#pragma once

// Pieces the creation pages of names, education, personality, difficulty and description build
// from: widgets made by class name in a page, the tinted section header and the species' choice
// tables; the guard of page work is the one of the first five pages.

#include <string>

#include "CreationConstants.h"
#include "CreationPages.h"
#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGUI/ZylGUI.h"

namespace SerkalaCharacterDemo::CreationPages {

/// A widget of the class made in the parent, placed and sized.
template <class T>
T* place(ZylGUI::ContainerWidget* parent, float x, float y, float width, float height)
{
    auto* widget = static_cast<T*>(parent->createWidget(T::getClassNameStatic()));
    widget->setPosition(x, y);
    widget->setSize(width, height);
    return widget;
}

/// A label of one line.
inline ZylGUI::TextWidget* label(ZylGUI::ContainerWidget* parent, float x, float y, float width, float height,
                                 const std::string& text)
{
    auto* widget = place<ZylGUI::TextWidget>(parent, x, y, width, height);
    widget->setText(text);
    return widget;
}

/// A clear page holding one scrolling container of its size, in which the page is built.
inline ZylGUI::ScrollingContainerWidget* scrollingPage(ZylGUI::ContainerWidget* page)
{
    page->clearChildren();
    return place<ZylGUI::ScrollingContainerWidget>(page, 0.0f, 0.0f, page->getSize().x, page->getSize().y);
}

/// The band with a centred title in the header font over the width less 30 pixels, tinted by the
/// window's primary colour.
inline void sectionHeader(ZylGUI::ContainerWidget* parent, float y, const std::string& title)
{
    const float width = parent->getSize().x - 30.0f;
    auto* band = place<ZylGUI::RectangleWidget>(parent, 0.0f, y, width, 20.0f);
    band->setRectangleStyle(1);
    band->setColor(ZylEngine::Math::Color(0.0f, 0.0f, 0.0f, 0.25f));
    band->setTintColorName("_WINDOW_PRIMARY_");
    auto* text = label(parent, 0.0f, y, width, 20.0f, title);
    text->setHorizontalAlignment(ZylGraphics::TextAlignCenter);
    text->setVerticalAlignment(ZylGraphics::TextAlignCenter);
    text->setFont("Header");
}

/// The dotted path of the species' table: "species." + the character's species in lower case (as
/// every page looks its constants up) + "." + name.
inline std::string speciesTablePath(const Serkala::SimulationObjectInstance& character, const std::string& name)
{
    return "species." + ZylEngine::Tools::LowerString(character.getValue("character.species").getAsString()) + "." + name;
}

/// The species' table of that name; throws when the constants lack it.
inline const ZylEngine::Tools::ValueMap& speciesTable(const Serkala::SimulationObjectInstance& character,
                                                      const std::string& name)
{
    return CreationConstants::required(speciesTablePath(character, name)).getMap();
}

/// The record of the id in the table at the path; throws naming the whole path when it is missing.
inline const ZylEngine::Tools::ValueMap& recordOf(const ZylEngine::Tools::ValueMap& table, const std::string& path,
                                                  const std::string& id)
{
    auto it = table.find(id);
    if (it == table.end())
        throw ZylEngine::Exception("The constant " + path + "." + id + " does not exist");
    return it->second.getMap();
}

/// Logs, as an error, that a value of the character names an id that its table lacks.
inline void logUnlisted(const std::string& value, const std::string& path, const std::string& id)
{
    SerkalaCharacterDemo::Get().log("CreateCharacterWindow: the character's " + value + " names " + path + "." + id +
                                        ", which the constants lack",
                                    ZylEngine::Services::Error);
}

} // namespace SerkalaCharacterDemo::CreationPages
