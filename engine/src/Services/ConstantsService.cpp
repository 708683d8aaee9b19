/*
 * Loads constants from the JSON files lying directly in one folder of each resource source and
 * answers lookups by name. initialize filters each source's listing, parses the matching files and
 * merges them into the map that both getConstant overloads read. The sources must be registered
 * with the ResourceManager beforehand. A file that cannot be opened ends the load with an
 * exception, while one that fails to parse is logged and passed over.
 */
#include "ZylEngine/Services/ConstantsService.h"

#include <vector>

#include "ZylEngine/Base/ResourceManagerSource.h"
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

namespace ZylEngine::Services {

void ConstantsService::initialize(const std::string& folder)
{
    Core& core = Core::Get();
    auto* resources = dynamic_cast<ResourceManager*>(core.getService("ResourceManager"));
    if (!resources)
        throw Exception("The service ResourceManager is not a resource manager");

    // "/data/constants/" becomes "data/constants/". The closing slash keeps a neighbour such as
    // "data/constants2/a.json" from matching.
    std::string prefix = Tools::TrimString(folder, "/\\");
    if (!prefix.empty())
        prefix += "/";

    for (const auto& [sourceID, source] : resources->getSources()) {
        if (!source)
            continue;
        std::vector<std::string> files;
        source->getFileList(files, folder, false);
        for (const std::string& file : files) {
            // Sources list folders recursively (an archive by name prefix, perhaps with a leading
            // "/"); only the folder's own files count.
            const size_t start = file.find_first_not_of("/\\");
            if (start == std::string::npos)
                continue;
            const std::string relative = file.substr(start);
            // With the prefix "constants/", "Constants/a.json" passes because case is ignored,
            // while "constants/sub/b.json" is dropped for the slash after the prefix.
            if (Tools::LowerString(relative.substr(0, prefix.size())) != Tools::LowerString(prefix) ||
                relative.find('/', prefix.size()) != std::string::npos)
                continue;
            if (Tools::GetStringFileExtension(file) != "json")
                continue;
            Tools::RefPointer<Base::Stream> stream(source->getResourceStream(file));
            if (!stream)
                throw Exception("Unable to open constants file '" + file + "' in source " + sourceID);
            const std::string text = stream->readContentsIntoString();
            stream = nullptr;
            try {
                // A fresh map for each file, so a parse that fails halfway leaves mConstants
                // untouched.
                Tools::ValueMap values;
                Tools::readValueMapFromJSON(text, values, true, false, false);
                Tools::mergeVariantMaps(values, mConstants);
            } catch (const Exception& e) {
                core.log("Exception while parsing constants file.  Filename: " + file + ", Message: " +
                         e.getMessage());
            }
        }
    }
}

const Tools::Variant& ConstantsService::getConstant(const std::string& name) const
{
    return Tools::getValueFromMap(mConstants, name);
}

const Tools::Variant& ConstantsService::getConstant(const std::string& name, const Tools::Variant& defaultValue) const
{
    return Tools::getValueFromMap(mConstants, name, defaultValue);
}

} // namespace ZylEngine::Services
