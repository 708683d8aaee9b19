// The linked account's readers of outside text: a pasted link token (the shape check), a stored
// token (the sealed form opened under a key of its own) and a verify-token answer (the answer map
// read into an account). Nothing may crash, and an accepted paste is short and URL-safe.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "SerkalaCharacterDemo/LinkToken.h"
#include "SerkalaCharacterDemo/SharingTasks.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace SerkalaCharacterDemo;
    static const std::string key = [] {
        Fuzz::quietLog();
        const std::string path = (Fuzz::tempFolder() / "key" / "token.key").string();
        LinkToken::protect("Serkala:1:seed", path);
        return path;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (LinkToken::isWellFormed(text, "Serkala")) {
        if (text.size() > LinkToken::MaximumLength || text.find_first_of(" &%?#=\r\n") != std::string::npos)
            std::abort();
    }

    std::string token;
    if (LinkToken::open(text, key, token) && LinkToken::isProtected(token) && token == text)
        std::abort();

    ZylEngine::Tools::ValueMap answer;
    try {
        ZylEngine::Tools::readValueMapFromJSON(text, answer, true);
    } catch (const ZylEngine::Exception&) {
        return 0;
    }
    ZylEngine::Tools::RefPointer<VerifyTokenTask> task(new VerifyTokenTask("Serkala:1:x"));
    try {
        task->readAnswer(answer);
    } catch (const ZylEngine::Exception&) {
    }
    return 0;
}
