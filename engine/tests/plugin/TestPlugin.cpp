/*
 * Provides a loadable plug-in whose exported function creates an extension. On initialize, the
 * extension puts the configuration it received, and a number from an optionally linked library,
 * into a service and adds that to the core for the tests to query. The build sets the plug-in's
 * name through ZYL_TEST_PLUGIN_NAME, and ZYL_TEST_PLUGIN_LINK_DEPENDENCY switches on the call into
 * the other library.
 */
#include "TestPluginService.h"

#include <atomic>

#include "ZylEngine/Base/Extension.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/Variant.h"

#ifdef ZYL_TEST_PLUGIN_LINK_DEPENDENCY
extern "C" int zylTestDependencyValue();
#endif

namespace {

// Shared by the extension objects of this library, so services read the current total, not the
// count at their own creation.
std::atomic<int> sInitializeCount{0};

class TestPluginServiceImpl : public TestPluginService {
public:
    TestPluginServiceImpl(std::string name, ZylEngine::Tools::ValueMap values, int dependencyValue)
        : mName(std::move(name)), mValues(std::move(values)), mDependencyValue(dependencyValue)
    {
    }
    std::string getClassName() const override { return mName + "Service"; }
    const ZylEngine::Tools::ValueMap& getValues() const override { return mValues; }
    int getDependencyValue() const override { return mDependencyValue; }
    int getInitializeCount() const override { return sInitializeCount.load(); }

private:
    std::string mName;
    ZylEngine::Tools::ValueMap mValues;
    int mDependencyValue;
};

class TestPluginExtension : public ZylEngine::Base::Extension {
public:
    // The value "fail" set to true makes initialize throw, as a broken plug-in would.
    void initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap& values) override
    {
        auto fail = values.find("fail");
        // The type is checked before getBool, so a "fail" of another type, such as a string, is
        // ignored.
        if (fail != values.end() && fail->second.getType() == ZylEngine::Tools::Variant::ValueType::Bool &&
            fail->second.getBool())
            throw ZylEngine::Exception(std::string(getName()) + " failed to initialize");
#ifdef ZYL_TEST_PLUGIN_LINK_DEPENDENCY
        const int dependencyValue = zylTestDependencyValue();
#else
        const int dependencyValue = 0;
#endif
        // Comes after the possible throw, so a failed initialize is not counted.
        ++sInitializeCount;
        ZylEngine::Tools::RefPointer<TestPluginService> service(
            new TestPluginServiceImpl(getName(), values, dependencyValue));
        core.addService(service->getClassName(), service);
        service->initialize(core);
    }
    void shutdown(ZylEngine::Core&) override {}
    const char* getDescription() const override { return "Plug-in for the extension manager tests"; }
    const char* getVersion() const override { return "1.0"; }
    const char* getAuthor() const override { return "Zyl"; }
    const char* getName() const override { return ZYL_TEST_PLUGIN_NAME; }
};

} // namespace

// C linkage keeps the symbol name unmangled for lookup by name, and default visibility exports it
// even from a build that hides symbols.
extern "C" __attribute__((visibility("default"))) ZylEngine::Base::Extension* ZylCreatePlugin()
{
    return new TestPluginExtension;
}
