// The "Load" screen: the saved characters listed with a 3D preview of the chosen one.
#include "SerkalaCharacterDemo/SelectCharacterState.h"

#include <sys/stat.h>

#include <exception>

#include "DemoSupport.h"
#include "ScreenSupport.h"
#include "Serkala/SimulationPosition.h"
#include "SerkalaCharacterDemo/CharacterFile.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCharacterDemo/ViewCharacterState.h"
#include "SerkalaCore/BackdropScenes.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Platform/System.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/Renderer.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using Callback = ZylGUI::MemberGuiCallback<SelectCharacterWindow>;

namespace {

// The most of each text a row shows: the creation pages' limits (a name and its title, the
// description, the quote with its marks).
constexpr size_t ListedNameLimit = 128;
constexpr size_t ListedDescriptionLimit = 300;
constexpr size_t ListedQuoteLimit = 202;

bool pathExists(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

/// The thumbnail decoded into a texture of its own, or null when it is missing, is no regular file
/// of a thumbnail's size or does not decode.
RefPointer<ZylGraphics::Texture> loadThumbnail(const std::string& path)
{
    // Mended: the thumbnail was imported through the resource manager, which keeps a file it
    // has read under its path, so a character saved again showed its old picture; and a file
    // that did not decode threw out of the list. It is read afresh each time, into a texture
    // no registry holds, and a bad file shows no image.
    ZylGraphics::Renderer* renderer = ZylGraphics::Renderer::Get();
    struct stat status {};
    if (!renderer || ::stat(path.c_str(), &status) != 0)
        return nullptr; // no thumbnail (or a link to nothing): the row has no picture
    try {
        const std::string bytes = CharacterFile::readThumbnail(path);
        ZylEngine::IO::MemoryStream stream(bytes.data(), static_cast<long>(bytes.size()));
        ZylGraphics::Image image;
        image.read(stream, "png");
        RefPointer<ZylGraphics::Texture> texture(renderer->createTexture());
        if (!texture)
            return nullptr;
        texture->upload(image, false);
        texture->setLoaded(true);
        return texture;
    } catch (const ZylEngine::Exception& e) {
        SerkalaCharacterDemo::Get().log("The thumbnail '" + path + "' cannot be shown: " + e.getMessage());
    } catch (const std::exception& e) {
        SerkalaCharacterDemo::Get().log("The thumbnail '" + path + "' cannot be shown: " + e.what());
    }
    return nullptr;
}

} // namespace

// --- Window ----------------------------------------------------------------------------------

SelectCharacterWindow::SelectCharacterWindow(SelectCharacterState* state) : mState(state)
{
    const Vector2 display = displaySize();
    mWindow = Screens::newWindow();
    mWindow->setSize(550.0f, display.y - 35.0f);
    mWindow->setResizeable(false);
    mWindow->setMovable(false);
    mWindow->setCloseable(false);
    mWindow->setText("Select A Character");
    mWindow->setModal(true);
    mWindow->setPosition(20.0f, 0.0f);
    mWindow->centerY();
    mWindow->hide(false);
    const ZylGUI::Rectangle client = mWindow->getClientRectangle();
    const float width = client.getWidth(), height = client.getHeight();
    mList = static_cast<ZylGUI::ImageListWidget*>(mWindow->createWidget("ImageListWidget"));
    mList->setPosition(0.0f, 0.0f);
    mList->setSize(width, height - 30.0f);
    mList->setImageWidth(120.0f);
    mList->setCallback(new Callback(this, &SelectCharacterWindow::onCharacterSelected), "Default");
    auto button = [&](const char* text, float x, float y, Callback::Function handler) {
        auto* widget = static_cast<ZylGUI::ButtonWidget*>(mWindow->createWidget("ButtonWidget"));
        widget->setSize(80.0f, 25.0f);
        widget->setPosition(x, y);
        widget->setText(text);
        widget->setLayoutName(text);
        widget->setCallback(new Callback(this, handler), "Default");
        return widget;
    };
    mViewButton = button("View", width - 80.0f, height - 25.0f, &SelectCharacterWindow::onViewPressed);
    mShareButton = button("Share", width - 170.0f, height - 25.0f, &SelectCharacterWindow::onSharePressed);
    mEditButton = button("Edit", width - 255.0f, height - 25.0f, &SelectCharacterWindow::onEditPressed);
    mDeleteButton = button("Delete", width - 340.0f, height - 25.0f, &SelectCharacterWindow::onDeletePressed);
    mBackButton = button("Back", 0.0f, height - 25.0f, &SelectCharacterWindow::onBackPressed);
    setButtonsEnabled(false);
}

SelectCharacterWindow::~SelectCharacterWindow()
{
    removePreview();
    if (mQuestion)
        Screens::destroyWindow(mQuestion);
    mList.release();
    mViewButton.release();
    mBackButton.release();
    mShareButton.release();
    mEditButton.release();
    mDeleteButton.release();
    Screens::destroyWindow(mWindow);
}

void SelectCharacterWindow::setButtonsEnabled(bool enabled)
{
    // Mended: Share kept its state when the others were disabled, so a deleted or hidden
    // preview could still be shared.
    for (ZylGUI::ButtonWidget* button : {mViewButton.get(), mShareButton.get(), mEditButton.get(), mDeleteButton.get()})
        button->setEnabled(enabled);
}

void SelectCharacterWindow::removePreview()
{
    if (mPreview && mPreview->isActiveClient() && mState && mState->getScene())
        mPreview->deactivteClient(*mState->getScene(), nullptr);
    mPreview.release();
}

void SelectCharacterWindow::show()
{
    mWindow->show(false, true);
    mViewButton->setEnabled(false);
    refreshCharacterList();
}

void SelectCharacterWindow::hide()
{
    mWindow->hide(false);
    removePreview();
    mList->clearEntries();
    mSelectedID = std::string(1, char(0xFF));
    setButtonsEnabled(false);
}

void SelectCharacterWindow::onResized()
{
    const Vector2 display = displaySize();
    mWindow->setSize(550.0f, display.y - 35.0f);
    mWindow->setPosition(20.0f, 0.0f);
    mWindow->centerY();
    const ZylGUI::Rectangle client = mWindow->getClientRectangle();
    const float width = client.getWidth(), height = client.getHeight();
    mList->setSize(width, height - 35.0f);
    mEditButton->setPosition(width - 255.0f, height - 25.0f);
    mShareButton->setPosition(width - 170.0f, height - 25.0f);
    mDeleteButton->setPosition(width - 340.0f, height - 25.0f);
    mViewButton->setPosition(width - 85.0f, height - 25.0f);
    mBackButton->setPosition(5.0f, height - 25.0f);
}

void SelectCharacterWindow::refreshCharacterList()
{
    mList->clearEntries();
    mSelectedID = std::string(1, char(0xFF));
    setButtonsEnabled(false);
    const std::string folder = mState->getFolder();
    const Color faded = mList->getRenderColor() * Color(1.0f, 1.0f, 1.0f, 0.5f);
    bool first = true;
    for (const auto& [stem, character] : mState->getCharacters()) {
        ValueMap data;
        data["object-id"] = Variant(stem);
        data["simulation-object"] = Variant(static_cast<ZylEngine::Base::RefCounted*>(character.get()));
        RefPointer<ZylGraphics::Texture> thumbnail = loadThumbnail(folder + "/" + stem + "_Thumbnail.png");
        // Mended: a file's whole description became a line of the list, which wrapped megabytes
        // every frame; each text is cut to what the creation pages let a character have.
        auto* entry = new ZylGUI::ImageListWidgetEntry(shownText(CharacterListing::fullName(*character), ListedNameLimit),
                                                       "", thumbnail.get(), Variant(data), first, false);
        entry->addLine(new ZylGUI::ImageListEntryLine(shownText(CharacterListing::kindLine(*character), ListedNameLimit),
                                                      "Italics", faded, ZylGraphics::TextAlignLeft));
        entry->addLine(new ZylGUI::ImageListEntryLine(
            shownText(CharacterListing::textValue(*character, "character.description"), ListedDescriptionLimit), "",
            Color(0.0f, 0.0f, 0.0f, 0.0f), ZylGraphics::TextAlignLeft));
        entry->setLayoutName("Entry " + stem);
        entry->addLine(new ZylGUI::ImageListEntryLine(shownText(CharacterListing::quoteLine(*character), ListedQuoteLimit),
                                                      "Italics", Color(0.0f, 0.0f, 0.0f, 0.0f),
                                                      ZylGraphics::TextAlignCenter));
        mList->addEntry(entry);
        first = false;
    }
    mList->setEnabled(true);
    if (mList->getEntryCount() == 0) {
        // Mended: an empty list left the last preview standing (a deleted character stayed in
        // view) and Share enabled.
        removePreview();
    } else {
        onCharacterSelected(mList.get(), ZylGUI::ValueList{Variant(0), mList->getEntry(0)->getValue()});
    }
}

void SelectCharacterWindow::onCharacterSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    if (values.size() < 2 || values[1].getType() != Variant::ValueType::Map)
        return;
    const ValueMap& data = values[1].getMap();
    bool force = false;
    if (values.size() >= 3) {
        try {
            force = values[2].getAsBool();
        } catch (const ZylEngine::Exception&) {
            force = false;
        }
    }
    const std::string id = ZylEngine::Tools::getValueFromMap(data, "object-id", Variant("")).getAsString();
    if (id != mSelectedID || force) {
        // Mended: a character that could not be previewed kept the old selection and preview
        // while the list's highlight moved on, so Delete, View, Edit and Share acted on the
        // character shown before (and a rebuilt list kept a deleted character's preview). The
        // selection and the preview always follow the highlighted row: a row that cannot be
        // shown has no preview, and only Delete of its own file is offered.
        removePreview();
        mSelectedID = id;
        const Variant object = ZylEngine::Tools::getValueFromMap(data, "simulation-object", Variant());
        auto* character = object.isRefCounted()
                              ? dynamic_cast<Serkala::SimulationObjectInstance*>(object.getRefCounted())
                              : nullptr;
        showPreview(character);
    }
    updateButtons();
}

