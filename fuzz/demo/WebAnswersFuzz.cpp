// The web API answers as each request task reads them: the body read as the web client reads a
// JSON answer, then the live-data, list and character tasks' readings; and the body as a picture
// (size check before decoding, then PNG or JPEG). Nothing may crash, a kept character has the
// player's template and a vector scale, and no accepted picture is over its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "SerkalaCharacterDemo/ImageDownloads.h"
#include "SerkalaCharacterDemo/WebRequests.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Images/ImageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace SerkalaCharacterDemo;
    using ZylEngine::Tools::RefPointer;
    using ZylEngine::Tools::ValueMap;
    static const bool ready = [] {
        Fuzz::quietLog();
        ZylGraphics::registerImageCodecs();
        return true;
    }();
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);

    ValueMap answer;
    bool json = true;
    try {
        ZylEngine::Tools::readValueMapFromJSON(text, answer, false, false, false);
    } catch (const ZylEngine::Exception&) {
        json = false;
    }
    if (json) {
        RefPointer<GetApplicationUpdatesTask> updates(new GetApplicationUpdatesTask({"a"}, "", {}));
        try {
            updates->readAnswer(answer);
        } catch (const ZylEngine::Exception&) {
        }
        RefPointer<ListNewCharactersTask> list(new ListNewCharactersTask("list-new-characters", "", "", {}));
        try {
            ZylEngine::Tools::ValueList characters;
            list->readCharacters(answer, characters);
            list->readOrder(characters);
        } catch (const ZylEngine::Exception&) {
        }
        if (list->getCharacterOrder().size() > WebApi::MaxListedCharacters)
            std::abort();
        RefPointer<GetCharacterDataTask> character(new GetCharacterDataTask(1, 2, "", {}));
        try {
            character->readAnswer(answer);
        } catch (const ZylEngine::Exception&) {
        }
        if (character->getAnswerRead()) {
            const auto& values = answer.at("values").getMap();
            if (answer.at("template-id").getAsString() != GetCharacterDataTask::PlayerTemplate ||
                values.at("compositor.scale").getType() != ZylEngine::Tools::Variant::ValueType::Vector3)
                std::abort();
        }
    }

    try {
        ZylEngine::IO::MemoryStream stream(data, static_cast<long>(size));
        ZylGraphics::Image image;
        Pictures::decodePNGOrJPEG(stream, image);
        if (image.getWidth() > Pictures::MaxSide || image.getHeight() > Pictures::MaxSide)
            std::abort();
    } catch (const ZylEngine::Exception&) {
    }
    return 0;
}
