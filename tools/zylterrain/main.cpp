// zyl-terrain: a generator of terrain pages from a layer description. It reads a JSON
// description of the generator's layers (see example.json beside this file) and writes the pages
// in the page loaders' layout:
//   <root>/lod-L/height/X_Z_.data, <root>/lod-L/texture/land/X_Z.jpg, <root>/lod-L/texture/sea/X_Z.jpg
//
// The pages are generated in a fresh folder beside <root> and moved over it only when all of them
// were written; a non-empty <root> it did not write itself is refused, never emptied.
// The engine's JSON reader wants a space before a closing bracket or brace after a bare value.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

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
#include "ZylTool/CommandLine.h"
#include "ZylTool/EngineErrors.h"

namespace fs = std::filesystem;
using namespace ZylPagedTerrain;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// The ranges quoted here repeat the limits that generateHere enforces, for example 2 to 4096 for
// the page resolution, so a limit has to change in both places.
const char* const Usage =
    "zyl-terrain <description.json> <root> [--quiet]\n"
    "  Generates terrain pages from a layer description and writes them under <root> in the page\n"
    "  loaders' layout: lod-L/height/X_Z_.data, lod-L/texture/land/X_Z.jpg, lod-L/texture/sea/X_Z.jpg.\n"
    "  The description is JSON; tools/zylterrain/example.json in the source tree explains every key\n"
    "  (keys starting with \"//\" are comments):\n"
    "    page-size (metres, 0.001 to 1e6), child-pages (1 to 16), page-resolution (2 to 4096),\n"
    "    texture-resolution (1 to 4096), base-height, base-color, sea-color, heights and colors\n"
    "    (layers by class name with their properties) and pages (lod 0 to 15, from <= to).\n"
    "  <root> is created when missing. It is replaced only when every page was written, and only when\n"
    "  it is empty or was written by zyl-terrain before; any other non-empty folder is refused.\n"
    "options:\n"
    "  --quiet    no progress and no summary line (progress shows only on a terminal)\n"
    "  -h, --help this text\n";

/// Marks a folder as written by this program, so a later run may replace it.
const char* const Marker = ".zyl-terrain";

using ZylTool::Failure;

/// Errors in the description name the file and the key.
struct DescriptionError {
    // Starts every message. It may hold more than a file name: generateHere makes a second one
    // whose prefix also names the entry of "pages".
    std::string file;
    // Being noreturn lets callers carry on as if the check had passed: numberOf and intOf
    // dereference the iterator right after the branch that fails on a missing key.
    [[noreturn]] void operator()(const std::string& message) const { throw Failure(file + ": " + message); }
};

// Goes by the stored type and converts nothing, so a string such as "12" is not a number here.
bool isNumber(const Variant& value)
{
    switch (value.getType()) {
    case Variant::ValueType::Integer:
    case Variant::ValueType::Long:
    case Variant::ValueType::Float:
    case Variant::ValueType::Double:
        return true;
    default:
        return false;
    }
}

std::string rangeText(double min, double max)
{
    std::ostringstream text;
    text << min << " to " << max;
    return text.str();
}

// Reads one number between min and max, both included. The fallback stands in only for an absent
// key; a value that is present but of the wrong type or out of range is still refused.
double numberOf(const DescriptionError& fail, const ValueMap& map, const std::string& key, double min, double max,
                std::optional<double> fallback = std::nullopt)
{
    auto it = map.find(key);
    if (it == map.end()) {
        if (fallback)
            return *fallback;
        fail("\"" + key + "\" is missing; it must be a number from " + rangeText(min, max));
    }
    // Anything that is not a number becomes NAN, so a wrong type, an infinity and a value out of
    // range all end in the one message below.
    const double value = isNumber(it->second) ? static_cast<double>(it->second.getAsFloat()) : NAN;
    if (!std::isfinite(value) || value < min || value > max)
        fail("\"" + key + "\" is " + it->second.getAsString() + "; it must be a number from " + rangeText(min, max));
    return value;
}

// Has no fallback, so each key read through it is required. The stored type must be Integer or
// Long: a value held as Float or Double is refused even when its fraction is zero.
int intOf(const DescriptionError& fail, const ValueMap& map, const std::string& key, int min, int max)
{
    auto it = map.find(key);
    if (it == map.end())
        fail("\"" + key + "\" is missing; it must be a whole number from " + rangeText(min, max));
    const Variant& value = it->second;
    const bool whole = value.getType() == Variant::ValueType::Integer || value.getType() == Variant::ValueType::Long;
    if (!whole || value.getAsInteger() < min || value.getAsInteger() > max)
        fail("\"" + key + "\" is " + value.getAsString() + "; it must be a whole number from " + rangeText(min, max));
    return value.getAsInteger();
}

