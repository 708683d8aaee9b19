/*
 * Loads shared libraries from the plug-in folder, creates the extension each one exports and keeps
 * it for lookup by name. A load checks the path, tries the libraries named in a ".dependencies"
 * list, opens the library, then calls its "ZylCreatePlugin" function and initializes the result.
 * Loaded and in-progress libraries are tracked by lower-cased relative path, which stops repeated
 * loads and circular lists. loadDirectory applies this to the ".so" files of a folder, and the XML
 * callbacks collect a path and values before calling loadExtension.
 */
#include "ZylEngine/Services/ExtensionManager.h"

#include <climits>
#include <mutex>
#include <unistd.h>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/IO/Files.h"
#include "ZylEngine/IO/XMLParser.h"
#include "ZylEngine/Platform/DynamicLibrary.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/ValueMapXML.h"

namespace ZylEngine::Services {

namespace {

void writeLog(const std::string& message, LogLevel level = Event)
{
    if (Core* core = Core::GetPointer())
        core->log(message, level);
}

// Libraries are never unloaded: every loaded one stays referenced here until the process ends.
void keepLoaded(const Tools::RefPointer<Platform::DynamicLibrary>& library)
{
    static std::mutex mutex;
    // Held through a pointer that is not deleted, because destroying a static vector at exit would
    // drop the references while code from the libraries may still be needed.
    static auto* libraries = new std::vector<Tools::RefPointer<Platform::DynamicLibrary>>;
    std::lock_guard<std::mutex> lock(mutex);
    libraries->push_back(library);
}

// The path relative to the plug-in folder with "/" between its parts, or false when it is
// absolute or climbs with "..". A library path must name a file, and a ".dll" name becomes
// the ".so" name; an empty folder path is the plug-in folder itself.
bool relativePluginPath(const std::string& path, std::string& out, bool asLibrary)
{
    std::string text = path;
    // Backslashes are turned first, so the checks for a leading "/" and for ".." also cover paths
    // written with them: "mods\..\x.dll" is refused.
    for (char& c : text)
        if (c == '\\')
            c = '/';
    text = Tools::TrimString(text, " \t\r\n");
    if (text.empty() && !asLibrary) {
        out.clear();
        return true;
    }
    if (text.empty() || text[0] == '/')
        return false;
    // Rebuilding from the parts gives one spelling for each path: "./mods//My.dll" becomes
    // "mods/My.dll" here and "mods/My.so" below.
    std::string joined;
    for (const std::string& part : Tools::SplitString(text, "/", false, true, false)) {
        if (part == "..")
            return false;
        if (part.empty() || part == ".")
            continue;
        joined = joined.empty() ? part : joined + "/" + part;
    }
    if (asLibrary) {
        if (joined.empty())
            return false;
        if (Tools::GetStringFileExtension(joined) == "dll")
            joined = joined.substr(0, joined.size() - 3) + "so";
    }
    out = joined;
    return true;
}

std::string refusedMessage(const std::string& path)
{
    return "Refusing to load extension '" + path +
           "': plug-in paths must be relative to the plug-in folder, without '..'";
}

// Reads the values of a "configvalues" element and pops itself when the element ends.
class ConfigValuesXMLParserCallback : public IO::XMLParserCallback {
public:
    explicit ConfigValuesXMLParserCallback(Tools::ValueMap& values) : mValues(values) {}

    void onOpenTag(IO::XMLParser& parser, const std::string& tag) override
    {
        if (tag == "value")
            parser.pushCallback(new Tools::ValueTagParser(&mValues, nullptr));
    }

    void onCloseTag(IO::XMLParser& parser, const std::string&) override { parser.popCallback(); }

private:
    // Refers to the map of the callback that pushed this one, so the values are in place when the
    // extension element closes.
    Tools::ValueMap& mValues;
};

} // namespace

ExtensionManager::ExtensionManager() : mPluginDirectory(getProgramDirectory()) {}

ExtensionManager::~ExtensionManager() = default;

// readlink does not end its result with a zero, so the string is built from the returned length.
// When the link cannot be read, the current directory "." stands in.
std::string ExtensionManager::getProgramDirectory()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return ".";
    std::string directory, file;
    Tools::SplitPath(std::string(buffer, static_cast<size_t>(length)), directory, file, '/');
    return directory.empty() ? "." : directory;
}

void ExtensionManager::loadExtension(const std::string& path, const Tools::ValueMap& values)
{
    loadLibrary(path, values, false);
}

