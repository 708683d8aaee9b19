#pragma once

#include <string>

namespace SerkalaCharacterDemo {

/// The web account's link token at rest and as pasted. The stored form is "protected:1:" and
/// the base64 of a nonce and a libsodium secret box of the token, sealed under a random key of
/// the user's own (a 0600 file outside the documents folder). No function here puts the token
/// into a message.
namespace LinkToken {

constexpr const char* ProtectedPrefix = "protected:1:";
/// The longest token a paste may give.
constexpr size_t MaximumLength = 256;

/// $XDG_DATA_HOME (else ~/.local/share) + "/SerkalaCharacterCreationDemo/token.key"; empty when
/// neither tells an absolute folder.
std::string keyFilePath();

/// Whether the stored text is in the protected form (whether or not it opens).
bool isProtected(const std::string& stored);

/// The protected form of the token under the key in keyFile, which is made (0600, its folder
/// 0700) when missing or unusable. Throws ZylEngine::Exception when no key can be had.
std::string protect(const std::string& token, const std::string& keyFile);

/// Opens a protected form with the key in keyFile (never made here); false when the text is
/// not protected, is damaged, or was sealed under another key.
bool open(const std::string& stored, const std::string& keyFile, std::string& token);

/// The word the web site puts in front of every link token it issues: the setting
/// "web.token-marker" (default "Serkala").
std::string getMarker();

/// Whether a pasted text is a link token of the site: at most MaximumLength characters of
/// letters, digits, ":", "-" and "_", in exactly three non-empty parts between colons (runs of
/// colons count as one), the first being the marker word with its letter case.
bool isWellFormed(const std::string& text, const std::string& marker);

} // namespace LinkToken
} // namespace SerkalaCharacterDemo