// An absent key gives the fallback, while a malformed list is refused. The first three numbers are
// required and the fourth may be left out.
ZylEngine::Math::Color colourOf(const DescriptionError& fail, const ValueMap& map, const std::string& key,
                                ZylEngine::Math::Color fallback)
{
    auto it = map.find(key);
    if (it == map.end())
        return fallback;
    if (it->second.getType() != Variant::ValueType::List)
        fail("\"" + key + "\" must be a list of three or four numbers from 0 to 1");
    const auto& list = it->second.getList();
    if (list.size() < 3 || list.size() > 4)
        fail("\"" + key + "\" must be a list of three or four numbers from 0 to 1");
    // Starting at 1 supplies the missing fourth part: [0.2, 0.4, 0.1] gives Color(0.2, 0.4, 0.1,
    // 1).
    float parts[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (size_t i = 0; i < list.size(); ++i) {
        // The range test is written as a negated "inside" test so that a NaN, which fails both
        // comparisons, is refused as well.
        if (!isNumber(list[i]) || !(list[i].getAsFloat() >= 0.0f && list[i].getAsFloat() <= 1.0f))
            fail("\"" + key + "\" must be a list of three or four numbers from 0 to 1");
        parts[i] = list[i].getAsFloat();
    }
    return ZylEngine::Math::Color(parts[0], parts[1], parts[2], parts[3]);
}

const std::vector<Variant>& listOf(const DescriptionError& fail, const ValueMap& map, const std::string& key,
                                   bool required)
{
    // The result is a reference, so an absent optional list needs an empty vector that outlives
    // the call.
    static const std::vector<Variant> none;
    auto it = map.find(key);
    if (it == map.end()) {
        if (required)
            fail("\"" + key + "\" is missing");
        return none;
    }
    if (it->second.getType() != Variant::ValueType::List)
        fail("\"" + key + "\" must be a list");
    return it->second.getList();
}

// The text in what becomes the subject of the message, for example "heights[0] must be an object".
const ValueMap& mapOf(const DescriptionError& fail, const Variant& value, const std::string& what)
{
    if (value.getType() != Variant::ValueType::Map)
        fail(what + " must be an object");
    return value.getMap();
}

/// Keys starting with "//" are comments, anywhere in the description.
bool isComment(const std::string& key)
{
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test: "//note" is a comment and "a//b" is not.
    return key.rfind("//", 0) == 0;
}

// Refuses the first key that is neither known nor a comment, so a misspelt optional key is
// reported instead of quietly leaving its default in force.
void onlyKnownKeys(const DescriptionError& fail, const ValueMap& map, const std::set<std::string>& known,
                   const std::string& where)
{
    for (const auto& [key, value] : map) {
        if (known.count(key) || isComment(key))
            continue;
        // The names come from a std::set and are therefore listed in sorted order: for a page
        // range the message ends in "known are from, lod, to".
        std::string list;
        for (const std::string& name : known)
            list += (list.empty() ? "" : ", ") + name;
        fail("unknown key \"" + key + "\"" + where + "; known are " + list);
    }
}

/// A layer of the named class with the description's properties; distances are metres, and
/// image files are named relative to the description's folder and must be there. Unknown
/// classes, unknown properties and words outside a property's choices are refused.
template <class Layer>
RefPointer<Layer> makeLayer(const DescriptionError& fail, const ValueMap& description, const std::string& where,
                            const fs::path& folder)
{
    onlyKnownKeys(fail, description, {"class", "name", "properties"}, " in " + where);
    auto classIt = description.find("class");
    if (classIt == description.end() || classIt->second.getType() != Variant::ValueType::String)
        fail(where + " needs a \"class\" (the layer's class name)");
    const std::string className = classIt->second.getAsString();
    RefPointer<ZylEngine::Base::RefCounted> made;
    try {
        // The object is created without values; the properties are set one at a time further down,
        // after each has been checked against what the layer declares.
        made = ZylEngine::Services::ClassFactory::Get().createObject(className, ValueMap());
    } catch (const ZylEngine::Exception&) {
        fail(where + ": there is no layer class \"" + className + "\"");
    }
    // The factory can make objects of other kinds too. The cast gives null for a class that is not
    // a Layer, such as one meant for the other list, and that is refused next.
    RefPointer<Layer> layer(dynamic_cast<Layer*>(made.get()));
    if (!layer)
        fail(where + ": \"" + className + "\" is not a layer of that kind");
    // The layer itself reports its property names and types. These entries decide below which keys
    // exist and how each value is checked and converted.
    std::vector<ZylEngine::Base::Object::ObjectValueEntry> entries;
    layer->getValueList(entries);
    auto name = description.find("name");
    if (name != description.end())
        layer->setName(name->second.getAsString());
    auto properties = description.find("properties");
    // Without "properties" the layer keeps the values it was created with.
    if (properties == description.end())
        return layer;
    for (const auto& [key, value] : mapOf(fail, properties->second, where + "'s \"properties\"")) {
        if (isComment(key))
            continue;
        const ZylEngine::Base::Object::ObjectValueEntry* entry = nullptr;
        std::string known;
        // The loop runs on after a match because it also gathers all the names for the message
        // about an unknown property.
        for (const auto& candidate : entries) {
            if (candidate.name == key)
                entry = &candidate;
            known += (known.empty() ? "" : ", ") + candidate.name;
        }
        if (!entry)
            fail(where + ": \"" + className + "\" has no property \"" + key + "\"; it has " + known);
        if (entry->type == "distance") {
            if (!isNumber(value) || !std::isfinite(value.getAsFloat()))
                fail(where + ": \"" + key + "\" must be a number of metres");
            // A distance property is given a unit object, not a bare number. The cast hands
            // Variant a pointer to the base class UnitOfMeasure, not to Meters.
            layer->setValue(key, Variant(static_cast<ZylEngine::Math::UnitOfMeasure*>(
                                     new ZylEngine::Math::Meters(value.getAsFloat()))));
            continue;
        }
        // Any type that begins with "file" counts. An empty string skips this branch and is set
        // unchanged further down, so a file property can be left blank.
        if (entry->type.rfind("file", 0) == 0 && value.getType() == Variant::ValueType::String &&
            !value.getAsString().empty()) {
            // The folder is absolute, which matters because the working directory is the fresh
            // output folder by now. Joining with an absolute image path yields that path alone.
            const fs::path image = folder / value.getAsString();
            if (!fs::exists(image))
                fail(where + ": the image " + image.string() + " of \"" + key + "\" does not exist");
            layer->setValue(key, Variant(image.string()));
            continue;
        }
        if (entry->type.rfind("enum|", 0) == 0) {
            // "enum|Set|Add|Multiply|Subtract": the value must be one of the words.
            const std::string choices = entry->type.substr(5);
            std::string word;
            bool allowed = false;
            std::istringstream words(choices);
            // The value must equal one whole word, with the same upper and lower case. For
            // "enum|Set|Add" the choices are "Set|Add", so "Set" passes while "set" and "Set|Add"
            // do not.
            while (std::getline(words, word, '|'))
                allowed |= value.getType() == Variant::ValueType::String && word == value.getAsString();
            if (!allowed) {
                std::string list = choices;
                for (char& c : list)
                    if (c == '|')
                        c = ',';
                fail(where + ": \"" + key + "\" is \"" + value.getAsString() + "\"; it must be one of " + list);
            }
        }
        // Reached by allowed enum words and by values of the remaining types, which are passed on
        // as the JSON reader delivered them.
        layer->setValue(key, value);
    }
    return layer;
}

// A square of pages at one level: from and to are both included and apply to x and z alike. From
// -1 to 1 is three pages a side, nine in all.
struct PageRange {
    int lod, from, to;
};

// The parent folders come first because a rename does not create them. Both paths here are
// relative to the working directory, so the move stays inside the fresh folder.
void moveInto(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to.parent_path());
    fs::rename(from, to);
}