void SelectCharacterWindow::showPreview(Serkala::SimulationObjectInstance* character)
{
    Vector3 place;
    if (!character || !CharacterListing::previewPosition(*character, place)) {
        SerkalaCharacterDemo::Get().log("The character '" + mSelectedID +
                                        "' cannot be previewed: its scale is no vector.");
        return;
    }
    RefPointer<Serkala::SimulationObjectInstance> preview;
    try {
        preview = character->clone();
        Serkala::SimulationPosition position;
        position.setSceneID("");
        position.setPosition(place);
        position.setOrientation(turnAbout(SelectCharacterState::PreviewTurnDegrees, false));
        preview->setPositionClient(position, nullptr);
    } catch (const ZylEngine::Exception& e) {
        SerkalaCharacterDemo::Get().log("The character '" + mSelectedID + "' cannot be previewed: " + e.getMessage());
        return;
    }
    ZylGraphics::Scene* scene = mState->getScene();
    RefPointer<ZylGraphics::SceneNode> node(scene->createSceneNode());
    scene->addSceneNode(node.get());
    try {
        preview->activateClient(node.get(), nullptr);
    } catch (const ZylEngine::Exception& e) {
        SerkalaCharacterDemo::Get().log("The character '" + mSelectedID + "' cannot be shown: " + e.getMessage());
        scene->removeSceneNode(node.get());
        return;
    }
    mPreview = preview;
}

