// The link token at rest (a libsodium secret box under a per-user key file) and the check of a
// pasted token.
#include "SerkalaCharacterDemo/LinkToken.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "DemoSupport.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/StringTools.h"

namespace SerkalaCharacterDemo::LinkToken {

namespace {

constexpr size_t KeySize = crypto_secretbox_KEYBYTES;

/// A key that wipes itself.
struct Key {
    unsigned char bytes[KeySize] = {};
    // Runs on every way out of protect and open, exceptions included. sodium_memzero is used
    // because a plain memset on a dying object may be optimized away.
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

void initializeSodium()
{
    // sodium_init returns 1 when already started, so calling this before each use is harmless;
    // only a negative result is a failure.
    if (sodium_init() < 0)
        throw ZylEngine::Exception("The cryptography library cannot be started");
}

// A single read may deliver fewer bytes than asked, so it repeats until size is reached. A signal
// only causes a retry, while the end of the file before that counts as failure.
bool readAll(int fd, unsigned char* out, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

/// Reads the key file: a regular file (no link followed) of exactly the key's size. A file
/// that others may read is made the owner's alone.
bool readKey(const std::string& path, Key& key)
{
    if (path.empty())
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The open descriptor is examined, not the path, so the file that was checked is the one that
    // is read, even if the path is replaced meanwhile.
    struct stat status {};
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size == off_t(KeySize) &&
              status.st_uid == ::geteuid();
    // A mode of 0644 masked with 077 leaves 044, so the file is set to 0600.
    if (ok && (status.st_mode & 077) != 0)
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    ok = ok && readAll(fd, key.bytes, KeySize);
    ::close(fd);
    return ok;
}

/// A new random key in a new file readable by its owner only; an unusable file in its place
/// goes first. Another process that made the file first wins, and its key is read.
void makeKey(const std::string& path, Key& key)
{
    if (path.empty())
        throw ZylEngine::Exception("No folder for the link token's key is known (HOME is not set)");
    const std::filesystem::path file(path);
    std::error_code error;
    // The error is not looked at here: if the upper folders are lacking, the mkdir below fails and
    // reports it. The last folder is made separately so that it gets owner-only rights.
    std::filesystem::create_directories(file.parent_path().parent_path(), error);
    if (::mkdir(file.parent_path().c_str(), S_IRWXU) != 0 && errno != EEXIST)
        throw ZylEngine::Exception("The folder of the link token's key cannot be made: " +
                                   std::string(std::strerror(errno)));
    // Two rounds are enough for the usual case: the first finds an unusable file and removes it,
    // the second creates the new one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_EXCL makes creation fail if anything already has the name, so an existing key is not
        // overwritten.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0) {
            if (errno == EEXIST) {
                if (readKey(path, key))
                    return;
                ::unlink(path.c_str());
                continue;
            }
            throw ZylEngine::Exception("The link token's key cannot be made: " + std::string(std::strerror(errno)));
        }
        randombytes_buf(key.bytes, KeySize);
        size_t done = 0;
        bool ok = true;
        while (ok && done < KeySize) {
            const ssize_t n = ::write(fd, key.bytes + done, KeySize - done);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += ok ? size_t(n) : 0;
        }
        // The call stands before "&& ok" so that the sync and the close happen even after a failed
        // write. An error from either counts as an unwritten key.
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        if (ok)
            return;
        ::unlink(path.c_str());
        throw ZylEngine::Exception("The link token's key cannot be written");
    }
    throw ZylEngine::Exception("The link token's key cannot be made");
}

} // namespace

// A relative XDG_DATA_HOME is ignored in favour of HOME: with HOME=/home/me the result is
// /home/me/.local/share/SerkalaCharacterCreationDemo/token.key. Without a usable HOME it is empty,
// which readKey refuses and makeKey turns into an exception.
std::string keyFilePath()
{
    std::string base;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return std::string();
        base = std::string(home) + "/.local/share";
    }
    return base + "/SerkalaCharacterCreationDemo/token.key";
}

bool isProtected(const std::string& stored) { return stored.rfind(ProtectedPrefix, 0) == 0; }

std::string protect(const std::string& token, const std::string& keyFile)
{
    initializeSodium();
    Key key;
    // An unusable key file is replaced by a new key, after which texts sealed under the old key no
    // longer open.
    if (!readKey(keyFile, key))
        makeKey(keyFile, key);
    // The layout is nonce, authentication tag, then the encrypted token. A 20-byte token takes 24
    // + 16 + 20 = 60 bytes, or 80 characters of base64.
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + token.size());
    // A fresh nonce for each call is required under a lasting key; it also makes the same token
    // give a different text every time.
    randombytes_buf(sealed.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(token.data()), token.size(), sealed.data(), key.bytes);
    std::string text(sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), sodium_base64_VARIANT_ORIGINAL);
    // The encoded length includes the terminating zero, which is cut off here.
    text.resize(std::strlen(text.c_str()));
    return ProtectedPrefix + text;
}

// Gives false for a text without the prefix, damaged base64, a missing key or a failed
// authentication, and leaves token unchanged then. Unlike protect it makes no key, since a new one
// could not open the text.
bool open(const std::string& stored, const std::string& keyFile, std::string& token)
{
    if (!isProtected(stored))
        return false;
    initializeSodium();
    const std::string text = stored.substr(std::strlen(ProtectedPrefix));
    // An upper bound for the decoded size: 80 characters give room for 63 bytes where 60 are
    // needed.
    std::vector<unsigned char> sealed(text.size() / 4 * 3 + 3);
    size_t length = 0;
    if (sodium_base642bin(sealed.data(), sealed.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return false;
    Key key;
    if (!readKey(keyFile, key))
        return false;
    // The minimum length tested above keeps this unsigned subtraction from wrapping round; an
    // empty token leaves exactly 0.
    std::string opened(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(opened.data()),
                                   sealed.data() + crypto_secretbox_NONCEBYTES, length - crypto_secretbox_NONCEBYTES,
                                   sealed.data(), key.bytes) != 0)
        return false;
    // After the swap, opened holds the caller's former token, and that is what gets wiped.
    token.swap(opened);
    sodium_memzero(opened.data(), opened.size());
    return true;
}

std::string getMarker()
{
    return configurationText("web.token-marker", "Serkala");
}

bool isWellFormed(const std::string& text, const std::string& marker)
{
    // Mended: any clipboard text of the right shape was stored and sent, whatever its length
    // or characters; a token is short and of characters that need no escaping anywhere.
    if (text.empty() || text.size() > MaximumLength)
        return false;
    // Explicit ranges keep the test independent of the locale. A space or line break copied along
    // with the token is enough to refuse it.
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '-' ||
              c == '_'))
            return false;
    const ZylEngine::Tools::StringList parts = ZylEngine::Tools::SplitString(text, ":", false, true, false);
    // With the marker Serkala, "Serkala:42:abc_9" passes, while "Serkala:42" has too few parts and
    // "serkala:42:abc_9" fails on the case of its first letter.
    return parts.size() == 3 && !parts[0].empty() && !parts[1].empty() && !parts[2].empty() && parts[0] == marker;
}

} // namespace SerkalaCharacterDemo::LinkToken
