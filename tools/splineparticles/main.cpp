// zyl-magicparticles <media folder> <output folder>: writes
// particlesystems/magic_idle.particlesystem and particlesystems/magic_activate.particlesystem
// under the output folder, and the sprite texture textures/pollen.png they use when it is missing.
#include <cstdio>
#include <filesystem>
#include <string>

#include "ParticleBuilder.h"
#include "Serkala/Client/MagicSplineParticles.h"
#include "ZylTool/CommandLine.h"
#include "ZylTool/EngineErrors.h"
#include "ZylParticleSystem/FlowNodes.h"
#include "ZylParticleSystem/ForceAffectors.h"
#include "ZylParticleSystem/Initializers.h"
#include "ZylParticleSystem/TestNodes.h"

using namespace ZylParticleSystem;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

/// The same IDs on every build, so the files are the same bytes.
std::string nextID()
{
    // The counter is shared by every call in the process, so an ID depends on the order of the
    // calls. One build call takes nine IDs, so the idle system gets 1 to 9 and the activation
    // system 10 to 18. A node added in the middle of build shifts all the IDs after it.
    static unsigned counter = 0;
    // The ID is 5 fixed characters, 3 hexadecimal digits and 24 digits of counter, which makes 32,
    // plus the terminating zero.
    char text[33];
    std::snprintf(text, sizeof(text), "3A61C%03X%024X", 0xE7Fu, ++counter);
    return text;
}

// Adds a node of type T with the next fixed ID and places it in one row of the graph, 140 units
// per column, so column 2 lands at x = 280. The column only sets the position; the flow comes from
// the links made in build.
template <class T>
T* add(ParticleSystem& system, float column)
{
    T* node = ParticleBuilder::add<T>(system);
    node->setID(nextID());
    node->setFlowNodePosition(Vector2(column * 140.0f, 40.0f));
    return node;
}

/// Emitter along the spline -> initial look -> a short life that fades out.
RefPointer<ParticleSystem> build(float rate, int maxCount, float scale, float speed, float life, const Color& tint)
{
    RefPointer<ParticleSystem> system(new ParticleSystem());
    auto* emitter = add<Serkala::MagicSplineParticleEmitter>(*system, 0);
    emitter->setEmissionRate(rate);
    emitter->setMaxParticleCount(maxCount);
    // The spline reaches the emitter as a value node wired to its "spline" input. The type name
    // must match the one main registers before the first build call.
    auto* value = system->addValue("MagicSpline", nextID());
    value->setNodePosition(Vector2(0.0f, 120.0f));
    system->addValueInputConnection(value->getID(), "", emitter->getID().getString(), "spline");

    auto* size = add<InitScaleAffector>(*system, 1);
    size->setScale(scale);
    auto* drift = add<RandomVelocity>(*system, 2);
    drift->setStrength(speed);
    auto* queue = add<FrameQueue>(*system, 3);
    auto* friction = add<Friction>(*system, 4);
    friction->setStrength(0.5f);
    auto* fade = add<ColorAffector>(*system, 5);
    fade->setColor(tint);
    // The strength is the inverse of the lifetime: a life of 2 gives 0.5, a life of 0.8 gives
    // 1.25. A life of zero would divide by zero.
    fade->setStrength(1.0f / life);
    auto* age = add<AgeTest>(*system, 6);
    age->setMaxAge(life);
    age->setVariance(life * 0.25f);
    auto* kill = add<KillParticle>(*system, 7);

    ParticleBuilder::link(*system, emitter, "out", size);
    ParticleBuilder::link(*system, size, "out", drift);
    ParticleBuilder::link(*system, drift, "out", queue);
    ParticleBuilder::link(*system, queue, "out", friction);
    ParticleBuilder::link(*system, friction, "out", fade);
    ParticleBuilder::link(*system, fade, "out", age);
    // The age test has two exits. "fail" leads out of the graph to the kill node, while "pass"
    // returns to the queue, so friction, fade and age test repeat for a living particle. Size and
    // drift sit ahead of the queue and are applied once.
    ParticleBuilder::link(*system, age, "fail", kill);
    ParticleBuilder::link(*system, age, "pass", queue);
    if (!system->validate())
        throw ZylEngine::Exception("A magic particle system does not validate");
    return system;
}

const char* const Usage =
    "zyl-magicparticles <media folder> <output folder> [--quiet]\n"
    "  Writes the magic effects' particle systems, whose emitters follow a magic spline:\n"
    "  particlesystems/magic_idle.particlesystem and particlesystems/magic_activate.particlesystem\n"
    "  under the output folder (created when missing; files of the same names are replaced), and the\n"
    "  sprite texture textures/pollen.png they draw with when the folder has none yet (zyl-particles\n"
    "  writes the same texture). The media folder is the source tree's media/.\n"
    "options:\n"
    "  --quiet    no summary line\n"
    "  -h, --help this text\n";

} // namespace

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-magicparticles", Usage);
    return tool.run(argc, argv, ZylTool::withEngineErrors([&](ZylTool::Arguments& arguments) {
        const std::vector<std::string> args = arguments.positional(2, 2);
        const std::string& output = args[1];
        // Checked before the output folder is created, so a mistyped media path leaves nothing
        // behind.
        if (!std::filesystem::is_directory(args[0]))
            throw ZylTool::Failure(args[0] + ": not a folder");
        std::filesystem::create_directories(output);
        ParticleBuilder::BuildEnvironment environment(args[0], output);
        const std::string pollen = output + "/textures/pollen.png";
        // An existing texture is kept, unlike the two particle systems, which are written on each
        // run.
        if (!std::filesystem::exists(pollen))
            ParticleBuilder::writePollenTexture(pollen);
        // Both registrations come before the first build call, which adds an emitter of this class
        // and a value by the name "MagicSpline".
        ParticleAffector::addFactory("Emitters", "MagicSplineParticleEmitter",
                                     &Serkala::MagicSplineParticleEmitter::factory);
        ParticleValue::addFactory("MagicSpline", &Serkala::MagicSplineParticleValue::create);
        // Idle: a few motes per second per unit of curve, drifting slowly and fading.
        auto idle = build(0.08f, 200, 1.5f, 2.0f, 2.0f, Color(0.0f, 0.0f, 0.0f, 0.0f));
        // The idle system is built and saved first; swapping the two builds would change the IDs
        // in both files. If the second build throws, this file is already on disk.
        ParticleBuilder::saveSystem(*idle, output + "/particlesystems/magic_idle.particlesystem");
        // Activation: a burst trailing the head (rate per second along the stretch it travelled).
        auto activate = build(240.0f, 400, 2.5f, 12.0f, 0.8f, Color(1.0f, 1.0f, 1.0f, 0.0f));
        ParticleBuilder::saveSystem(*activate, output + "/particlesystems/magic_activate.particlesystem");
        tool.summary("magic particle media written to " + output + " in " + ZylTool::formatSeconds(tool.elapsed()));
        return 0;
    }));
}
