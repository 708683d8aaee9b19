// The character thumbnail (clone, activate in a scene of its own, compose, render into a texture,
// read the pixels back) against a warm activation of the same character in the creation preview
// (clone, activate on a node of the preview's scene, compose, render the preview's viewport, read
// its pixels back, deactivate). The program runs in-process on its Direct3D 9 renderer over
// OpenGL, in a private X server, its window as small as the program allows (320 x 256 drawable:
// no window is narrower than 320); the thumbnail is drawn at the drawable's size, so both sides
// draw and read back the same number of pixels (the benchmark prints both sizes and stops if
// they differ). The preview's shadow stage is off unless --shadows is
// given (the thumbnail has none). Rounds alternate which side goes first; both are timed by
// the wall clock (each ends in a read-back, which waits for the rasteriser). Every picture of
// either side must show the character: a thumbnail of the drawable's size with at least a tenth
// of its pixels off its corner colour, and a preview read-back differing from the preview drawn
// without the clone in at least a fiftieth (the whole figure, small); otherwise the benchmark
// stops.
//
//   snapshot_bench [--rounds N] [--shadows]     (default 30 rounds; three untimed calls of each
//                                               side first)
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchEnvironment.h"
#include "BenchProgram.h"
#include "MainThreadClock.h"
#include "PrivateDisplay.h"
#include "Serkala/SimulationObjectInstance.h"
#include "Serkala/SimulationPosition.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Exception.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/Renderer.h"
#include "support/Interleaved.h"