void SelectCharacterWindow::updateButtons()
{
    for (ZylGUI::ButtonWidget* button : {mViewButton.get(), mShareButton.get(), mEditButton.get()})
        button->setEnabled(mPreview.get() != nullptr);
    mDeleteButton->setEnabled(!getCharacterFilePath().empty());
}

void SelectCharacterWindow::onViewPressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    if (!mPreview)
        return;
    RefPointer<Serkala::SimulationObjectInstance> copy(mPreview->clone());
    RefPointer<ViewCharacterState> view(new ViewCharacterState(ValueMap()));
    view->setCharacter(copy.get());
    mView = view.get();
    SerkalaCharacterDemo::Get().getStateManager().pushStateNextFrame(view.get());
}

void SelectCharacterWindow::onSharePressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    if (mPreview)
        SerkalaCharacterDemo::Get().promptShareCharacter(mPreview.get());
}

void SelectCharacterWindow::onEditPressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    if (!mPreview)
        return;
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    application.getStateManager().popStateNextFrame();
    RefPointer<CreateCharacterState> creation(new CreateCharacterState(ValueMap()));
    creation->setCharacter(mPreview.get());
    application.getStateManager().pushStateNextFrame(creation.get());
}

void SelectCharacterWindow::onDeletePressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    if (getCharacterFilePath().empty())
        return;
    // The question is about the row highlighted now; its answer deletes that row's files.
    mDeleteID = mSelectedID;
    if (mQuestion)
        Screens::destroyWindow(mQuestion);
    mQuestion = SerkalaCharacterDemo::Get().getDefaultGui().createQuestionWindow(
        "Delete Character", "Note: This action cannot be undone.\r\n\r\nAre you sure you wish to delete this character?",
        "Yes,No", new Callback(this, &SelectCharacterWindow::onDeleteAnswered), Vector2(500.0f, 100.0f), nullptr);
    mQuestion->show(false, true);
}

