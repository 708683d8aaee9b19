// The web site's addresses as the program's settings give them.
#include "WebAddresses.h"

#include <cstdlib>

#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/StringTools.h"

namespace SerkalaCharacterDemo {

// Nothing is cached: each call reads the environment and configuration again, and a ZylEngine
// exception while reading a setting yields the fallback.
std::string webSetting(const std::string& key, const std::string& fallback)
{
    try {
        return SerkalaCharacterDemo::Get()
            .getConfigurationOption(key, ZylEngine::Tools::Variant(fallback))
            .getAsString();
    } catch (const ZylEngine::Exception&) {
        return fallback;
    }
}

std::string webSiteAddress()
{
    const char* environment = std::getenv("SERKALA_WEB_SITE");
    // A variable set to an empty string counts as unset; the pointer is tested first because
    // getenv returns null for a missing name.
    std::string address = environment && *environment ? std::string(environment)
                                                       : webSetting("web.site-address", "http://127.0.0.1:8421");
    // Callers append paths that begin with a slash, so "host//" is cut to "host".
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    return address;
}

std::string avatarAddress(int userID)
{
    return webSiteAddress() + "/viewavatar.php?userid=" + ZylEngine::Tools::IntToString(userID);
}

} // namespace SerkalaCharacterDemo
