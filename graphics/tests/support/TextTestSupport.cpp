/*
 * Sets up what the text tests need: a temporary folder with a font file, a resource manager that
 * reads it, and textures that keep only their image's size. The environment either builds a core
 * of its own or borrows the manager of another one, and the destructor undoes just what was added.
 * Fonts are then loaded through `font()`, and pictures written by `writePicture()` can be loaded
 * from the same folder.
 */
#include "TextTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"

namespace TextTest {

namespace fs = std::filesystem;

const char* const DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

void* SizedTexture::factory(const ZylEngine::Tools::ValueMap&) { return new SizedTexture(); }

void SizedTexture::_loadStream(ZylEngine::Base::Stream* stream, void*, bool)
{
    ZylGraphics::Image image;
    image.read(*stream, "png");
    upload(image, false);
}

void SizedTexture::upload(ZylGraphics::Image& image, bool)
{
    mWidth = mOriginalWidth = image.getWidth();
    mHeight = mOriginalHeight = image.getHeight();
    mValid = true;
}

TextEnvironment::TextEnvironment(ZylEngine::Services::ResourceManager* manager)
{
    // Outside a running test there is no test info, and the folder is named "text".
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "-" + info->name() : "text";
    // Parameterised test names contain slashes, which would make nested folders:
    // "Sizes/FontTest-Draws/0" becomes "Sizes-FontTest-Draws-0".
    for (char& c : name)
        if (c == '/')
            c = '-';
    mFolder = fs::temp_directory_path() / ("zyl-text-" + name + "-" + std::to_string(::getpid()));
    // Clears what an earlier environment of the same test and process id may have left; copy_file
    // would throw on an existing font file.
    fs::remove_all(mFolder);
    fs::create_directories(mFolder);
    fs::copy_file(DejaVuSans, mFolder / "DejaVuSans.ttf");

    if (manager) {
        mManager = manager;
    } else {
        mCore.reset(new ZylEngine::Core("TextTest"));
        mCore->addService("LogService", new ZylEngine::Services::LogService());
        mCore->addService("MessageService", new ZylEngine::Services::MessageService());
        mCore->addService("ClassFactory", new ZylEngine::Services::ClassFactory());
        mManager = new ZylEngine::Services::ResourceManager();
        mCore->addService("ResourceManager", mManager.get());
        // Done for an own core only; with a borrowed manager the "Texture" class is whatever its
        // owner registered.
        ZylEngine::Services::ClassFactory::Get().addClass<SizedTexture>("Texture", "RefCounted,Resource");
    }
    mManager->addSource(new ZylEngine::IO::FileResourceManagerSource("Text", mFolder.string()));
    ZylGraphics::Font::registerClass();
    ZylGraphics::registerImageCodecs();
}

TextEnvironment::~TextEnvironment()
{
    // No own core means the manager lives on after this object, so the folder's source has to be
    // taken out of it.
    if (!mCore)
        mManager->removeSource("Text");
    // This reference is dropped before the core that the manager was made for is destroyed.
    mManager = nullptr;
    mCore.reset();
    fs::remove_all(mFolder);
}

ZylEngine::Tools::RefPointer<ZylGraphics::Font> TextEnvironment::font(int size)
{
    auto* font = dynamic_cast<ZylGraphics::Font*>(
        mManager->getFileResource("Font", "DejaVuSans.ttf|" + ZylEngine::Tools::IntToString(size)));
    if (!font)
        throw ZylEngine::Exception("no font");
    return font;
}

void TextEnvironment::writePicture(const std::string& name, int width, int height)
{
    ZylGraphics::Image image;
    // The cast comes first so that the whole product is computed as size_t. Four bytes per pixel,
    // all 255, give opaque white; a 2 x 3 picture takes 24 bytes.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4, 255);
    image.setData(pixels.data(), width, height, 1, ZylGraphics::PixelFormat::RGBA8);
    image.save((mFolder / name).string());
}

} // namespace TextTest
