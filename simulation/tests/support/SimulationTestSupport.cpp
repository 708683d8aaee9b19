/*
 * Builds and tears down the engine core that simulation tests run on, and implements the probe
 * component that answers from plain fields and records what it is asked. The environment's
 * constructor makes a folder for the test, then the core and its services, and registers the
 * library last; tests then add templates, listeners, media files and constants through the other
 * methods. Object templates and visibility lists are static and outlive a core, so this code
 * clears the first and trims the second itself.
 */
#include "SimulationTestSupport.h"

#include <unistd.h>

#include "Serkala/GameSimulationLibrary.h"
#include <fstream>

#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ConstantsService.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace SimulationTest {

void ProbeComponent::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    // These three are listed even when no value was set, one for each visibility list.
    entries.emplace_back("name", "text", "Name", "", Everyone);
    entries.emplace_back("secret", "text", "Secret", "", Owner);
    entries.emplace_back("internal", "int", "Internal", "", Server);
    // Whatever else a test has set is listed as visible to everyone, with an empty type. The fixed
    // names are skipped so they don't appear twice: values holding "name" and "hp" give name,
    // secret, internal, hp.
    for (const auto& entry : values)
        if (entry.first != "name" && entry.first != "secret" && entry.first != "internal")
            entries.emplace_back(entry.first, "", entry.first, "", Everyone);
}

void ProbeComponent::setValue(const std::string& name, const Variant& value) { values[name] = value; }

Variant ProbeComponent::getValue(const std::string& name) const
{
    // A lookup with find leaves the map unchanged, and an unknown name yields an empty Variant
    // instead of an error.
    auto it = values.find(name);
    return it == values.end() ? Variant() : it->second;
}

// Writes only the first of the four affectors; the other three keep what the caller put in them.
// For an unknown statistic nothing is written.
bool ProbeComponent::getStatisticAffectors(const std::string& name, float& a, float&, float&, float&)
{
    auto it = statistics.find(name);
    if (it == statistics.end())
        return false;
    a = it->second;
    return true;
}

bool ProbeComponent::onNotifyInteractClient(Serkala::SimulationObjectInstance&, const std::string&,
                                            Serkala::ClientCallbackFunctions&)
{
    // Counted before the answer is given, so refusals show up too.
    ++interactAsked;
    return interacts;
}

void ProbeComponent::onNotifyValueChanged(Serkala::SimulationObjectInstance&, const std::string& path,
                                          const Variant&, Serkala::ClientCallbackFunctions*)
{
    notified.push_back(path);
}

void ProbeComponent::onRegisterMessageListeners(Serkala::SimulationObjectInstance& instance)
{
    // The listener is bound to this component, and onUnregisterMessageListeners removes it by the
    // same "Ping" and `this` pair, so the two calls have to stay in step.
    instance.addClientToClientListener(
        "Ping", new Serkala::MemberFunctionClientComponentMessageListener<ProbeComponent>(&ProbeComponent::onPing,
                                                                                          this));
}

void ProbeComponent::onUnregisterMessageListeners(Serkala::SimulationObjectInstance& instance)
{
    instance.removeClientToClientListener("Ping", this);
}

void ProbeComponent::onPing(const std::string&, const ValueMap& message, Serkala::SimulationObjectInstance&,
                            Serkala::ClientCallbackFunctions&)
{
    // Comes before the throw, so a refused ping is counted as well.
    ++pings;
    // Only the presence of the key matters; "throw" set to false still throws.
    if (message.count("throw"))
        throw ZylEngine::Exception("probe refused the ping");
}

void registerSimulationLibrary(ZylEngine::Core& core)
{
    ZylEngine::Tools::RefPointer<Serkala::GameSimulationLibrary> library(new Serkala::GameSimulationLibrary());
    // The visibility lists are process-wide and filled once.
    const bool prepared = !Serkala::SimulationObjectComponent::Everyone.empty();
    library->initialize(core, ValueMap());
    // `prepared` has to be read before initialize, which fills the lists. On a repeat in the same
    // process they are cut back to three, two and one entries; on the first run they stay as
    // initialize left them.
    if (prepared) {
        Serkala::SimulationObjectComponent::Everyone.resize(3);
        Serkala::SimulationObjectComponent::Owner.resize(2);
        Serkala::SimulationObjectComponent::Server.resize(1);
    }
    ZylEngine::Services::ClassFactory::Get().addClass<ProbeComponent>(
        "ProbeComponent", "RefCounted,Object,SimulationObjectComponent");
}

SimulationEnvironment::SimulationEnvironment()
    : log(new LogCapture())
{
    // The process id keeps test processes running side by side apart. current_test_info() is null
    // outside a running test, so an environment can only be built inside one.
    dir = std::filesystem::temp_directory_path() /
          ("serkala-sim-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id and test name may have left behind.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    mCore.reset(new ZylEngine::Core("SimulationTest"));
    auto* logService = new ZylEngine::Services::LogService();
    // Attached before the other services are added, so their start-up lines are captured too.
    logService->addListener(log);
    mCore->addService("LogService", logService);
    mCore->addService("MessageService", new ZylEngine::Services::MessageService());
    mCore->addService("ClassFactory", new ZylEngine::Services::ClassFactory());
    auto* resources = new ZylEngine::Services::ResourceManager();
    mCore->addService("ResourceManager", resources);
    std::filesystem::create_directories(dir / "media");
    resources->addSource(new ZylEngine::IO::FileResourceManagerSource("test-media", (dir / "media").string()));
    // Comes last because it adds to the class factory, which must be in place by then.
    registerSimulationLibrary(*mCore);
}

SimulationEnvironment::~SimulationEnvironment()
{
    // The templates are static, so without this the next test in the process would still see them.
    Serkala::SimulationObjectInstance::setSimulationObjectTemplates({});
    mRecorders.clear();
    // The core goes before the folder, since its resource source points into it.
    mCore.reset();
    std::filesystem::remove_all(dir);
}

ZylEngine::Services::MessageService& SimulationEnvironment::messages()
{
    return dynamic_cast<ZylEngine::Services::MessageService&>(*mCore->getService("MessageService"));
}

void SimulationEnvironment::setTemplates(const std::map<std::string, std::string>& texts)
{
    Serkala::SimulationObjectInstance::TemplateMap templates;
    for (const auto& [id, text] : texts) {
        // A fresh map for each text keeps the keys of one template out of the next.
        ValueMap values;
        ZylEngine::Tools::readValueMapFromJSON(text, values);
        templates[id] = new Serkala::SimulationObjectTemplate(values);
    }
    Serkala::SimulationObjectInstance::setSimulationObjectTemplates(templates);
}

MessageRecorder& SimulationEnvironment::listen(const std::string& name)
{
    // The environment owns the recorder. Growth of the vector moves the pointers and not the
    // recorders, so references returned earlier stay valid until the destructor.
    mRecorders.emplace_back(new MessageRecorder());
    messages().addListener(name, mRecorders.back());
    return *mRecorders.back();
}

void SimulationEnvironment::writeMedia(const std::string& name, const std::string& text)
{
    const auto path = dir / "media" / name;
    // Lets the name contain folders, such as "constants/races.json".
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk when the
    // method returns. An existing file is overwritten.
    std::ofstream(path, std::ios::binary) << text;
}

void SimulationEnvironment::startConstants()
{
    auto* constants = new ZylEngine::Services::ConstantsService();
    mCore->addService("ConstantsService", constants);
    constants->initialize("constants");
}

bool SimulationEnvironment::logged(const std::string& part) const
{
    // Matches any part of a line, with case respected.
    for (const std::string& line : log->lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace SimulationTest
