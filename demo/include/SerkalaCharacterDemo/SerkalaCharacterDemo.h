#pragma once

#include <functional>
#include <memory>
#include <string>

#include "SerkalaCore/SerkalaCore.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGUI/ZylGUI.h"
#include "ZylGraphics/Render/Texture.h"

namespace Serkala {
class SimulationObjectInstance;
}

namespace SerkalaCharacterDemo {

class AboutWindow;
class SettingsWindow;
class LinkWebAccountWindow;

/// The character-creation program's application object: its start-up over the game core, the
/// user's settings, the main menu's entries and the character pictures.
class SerkalaCharacterDemo : public Serkala::SerkalaCore {
public:
    static constexpr const char* ApplicationName = "Serkala Character Creation Demo";
    static constexpr const char* ApplicationVersion = "0.7.6";
    static constexpr const char* ErrorTitle = "Serkala Character Demo - Error Encountered";

    SerkalaCharacterDemo();
    ~SerkalaCharacterDemo() override;

    static SerkalaCharacterDemo& Get();

    void initialize() override;
    void shutdown() override;
    const char* getVersion() const override { return ApplicationVersion; }
    /// The window icon: "textures/icon.png" of the archive as a ZylWindow::IconImage; null when
    /// the archive has none or it does not decode.
    void* getApplicationIcon() const override;

    // Settings.
    void getWindowedResolution(bool& automatic, ZylEngine::Math::Vector2& size);
    bool getMusicEnabled();
    bool getShadowsEnabled();
    bool getBloomEnabled();
    bool getBloomIncludeUI();
    std::string getBackdropScene();
    std::string getLinkToken();
    void setWindowedResolution(bool automatic, const ZylEngine::Math::Vector2& size);
    void setMusicEnabled(bool enabled);
    void setBackdropScene(const std::string& className);
    void setShadowsEnabled(bool enabled);
    void setBloom(bool enabled, bool includeUI, bool strong);
    void setLinkToken(const std::string& token);
    void clearLinkToken();
    void applyWindowedResolution();
    void applyMusicEnabled();
    void applyBackdropScene();
    void applyBloom();
    void playBackgroundPlaylist(const std::string& playlistPath, float crossFadeSeconds);
    const std::string& getBackgroundPlaylist() const { return mBackgroundPlaylist; }

    // The web issue's entry points (declared here with the calls the program makes).
    virtual void requestLiveApplicationData();
    virtual void loadCachedLiveApplicationData(const std::string& channel);
    void verifyLinkToken();
    void promptShareCharacter(Serkala::SimulationObjectInstance* character);

    // The linked web account, kept by the token check, and sharing.
    void setWebAccount(bool linked, int32_t accountID, const std::string& accountName);
    bool isWebAccountLinked() const { return mWebAccountLinked; }
    int32_t getWebAccountID() const { return mWebAccountID; }
    const std::string& getWebAccountName() const { return mWebAccountName; }
    ZylGraphics::Texture* getProfileImage() const { return mProfileImage.get(); }
    LinkWebAccountWindow* getLinkWebAccountWindow() const { return mLinkWebAccountWindow.get(); }
    void onShareCharacterPromptAnswered(ZylGUI::GuiElement*, const ZylGUI::ValueList& values);
    void onLinkAccountPromptAnswered(ZylGUI::GuiElement*, const ZylGUI::ValueList& values);
    /// Shares a clone of the character under the linked account (nothing while unlinked).
    void uploadCharacter(Serkala::SimulationObjectInstance* character);
    /// Withdraws a shared character of the linked account; the reply message, when named, gets
    /// "success" added to the reply values.
    void unshareCharacter(int32_t characterID, const std::string& replyMessage,
                          const ZylEngine::Tools::ValueMap& replyValues);
    /// A message window with an OK button on the default GUI (a web request that failed).
    void showWebMessage(const std::string& title, const std::string& text);
    const ZylEngine::Tools::ValueMap& getLiveApplicationData() const { return mLiveApplicationData; }
    /// The listener of "Application.SetLiveMessageData": the fresh channels, stored and cached.
    void onSetLiveMessageData(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    AboutWindow* getAboutWindow() const { return mAboutWindow.get(); }
    SettingsWindow* getSettingsWindow() const { return mSettingsWindow.get(); }

    // Character pictures, each from a scene of its own: head and shoulders turned a little to a
    // random side, and the full body.
    ZylEngine::Tools::RefPointer<ZylGraphics::Texture> renderCharacterThumbnail(Serkala::SimulationObjectInstance* character,
                                                                                const ZylEngine::Math::Vector2& size);
    ZylEngine::Tools::RefPointer<ZylGraphics::Texture> renderCharacterImage(Serkala::SimulationObjectInstance* character,
                                                                            const ZylEngine::Math::Vector2& size);
    /// The 256 x 256 thumbnail as the bytes of a PNG file.
    std::string encodeCharacterThumbnail(Serkala::SimulationObjectInstance* character);
    /// The 256 x 256 thumbnail saved as PNG through a temporary file and a rename.
    void saveCharacterThumbnail(Serkala::SimulationObjectInstance* character, const std::string& path);

    // Main-menu entries.
    void onCreateNewPressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    void onLoadPressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    void onViewGalleryPressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    void onSettingsPressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    void onAboutPressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    void onQuitPressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&);

