// The character thumbnail (clone, activate in a scene of its own, compose, render into a texture,
// read the pixels back) against a warm activation of the same character in the creation preview
// (clone, activate on a node of the preview's scene, compose, render the preview's viewport, read
// its pixels back, deactivate). The program runs in-process on its Direct3D 9 renderer over
// OpenGL, in a private X server, its window as small as the program allows (320 x 256 drawable:
// no window is narrower than 320); the thumbnail is drawn at the drawable's size, so both sides
// draw and read back the same number of pixels (the benchmark prints both sizes and stops if
// they differ). The preview's shadow stage is off unless --shadows is
// given (the thumbnail has none). Rounds alternate which side goes first.
//
//   snapshot_bench [--rounds N] [--shadows]     (default 30 rounds; three untimed calls of each
//                                               side first)
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchEnvironment.h"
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

        auto* application = new SerkalaCharacterDemo::SerkalaCharacterDemo();
        application->setMediaArchivePath(ZYL_BENCH_BIN_DIR "/SerkalaCharacterDemo.data");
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
        auto thumbnail = [&] {
            RefPointer<ZylGraphics::Texture> texture =
                application->renderCharacterThumbnail(character.get(), Vector2(float(width), float(height)));
            ZylGraphics::Image picture;
            texture->save(picture);
            thumbnailWidth = picture.getWidth();
            thumbnailHeight = picture.getHeight();
            figureBytes += picture.getData()[size_t(picture.getPixelSize()) * (size_t(height / 2) * width + width / 2)];
        };
        std::vector<unsigned char> pixels(size_t(width) * height * 4);
        auto activation = [&] {
            RefPointer<Serkala::SimulationObjectInstance> clone = character->clone();
            clone->setPositionClient(Serkala::SimulationPosition(), nullptr);
            // Where the preview's turntable holds the character.
            RefPointer<ZylGraphics::SceneNode> node(scene.createSceneNode());
            node->setPosition(Vector3(0.05f, -1.1f, -4.2f));
            scene.addSceneNode(node.get());
            clone->activateClient(node.get(), nullptr);
            clone->prepareforRenderingClient();
            viewport.render(*renderer);
            readPixels(0, 0, width, height, GlBgra, GlUnsignedByte, pixels.data());
            figureBytes += pixels[4 * (size_t(height / 2) * width + width / 2)];
            clone->deactivteClient(scene, nullptr);
            scene.removeSceneNode(node.get());
        };

        for (int i = 0; i < 3; ++i) {
            thumbnail();
            activation();
        }
        if (thumbnailWidth != width || thumbnailHeight != height)
            throw std::runtime_error("the thumbnail is " + std::to_string(thumbnailWidth) + "x" +
                                     std::to_string(thumbnailHeight) + ", the preview's drawable " +
                                     std::to_string(width) + "x" + std::to_string(height));
        ZylBench::Samples samples;
        ZylBench::Options options;
        for (int round = 0; round < rounds; ++round)
            ZylBench::round(samples, size_t(round), thumbnail, activation, options);

        std::printf("Character thumbnail %dx%d against a warm activation in the preview, %d rounds, order "
                    "alternating\n",
                    thumbnailWidth, thumbnailHeight, rounds);
        std::printf("preview shadows %s; window drawable (the preview's pixels) %dx%d; load average (1 min): %.2f before, %.2f after; checksum %zu\n",
                    shadows ? "on" : "off", windowWidth, windowHeight, loadBefore, DemoBench::loadAverage(), figureBytes);
        printSide("renderCharacterThumbnail", samples.ours);
        printSide("warm activation in the preview", samples.peer);
        const double ratio = ZylBench::median(samples.ours) / ZylBench::median(samples.peer);
        std::printf("ratio of medians (thumbnail / activation): %.2fx (goal <= 1.5x: %s)\n", ratio,
                    ratio <= 1.5 ? "met" : "missed");
        DemoBench::printRoundRatios(samples);

        state.release();
        character.release();
        application->shutdown();
        delete application;
    } catch (const ZylEngine::Exception& e) {
        std::fprintf(stderr, "snapshot_bench: %s\n", e.getMessage().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "snapshot_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