// A default-built directory_iterator is the end, so equality means there is no entry. The folder
// test comes first because opening an iterator on a missing path would throw.
bool isEmptyFolder(const fs::path& folder)
{
    return fs::is_directory(folder) && fs::directory_iterator(folder) == fs::directory_iterator();
}

/// Generates every page into the current folder (a fresh one of ours) and returns how many.
int generateHere(const ZylTool::Tool& tool, const DescriptionError& fail, const ValueMap& description,
                 const fs::path& folder)
{
    ZylEngine::Core core("zyl-terrain");
    auto* log = new ZylEngine::Services::LogService();
    core.addService("LogService", log);
    // Only what goes wrong reaches the console.
    class ErrorListener : public ZylEngine::Services::LogListener {
    protected:
        // Drops messages of level Event and writes all others to the error stream, which keeps
        // them apart from standard output.
        void logMessage(const std::string& message, ZylEngine::Services::LogLevel level, const std::string&,
                        const std::string&, const std::string&) override
        {
            if (level != ZylEngine::Services::Event)
                std::cerr << "zyl-terrain: " << message << "\n";
        }
    };
    log->addListener(new ErrorListener());
    core.addService("MessageService", new ZylEngine::Services::MessageService());
    core.addService("ClassFactory", new ZylEngine::Services::ClassFactory());
    core.addService("ResourceManager", new ZylEngine::Services::ResourceManager());
    // hardware_concurrency may return 0 when the count is unknown, hence the lower bound: 0 gives
    // 1 worker, 4 gives 4 and 16 gives 6.
    const unsigned workers = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
    auto* pool = new ZylEngine::Services::ThreadPool(workers);
    core.addService("ThreadPool", pool);
    ZylEngine::Services::registerEngineFactories(ZylEngine::Services::ClassFactory::Get());
    ZylGraphics::registerImageCodecs();
    ZylPagedTerrainLibrary_Initialize(core);
    // Stops the workers on a normal return and also when a later check or page throws. It is
    // declared after core and so is destroyed before it, which ends the threads while the services
    // still exist.
    struct StopThreads {
        ZylEngine::Services::ThreadPool* pool;
        ~StopThreads() { pool->stopThreads(); }
    } stopThreads{pool};

    // The keys are checked before any value is read, and the whole description is read before the
    // first task is queued, so a mistake in it costs no generation time.
    onlyKnownKeys(fail, description,
                  {"page-size", "child-pages", "page-resolution", "texture-resolution", "base-height", "base-color",
                   "sea-color", "heights", "colors", "pages"},
                  "");
    const double pageSize = numberOf(fail, description, "page-size", 0.001, 1.0e6);
    const int childPages = intOf(fail, description, "child-pages", 1, 16);
    const int pageResolution = intOf(fail, description, "page-resolution", 2, 4096);
    const int textureResolution = intOf(fail, description, "texture-resolution", 1, 4096);
    const double baseHeight = numberOf(fail, description, "base-height", -1.0e6, 1.0e6, 0.0);
    const auto baseColour = colourOf(fail, description, "base-color", {0.5f, 0.5f, 0.5f, 1.0f});
    const auto seaColour = colourOf(fail, description, "sea-color", {0.1f, 0.3f, 0.6f, 1.0f});

    std::vector<PageRange> ranges;
    size_t total = 0;
    const auto& pageList = listOf(fail, description, "pages", true);
    if (pageList.empty())
        fail("\"pages\" names no pages");
    for (size_t i = 0; i < pageList.size(); ++i) {
        const std::string where = "pages[" + std::to_string(i) + "]";
        const ValueMap& r = mapOf(fail, pageList[i], where);
        onlyKnownKeys(fail, r, {"lod", "from", "to"}, " in " + where);
        const DescriptionError inRange{fail.file + ": " + where};
        PageRange range{intOf(inRange, r, "lod", 0, 15), intOf(inRange, r, "from", -100000, 100000),
                        intOf(inRange, r, "to", -100000, 100000)};
        // Equal ends are allowed and mean a single page. This check also keeps the side computed
        // below at 1 or more.
        if (range.from > range.to)
            inRange("\"from\" (" + std::to_string(range.from) + ") is above \"to\" (" + std::to_string(range.to) + ")");
        // The limits on from and to cap a side at 200001, whose square fits a 64-bit size_t.
        const size_t side = static_cast<size_t>(range.to - range.from + 1);
        total += side * side;
        // Tested after each range, so the sum cannot grow far past the limit before it is refused.
        // One range from 0 to 999 gives 1000 * 1000 pages, exactly the million still accepted.
        if (total > 1000000)
            fail("the pages come to more than a million");
        ranges.push_back(range);
    }

    // One sampler is shared by all page tasks. The layers are added to it below, before any task
    // is queued, so the workers do not see a half-filled list.
    RefPointer<TerrainGenerationSampler> sampler(new TerrainGenerationSampler(
        pageResolution, static_cast<float>(baseHeight), textureResolution, baseColour));
    const auto& heightLayers = listOf(fail, description, "heights", false);
    // Layers are added in the order of the description, and the index makes each message point at
    // its entry, such as "heights[1]".
    for (size_t i = 0; i < heightLayers.size(); ++i) {
        const std::string where = "heights[" + std::to_string(i) + "]";
        sampler->addLandHeightsLayer(
            makeLayer<TerrainGeneratorHeightLayer>(fail, mapOf(fail, heightLayers[i], where), where, folder).get());
    }
    const auto& colourLayers = listOf(fail, description, "colors", false);
    for (size_t i = 0; i < colourLayers.size(); ++i) {
        const std::string where = "colors[" + std::to_string(i) + "]";
        sampler->addLandColorsLayer(
            makeLayer<TerrainGeneratorColorLayer>(fail, mapOf(fail, colourLayers[i], where), where, folder).get());
    }

    RefPointer<ZylGraphics::PagedSceneXZ> scene(new ZylGraphics::PagedSceneXZ());
    // This is a number of levels, one more than the highest level used: ranges at levels 0 and 3
    // give 4.
    int maxLOD = 1;
    for (const PageRange& range : ranges)
        maxLOD = std::max(maxLOD, range.lod + 1);
    scene->intitialize(static_cast<float>(pageSize), childPages, maxLOD, 1, false);

    struct Page {
        int lod, x, z;
    };
    std::vector<Page> pages;
    // Each page is recorded as its task is queued. The list is needed again after generation, to
    // find the files of each page and to notice one that is missing.
    for (const PageRange& range : ranges)
        for (int z = range.from; z <= range.to; ++z)
            for (int x = range.from; x <= range.to; ++x) {
                pages.push_back({range.lod, x, z});
                RefPointer<GenerateTerrainAndSaveTask> task(new GenerateTerrainAndSaveTask(
                    scene.get(), nullptr, sampler.get(), nullptr, x, z, range.lod, 0.0f));
                pool->addTask(task.get(), ZylEngine::Base::TaskPriorityAverage);
            }
    {
        ZylTool::Progress progress(tool, "pages generated", pages.size());
        // This polling serves only the progress display; without it the wait below does all the
        // waiting.
        if (tool.showsProgress()) {
            // A task counts until its finish step has run on this thread (as in a frame).
            for (int left; (left = pool->getTaskCount(ZylEngine::Base::TaskPriorityBackground,
                                                      ZylEngine::Base::TaskPriorityUrgent)) > 0;) {
                // Finished pages are the total less the tasks still counted: with 9 pages and 4
                // tasks left, 5 are shown.
                progress.update(pages.size() - static_cast<size_t>(left));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                // Gives the finish steps their turn on this thread. Without it the count would not
                // drop to zero and the loop would not end.
                pool->onFrameStart(core, 0.05f);
            }
        }
        pool->waitForTasks(ZylEngine::Base::TaskPriorityBackground, ZylEngine::Base::TaskPriorityUrgent);
        progress.update(pages.size());
    }
    // One more frame step after the wait, so that finish steps still due on this thread run before
    // the files are looked for.
    pool->onFrameStart(core, 0.0f);

    ZylGraphics::Image sea;
    // A single 8 by 8 image of the sea colour is built once and saved again for every page.
    sea.setData(nullptr, 8, 8, 1, ZylGraphics::PixelFormat::RGBA8, 0);
    sea.fill(seaColour);
    int written = 0;
    for (const Page& page : pages) {
        const std::string lod = "lod-" + std::to_string(page.lod);
        const std::string name = std::to_string(page.x) + "_" + std::to_string(page.z);
        // A relative path: generate made the fresh folder the working directory, so the tasks'
        // output is looked for inside it.
        const fs::path output = fs::path(GenerateTerrainAndSaveTask::OutputFolder) / lod;
        const fs::path heights = output / "heights" / (name + "_.data");
        const fs::path texture = output / "texture" / (name + ".jpg");
        // A page that failed shows up here by its missing files. The exception makes generate
        // discard the whole fresh folder, so an incomplete set does not replace <root>.
        if (!fs::exists(heights) || !fs::exists(texture))
            throw Failure("page " + lod + " " + name + " was not generated");
        // The folder changes from "heights" to "height". For level 0, x -1 and z 2 the result is
        // lod-0/height/-1_2_.data.
        moveInto(heights, fs::path(lod) / "height" / (name + "_.data"));
        moveInto(texture, fs::path(lod) / "texture" / "land" / (name + ".jpg"));
        fs::create_directories(fs::path(lod) / "texture" / "sea");
        sea.save((fs::path(lod) / "texture" / "sea" / (name + ".jpg")).string());
        ++written;
    }
    // The generator's own output folder lies inside our fresh folder: nothing else is removed.
    fs::remove_all(GenerateTerrainAndSaveTask::OutputFolder);
    // Written last, once every page is in place. The marker moves along with the folder, and
    // generate looks for it on the next run to decide whether <root> may be replaced.
    std::ofstream(Marker) << "Pages written by zyl-terrain; a later run may replace this folder.\n";
    return written;
}

