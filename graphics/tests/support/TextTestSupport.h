#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Text/Font.h"

/// What the text tests share: a core whose resource manager reads a temp folder holding a
/// copy of DejaVu Sans, and a "Texture" class that decodes its file and takes the image size.
namespace TextTest {

extern const char* const DejaVuSans;

/// A device texture stand-in: `_loadStream` decodes the PNG file, `upload` keeps the image size.
class SizedTexture : public ZylGraphics::Texture {
public:
    static void* factory(const ZylEngine::Tools::ValueMap& values);
    void _loadStream(ZylEngine::Base::Stream* stream, void* userData, bool background) override;
    void upload(ZylGraphics::Image& image, bool defaultUsage) override;
};

class TextEnvironment {
public:
    /// The folder is named after the running test. Without a resource manager the environment
    /// makes its own core; with one (of a core set up elsewhere) it adds its folder there.
    explicit TextEnvironment(ZylEngine::Services::ResourceManager* manager = nullptr);
    ~TextEnvironment();
    TextEnvironment(const TextEnvironment&) = delete;
    TextEnvironment& operator=(const TextEnvironment&) = delete;

    /// "DejaVuSans.ttf|<size>" through the resource manager.
    ZylEngine::Tools::RefPointer<ZylGraphics::Font> font(int size);
    /// Writes a white PNG picture of the size into the folder.
    void writePicture(const std::string& name, int width, int height);

    ZylEngine::Services::ResourceManager& resources() { return *mManager; }
    const std::filesystem::path& folder() const { return mFolder; }

private:
    std::filesystem::path mFolder;
    std::unique_ptr<ZylEngine::Core> mCore;
    ZylEngine::Tools::RefPointer<ZylEngine::Services::ResourceManager> mManager;
};

} // namespace TextTest
