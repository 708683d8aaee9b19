#pragma once

#include <string>

namespace SerkalaCharacterDemo::WebSite {

// Interim: the site's address and name until the web requests bring theirs.
std::string getAddress();
std::string getName();

/// "web.token-marker": the word the web site puts in front of every link token it issues
/// (default "Serkala"), compared with its letter case.
std::string getTokenMarker();

} // namespace SerkalaCharacterDemo::WebSite
