#pragma once

#include <list>
#include <map>
#include <string>

#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCore/ApplicationState.h"
#include "SerkalaCore/ColorFieldWidgets.h"
#include "SerkalaCore/SerkalaColorSelectWidget.h"
#include "ZylEngine/Base/Callback.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGUI/ZylGUI.h"
#include "ZylGraphics/Mesh/MeshInstance.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Scene/Viewport.h"

namespace SerkalaCharacterDemo {

/// A named callback bound to a member function of a reference-counted object, held weakly: it
/// does nothing once the object is gone.
template <class T>
class MemberCallback : public ZylEngine::Base::Callback {
public:
    using Function = void (T::*)(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    MemberCallback(T* object, Function function) : mObject(object), mFunction(function) {}
    void onEvent(const std::string& name, const ZylEngine::Tools::ValueMap& values) override
    {
        if (T* object = mObject.get())
            (object->*mFunction)(name, values);
    }

private:
    ZylEngine::Tools::WeakPointer<T> mObject;
    Function mFunction;
};

class CreateCharacterState;

/// The strip of the ten step names across the top; a click on a reached step raises
/// "OnStepSelected" with {"step": step}.
class CreateCharacterProgressWindow : public ZylEngine::Base::CallbackManager, public ZylEngine::Base::RefCounted {
public:
    static constexpr int StepCount = 10;
    explicit CreateCharacterProgressWindow(CreateCharacterState* state);
    ~CreateCharacterProgressWindow() override;
    void showSteps(int step, int maxStep);
    void onResized(int width, int height = 0);
    void onStepClicked(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    ZylGUI::Window* getWindow() const { return mWindow.get(); }
    ZylGUI::ProgressWidget* getBar(int index) const { return mStepBars[index].get(); }
    ZylGUI::TextWidget* getLabel(int index) const { return mStepLabels[index].get(); }
    int getCurrentStep() const { return mCurrentStep; }

private:
    void addStep(int index, const std::string& name);
    void itemGeometry(int index, float& x, float& width) const;
    ZylEngine::Math::Color textColor() const;

    ZylEngine::Tools::WeakPointer<CreateCharacterState> mState;
    ZylEngine::Tools::RefPointer<ZylGUI::Window> mWindow;
    ZylEngine::Tools::RefPointer<ZylGUI::ContainerWidget> mContainer;
    ZylEngine::Tools::RefPointer<ZylGUI::ProgressWidget> mStepBars[StepCount];
    ZylEngine::Tools::RefPointer<ZylGUI::TextWidget> mStepLabels[StepCount];
    int mCurrentStep = 0;
};

/// The buttons under the preview: six held buttons move the turntable, "Toggle Clothes" raises
/// "onToggleClothes".
class CreateCharacterCameraControlsWindow : public ZylEngine::Base::RefCounted, public ZylEngine::Base::CallbackManager {
public:
    explicit CreateCharacterCameraControlsWindow(CreateCharacterState* state);
    ~CreateCharacterCameraControlsWindow() override;
    /// Applies the held buttons over dt seconds and places the window; the node (may be null)
    /// gets the turntable's position and turn.
    void update(ZylGraphics::SceneNode* node, float dt, float panelShare);
    void onToggleClothesClicked(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    ZylGUI::Window* getWindow() const { return mWindow.get(); }
    ZylGUI::ButtonWidget* getToggleClothesButton() const { return mToggleClothesButton.get(); }
    enum Button { Left, Right, Up, Down, In, Out, ButtonCount };
    ZylGUI::ButtonWidget* getButton(Button button) const { return mButtons[button].get(); }
    void setHeld(Button button, bool held) { mHeld[button] = held; }
    float getYaw() const { return mYaw; }
    float getHeight() const { return mHeight; }
    float getDistance() const { return mDistance; }

private:
    void onPushed(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onReleased(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);

    ZylEngine::Tools::WeakPointer<CreateCharacterState> mState;
    ZylEngine::Tools::RefPointer<ZylGUI::Window> mWindow;
    ZylEngine::Tools::RefPointer<ZylGUI::ButtonWidget> mButtons[ButtonCount];
    ZylEngine::Tools::RefPointer<ZylGUI::ButtonWidget> mToggleClothesButton;
    bool mHeld[ButtonCount] = {};
    float mYaw;
    float mDistance = -3.2f;
    float mHeight = 0.7f;
};

/// The ten-step creation window: Cancel, Previous and Next; Next at the last step saves.
class CreateCharacterWindow : public ZylEngine::Base::RefCounted, public ZylEngine::Base::CallbackManager {
public:
    static constexpr int LastStep = 9;
    explicit CreateCharacterWindow(CreateCharacterState* state);
    ~CreateCharacterWindow() override;

    void setCharacter(Serkala::SimulationObjectInstance* character) { mCharacter = character; }
    Serkala::SimulationObjectInstance* getCharacter() const { return mCharacter.get(); }
    void setStep(int step);
    /// The state's GUI restore: back to the step without raising "OnStepChanged".
    void resetStep(int step);
    void setMaxStep(int maxStep);
    int getStep() const { return mStep; }
    int getMaxStep() const { return mMaxStep; }
    void buildStepPage(int step);
    void onResized(int width, int height);
    int getPageBuildCount() const { return mPageBuilds; }

    // Pages: each sets Next's text and whether it may be pressed.
    void buildSpeciesAndSexPage();
    void buildBloodlinesPage();
    void buildColorOptionsPage();
    void buildBodyOptionsPage();
    void buildOriginPage();
    void buildNameAndFamilyPage();
    void buildEducationPage();
    void buildPersonalityPage();
    void buildDifficultyPage();
    void buildDescriptionPage();
    void updateNameText();
    void updateNameGlyphs(const std::string& text);
    void refreshStatistics(int step);

    // The character file.
    std::string getCharacterFilePath();
    std::string getCharacterThumbnailPath();
    void saveCharacter();
    void onNextClicked(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onPreviousClicked(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onCancelClicked(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onOverwriteAnswer(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);

    void showWindows();
    void hideWindows();
    ZylGUI::Window* getWindow() const { return mWindow.get(); }
    ZylGUI::Window* getStatisticsWindow() const { return mStatisticsWindow.get(); }
    ZylGUI::ButtonWidget* getNextButton() const { return mNextButton.get(); }
    ZylGUI::ButtonWidget* getPreviousButton() const { return mPreviousButton.get(); }
    ZylGUI::ButtonWidget* getCancelButton() const { return mCancelButton.get(); }
    ZylGUI::ContainerWidget* getPage(int step) const { return mPages[step].get(); }
    /// The window telling of a failed save, when one is shown.
    ZylGUI::Window* getMessageWindow() const { return mMessageWindowHolder.get(); }

    // --- Pages 6 to 10: name and family, education, personality, difficulty, description ---
    void updateNameNavigation();
    void onCharacterNameChanged(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onFathersNameChanged(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onMothersNameChanged(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onRandomCharacterName(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onRandomFathersName(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onRandomMothersName(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onParentOccupationSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void updateFathersOccupationDescription();
    void updateMothersOccupationDescription();
    void onSchoolSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onAcademySelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void updateSchoolDescription();
    void updateAcademyDescription();
    void onPersonalityValueChanged(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onPersonalityChoiceSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onExperienceSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onFavoriteColorSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void updateEmotionalSpectrum();
    void onDifficultySelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onHandicapSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onBonusSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onHandicapChecked(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onBonusChecked(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void updateDifficultyDescription();
    void updateBonusPoints();
    void updateHandicapDescription(const std::string& id);
    void updateBonusDescription(const std::string& id);
    void onGenerateDescription(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onDescriptionChanged(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onQuoteChanged(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void generateDescription();
    void updateDescriptionCounter();
    void updateQuoteCounter();
    /// Names the page's widgets for the GUI's layout report; a scripted run with a picture folder
    /// asks for a picture of the page.
    void namePageWidgets(int step);
    ZylGUI::TextEntryWidget* getCharacterNameEntry() const { return mCharacterNameEntry.get(); }
    ZylGUI::TextEntryWidget* getFathersNameEntry() const { return mFathersNameEntry.get(); }
    ZylGUI::TextEntryWidget* getMothersNameEntry() const { return mMothersNameEntry.get(); }
    ZylGUI::SelectWidget* getFathersOccupationSelect() const { return mFathersOccupationSelect.get(); }
    ZylGUI::SelectWidget* getMothersOccupationSelect() const { return mMothersOccupationSelect.get(); }
    ZylGUI::TextLinesWidget* getFathersOccupationDescription() const { return mFathersOccupationDescription.get(); }
    ZylGUI::TextLinesWidget* getSchoolDescription() const { return mSchoolDescription.get(); }
    ZylGUI::TextLinesWidget* getAcademyDescription() const { return mAcademyDescription.get(); }
    Serkala::OlvennSpectrumWidget* getSpectrumWidget() const { return mSpectrumWidget.get(); }
    ZylGUI::TextLinesWidget* getDifficultyDescription() const { return mDifficultyDescription.get(); }
    ZylGUI::TextWidget* getBonusPointsText() const { return mBonusPointsText.get(); }
    ZylGUI::TextEntryWidget* getDescriptionEntry() const { return mDescriptionEntry.get(); }
    ZylGUI::TextWidget* getDescriptionCounter() const { return mDescriptionCounter.get(); }
    ZylGUI::TextEntryWidget* getQuoteEntry() const { return mQuoteEntry.get(); }
    ZylGUI::TextWidget* getQuoteCounter() const { return mQuoteCounter.get(); }

private:
    ZylEngine::Tools::RefPointer<ZylGUI::TextEntryWidget> mCharacterNameEntry, mFathersNameEntry, mMothersNameEntry;
    ZylEngine::Tools::RefPointer<ZylGUI::SelectWidget> mFathersOccupationSelect, mMothersOccupationSelect;
    ZylEngine::Tools::RefPointer<ZylGUI::TextLinesWidget> mFathersOccupationDescription, mMothersOccupationDescription;
    ZylEngine::Tools::RefPointer<ZylGUI::TextLinesWidget> mSchoolDescription, mAcademyDescription;
    ZylEngine::Tools::RefPointer<Serkala::OlvennSpectrumWidget> mSpectrumWidget;
    ZylEngine::Tools::RefPointer<ZylGUI::TextLinesWidget> mDifficultyDescription, mHandicapDescription, mBonusDescription;
    ZylEngine::Tools::RefPointer<ZylGUI::TextWidget> mBonusPointsText;
    ZylEngine::Tools::RefPointer<ZylGUI::TextEntryWidget> mDescriptionEntry, mQuoteEntry;
    ZylEngine::Tools::RefPointer<ZylGUI::TextWidget> mDescriptionCounter, mQuoteCounter;
    // --- end of pages 6 to 10 ---

private:
    void setNextButton(bool last, bool enabled);
    /// Sizes the name header to the room between the creation and statistics windows, its text
    /// on one line when it fits, else wrapped, in a smaller font when a word alone is too wide.
    void fitNameHeader(float displayWidth);
    ZylEngine::Tools::RefPointer<ZylGUI::Window> mMessageWindowHolder;
    /// Saves, then leaves creation for the view of the saved character; a failed save leaves a
    /// message window and the step as it was.
    void saveAndLeave(bool offerShare);

    ZylEngine::Tools::WeakPointer<CreateCharacterState> mState;
    ZylEngine::Tools::RefPointer<Serkala::SimulationObjectInstance> mCharacter;
    ZylEngine::Tools::RefPointer<ZylGUI::Window> mWindow;
    ZylEngine::Tools::RefPointer<ZylGUI::ButtonWidget> mCancelButton, mPreviousButton, mNextButton;
    ZylEngine::Tools::RefPointer<ZylGUI::ContainerWidget> mPages[10];
    ZylEngine::Tools::RefPointer<ZylGUI::Window> mNameWindow, mGlyphWindow, mLogoWindow, mStatisticsWindow;
    ZylEngine::Tools::RefPointer<ZylGUI::TextWidget> mNameText, mStatisticsHint;
    ZylEngine::Tools::RefPointer<ZylGUI::ImageWidget> mLogoImage;
    ZylEngine::Tools::RefPointer<ZylGUI::ContainerWidget> mStatisticsContainer;
    int mStep = 0;
    int mMaxStep = 0;
    int mPageBuilds = 0;

    // --- Species and sex, bloodlines, colours, body options and birthplace (steps 0 to 4), the
    // name header and the statistics panel ---
public:
    /// A copy of the text with every backslash-n pair turned into a line break.
    static std::string unescapeLineBreaks(const std::string& text);
    void refreshSexOptions();
    void onSexSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onAgeChanged(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onSpeciesSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onPrimaryBloodlineSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onSecondaryBloodlineSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    /// Whether one condition of the map holds (an empty map fails): "bloodline" against either
    /// bloodline, any other key against the character's "compositor." value of that name.
    bool checkOptionRequirements(const ZylEngine::Tools::ValueMap& requirements) const;
    void onEnumOptionSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onColorOptionChanged(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onMorphOptionChanged(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onOriginSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void computeStatistics(int step);

    using MatchColorWidgets =
        std::map<std::string, std::list<ZylEngine::Tools::RefPointer<Serkala::SerkalaColorSelectWidget>>>;
    ZylGUI::ImageListWidget* getSpeciesList() const { return mSpeciesList.get(); }
    ZylGUI::SelectWidget* getSexSelect() const { return mSexSelect.get(); }
    ZylGUI::ImageListWidget* getPrimaryBloodlineList() const { return mPrimaryBloodlineList.get(); }
    ZylGUI::HorizontalListWidget* getSecondaryBloodlineList() const { return mSecondaryBloodlineList.get(); }
    const MatchColorWidgets& getMatchColorWidgets() const { return mMatchColorWidgets; }
    ZylGUI::TextWidget* getNameText() const { return mNameText.get(); }
    ZylGUI::Window* getNameGlyphWindow() const { return mGlyphWindow.get(); }
    const std::list<ZylEngine::Tools::RefPointer<ZylGUI::ImageWidget>>& getNameGlyphs() const { return mNameGlyphs; }
    ZylGUI::ScrollingContainerWidget* getStatisticsContainer() const;

private:
    /// The colour and body pages: the species' option list under the key, grouped under its
    /// categories and cut at the first option whose requirements fail.
    void buildOptionsPage(int step, const std::string& listName);
    void addEnumControl(ZylGUI::ScrollingContainerWidget* container, const ZylEngine::Tools::ValueMap& option, float& y);
    void addColorControl(ZylGUI::ScrollingContainerWidget* container, const ZylEngine::Tools::ValueMap& option, float& y);
    void addMorphControl(ZylGUI::ScrollingContainerWidget* container, const ZylEngine::Tools::ValueMap& option, float& y);
    /// The character's species in lower case: the key of its constants on every page.
    std::string speciesID() const;
    /// Writes the bloodline's defaults map ("primary-defaults" or "secondary-defaults"), if any.
    void applyBloodlineDefaults(const std::string& species, const std::string& bloodline, const std::string& which);

    ZylEngine::Tools::RefPointer<ZylGUI::ImageListWidget> mSpeciesList;
    ZylEngine::Tools::RefPointer<ZylGUI::SelectWidget> mSexSelect;
    ZylEngine::Tools::RefPointer<ZylGUI::ImageListWidget> mPrimaryBloodlineList;
    ZylEngine::Tools::RefPointer<ZylGUI::HorizontalListWidget> mSecondaryBloodlineList;
    MatchColorWidgets mMatchColorWidgets;
    std::list<ZylEngine::Tools::RefPointer<ZylGUI::ImageWidget>> mNameGlyphs;
    // --- end of steps 0 to 4 ---
};

/// Creation or editing of one character: its windows over the backdrop.
class CreateCharacterState : public Serkala::ApplicationState {
public:
    explicit CreateCharacterState(const ZylEngine::Tools::ValueMap& values);
    ~CreateCharacterState() override;
    static Serkala::ApplicationState* factory(const ZylEngine::Tools::ValueMap& values);

    /// Edits a clone of the character, or a new character when null.
    void setCharacter(Serkala::SimulationObjectInstance* character);
    Serkala::SimulationObjectInstance* getCharacter() const { return mCharacter.get(); }

    void onPushed() override;
    void onPopped() override;
    void update(float dt) override;
    bool isGUIBelowHidden() override { return true; }
    bool isViewportBelowHidden() override { return false; }

    virtual void onStepSelected(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    virtual void onStepChanged(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    virtual void onToggleClothes(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onWindowResized(const std::string& name, const ZylEngine::Tools::ValueMap& values);

    CreateCharacterWindow* getCreationWindow() const { return mCreationWindow.get(); }
    CreateCharacterProgressWindow* getProgressWindow() const { return mProgressWindow.get(); }
    CreateCharacterCameraControlsWindow* getCameraControlsWindow() const { return mCameraControlsWindow.get(); }

    virtual void setCharacterVisible(bool visible);
    virtual void setMalquoVisible(bool visible);
    virtual void setTovviVisible(bool visible);
    ZylGraphics::Viewport* getViewport() const { return mViewport.get(); }
    ZylGraphics::Scene* getScene() const { return mScene.get(); }
    ZylGraphics::SceneNode* getTurntableNode() const { return mTurntableNode.get(); }

protected:
    void hideGUI() override;
    void restoreGUI() override;
    void hideViewport() override;
    void restoreViewport() override;

private:
    void createPreviewScene();
    void destroyPreviewScene();
    void buildPreviewGroup();
    void removeCharacterFromScene();

    ZylEngine::Tools::RefPointer<ZylGraphics::Scene> mScene;
    ZylEngine::Tools::RefPointer<ZylGraphics::Viewport> mViewport;
    ZylEngine::Tools::RefPointer<ZylGraphics::Camera> mCamera;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mCameraNode;
    ZylEngine::Tools::RefPointer<Serkala::SimulationObjectInstance> mCharacter;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mPlatformNode, mTurntableNode, mCharacterNode;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mTovviNode, mMalquoNode;
    ZylEngine::Tools::RefPointer<ZylGraphics::MeshInstance> mTovviMesh, mMalquoMesh;
    ZylEngine::Tools::RefPointer<CreateCharacterWindow> mCreationWindow;
    ZylEngine::Tools::RefPointer<CreateCharacterProgressWindow> mProgressWindow;
    ZylEngine::Tools::RefPointer<CreateCharacterCameraControlsWindow> mCameraControlsWindow;
    ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2> mResizeListener;
};

/// Sets the new-character values of the character file's table on the instance, then the first
/// bloodline's defaults and constants.
void setNewCharacterValues(Serkala::SimulationObjectInstance& character);

} // namespace SerkalaCharacterDemo
