// What the creation pages of steps 0 to 4 share: guarded page work and typed record reads.
#pragma once

#include <exception>
#include <string>

#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/LogListener.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace SerkalaCharacterDemo::CreationPages {

/// Runs the work of a page build or a page callback. A constant that the character names and
/// the data lack, or a value of the wrong kind, is logged as an error naming the operation and
/// the lookup's message; the page keeps what it built so far and nothing leaves the GUI callback.
/// True when the work ran to its end.
template <class Work>
bool guarded(const char* operation, Work&& work)
{
    std::string message;
    try {
        work();
        return true;
    } catch (const ZylEngine::Exception& e) {
        message = e.getMessage();
    } catch (const std::exception& e) {
        message = e.what();
    }
    SerkalaCharacterDemo::Get().log(std::string("Exception encountered in CreateCharacterWindow::") + operation +
                                        " - " + message,
                                    ZylEngine::Services::Error);
    return false;
}

/// The text under the key, or the fallback when the key is absent.
inline std::string textOf(const ZylEngine::Tools::ValueMap& record, const std::string& key,
                          const std::string& fallback = "")
{
    auto it = record.find(key);
    return it == record.end() ? fallback : it->second.getAsString();
}

} // namespace SerkalaCharacterDemo::CreationPages