namespace {

using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
constexpr unsigned GlBgra = 0x80E1;
constexpr unsigned GlUnsignedByte = 0x1401;

void printSide(const char* name, const std::vector<double>& times)
{
    std::printf("%-34s median %8.2f ms  min %8.2f  p90 %8.2f  max %8.2f\n", name, ZylBench::median(times) * 1e3,
                *std::min_element(times.begin(), times.end()) * 1e3, ZylBench::percentile(times, 0.9) * 1e3,
                *std::max_element(times.begin(), times.end()) * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 30;
    bool shadows = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--shadows") == 0)
            shadows = true;
    }
    try {
        // An X server of the benchmark's own (1024 x 768); without Xvfb the DISPLAY given is used.
        ZylTestDisplay::PrivateDisplay display;
        DemoBench::requireDisplay();
        DemoBench::TempHome home("serkala-snapshot-bench");
        std::filesystem::current_path(home.work());
        const double loadBefore = DemoBench::loadAverage();

        SerkalaCharacterDemo::SerkalaCharacterDemo* application = DemoBench::makeProgram();
        // The windowed resolution is the window's outer size: the client area is 20 x 60 less.
        application->setConfigurationOption("graphics.windowed-resolution", ZylEngine::Tools::Variant("340, 316"));
        application->setConfigurationOption("graphics.shadows-enabled", ZylEngine::Tools::Variant(shadows));
        application->initialize();
        ZylGraphics::Renderer* renderer = ZylGraphics::Renderer::Get();
        auto readPixels = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
        if (!renderer || !readPixels)
            throw std::runtime_error("no renderer or no OpenGL after initialization");
        int windowWidth = 0, windowHeight = 0;
        if (SDL_Window* window = SDL_GL_GetCurrentWindow())
            SDL_GL_GetDrawableSize(window, &windowWidth, &windowHeight);
        if (windowWidth <= 0 || windowHeight <= 0)
            throw std::runtime_error("the window has no drawable");
        const int width = windowWidth, height = windowHeight;

        RefPointer<Serkala::SimulationObjectInstance> character(
            new Serkala::SimulationObjectInstance("new", "player.simulationobject.json", "default"));
        SerkalaCharacterDemo::setNewCharacterValues(*character);
        RefPointer<SerkalaCharacterDemo::CreateCharacterState> state(
            new SerkalaCharacterDemo::CreateCharacterState(ZylEngine::Tools::ValueMap()));
        ZylGraphics::Scene& scene = *state->getScene();
        ZylGraphics::Viewport& viewport = *state->getViewport();

        size_t figureBytes = 0;  // keeps the read-backs from being optimised away
        int thumbnailWidth = 0, thumbnailHeight = 0;
        // The fewest pixels showing the character in a call of each side (checked on every call
        // over the pixels already read).
        size_t fewestThumbnail = SIZE_MAX, fewestPreview = SIZE_MAX;
        // The thumbnail is the head and shoulders; the preview shows the whole figure, small.
        const size_t least = size_t(width) * size_t(height) / 10, leastPreview = size_t(width) * size_t(height) / 50;
        auto thumbnail = [&] {
            RefPointer<ZylGraphics::Texture> texture =
                application->renderCharacterThumbnail(character.get(), Vector2(float(width), float(height)));
            ZylGraphics::Image picture;
            texture->save(picture);
            thumbnailWidth = picture.getWidth();
            thumbnailHeight = picture.getHeight();
            DemoBench::check(thumbnailWidth == width && thumbnailHeight == height,
                             "the thumbnail is " + std::to_string(thumbnailWidth) + "x" +
                                 std::to_string(thumbnailHeight) + ", the preview's drawable " +
                                 std::to_string(width) + "x" + std::to_string(height));
            const size_t bytes = size_t(picture.getPixelSize());
            const unsigned char* data = picture.getData();
            size_t shown = 0;
            for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
                shown += std::memcmp(data + i * bytes, data, std::min<size_t>(bytes, 3)) != 0;
            fewestThumbnail = std::min(fewestThumbnail, shown);
            DemoBench::check(shown >= least, "the thumbnail shows the character in " + std::to_string(shown) + " pixels");
            figureBytes += data[bytes * (size_t(height / 2) * width + width / 2)];
        };
        std::vector<unsigned char> pixels(size_t(width) * height * 4), empty(pixels.size());
        viewport.render(*renderer);
        readPixels(0, 0, width, height, GlBgra, GlUnsignedByte, empty.data());
        auto activation = [&] {
            RefPointer<Serkala::SimulationObjectInstance> clone = character->clone();
            clone->setPositionClient(Serkala::SimulationPosition(), nullptr);
            // Where the preview's turntable holds the character. Mended: the clone was activated
            // on the placed node itself, and activation puts a node at the character's own
            // position (the origin, the camera's place): the preview drew no character at all, so
            // this side timed an empty picture. As in the preview, the turntable's node holds the
            // character's.
            RefPointer<ZylGraphics::SceneNode> turntable(scene.createSceneNode());
            turntable->setPosition(Vector3(0.05f, -1.1f, -4.2f));
            scene.addSceneNode(turntable.get());
            RefPointer<ZylGraphics::SceneNode> node(scene.createSceneNode());
            turntable->addChildNode(node.get());
            clone->activateClient(node.get(), nullptr);
            clone->prepareforRenderingClient();
            viewport.render(*renderer);
            readPixels(0, 0, width, height, GlBgra, GlUnsignedByte, pixels.data());
            size_t shown = 0;
            for (size_t i = 0; i < pixels.size(); i += 4)
                shown += std::memcmp(&pixels[i], &empty[i], 3) != 0;
            fewestPreview = std::min(fewestPreview, shown);
            DemoBench::check(shown >= leastPreview, "the preview shows the character in " + std::to_string(shown) + " pixels");
            figureBytes += pixels[4 * (size_t(height / 2) * width + width / 2)];
            clone->deactivteClient(scene, nullptr);
            turntable->removeChildNode(node.get());
            scene.removeSceneNode(turntable.get());
        };

        for (int i = 0; i < 3; ++i) {
            thumbnail();
            activation();
        }
        ZylBench::Samples samples;
        ZylBench::Options options;
        for (int round = 0; round < rounds; ++round)
            ZylBench::round(samples, size_t(round), thumbnail, activation, options);

        std::printf("Character thumbnail %dx%d against a warm activation in the preview, %d rounds, order "
                    "alternating\n",
                    thumbnailWidth, thumbnailHeight, rounds);
        std::printf("preview shadows %s; window drawable (the preview's pixels) %dx%d; load average (1 min): %.2f before, %.2f after; checksum %zu\n",
                    shadows ? "on" : "off", windowWidth, windowHeight, loadBefore, DemoBench::loadAverage(), figureBytes);
        std::printf("pixels showing the character, fewest in a call: thumbnail %zu (at least %zu), preview %zu (at "
                    "least %zu), of %d\n",
                    fewestThumbnail, least, fewestPreview, leastPreview, width * height);
        printSide("renderCharacterThumbnail", samples.ours);
        printSide("warm activation in the preview", samples.peer);
        const double ratio = ZylBench::median(samples.ours) / ZylBench::median(samples.peer);
        std::printf("ratio of medians (thumbnail / activation): %.2fx (goal <= 1.5x: %s)\n", ratio,
                    ratio <= 1.5 ? "met" : "missed");
        DemoBench::printRoundRatios(samples);

        state.release();
        character.release();
        DemoBench::endProgram(application);
    } catch (const ZylEngine::Exception& e) {
        std::fprintf(stderr, "snapshot_bench: %s\n", e.getMessage().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "snapshot_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