std::string SelectCharacterWindow::getCharacterFilePath(const std::string& stem) const
{
    const std::string file = mState->getFileName(stem);
    return file.empty() ? file : mState->getFolder() + "/" + file;
}

std::string SelectCharacterWindow::getThumbnailFilePath(const std::string& stem) const
{
    return mState->getFileName(stem).empty() ? std::string() : mState->getFolder() + "/" + stem + "_Thumbnail.png";
}

std::string SelectCharacterWindow::getCharacterFilePath() const { return getCharacterFilePath(mSelectedID); }

std::string SelectCharacterWindow::getThumbnailFilePath() const { return getThumbnailFilePath(mSelectedID); }

void SelectCharacterWindow::onDeleteAnswered(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    mQuestion.release();
    if (!values.empty() && values[0].getAsString() == "Yes") {
        // Mended: the files were named after the name inside the character file, so a file whose
        // name differed from its stem deleted another character's files, and a name such as
        // "../x" reached outside the folder. The listed entry's own files go, and only from the
        // characters folder (the stem comes from the folder's listing and holds no separator).
        const std::string stem = mDeleteID;
        const std::string file = getCharacterFilePath(stem);
        const std::string thumbnail = getThumbnailFilePath(stem);
        const bool inside = !file.empty() && stem.find('/') == std::string::npos && stem != "." && stem != "..";
        for (const std::string& path : {file, thumbnail})
            if (inside && pathExists(path) && ZylEngine::Platform::moveFileToRecycleBin(path))
                SerkalaCharacterDemo::Get().log("Moved to the trash: " + path);
    }
    mDeleteID.clear();
    mState->loadCharacters();
}

void SelectCharacterWindow::onBackPressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    SerkalaCharacterDemo::Get().getStateManager().popStateNextFrame();
}

// --- State -----------------------------------------------------------------------------------

SelectCharacterState::SelectCharacterState(const ValueMap&)
{
    Screens::CharacterScene made = Screens::makeCharacterScene(0.5f, SerkalaCharacterDemo::Get().getShadowsEnabled());
    mScene = made.scene;
    mViewport = made.viewport;
    mCamera = made.camera;
    mCameraNode = made.cameraNode;
    mShadowStage = made.shadow;
    mWindow = new SelectCharacterWindow(this);
    mResizeListener = new ZylEngine::Base::MemberFunctionMessageListener<SelectCharacterState>(
        this, &SelectCharacterState::onWindowResized);
    Screens::addResizeListener(mResizeListener.get());
}

SelectCharacterState::~SelectCharacterState()
{
    Screens::removeResizeListener(mResizeListener.get());
    mResizeListener.release();
    hideViewport();
    mCharacters.clear();
    mWindow.release();
    mShadowStage.release();
    mCameraNode.release();
    mCamera.release();
    mViewport.release();
    mScene.release();
}

Serkala::ApplicationState* SelectCharacterState::factory(const ValueMap& values)
{
    return new SelectCharacterState(values);
}

std::string SelectCharacterState::getFolder() const
{
    return CharacterFile::folder(SerkalaCharacterDemo::Get().getSaveGameDataLocation());
}

std::string SelectCharacterState::getFileName(const std::string& stem) const
{
    const auto found = mFileNames.find(stem);
    return found == mFileNames.end() ? std::string() : found->second;
}

void SelectCharacterState::loadCharacters()
{
    mCharacters.clear();
    mFileNames.clear();
    mCharacters = CharacterListing::readFolder(getFolder(), &mFileNames);
    mWindow->refreshCharacterList();
}

void SelectCharacterState::onPushed()
{
    restoreGUI();
    restoreViewport();
    loadCharacters();
}

void SelectCharacterState::onPopped()
{
    hideGUI();
    hideViewport();
}

void SelectCharacterState::hideGUI() { mWindow->hide(); }

void SelectCharacterState::restoreGUI() { mWindow->show(); }

void SelectCharacterState::hideViewport() { Screens::stopListening(mViewport.get()); }

void SelectCharacterState::restoreViewport()
{
    Screens::listen(mViewport.get());
    if (Serkala::SerkalaBackdropScene* backdrop = SerkalaCharacterDemo::Get().getCurentBackdropScene())
        backdrop->restoreDefaultBackgroundColor(1.5f);
}

void SelectCharacterState::onWindowResized(const std::string&, const ValueMap&) { mWindow->onResized(); }

} // namespace SerkalaCharacterDemo
