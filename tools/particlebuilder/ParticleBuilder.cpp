/*
 * Draws a soft round sprite and builds three particle effects as graphs of linked nodes, which can
 * then be saved to files. A BuildEnvironment has to exist first, because it sets up the media
 * sources, classes and renderer the nodes rely on, and the sprite has to be written before the
 * effects are built. In each effect new particles run from an emitter through a positioner and
 * initializers into a frame queue; lifeLoop then closes a circle from the queue through the
 * effect's forces and an age test back to the queue. Node IDs come from one counter shared by the
 * effects.
 */
#include "ParticleBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "ShadingSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Service/ZylGraphicsExtension.h"
#include "ZylParticleSystem/ZylParticleSystemExtension.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylParticleSystem/Emitter.h"
#include "ZylParticleSystem/FlowNodes.h"
#include "ZylParticleSystem/ForceAffectors.h"
#include "ZylParticleSystem/Initializers.h"
#include "ZylParticleSystem/Positioners.h"
#include "ZylParticleSystem/TestNodes.h"

namespace ParticleBuilder {

using namespace ZylParticleSystem;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

// The order matters: the sources and the "Program" class are registered before the graphics
// library starts, its service must exist before it can be given the recording renderer, and the
// particle library comes last. The cast to a reference throws std::bad_cast if the service is of
// another type.
BuildEnvironment::BuildEnvironment(const std::string& mediaFolder, const std::string& generatedFolder)
{
    mRecording.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("media", mediaFolder));
    mRecording.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("generated", generatedFolder));
    ZylEngine::Services::ClassFactory::Get().addClass<ShadingTest::DeclaringProgram>("Program", "RefCounted,Resource");
    ZylGraphics::ZylGraphicsLibrary_Initialize(mRecording.core());
    dynamic_cast<ZylGraphics::GraphicsService&>(*mRecording.core().getService("GraphicsService"))
        .setRenderer(mRecording.core(), &mRecording.renderer());
    ZylParticleSystem::ZylParticleSystemLibrary_Initialize(mRecording.core());
}

void writePollenTexture(const std::string& path, int size)
{
    std::vector<unsigned char> pixels(size_t(size) * size_t(size) * 4);
    const float centre = (size - 1) * 0.5f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float dx = (x - centre) / centre;
            const float dy = (y - centre) / centre;
            // The clamp keeps the corners empty. At size 64 the centre is 31.5, so pixel (0, 0)
            // has dx = dy = -1 and a sum of 2; unclamped, (1 - 2) squared would be 1 and the
            // corner white. Clamped to 1 it gives 0.
            const float r2 = std::min(1.0f, dx * dx + dy * dy);
            // Squaring lets the slope run out to zero at the rim, so no edge shows. At size 64,
            // pixel (47, 31) has r2 of about 0.242, a falloff of 0.574 and the value 146.
            const float falloff = (1.0f - r2) * (1.0f - r2);
            unsigned char* p = &pixels[(size_t(y) * size_t(size) + size_t(x)) * 4];
            // Colour fades with the alpha, so the sprite is soft under additive blending (which
            // ignores alpha) as well as under alpha blending.
            p[0] = p[1] = p[2] = p[3] = static_cast<unsigned char>(std::lround(255.0f * falloff));
        }
    }
    ZylGraphics::Image image;
    image.setData(pixels.data(), size, size, 1, ZylGraphics::PixelFormat::RGBA8);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    image.save(path);
}

