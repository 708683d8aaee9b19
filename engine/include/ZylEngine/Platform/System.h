#pragma once

#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Platform/DesktopProvider.h"

#include <cstdint>
#include <string>

namespace ZylEngine::Platform {

// Clipboard (main thread). Nothing happens while no clipboard window is set.
void setClipboardHandle(void* window);
/// Replaces `text` with the clipboard's text when there is some; otherwise leaves it.
void getClipboardText(std::string& text);
void setClipboardText(const std::string& text);

// Shell and desktop. Both run `xdg-open` without a shell; they accept only http/https
// addresses and existing folders, log a refusal, and return true when the request was
// handed over.
bool OpenURL(const std::string& url);
/// The user's documents folder as `xdg-user-dir DOCUMENTS` names it: XDG_DOCUMENTS_DIR from
/// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config) with $HOME expanded, else
/// $HOME/Documents. Empty when neither can be told (no usable $HOME); never "/".
std::string getUserDocumentsFolder();
bool OpenFileBrowser(const std::string& path);
/// Moves a file or folder to the user's trash ($XDG_DATA_HOME/Trash, freedesktop rules).
/// Never deletes it outright: on failure the item stays where it was, the failure is
/// logged and false returned.
bool moveFileToRecycleBin(std::string path);
/// Through the window layer when there is one; otherwise caption and text go to stderr
/// (and the log) and the call returns at once.
void showMessageBox(const std::string& caption, const std::string& text);
Math::Vector2 getPrimaryDisplayResolution();
Math::Vector2 getDesktopAreaResolution();

// Cryptographic random numbers from the kernel (getrandom).
uint32_t getCryptographicRandomInt32();
uint64_t getCryptographicRandomInt64();
/// `length` characters drawn uniformly from `alphabet`; empty for a length below 1 or an
/// empty alphabet.
std::string getCryptographicRandomString(int length, const std::string& alphabet);

// Byte order between network (big-endian) and host.
uint16_t NetworkToHost16(uint16_t value);
uint32_t NetworkToHost32(uint32_t value);
uint16_t HostToNetwork16(uint16_t value);
uint32_t HostToNetwork32(uint32_t value);

/// Hands the free memory the heap keeps back to the system, from every thread's part of it.
/// Freed memory otherwise stays resident: memory that worker threads allocated and another
/// thread freed is rarely given back by itself. For callers that have just dropped a large
/// set of data (pages leaving a scene); it takes a few milliseconds, not for every frame.
void releaseFreeMemory();

/// Byte-wise ordering for sorting string lists: true when a sorts before b.
bool StringListSort(const std::string& a, const std::string& b);

} // namespace ZylEngine::Platform
