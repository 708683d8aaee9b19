// Any configuration text through every settings getter of the character program: a value of
// the wrong type gives the default, and nothing throws.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

namespace {

/// The program's object with its configuration set from outside, never started.
class FuzzDemo : public SerkalaCharacterDemo::SerkalaCharacterDemo {
public:
    void setConfiguration(const ZylEngine::Tools::ValueMap& values) { mConfiguration = values; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzDemo* demo = [] {
        Fuzz::quietLog();
        return new FuzzDemo();
    }();
    ZylEngine::Tools::ValueMap values;
    try {
        ZylEngine::Tools::readValueMapFromJSON(std::string(reinterpret_cast<const char*>(data), size), values, true);
    } catch (const ZylEngine::Exception&) {
        return 0;
    }
    demo->setConfiguration(values);
    bool automatic = false;
    ZylEngine::Math::Vector2 resolution;
    demo->getWindowedResolution(automatic, resolution);
    (void)demo->getMusicEnabled();
    (void)demo->getShadowsEnabled();
    (void)demo->getBloomEnabled();
    (void)demo->getBloomIncludeUI();
    (void)demo->getBackdropScene();
    (void)demo->getLinkToken();
    return 0;
}
