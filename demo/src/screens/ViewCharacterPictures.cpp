// Picture mode's picture and the two picture buttons of the view window. The window keeps the
// mode, the size and the bloom values (ViewCharacterWindow.cpp); the picture is composed by
// CharacterPicture, saved and its folder opened by PictureSaver.
#include "SerkalaCharacterDemo/PictureSaver.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCharacterDemo/ViewCharacterWindow.h"

namespace SerkalaCharacterDemo {

void ViewCharacterWindow::buildPicture(const ZylEngine::Math::Vector2& size)
{
    ZylEngine::Tools::RefPointer<CharacterPicture> picture(new CharacterPicture(getScene()));
    picture->build(size, getCharacter());
    mPicture = picture;
}

void ViewCharacterWindow::tearDownPicture()
{
    if (mPicture)
        mPicture->teardown();
    mPicture.release();
}

void ViewCharacterWindow::onTakePicture(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    PictureSaver::takePicture(getCharacter(), mPicture ? mPicture->getTexture() : nullptr);
}

void ViewCharacterWindow::onViewSnapshots(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    PictureSaver::viewSnapshots(mSidePanel.get());
}

} // namespace SerkalaCharacterDemo