/// ".<name><tag><suffix>" beside the folder (built by appending: g++ 12 warns falsely in Release
/// on "." + std::string).
fs::path besideHidden(const fs::path& root, const char* tag, const std::string& suffix)
{
    // For the root /data/land, the tag ".partial-" and the suffix 4242 this gives
    // /data/.land.partial-4242. Staying in the same parent folder lets the result be renamed into
    // place instead of copied.
    std::string name(1, '.');
    name += root.filename().string();
    name += tag;
    name += suffix;
    return root.parent_path() / name;
}

int generate(const ZylTool::Tool& tool, const std::string& descriptionFile, fs::path root)
{
    const DescriptionError fail{descriptionFile};
    std::ifstream in(descriptionFile);
    if (!in)
        throw Failure(descriptionFile + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    ValueMap description;
    try {
        ZylEngine::Tools::readValueMapFromJSON(text.str(), description);
    } catch (const ZylEngine::Exception& e) {
        fail(e.getMessage());
    }
    // Made absolute before the working directory changes, since image names are resolved against
    // it during generation.
    const fs::path folder = fs::absolute(descriptionFile).parent_path();

    // Made absolute for the same reason; normalising also removes "." and ".." parts, so that the
    // last part is a real folder name for besideHidden.
    root = fs::absolute(root).lexically_normal();
    // A trailing slash leaves an empty file name: "/data/land/" becomes "/data/land" here.
    // Otherwise the hidden folders would be placed inside the root.
    if (!root.has_filename())
        root = root.parent_path();
    if (fs::exists(root) && !fs::is_directory(root))
        throw Failure(root.string() + ": not a folder");
    // The marker is what permits replacing a non-empty folder. The check is made before anything
    // is created, so a refusal leaves the disk as it was.
    const bool replacing = fs::exists(root / Marker);
    if (fs::exists(root) && !replacing && !isEmptyFolder(root))
        throw Failure(root.string() + ": not empty and not written by zyl-terrain; name a new or empty folder");

    // The process id keeps the folder names of two simultaneous runs apart.
    const std::string suffix = std::to_string(getpid());
    const fs::path work = besideHidden(root, ".partial-", suffix);
    fs::create_directories(root.parent_path());
    fs::create_directory(work);
    // The working directory belongs to the whole process, so it is remembered here and restored on
    // success and on failure.
    const fs::path previous = fs::current_path();
    int written = 0;
    try {
        fs::current_path(work);
        written = generateHere(tool, fail, description, folder);
        // Leaves the work folder before it is renamed. The paths used from here on are absolute
        // and do not depend on this step.
        fs::current_path(previous);
        if (fs::exists(root)) {
            // Our own earlier output (or an empty folder) steps aside and goes only once the new
            // pages are in place.
            const fs::path old = besideHidden(root, ".old-", suffix);
            fs::rename(root, old);
            fs::rename(work, root);
            fs::remove_all(old);
        } else {
            fs::rename(work, root);
        }
    } catch (...) {
        // The overloads taking an error code do not throw for file system errors, so a failed
        // cleanup does not hide the exception that is passed on below.
        std::error_code ignored;
        fs::current_path(previous, ignored);
        // Only this run's own work folder is deleted, together with any pages already in it.
        fs::remove_all(work, ignored);
        throw;
    }
    tool.summary(std::to_string(written) + " pages written to " + root.string() + " in " +
                 ZylTool::formatSeconds(tool.elapsed()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-terrain", Usage);
    return tool.run(argc, argv, ZylTool::withEngineErrors([&](ZylTool::Arguments& arguments) {
        // The description comes first and the root second, as in Usage; the indexing below relies
        // on both being there.
        const std::vector<std::string> args = arguments.positional(2, 2);
        return generate(tool, args[0], args[1]);
    }));
}
