/*
 * Collects small system services: random numbers, byte order, clipboard, message box, display
 * sizes, opening addresses and folders, and finding the documents folder. Clipboard, message box
 * and display calls go to the installed DesktopProvider; without one they use text and sizes kept
 * here, or stderr. Clipboard calls do nothing until setClipboardHandle has supplied a window.
 * Random values are built on fillRandomBytes, which GUID generation uses too. Addresses and
 * folders are checked first and then passed to one helper that starts xdg-open.
 */
#include "ZylEngine/Platform/System.h"

#include "PlatformRandom.h"
#include "ZylEngine/Platform/PlatformLog.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <mutex>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ZylEngine::Platform {

// ---------------------------------------------------------------------------------------
// Random numbers

RandomResult fillRandomBytes(void* data, size_t size)
{
    auto* out = static_cast<unsigned char*>(data);
    while (size > 0) {
        // getrandom may deliver fewer bytes than asked, so the loop continues until the buffer is
        // full. With flags 0 it can block early in boot until the kernel's source is ready.
        const ssize_t got = getrandom(out, size, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // ENOSYS means the kernel lacks the call, which callers report differently from a
            // failed read.
            return errno == ENOSYS ? RandomResult::NoSource : RandomResult::Failed;
        }
        out += got;
        size -= static_cast<size_t>(got);
    }
    return RandomResult::Ok;
}

namespace {

const char* const kNoContext = "Error: Could not aquire a Cryptographic Context.\r\n";
const char* const kNoValue = "Error: Could not generate 32-bit value.\r\n";

void printRandomError(const char* message)
{
    std::fputs(message, stdout);
    std::fflush(stdout);
}

} // namespace

uint32_t getCryptographicRandomInt32()
{
    uint32_t value = 0;
    switch (fillRandomBytes(&value, sizeof(value))) {
    case RandomResult::Ok: return value;
    case RandomResult::NoSource: printRandomError(kNoContext); return 0;
    case RandomResult::Failed: printRandomError(kNoValue); return 0;
    }
    return 0;
}

uint64_t getCryptographicRandomInt64()
{
    uint64_t value = 0;
    if (fillRandomBytes(&value, sizeof(value)) == RandomResult::NoSource) {
        printRandomError(kNoContext);
        return 0;
    }
    return value;
}

std::string getCryptographicRandomString(int length, const std::string& alphabet)
{
    std::string text;
    // Also keeps the division by the alphabet size below from dividing by zero.
    if (length < 1 || alphabet.empty())
        return text;
    text.reserve(static_cast<size_t>(length));
    const uint64_t size = alphabet.size();
    // Values at or above the largest multiple of the alphabet size are drawn again, so
    // every character is equally likely.
    const uint64_t limit = (uint64_t(1) << 32) / size * size;
    for (int i = 0; i < length; ++i) {
        uint64_t value = getCryptographicRandomInt32();
        // With 62 characters the limit is 4294967292, so only the top four 32-bit values are
        // redrawn. The cap of 64 retries guarantees an end; the last value is then used as it is.
        for (int retry = 0; value >= limit && retry < 64; ++retry)
            value = getCryptographicRandomInt32();
        text += alphabet[static_cast<size_t>(value % size)];
    }
    return text;
}

// ---------------------------------------------------------------------------------------
// Byte order and sorting

uint16_t NetworkToHost16(uint16_t value) { return ntohs(value); }
uint32_t NetworkToHost32(uint32_t value) { return ntohl(value); }
uint16_t HostToNetwork16(uint16_t value) { return htons(value); }
uint32_t HostToNetwork32(uint32_t value) { return htonl(value); }

// Compares bytes without regard to locale, so "Zoo" sorts before "apple".
bool StringListSort(const std::string& a, const std::string& b) { return a < b; }

// ---------------------------------------------------------------------------------------
// Window layer hook: clipboard, message box, display sizes

namespace {

// A plain pointer that is not owned: the provider must stay alive until another one, or null, is
// set.
std::atomic<DesktopProvider*> gProvider{nullptr};
std::atomic<void*> gClipboardWindow{nullptr};
// Used while there is no provider or when it reports failure.
std::atomic<int> gDisplayWidth{1920}, gDisplayHeight{1080};
std::atomic<int> gDesktopWidth{1920}, gDesktopHeight{1080};

// Guards the text and its flag, which together stand in for the clipboard when no provider is set.
std::mutex gClipboardMutex;
std::string gClipboardText;
bool gClipboardHasText = false;

} // namespace

