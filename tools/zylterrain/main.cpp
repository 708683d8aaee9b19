// zylterrain: generates terrain pages from a small JSON description of the generator's layers
// and writes them in the page loaders' layout:
//   <root>/lod-L/height/X_Z_.data, <root>/lod-L/texture/land/X_Z.jpg, <root>/lod-L/texture/sea/X_Z.jpg
//
//   zylterrain <description.json> <root>
//
// The description names the page size, child pages per level, the page and texture
// resolutions, the base height and colour, a one-colour sea, the height and colour layers (by
// class name, with their properties; distances are given in metres) and the pages per level.
// The engine's JSON reader wants a space before a closing bracket or brace after a bare value.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/UnitOfMeasure.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Scene/PagedSceneXZ.h"
#include "ZylPagedTerrain/TerrainGeneration.h"
#include "ZylPagedTerrain/ZylPagedTerrainExtension.h"

namespace fs = std::filesystem;
using namespace ZylPagedTerrain;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

ZylEngine::Math::Color colourOf(const ValueMap& map, const std::string& key, ZylEngine::Math::Color fallback)
{
    auto it = map.find(key);
    if (it == map.end())
        return fallback;
    const auto& list = it->second.getList();
    if (list.size() < 3)
        throw ZylEngine::Exception("\"" + key + "\" needs three or four numbers.");
    return ZylEngine::Math::Color(list[0].getAsFloat(), list[1].getAsFloat(), list[2].getAsFloat(),
                                  list.size() > 3 ? list[3].getAsFloat() : 1.0f);
}

int intOf(const ValueMap& map, const std::string& key)
{
    auto it = map.find(key);
    if (it == map.end())
        throw ZylEngine::Exception("The description has no \"" + key + "\".");
    return it->second.getAsInteger();
}

/// A layer of the named class with the description's properties; distances are metres, and
/// image files are named relative to the description's folder and must be there.
template <class Layer>
RefPointer<Layer> makeLayer(const ValueMap& description, const fs::path& folder)
{
    const std::string className = ZylEngine::Tools::getValueFromMap(description, "class").getAsString();
    RefPointer<ZylEngine::Base::RefCounted> made(
        ZylEngine::Services::ClassFactory::Get().createObject(className, ValueMap()));
    RefPointer<Layer> layer(dynamic_cast<Layer*>(made.get()));
    if (!layer)
        throw ZylEngine::Exception("\"" + className + "\" is not a layer of that kind.");
    std::vector<ZylEngine::Base::Object::ObjectValueEntry> entries;
    layer->getValueList(entries);
    auto name = description.find("name");
    if (name != description.end())
        layer->setName(name->second.getAsString());
    auto properties = description.find("properties");
    if (properties != description.end()) {
        for (const auto& [key, value] : properties->second.getMap()) {
            bool distance = false, file = false;
            for (const auto& entry : entries) {
                distance |= entry.name == key && entry.type == "distance";
                file |= entry.name == key && entry.type.rfind("file", 0) == 0;
            }
            if (file && !value.getAsString().empty()) {
                const fs::path image = folder / value.getAsString();
                if (!fs::exists(image))
                    throw ZylEngine::Exception("The image " + image.string() + " of layer \"" + className +
                                               "\" does not exist.");
                layer->setValue(key, Variant(image.string()));
            } else if (distance)
                layer->setValue(key, Variant(static_cast<ZylEngine::Math::UnitOfMeasure*>(
                                         new ZylEngine::Math::Meters(value.getAsFloat()))));
            else
                layer->setValue(key, value);
        }
    }
    return layer;
}

void moveInto(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to.parent_path());
    fs::rename(from, to);
}