namespace {

/// IDs for the nodes and values of the effect being built: the same tool writes the same
/// bytes on every build.
std::string nextID()
{
    // Runs on for the whole process, so an ID depends on how many nodes and values were made
    // before it; building the effects in another order changes their IDs. The text is 2 + 6 + 24 =
    // 32 characters plus the terminator, the first being 5A0B0CC5000000000000000000000001.
    static unsigned counter = 0;
    char text[33];
    std::snprintf(text, sizeof(text), "5A%06X%024X", 0xB0CC5u, ++counter);
    return text;
}

/// Adds a node to the system and places it in a row for an editor.
template <class T>
T* add(ParticleSystem& system, float column)
{
    // The qualified name reaches the header's one-argument template, which this function would
    // otherwise hide. The ID is set next because links name their nodes by ID.
    T* node = ParticleBuilder::add<T>(system);
    node->setID(nextID());
    node->setFlowNodePosition(Vector2(column * 140.0f, 40.0f));
    return node;
}

std::string id(ParticleAffector* node) { return node->getID().getString(); }

/// The life loop every backdrop uses: the queue advances particles, the age test sends the young
/// ones through `young` back into the queue and ends the old ones.
void lifeLoop(ParticleSystem& system, FrameQueue* queue, ParticleAffector* first, ParticleAffector* last,
              float maxAge, float variance, float column)
{
    // The caller links the nodes between `first` and `last` itself; this adds only the links
    // around them. The two may be one node. Columns `column` and `column + 1` are taken by the age
    // test and the kill node.
    auto* age = add<AgeTest>(system, column);
    age->setMaxAge(maxAge);
    age->setVariance(variance);
    auto* kill = add<KillParticle>(system, column + 1);
    link(system, queue, "out", first);
    link(system, last, "out", age);
    link(system, age, "fail", kill);
    link(system, age, "pass", queue);
}

RefPointer<ParticleSystem> driftingMotes()
{
    RefPointer<ParticleSystem> system(new ParticleSystem());
    auto* emitter = add<Emitter>(*system, 0);
    emitter->setEmissionRate(14.0f);
    // With rate and age in the same time unit, 14 x 9 gives about 126 living particles, so the cap
    // leaves room for the age variance.
    emitter->setMaxParticleCount(240);
    auto* box = add<BoxPositioner>(*system, 1);
    box->setSize(Vector3(40.0f, 18.0f, 40.0f));
    box->setHollow(false);
    auto* splitter = add<Splitter>(*system, 2);
    auto* scale = add<InitScaleAffector>(*system, 4);
    scale->setScale(1.6f);
    auto* velocity = add<RandomVelocity>(*system, 5);
    velocity->setStrength(0.8f);
    velocity->setNormalize(false);
    auto* queue = add<FrameQueue>(*system, 6);
    auto* rise = add<LinearForce>(*system, 7);
    rise->setForce(Vector3(0.0f, 1.0f, 0.0f));
    rise->setStrength(0.15f);
    auto* fade = add<ColorAffector>(*system, 8);
    fade->setColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
    fade->setStrength(0.12f);

    link(*system, emitter, "out", box);
    link(*system, box, "out", splitter);
    const Color tints[4] = {Color(1.0f, 0.85f, 0.5f, 1.0f), Color(0.55f, 0.8f, 1.0f, 1.0f),
                            Color(0.8f, 1.0f, 0.6f, 1.0f), Color(1.0f, 0.6f, 0.85f, 1.0f)};
    // The splitter's outputs count from 1, so i = 0 uses "out1" and the value "Color1". The four
    // branches meet again at the scale node.
    for (int i = 0; i < 4; ++i) {
        auto* value = dynamic_cast<ColorParticleValue*>(system->addValue("Color", nextID()));
        value->setName("Color" + std::to_string(i + 1));
        value->setNodePosition(Vector2(280.0f, 120.0f + 60.0f * i));
        value->setColor(tints[i]);
        auto* tint = add<InitColorAffector>(*system, 3);
        // Replaces the place given by add, which would stack all four at (420, 40); the rows are
        // now 120, 180, 240 and 300.
        tint->setFlowNodePosition(Vector2(420.0f, 120.0f + 60.0f * i));
        link(*system, splitter, "out" + std::to_string(i + 1), tint);
        // The tint takes its colour from the named value instead of a colour set on the node, so
        // changing "Color1" changes that branch.
        system->addValueInputConnection(value->getID(), "value", id(tint), "color");
        link(*system, tint, "out", scale);
    }
    link(*system, scale, "out", velocity);
    link(*system, velocity, "out", queue);
    link(*system, rise, "out", fade);
    lifeLoop(*system, queue, rise, fade, 9.0f, 2.0f, 9);
    return system;
}

RefPointer<ParticleSystem> risingSparks()
{
    RefPointer<ParticleSystem> system(new ParticleSystem());
    auto* emitter = add<Emitter>(*system, 0);
    emitter->setEmissionRate(30.0f);
    emitter->setMaxParticleCount(300);
    auto* disk = add<DiskPositioner>(*system, 1);
    disk->setRadius(30.0f);
    disk->setAxis(1);
    disk->setHollow(false);
    auto* spray = add<SprayInitializer>(*system, 2);
    spray->setDirection(Vector3(0.0f, 6.0f, 0.0f));
    spray->setSpread(0.35f);
    spray->setStrength(1.0f);
    spray->setNormalize(false);
    auto* color = add<InitColorAffector>(*system, 3);
    color->setColor(Color(1.0f, 0.55f, 0.2f, 1.0f));
    auto* scale = add<InitScaleAffector>(*system, 4);
    scale->setScale(0.7f);
    auto* spin = add<RandomRotationalVelocity>(*system, 5);
    spin->setBillboardVariance(2.0f);
    auto* queue = add<FrameQueue>(*system, 6);
    auto* wander = add<RandomForce>(*system, 7);
    wander->setStrength(3.0f);
    auto* friction = add<Friction>(*system, 8);
    friction->setStrength(0.15f);
    auto* cool = add<ColorAffector>(*system, 9);
    cool->setColor(Color(0.5f, 0.05f, 0.0f, 0.0f));
    cool->setStrength(0.35f);

    link(*system, emitter, "out", disk);
    link(*system, disk, "out", spray);
    link(*system, spray, "out", color);
    link(*system, color, "out", scale);
    link(*system, scale, "out", spin);
    link(*system, spin, "out", queue);
    link(*system, wander, "out", friction);
    link(*system, friction, "out", cool);
    lifeLoop(*system, queue, wander, cool, 5.0f, 1.5f, 10);
    return system;
}

RefPointer<ParticleSystem> slowHaze()
{
    RefPointer<ParticleSystem> system(new ParticleSystem());
    auto* emitter = add<Emitter>(*system, 0);
    emitter->setEmissionRate(3.0f);
    emitter->setMaxParticleCount(64);
    // The only effect of the three that sets a technique; the other two keep the emitter's
    // default.
    emitter->setValue("technique", "Alpha");
    auto* sphere = add<SpherePositioner>(*system, 1);
    sphere->setRadius(30.0f);
    sphere->setHollow(false);
    auto* color = add<InitColorAffector>(*system, 2);
    color->setColor(Color(0.6f, 0.7f, 0.9f, 0.22f));
    auto* scale = add<InitScaleAffector>(*system, 3);
    scale->setScale(10.0f);
    auto* orientation = add<RandomOrientation>(*system, 4);
    auto* velocity = add<RandomVelocity>(*system, 5);
    velocity->setStrength(0.4f);
    auto* queue = add<FrameQueue>(*system, 6);
    auto* grow = add<ScaleAffector>(*system, 7);
    grow->setScaleOffset(0.6f);

    link(*system, emitter, "out", sphere);
    link(*system, sphere, "out", color);
    link(*system, color, "out", scale);
    link(*system, scale, "out", orientation);
    link(*system, orientation, "out", velocity);
    link(*system, velocity, "out", queue);
    // One node is the whole loop body here, so `grow` is both first and last: queue, grow, age
    // test, queue.
    lifeLoop(*system, queue, grow, grow, 16.0f, 3.0f, 8);
    return system;
}

} // namespace

RefPointer<ParticleSystem> buildBackdrop(int number)
{
    RefPointer<ParticleSystem> system;
    if (number == 1)
        system = driftingMotes();
    else if (number == 2)
        system = risingSparks();
    else if (number == 3)
        system = slowHaze();
    else
        throw ZylEngine::Exception("There is no backdrop effect " + std::to_string(number));
    // Checked here so that a graph with a bad link stops the build instead of being returned and
    // saved.
    if (!system->validate())
        throw ZylEngine::Exception("Backdrop effect " + std::to_string(number) + " does not validate");
    return system;
}

void link(ParticleSystem& system, ParticleAffector* from, const std::string& output, ParticleAffector* to,
          const std::string& input)
{
    system.addParticleOutputConnection(from->getID().getString(), output, to->getID().getString(), input);
}

void saveSystem(ParticleSystem& system, const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    RefPointer<ZylEngine::IO::FileStream> file(new ZylEngine::IO::FileStream());
    file->open(path, "wb");
    system._saveStream(file.get());
    file->close();
}

} // namespace ParticleBuilder