void setDesktopProvider(DesktopProvider* provider) { gProvider.store(provider); }
DesktopProvider* getDesktopProvider() { return gProvider.load(); }

void setDefaultDisplayResolution(int width, int height)
{
    gDisplayWidth = width;
    gDisplayHeight = height;
}

void setDefaultDesktopAreaResolution(int width, int height)
{
    gDesktopWidth = width;
    gDesktopHeight = height;
}

void setClipboardHandle(void* window) { gClipboardWindow.store(window); }

// The caller's text stays unchanged when there is no window, the provider fails or nothing was
// stored.
void getClipboardText(std::string& text)
{
    void* window = gClipboardWindow.load();
    if (!window)
        return;
    if (DesktopProvider* provider = gProvider.load()) {
        std::string received;
        // Cuts at the first zero byte; with none, find gives npos and substr keeps the whole text.
        if (provider->getClipboardText(window, received))
            text = received.substr(0, received.find('\0'));
        // A failing provider does not fall back to the text stored here, which may be unrelated to
        // the real clipboard.
        return;
    }
    std::lock_guard lock(gClipboardMutex);
    if (gClipboardHasText)
        text = gClipboardText;
}

void setClipboardText(const std::string& text)
{
    void* window = gClipboardWindow.load();
    if (!window)
        return;
    if (DesktopProvider* provider = gProvider.load()) {
        provider->setClipboardText(window, text);
        return;
    }
    std::lock_guard lock(gClipboardMutex);
    // Clipboard text ends at its terminating zero.
    gClipboardText = text.substr(0, text.find('\0'));
    gClipboardHasText = true;
}

