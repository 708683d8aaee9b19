// The web site's addresses as the program's settings give them.
#pragma once

#include <string>

namespace SerkalaCharacterDemo {

/// The web site's base address (scheme and host, no "/" at the end): the environment's
/// SERKALA_WEB_SITE, else the setting "web.site-address", else "http://127.0.0.1:8421".
std::string webSiteAddress();
/// A text setting of the web site ("web.site-name", "web.maker-address", ...) or its default.
std::string webSetting(const std::string& key, const std::string& fallback);
/// The avatar of a web user: the base address, "/viewavatar.php?userid=" and the id.
std::string avatarAddress(int userID);

} // namespace SerkalaCharacterDemo
