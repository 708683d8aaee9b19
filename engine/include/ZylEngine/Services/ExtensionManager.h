#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ZylEngine/Base/Extension.h"
#include "ZylEngine/Base/Service.h"
#include "ZylEngine/IO/XMLParserCallback.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylEngine::Services {

/// Loads libraries as plug-ins ("ExtensionManager"): opens the shared object, calls its
/// `ZylCreatePlugin` and initialises the extension with configuration values. A library is
/// loaded once per path and never unloaded.
///
/// Plug-ins load only from the plug-in folder: the folder of the running program unless the
/// program sets another one. Paths are relative to it ('\\' and '/' both separate); absolute
/// paths and paths with ".." are refused. A path written with ".dll" names the ".so" of the
/// same name. Beside a library, an optional "<name>.dependencies" list names further
/// libraries (one per line, relative to the library's folder) that are loaded first with
/// their symbols global, so the library's own links to them resolve.
class ExtensionManager : public Base::Service {
public:
    ExtensionManager();
    ~ExtensionManager() override;

    std::string getClassName() const override { return "ExtensionManager"; }

    /// Loads the library at path (relative to the plug-in folder) and initialises its
    /// extension with values. Does nothing for a path loaded before (letter case ignored).
    /// Throws for a refused path, a library that cannot be loaded and one without the
    /// plug-in entry.
    void loadExtension(const std::string& path, const Tools::ValueMap& values);
    /// Loads every ".so" directly inside the folder (relative to the plug-in folder); each
    /// failure is logged and the next file is tried.
    void loadDirectory(const std::string& path);

    /// The first loaded extension whose name is exactly name; throws when there is none.
    Base::Extension* getExtension(const std::string& name) const;
    const std::vector<Tools::RefPointer<Base::Extension>>& getExtensions() const { return mExtensions; }
    /// Releases the extensions without shutting them down; their paths stay marked as loaded.
    void clear();

    /// The folder plug-in paths are relative to.
    const std::string& getPluginDirectory() const { return mPluginDirectory; }
    void setPluginDirectory(const std::string& directory) { mPluginDirectory = directory; }
    /// The folder of the running program.
    static std::string getProgramDirectory();

protected:
    void loadLibrary(const std::string& path, const Tools::ValueMap& values, bool dependency);
    void loadDependencies(const std::string& path, const std::string& folder, const std::string& file);

    std::vector<Tools::RefPointer<Base::Extension>> mExtensions;
    std::map<std::string, bool> mLoadedPaths;
    std::set<std::string> mLoadingPaths;
    std::string mPluginDirectory;
};

/// Root receiver of an extension list: every element at list level must be "extension".
class ExtensionConfigXMLParserCallback : public IO::XMLParserCallback {
public:
    explicit ExtensionConfigXMLParserCallback(Core& core) : mCore(core) {}
    void onOpenTag(IO::XMLParser& parser, const std::string& tag) override;

protected:
    Core& mCore;
};

/// One "extension" element: its "path" property and its "configvalues"; loads the library
/// through the core's "ExtensionManager" when the element ends.
class ExtensionXMLParserCallback : public IO::XMLParserCallback {
public:
    explicit ExtensionXMLParserCallback(Core& core) : mCore(core) {}
    void onOpenTag(IO::XMLParser& parser, const std::string& tag) override;
    void onCloseTag(IO::XMLParser& parser, const std::string& tag) override;
    void onProperty(IO::XMLParser& parser, const std::string& name, const std::string& value) override;

protected:
    Core& mCore;
    std::string mPath;
    Tools::ValueMap mConfigValues;
    /// Depth inside child elements that are not read, so their ends do not end the entry.
    int mSkipDepth = 0;
};

} // namespace ZylEngine::Services