void showMessageBox(const std::string& caption, const std::string& text)
{
    if (DesktopProvider* provider = gProvider.load()) {
        provider->showMessageBox(caption, text);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    // Without a handler, writePlatformLog would print the same message to stderr a second time.
    if (getPlatformLogHandler())
        writePlatformLog(PlatformLogLevel::Warning, caption + ": " + text);
}

Math::Vector2 getPrimaryDisplayResolution()
{
    int width = 0, height = 0;
    DesktopProvider* provider = gProvider.load();
    if (!provider || !provider->getPrimaryDisplayResolution(width, height)) {
        // Replaces both values, so nothing a failing provider may have written to them is used.
        width = gDisplayWidth;
        height = gDisplayHeight;
    }
    return Math::Vector2(float(width), float(height));
}

Math::Vector2 getDesktopAreaResolution()
{
    int width = 0, height = 0;
    DesktopProvider* provider = gProvider.load();
    if (!provider || !provider->getDesktopAreaResolution(width, height)) {
        width = gDesktopWidth;
        height = gDesktopHeight;
    }
    return Math::Vector2(float(width), float(height));
}

// ---------------------------------------------------------------------------------------
// Opening addresses and folders

namespace {

bool spawnOpener(const std::string& argument)
{
    // argv takes non-const pointers, so the program name and the argument are writable local
    // copies. No shell takes part, so spaces and quotes need no escaping.
    char program[] = "xdg-open";
    std::string copy = argument;
    char* argv[] = {program, copy.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, which is why strerror gets the result and not
    // errno.
    const int result = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (result != 0) {
        writePlatformLog(PlatformLogLevel::Error,
                         "Unable to run xdg-open for '" + argument + "': " + std::strerror(result));
        return false;
    }
    // Reap the opener without making the caller wait for it.
    std::thread([pid] {
        int status;
        // A signal can interrupt the wait; without the retry the finished child would remain a
        // zombie.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    // True means that the opener started, not that it managed to open anything.
    return true;
}

// Only the text is folded to lower case, so the prefix must be given in lower case. Folding covers
// ASCII letters alone.
bool startsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    if (text.size() < length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

bool OpenURL(const std::string& url)
{
    size_t rest = 0;
    if (startsWithNoCase(url, "http://"))
        rest = 7;
    else if (startsWithNoCase(url, "https://"))
        rest = 8;
    bool valid = rest > 0 && url.size() > rest && url[rest] != '/';
    // Refuses spaces and control characters anywhere in the address. As unsigned values, bytes
    // from 0x80 up pass.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F)
            valid = false;
    if (!valid) {
        writePlatformLog(PlatformLogLevel::Error, "Refusing to open '" + url + "': only http and https addresses are opened");
        return false;
    }
    return spawnOpener(url);
}

bool OpenFileBrowser(const std::string& path)
{
    struct stat info;
    char* resolved = nullptr;
    // Stays null if any step fails, so one test below covers a missing path, a file and a failed
    // realpath. The resolved path starts with "/", so xdg-open cannot take it for an option.
    if (!path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        resolved = realpath(path.c_str(), nullptr);
    if (!resolved) {
        writePlatformLog(PlatformLogLevel::Error, "Refusing to open '" + path + "': not an existing folder");
        return false;
    }
    const std::string absolute = resolved;
    // realpath allocated the buffer with malloc because it was given a null one.
    std::free(resolved);
    return spawnOpener(absolute);
}

void releaseFreeMemory()
{
#if defined(__GLIBC__)
    // Asks glibc to return unused heap memory to the system; with other C libraries the function
    // does nothing.
    malloc_trim(0);
#endif
}

} // namespace ZylEngine::Platform

namespace ZylEngine::Platform {

namespace {

// The value of a user-dirs.dirs line such as XDG_DOCUMENTS_DIR="$HOME/Documents": the quoted
// text with backslash escapes taken out and a leading $HOME replaced; empty for a relative path.
std::string userDirValue(const std::string& raw, const std::string& home)
{
    std::string text = raw;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    std::string value;
    for (size_t i = 0; i < text.size(); ++i) {
        // Drops the backslash and keeps the character after it, even another backslash. A single
        // one at the very end stays.
        if (text[i] == '\\' && i + 1 < text.size())
            ++i;
        value += text[i];
    }
    // Requires the end or a slash after the name, so "$HOMEWORK/x" is not expanded. With home
    // "/home/u", "$HOME/Docs" becomes "/home/u/Docs".
    if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
        if (home.empty())
            return std::string();
        value = home + value.substr(5);
    }
    return !value.empty() && value[0] == '/' ? value : std::string();
}

} // namespace

// Reads XDG_DOCUMENTS_DIR from user-dirs.dirs in the configuration folder and falls back to
// Documents under HOME. The result has no trailing slash and is empty when neither source gives a
// usable folder; the folder is not checked for existence.
std::string getUserDocumentsFolder()
{
    const char* homeVariable = std::getenv("HOME");
    std::string home = homeVariable ? homeVariable : "";
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // A relative HOME is treated as unset, since paths built on it would depend on the working
    // directory.
    if (!home.empty() && home[0] != '/')
        home.clear();
    const char* configVariable = std::getenv("XDG_CONFIG_HOME");
    std::string config = configVariable && configVariable[0] == '/' ? configVariable : "";
    if (config.empty() && !home.empty())
        config = home + "/.config";
    std::string documents;
    if (!config.empty()) {
        if (FILE* file = std::fopen((config + "/user-dirs.dirs").c_str(), "r")) {
            char line[4096];
            while (std::fgets(line, sizeof(line), file)) {
                std::string text(line);
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                    text.pop_back();
                const size_t start = text.find_first_not_of(" \t");
                if (start == std::string::npos || text[start] == '#')
                    continue;
                text = text.substr(start);
                const std::string key = "XDG_DOCUMENTS_DIR=";
                // The last matching line wins. An unusable value leaves the result empty, so the
                // default below applies.
                if (text.rfind(key, 0) == 0)
                    documents = userDirValue(text.substr(key.size()), home);
            }
            std::fclose(file);
        }
    }
    if (documents.empty() && !home.empty() && home != "/")
        documents = home + "/Documents";
    while (documents.size() > 1 && documents.back() == '/')
        documents.pop_back();
    // The root folder is not accepted as a documents folder.
    return documents == "/" ? std::string() : documents;
}

} // namespace ZylEngine::Platform