int generate(const std::string& descriptionFile, const fs::path& root)
{
    std::ifstream in(descriptionFile);
    if (!in)
        throw ZylEngine::Exception("Cannot read " + descriptionFile);
    std::stringstream text;
    text << in.rdbuf();
    ValueMap description;
    ZylEngine::Tools::readValueMapFromJSON(text.str(), description);
    const fs::path folder = fs::absolute(descriptionFile).parent_path();

    ZylEngine::Core core("zylterrain");
    auto* log = new ZylEngine::Services::LogService();
    core.addService("LogService", log);
    // Only what goes wrong reaches the console.
    class ErrorListener : public ZylEngine::Services::LogListener {
    protected:
        void logMessage(const std::string& message, ZylEngine::Services::LogLevel level, const std::string&,
                        const std::string&, const std::string&) override
        {
            if (level != ZylEngine::Services::Event)
                std::cerr << "zylterrain: " << message << "\n";
        }
    };
    log->addListener(new ErrorListener());
    core.addService("MessageService", new ZylEngine::Services::MessageService());
    core.addService("ClassFactory", new ZylEngine::Services::ClassFactory());
    core.addService("ResourceManager", new ZylEngine::Services::ResourceManager());
    const unsigned workers = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
    auto* pool = new ZylEngine::Services::ThreadPool(workers);
    core.addService("ThreadPool", pool);
    ZylEngine::Services::registerEngineFactories(ZylEngine::Services::ClassFactory::Get());
    ZylGraphics::registerImageCodecs();
    ZylPagedTerrainLibrary_Initialize(core);

    RefPointer<TerrainGenerationSampler> sampler(new TerrainGenerationSampler(
        intOf(description, "page-resolution"),
        ZylEngine::Tools::getValueFromMap(description, "base-height", Variant(0.0f)).getAsFloat(),
        intOf(description, "texture-resolution"), colourOf(description, "base-color", {0.5f, 0.5f, 0.5f, 1.0f})));
    if (description.count("heights"))
        for (const Variant& layer : description.at("heights").getList())
            sampler->addLandHeightsLayer(makeLayer<TerrainGeneratorHeightLayer>(layer.getMap(), folder).get());
    if (description.count("colors"))
        for (const Variant& layer : description.at("colors").getList())
            sampler->addLandColorsLayer(makeLayer<TerrainGeneratorColorLayer>(layer.getMap(), folder).get());

    RefPointer<ZylGraphics::PagedSceneXZ> scene(new ZylGraphics::PagedSceneXZ());
    int maxLOD = 1;
    for (const Variant& range : description.at("pages").getList())
        maxLOD = std::max(maxLOD, intOf(range.getMap(), "lod") + 1);
    scene->intitialize(ZylEngine::Tools::getValueFromMap(description, "page-size").getAsFloat(),
                       intOf(description, "child-pages"), maxLOD, 1, false);

    fs::create_directories(root);
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    fs::remove_all(GenerateTerrainAndSaveTask::OutputFolder);
    struct Page {
        int lod, x, z;
    };
    std::vector<Page> pages;
    for (const Variant& range : description.at("pages").getList()) {
        const ValueMap& r = range.getMap();
        for (int z = intOf(r, "from"); z <= intOf(r, "to"); ++z)
            for (int x = intOf(r, "from"); x <= intOf(r, "to"); ++x) {
                pages.push_back({intOf(r, "lod"), x, z});
                RefPointer<GenerateTerrainAndSaveTask> task(new GenerateTerrainAndSaveTask(
                    scene.get(), nullptr, sampler.get(), nullptr, x, z, intOf(r, "lod"), 0.0f));
                pool->addTask(task.get(), ZylEngine::Base::TaskPriorityAverage);
            }
    }
    pool->waitForTasks(ZylEngine::Base::TaskPriorityBackground, ZylEngine::Base::TaskPriorityUrgent);
    pool->onFrameStart(core, 0.0f);

    ZylGraphics::Image sea;
    sea.setData(nullptr, 8, 8, 1, ZylGraphics::PixelFormat::RGBA8, 0);
    sea.fill(colourOf(description, "sea-color", {0.1f, 0.3f, 0.6f, 1.0f}));
    int written = 0;
    for (const Page& page : pages) {
        const std::string lod = "lod-" + std::to_string(page.lod);
        const std::string name = std::to_string(page.x) + "_" + std::to_string(page.z);
        const fs::path output = fs::path(GenerateTerrainAndSaveTask::OutputFolder) / lod;
        const fs::path heights = output / "heights" / (name + "_.data");
        const fs::path texture = output / "texture" / (name + ".jpg");
        if (!fs::exists(heights) || !fs::exists(texture))
            throw ZylEngine::Exception("Page " + lod + " " + name + " was not generated.");
        moveInto(heights, fs::path(lod) / "height" / (name + "_.data"));
        moveInto(texture, fs::path(lod) / "texture" / "land" / (name + ".jpg"));
        fs::create_directories(fs::path(lod) / "texture" / "sea");
        sea.save((fs::path(lod) / "texture" / "sea" / (name + ".jpg")).string());
        ++written;
    }
    fs::remove_all(GenerateTerrainAndSaveTask::OutputFolder);
    fs::current_path(previous);
    pool->stopThreads();
    std::cout << "zylterrain: " << written << " pages written to " << root.string() << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: zylterrain <description.json> <root>\n";
        return 2;
    }
    try {
        return generate(argv[1], fs::absolute(argv[2]));
    } catch (const ZylEngine::Exception& e) {
        std::cerr << "zylterrain: " << e.getMessage() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "zylterrain: " << e.what() << "\n";
    }
    return 1;
}
