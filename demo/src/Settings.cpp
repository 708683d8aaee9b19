// The program's settings: configuration keys, their getters and setters, and how they apply.
#include <sys/stat.h>

#include "SerkalaCharacterDemo/LinkToken.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylAudio/AudioService.h"
#include "ZylEngine/Exception.h"
#include "ZylGraphics/Render/DisplayMode.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Service/GraphicsService.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Vector2;
using ZylEngine::Tools::Variant;

namespace {

const char* const ResolutionKey = "graphics.windowed-resolution";
const char* const MusicKey = "audio.music-enabled";
const char* const BackdropKey = "backdrop.scene-id";
const char* const ShadowsKey = "graphics.shadows-enabled";
const char* const BloomEnabledKey = "graphics.post-effects.bloom.enabled";
const char* const BloomIncludeUIKey = "graphics.post-effects.bloom.include-ui";
const char* const LinkTokenKey = "web.link-token";

} // namespace

namespace {

/// The value under the key converted by the getter; a value that does not convert is logged and
/// the default used.
template <class T, class Get>
T readSetting(SerkalaCharacterDemo& application, const char* key, const T& fallback, Get get)
{
    // Mended: a value of the wrong type threw out of start-up on every run.
    try {
        return get(application.getConfigurationOption(key, Variant(fallback)));
    } catch (const ZylEngine::Exception& e) {
        application.log(std::string("The setting ") + key + " cannot be read (" + e.getMessage() + "); the default is used.");
        return fallback;
    }
}

bool readBool(SerkalaCharacterDemo& application, const char* key, bool fallback)
{
    return readSetting<bool>(application, key, fallback, [](const Variant& v) { return v.getAsBool(); });
}

/// Writes the configuration: a link token an earlier version kept in the clear goes in its
/// protected form first, and the file, which holds a credential, is its owner's alone.
void saveSettings(SerkalaCharacterDemo& application)
{
    const Variant stored = application.getConfigurationOption(LinkTokenKey, Variant(std::string()));
    if (stored.getType() == Variant::ValueType::String && !stored.getAsString().empty() &&
        !LinkToken::isProtected(stored.getAsString())) {
        try {
            application.setConfigurationOption(
                LinkTokenKey, Variant(LinkToken::protect(stored.getAsString(), LinkToken::keyFilePath())));
        } catch (const ZylEngine::Exception& e) {
            // Never written in the clear again: without a key it is dropped.
            application.log("The link token cannot be stored protected (" + e.getMessage() + "); it is removed.");
            application.setConfigurationOption(LinkTokenKey, Variant(std::string()));
            // Mended: the pasted token was dropped without a word to the player.
            application.showWebMessage("Account Not Linked", "The link token cannot be kept safely (" + e.getMessage() +
                                                                 "), so the account is not linked.");
        }
    }
    // Mended: a configuration that could not be written (a full disk, a folder that is not
    // writable) threw out of the settings window's handlers and ended the program. The setting
    // holds while the program runs, and the player is told which file failed and why.
    try {
        application.saveConfiguration();
    } catch (const ZylEngine::Exception& e) {
        application.log("The settings cannot be saved: " + e.getMessage());
        application.showWebMessage("Settings Not Saved", "The settings could not be saved to \"" +
                                                             application.getConfigurationFile() + "\": " +
                                                             e.getMessage() + ". The change holds until the program ends.");
        return;
    }
    ::chmod(application.getConfigurationFile().c_str(), S_IRUSR | S_IWUSR);
}

ZylAudio::AudioService* audioService(SerkalaCharacterDemo& application)
{
    return dynamic_cast<ZylAudio::AudioService*>(application.findService("AudioService"));
}

} // namespace

void SerkalaCharacterDemo::getWindowedResolution(bool& automatic, Vector2& size)
{
    try {
        const Variant value = getConfigurationOption(ResolutionKey, Variant());
        automatic = value.getType() == Variant::ValueType::None;
        if (!automatic)
            size = value.getAsVector2();
    } catch (const ZylEngine::Exception& e) {
        log(std::string("The setting ") + ResolutionKey + " cannot be read (" + e.getMessage() + "); the default is used.");
        automatic = true;
    }
}

bool SerkalaCharacterDemo::getMusicEnabled() { return readBool(*this, MusicKey, true); }
bool SerkalaCharacterDemo::getShadowsEnabled() { return readBool(*this, ShadowsKey, true); }
bool SerkalaCharacterDemo::getBloomEnabled() { return readBool(*this, BloomEnabledKey, true); }
bool SerkalaCharacterDemo::getBloomIncludeUI() { return readBool(*this, BloomIncludeUIKey, false); }

std::string SerkalaCharacterDemo::getBackdropScene()
{
    return readSetting<std::string>(*this, BackdropKey, "FancyBackdropScene",
                                    [](const Variant& v) { return v.getAsString(); });
}

std::string SerkalaCharacterDemo::getLinkToken()
{
    const std::string stored =
        readSetting<std::string>(*this, LinkTokenKey, "", [](const Variant& v) { return v.getAsString(); });
    // A token of an earlier version, kept in the clear, is still the token.
    if (!LinkToken::isProtected(stored))
        return stored;
    std::string token;
    if (LinkToken::open(stored, LinkToken::keyFilePath(), token))
        return token;
    log("The stored link token cannot be opened (its key is missing or another); it counts as none.");
    return std::string();
}