void ExtensionManager::loadLibrary(const std::string& path, const Tools::ValueMap& values, bool dependency)
{
    std::string relative;
    if (!relativePluginPath(path, relative, true)) {
        writeLog(refusedMessage(path), Error);
        throw Exception(refusedMessage(path));
    }
    // "Mods/A.so" and "mods/a.so" share one key and therefore count as the same library.
    const std::string key = Tools::LowerString(relative);
    // A library whose load is under way (a dependency list leading back to it) counts as loaded.
    if (mLoadedPaths.count(key) || mLoadingPaths.count(key))
        return;

    writeLog("Loading extension: " + path);
    // The destructor of LoadingMark takes the key out again on every exit, exceptions included, so
    // a failed load can be tried later. It holds a reference to key, which must be declared before
    // it to outlive it.
    mLoadingPaths.insert(key);
    struct LoadingMark {
        std::set<std::string>& paths;
        const std::string& key;
        ~LoadingMark() { paths.erase(key); }
    } mark{mLoadingPaths, key};

    // Dependencies are loaded before the library is opened, so that those it links against are
    // already in the process.
    std::string folder, file;
    Tools::SplitPath(relative, folder, file, '/');
    try {
        loadDependencies(path, folder, file);
    } catch (const Exception&) {
        // No list, or a dependency that failed: the library itself is still tried.
    }

    // Uses the path in its given case, since file names on Linux are case-sensitive; the
    // lower-cased key serves only for comparison.
    const std::string fullPath = mPluginDirectory.empty() ? relative : mPluginDirectory + "/" + relative;
    Tools::RefPointer<Platform::DynamicLibrary> library(new Platform::DynamicLibrary);
    try {
        library->open(fullPath);
    } catch (const Exception&) {
        throw Exception("Unable to load library '" + path + "'");
    }
    // Comes before any function of the library is called, so its code stays mapped even if
    // creating or initializing the extension throws.
    keepLoaded(library);

    auto create = reinterpret_cast<Base::ExtensionFactoryFunction>(library->getProcedure("ZylCreatePlugin"));
    if (!create) {
        if (dependency) {
            // A plain library that plug-ins link against: loading it was all it needed.
            mLoadedPaths[key] = true;
            writeLog("Dependency library loaded: " + path);
            return;
        }
        throw Exception("Factory function missing in extension: " + path);
    }
    Tools::RefPointer<Base::Extension> extension(create());
    if (!extension)
        throw Exception("Factory function returned no extension: " + path);
    // The extension is listed and its path marked only after initialize returns. If that throws,
    // getExtension cannot find it and a later call loads it afresh.
    extension->initialize(Core::Get(), values);
    mExtensions.push_back(extension);
    mLoadedPaths[key] = true;
    writeLog("Extension loaded successfully: " + path);
}

void ExtensionManager::loadDependencies(const std::string& path, const std::string& folder, const std::string& file)
{
    const std::string listName = Tools::GetStringFileName(file) + ".dependencies";
    const std::string listPath = Tools::CombinePath(folder, listName);
    IO::FileStream list;
    list.open(mPluginDirectory.empty() ? listPath : mPluginDirectory + "/" + listPath, "rb");
    writeLog("Loading dependencies for: " + path);
    while (!list.getEndOfStream()) {
        const std::string line = Tools::TrimString(list.readLine(), " \t\r\n");
        if (line.empty())
            continue;
        // Lines are relative to the folder of the library that owns the list: "b.so" listed for
        // "mods/a.so" means "mods/b.so". An exception here ends the loop, so the lines after a
        // failed dependency are not tried.
        loadLibrary(Tools::CombinePath(folder, line), Tools::ValueMap(), true);
    }
    list.close();
}

void ExtensionManager::loadDirectory(const std::string& path)
{
    std::string relative;
    if (!relativePluginPath(path, relative, false)) {
        writeLog(refusedMessage(path), Error);
        return;
    }
    std::string directory = mPluginDirectory;
    if (!relative.empty())
        directory = directory.empty() ? relative : directory + "/" + relative;
    std::vector<IO::DirectoryEntry> entries;
    // A folder that cannot be listed is passed over without a log entry or an exception.
    if (!IO::getDirectoryListing(directory, entries, false, true))
        return;
    for (const IO::DirectoryEntry& entry : entries) {
        if (entry.type != IO::DirectoryEntry::RegularFile || Tools::GetStringFileExtension(entry.name) != "so")
            continue;
        try {
            // Passes the path as given, because loadLibrary normalizes and checks it again. One
            // failing plug-in is logged and the loop goes on to the next file.
            loadExtension(Tools::CombinePath(path, entry.name), Tools::ValueMap());
        } catch (const Exception& e) {
            writeLog("Error while loading plugin file '" + entry.name + "': " + e.getMessage());
        }
    }
}

// Returns the first match in load order, or throws. The manager keeps its own reference, so the
// caller does not take over the pointer.
Base::Extension* ExtensionManager::getExtension(const std::string& name) const
{
    for (const auto& extension : mExtensions)
        if (name == extension->getName())
            return extension.get();
    throw Exception("No extension loaded with name '" + name + "'");
}

// Drops only the extensions. Their paths stay marked as loaded, so asking for one of them again
// returns without creating anything.
void ExtensionManager::clear()
{
    mExtensions.clear();
}

void ExtensionConfigXMLParserCallback::onOpenTag(IO::XMLParser& parser, const std::string& tag)
{
    if (Tools::LowerString(tag) != "extension")
        throw Exception("Unsupported tag encountered in StudioConfigXMLParserCallback - " + tag);
    parser.pushCallback(new ExtensionXMLParserCallback(mCore));
}

void ExtensionXMLParserCallback::onProperty(IO::XMLParser&, const std::string& name, const std::string& value)
{
    // A "path" inside a skipped element belongs to that element and must not replace the
    // extension's own.
    if (mSkipDepth == 0 && Tools::LowerString(name) == "path")
        mPath = value;
}

void ExtensionXMLParserCallback::onOpenTag(IO::XMLParser& parser, const std::string& tag)
{
    // Counts the open elements that are not understood. For a "foo" holding a "bar" the depth goes
    // 1, 2, 1, 0, so the next closing tag is known to be the extension's own.
    if (mSkipDepth == 0 && Tools::LowerString(tag) == "configvalues")
        parser.pushCallback(new ConfigValuesXMLParserCallback(mConfigValues));
    else
        ++mSkipDepth;
}

void ExtensionXMLParserCallback::onCloseTag(IO::XMLParser& parser, const std::string&)
{
    if (mSkipDepth > 0) {
        --mSkipDepth;
        return;
    }
    auto* manager = dynamic_cast<ExtensionManager*>(mCore.getService("ExtensionManager"));
    if (!manager)
        throw Exception("The service ExtensionManager is not an extension manager");
    // Loading waits for the closing tag because the path and the values are complete only then. An
    // exception from it leaves this callback on the parser.
    manager->loadExtension(mPath, mConfigValues);
    parser.popCallback();
}

} // namespace ZylEngine::Services
