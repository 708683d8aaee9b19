#pragma once

#include <string>

#include "SerkalaCharacterDemo/CharacterPicture.h"
#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGUI/ZylGUI.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/SceneNode.h"

namespace Serkala {
class SimulationObjectInstance;
}

namespace SerkalaCharacterDemo {

class ViewCharacterState;

/// The view screen's user interface and per-frame controller: six held camera buttons that turn,
/// raise and bring the character nearer; a side panel with colour, animation and frame choices
/// and Take Picture, View Snapshots and Done; the logo; the name over its glyph script.
///
/// Picture mode (a frame other than "No Frame") is switched by `setPictureMode`, which keeps the
/// flag, the size and the bloom values and hides or shows the decorations; the picture itself is
/// built and torn down by `buildPicture` / `tearDownPicture`, and Take Picture and View
/// Snapshots go to `onTakePicture` / `onViewSnapshots` (ViewCharacterPictures.cpp).
class ViewCharacterWindow : public ZylEngine::Base::RefCounted {
public:
    /// The camera buttons in the order they are made (left to right in the window).
    enum CameraButton { Left, Right, Up, Down, In, Out, CameraButtonCount };
    /// The frame choice's entries; their data is the index.
    enum Frame { NoFrame = 0, Landscape = 1, Square = 2, Portrait = 3 };

    static constexpr float TurnDegreesPerSecond = 100.0f;
    static constexpr float HeightPerSecond = 1.0f;
    static constexpr float DistancePerSecond = 3.0f;
    static constexpr float LowestHeight = -2.5f;
    static constexpr float FarthestDistance = -6.0f;

    explicit ViewCharacterWindow(ViewCharacterState* owner);
    ~ViewCharacterWindow() override;

    /// Shows the five windows and sets the colour chooser from the character's favourite colour.
    void show();
    /// Hides the five windows (the owner ends picture mode first).
    void hide();
    /// Re-places the camera controls, the side panel and the logo for the display size; the
    /// picture and the glyph script are rebuilt at the next `update`.
    void onResized();
    /// Applies the held buttons over the seconds and writes the node's position and turn.
    void update(ZylGraphics::SceneNode* node, float seconds);
    void setCharacterName(const std::string& name);

    /// Ends the current picture and, when on, builds one of the size (1200 x 800, 800 x 800 or
    /// 600 x 800) with the logo, name and glyph windows hidden; off shows them again.
    void setPictureMode(bool on, const ZylEngine::Math::Vector2& size);
    bool getPictureMode() const { return mPictureMode; }
    const ZylEngine::Math::Vector2& getPictureSize() const { return mPictureSize; }
    /// The picture size a frame gives; (0, 0) for "No Frame" and unknown frames.
    static ZylEngine::Math::Vector2 frameSize(int frame);

    // GUI handlers.
    void onCameraPushed(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onCameraReleased(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onColorChanged(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onAnimationSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onFrameSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onTakePicture(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onViewSnapshots(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onDonePressed(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);

    ViewCharacterState* getOwner() const { return mOwner; }
    /// The owner's character (the shown clone), or null.
    Serkala::SimulationObjectInstance* getCharacter() const;
    ZylGraphics::Scene* getScene() const;

    ZylGUI::Window* getSidePanel() const { return mSidePanel.get(); }
    ZylGUI::ColorSelectWidget* getColorChooser() const { return mColorChooser.get(); }
    ZylGUI::SelectWidget* getFrameChoice() const { return mFrameChoice.get(); }
    ZylGUI::SelectWidget* getAnimationChoice() const { return mAnimationChoice.get(); }
    ZylGUI::ButtonWidget* getTakePictureButton() const { return mTakePictureButton.get(); }
    ZylGUI::ButtonWidget* getViewSnapshotsButton() const { return mViewSnapshotsButton.get(); }
    ZylGUI::ButtonWidget* getDoneButton() const { return mDoneButton.get(); }
    ZylGUI::Window* getCameraControls() const { return mCameraControls.get(); }
    ZylGUI::ButtonWidget* getCameraButton(CameraButton button) const { return mCameraButtons[button].get(); }
    ZylGUI::Window* getNameWindow() const { return mNameWindow.get(); }
    ZylGUI::Window* getGlyphWindow() const { return mGlyphWindow.get(); }
    ZylGUI::ImageWidget* getGlyphImage() const { return mGlyphImage.get(); }
    ZylGUI::TextWidget* getNameText() const { return mNameText.get(); }
    ZylGUI::Window* getLogoWindow() const { return mLogoWindow.get(); }

    float getYaw() const { return mYaw; }
    float getDistance() const { return mDistance; }
    float getHeight() const { return mHeight; }
    bool getHeld(CameraButton button) const { return mHeld[button]; }
    void setHeld(CameraButton button, bool held) { mHeld[button] = held; }
    /// The picture while picture mode is on, else null.
    CharacterPicture* getPicture() const { return mPicture.get(); }
    float getSavedBloomStrength() const { return mSavedBloomStrength; }
    float getSavedBloomBrightness() const { return mSavedBloomBrightness; }

private:
    void createCameraControls();
    void createOptionsPanel();
    /// The camera buttons at the bottom centre and the side panel at the bottom right.
    void placePanels();
    void createNameWindows();
    void createLogoWindow();
    void restoreBloom();

    // The picture of picture mode (ViewCharacterPictures.cpp): built for the size, or taken down
    // with everything it registered; tearing down without a picture does nothing.
    void buildPicture(const ZylEngine::Math::Vector2& size);
    void tearDownPicture();

    ViewCharacterState* mOwner;
    ZylEngine::Tools::RefPointer<ZylGUI::Window> mSidePanel;
    ZylEngine::Tools::RefPointer<ZylGUI::ColorSelectWidget> mColorChooser;
    ZylEngine::Tools::RefPointer<ZylGUI::SelectWidget> mFrameChoice, mAnimationChoice;
    ZylEngine::Tools::RefPointer<ZylGUI::ButtonWidget> mTakePictureButton, mViewSnapshotsButton, mDoneButton;
    ZylEngine::Tools::RefPointer<ZylGUI::Window> mCameraControls;
    ZylEngine::Tools::RefPointer<ZylGUI::ButtonWidget> mCameraButtons[CameraButtonCount];
    float mYaw = 0.0f;
    float mDistance = -4.0f;
    float mHeight = -1.0f;
    bool mHeld[CameraButtonCount] = {};
    ZylEngine::Tools::RefPointer<ZylGUI::Window> mNameWindow, mGlyphWindow;
    ZylEngine::Tools::RefPointer<ZylGUI::ImageWidget> mGlyphImage;
    ZylEngine::Tools::RefPointer<ZylGUI::TextWidget> mNameText;
    ZylEngine::Tools::RefPointer<ZylGUI::Window> mLogoWindow;
    ZylEngine::Tools::RefPointer<ZylGUI::ImageWidget> mLogoImage;
    /// The glyph script of the name shown, kept to render it only when the name changes.
    std::string mGlyphName;
    /// The picture composition while picture mode is on (ViewCharacterPictures.cpp).
    ZylEngine::Tools::RefPointer<CharacterPicture> mPicture;
    float mSavedBloomStrength = 0.0f;
    float mSavedBloomBrightness = 0.0f;
    bool mPictureMode = false;
    ZylEngine::Math::Vector2 mPictureSize;
    bool mLayoutDirty = false;
};

} // namespace SerkalaCharacterDemo
