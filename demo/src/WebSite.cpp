// The web site's settings of the linked account: configuration keys with their defaults.
#include "SerkalaCharacterDemo/WebSite.h"

#include <cstdlib>

#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Exception.h"

namespace SerkalaCharacterDemo::WebSite {

namespace {

// Looks up the site's address, name and token marker on each call, so a changed setting takes
// effect at the next one. A ZylEngine exception during the lookup gives the built-in default
// instead.
std::string text(const char* key, const char* fallback)
{
    try {
        return SerkalaCharacterDemo::Get()
            .getConfigurationOption(key, ZylEngine::Tools::Variant(std::string(fallback)))
            .getAsString();
    } catch (const ZylEngine::Exception&) {
        return fallback;
    }
}

} // namespace

std::string getAddress()
{
    const char* environment = std::getenv("SERKALA_WEB_SITE");
    // The environment wins over the setting, but only when it holds at least one character.
    std::string site = environment && environment[0] ? std::string(environment)
                                                      : text("web.site-address", "http://127.0.0.1:8421");
    // The empty test must precede back(), which is undefined on an empty string; a value of
    // slashes alone ends up empty.
    while (!site.empty() && site.back() == '/')
        site.pop_back();
    return site;
}

std::string getName() { return text("web.site-name", "Serkala Online"); }

std::string getTokenMarker() { return text("web.token-marker", "Serkala"); }

} // namespace SerkalaCharacterDemo::WebSite