void SerkalaCharacterDemo::setWindowedResolution(bool automatic, const Vector2& size)
{
    if (automatic)
        clearConfigurationOption(ResolutionKey);
    else
        setConfigurationOption(ResolutionKey, Variant(size));
    saveSettings(*this);
    applyWindowedResolution();
}

void SerkalaCharacterDemo::setMusicEnabled(bool enabled)
{
    setConfigurationOption(MusicKey, Variant(enabled));
    saveSettings(*this);
    applyMusicEnabled();
}

void SerkalaCharacterDemo::setBackdropScene(const std::string& className)
{
    setConfigurationOption(BackdropKey, Variant(className));
    saveSettings(*this);
    applyBackdropScene();
}

void SerkalaCharacterDemo::setShadowsEnabled(bool enabled)
{
    setConfigurationOption(ShadowsKey, Variant(enabled));
    saveSettings(*this);
}

void SerkalaCharacterDemo::setBloom(bool enabled, bool includeUI, bool strong)
{
    setConfigurationOption(BloomEnabledKey, Variant(enabled));
    setConfigurationOption(BloomIncludeUIKey, Variant(includeUI));
    setConfigurationOption("graphics.post-effects.bloom.brightness", Variant(1.25f));
    setConfigurationOption("graphics.post-effects.bloom.contrast", Variant(1.1f));
    // Mended: the vibrance went under "vibrance", a key nobody reads; the core reads "viberance".
    setConfigurationOption("graphics.post-effects.bloom.viberance", Variant(1.1f));
    setConfigurationOption("graphics.post-effects.bloom.strength", Variant(strong ? 0.5f : 0.3f));
    saveSettings(*this);
    applyBloom();
}

void SerkalaCharacterDemo::setLinkToken(const std::string& token)
{
    // The token is kept in its protected form only (saveSettings seals it).
    setConfigurationOption(LinkTokenKey, Variant(token));
    saveSettings(*this);
    verifyLinkToken();
}

void SerkalaCharacterDemo::clearLinkToken()
{
    setConfigurationOption(LinkTokenKey, Variant(std::string()));
    saveSettings(*this);
    verifyLinkToken();
}

void SerkalaCharacterDemo::applyWindowedResolution()
{
    bool automatic = true;
    Vector2 size;
    getWindowedResolution(automatic, size);
    ZylGraphics::Renderer* renderer = ZylGraphics::Renderer::Get();
    if (!renderer)
        return;
    if (!automatic) {
        renderer->setWindowSize(size + Vector2(-20.0f, -60.0f));
        return;
    }
    // Mended: "Auto" made the window the whole display less 20 x 60, ignoring the work area and the
    // margin kept to the display's edges, so a running window did not take the size the program
    // opens it with on that display. It is the size start-up picks without a stored one.
    ZylGraphics::DisplayMode mode;
    Vector2 position;
    ZylGraphics::GraphicsService::getConfiguredDisplayMode(ZylEngine::Tools::ValueMap(), mode, position);
    renderer->setWindowSize(Vector2(float(mode.width), float(mode.height)));
}

void SerkalaCharacterDemo::applyMusicEnabled()
{
    ZylAudio::AudioService* audio = audioService(*this);
    if (!audio)
        return;
    audio->stopBackgroundPlaylist(1.0f);
    if (getMusicEnabled()) {
        // Nothing to start before a state has asked for its playlist.
        if (mBackgroundPlaylist.empty())
            return;
        audio->setBackgroundPlaylist(mBackgroundPlaylist, mBackgroundPlaylistFlag, 2.0f);
        audio->startBackgroundPlaylist(2.0f, false);
    }
}

void SerkalaCharacterDemo::playBackgroundPlaylist(const std::string& playlistPath, float crossFadeSeconds)
{
    mBackgroundPlaylist = playlistPath;
    mBackgroundPlaylistFlag = false;
    if (!getMusicEnabled())
        return;
    if (ZylAudio::AudioService* audio = audioService(*this)) {
        audio->stopBackgroundPlaylist(1.0f);
        audio->setBackgroundPlaylist(playlistPath, false, crossFadeSeconds);
        audio->startBackgroundPlaylist(2.0f, false);
    }
}

void SerkalaCharacterDemo::applyBackdropScene()
{
    const std::string id = getBackdropScene();
    ZylEngine::Math::Color colour(0.75f, 0.0f, 1.0f, 1.0f);
    if (Serkala::SerkalaBackdropScene* current = getCurentBackdropScene())
        colour = current->getBackgroundTargetColor();
    selectBackdropScene(id);
    if (Serkala::SerkalaBackdropScene* current = getCurentBackdropScene())
        current->setBackgroundColor(colour, 0.0f);
    applyBloom();
}

void SerkalaCharacterDemo::applyBloom() { setBloomEnabled(getBloomEnabled(), getBloomIncludeUI()); }

} // namespace SerkalaCharacterDemo