    /// One pass of the frame loop with a fixed step (scripted runs and tests).
    void runFrame(float seconds);
    /// Quits after this many frames, saving the screenshot of the last one first (0: never).
    void setFrameLimit(int frames, const std::string& screenshot);
    /// A scripted run (with a frame limit) logs the GUI's layout report, for the program that drives it.
    bool isScripted() const { return mFrameLimit > 0; }
    /// The folder in which a scripted run keeps a picture of each creation page (empty: none).
    void setPageScreenshotFolder(const std::string& folder) { mPageScreenshotFolder = folder; }
    const std::string& getPageScreenshotFolder() const { return mPageScreenshotFolder; }
    /// Saves a screenshot at the end of the second frame from now, once what changed is drawn.
    void requestScreenshot(const std::string& path);
    /// Logs "Frame: <number>" at the end of every frame, for a driver that must let a frame pass
    /// between two actions (the pointer is read once a frame).
    void setLogFrames(bool logFrames) { mLogFrames = logFrames; }

    ZylGUI::GuiManager& getDefaultGui();
    /// The archive to read instead of the one found in the working folder or beside the program.
    void setMediaArchivePath(const std::string& path) { mMediaArchivePath = path; }

protected:
    void freeApplicationVariables() override;
    void onFrameStart(float dt) override;
    void onFrameEnd(float dt) override;
    void initializeDataPaths() override;
    /// The log file, or, when it cannot be written, the console alone and a notice for the player.
    void initializeLog(const std::vector<std::string>& libraryFilters, const std::string& logName,
                       const std::string& extension) override;
    virtual void initializeMediaArchive();
    virtual void initializeBackdropScenes();
    virtual void initializeApplicationStates();
    virtual void initializeUserInterface();

    void onWindowResized(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onLiveApplicationDataSet(const std::string& name, const ZylEngine::Tools::ValueMap& values);

private:
    /// Saves a picture of the frame; one that cannot be written is logged, never thrown.
    void saveScreenshotOrSay(const std::string& path);

    ZylEngine::Tools::RefPointer<AboutWindow> mAboutWindow;
    ZylEngine::Tools::RefPointer<SettingsWindow> mSettingsWindow;
    ZylEngine::Tools::RefPointer<LinkWebAccountWindow> mLinkWebAccountWindow;
    std::string mBackgroundPlaylist;
    bool mBackgroundPlaylistFlag = false;
    bool mWebAccountLinked = false;
    int32_t mWebAccountID = 0;
    std::string mWebAccountName;
    ZylEngine::Tools::RefPointer<ZylGraphics::Texture> mProfileImage;
    ZylEngine::Tools::RefPointer<Serkala::SimulationObjectInstance> mShareCharacter;
    ZylEngine::Tools::ValueMap mLiveApplicationData;

    std::string mMediaArchivePath;
    mutable std::shared_ptr<void> mIcon;
    mutable bool mIconRead = false;
    int mFrameLimit = 0;
    int mFrameCount = 0;
    std::string mScreenshot;
    std::string mPageScreenshotFolder;
    std::string mRequestedScreenshot;
    int mRequestedScreenshotFrames = 0;
    bool mLogFrames = false;
};

/// How the program is run: frames and screenshot for scripted runs, and where its error box
/// goes. A scripted run never blocks on a dialog.
struct ProgramOptions {
    /// -h or --help: the usage is printed and nothing runs.
    bool help = false;
    int frames = 0;
    std::string screenshot;
    /// A folder for a picture of each creation page of a scripted run.
    std::string pageScreenshots;
    /// Log the number of every frame.
    bool logFrames = false;
    bool interactive = true;
    /// The media archive; empty: the working folder's, else the one beside the program.
    std::string archive;
    /// When set, the error box is handed here instead of the desktop.
    std::function<void(const std::string& title, const std::string& text)> messageBox;
    /// When set, called once start-up is done, before the frame loop (a test's way into the
    /// running program).
    std::function<void(SerkalaCharacterDemo& application)> started;
};

/// Parses the command line; false with a message for a wrong argument.
bool parseProgramOptions(int argc, char** argv, ProgramOptions& options, std::string& error);
/// The program's whole life: start-up, frame loop, shutdown, or the error box. 0 on success,
/// 1 after an error box.
int runProgram(const ProgramOptions& options);
/// The error box texts for an engine exception (with its message) and for anything else.
std::string errorBoxText(const std::string* message, const std::string& logFile);

} // namespace SerkalaCharacterDemo
