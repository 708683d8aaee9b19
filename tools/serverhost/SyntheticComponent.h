#pragma once

// A component for exercising the server: an update priority, a busy update cost (a fixed amount
// of CPU work, measured once as the microseconds it takes on an unloaded thread), a number of
// client broadcasts per update, and one value each that everyone and only the owner sees.

#include <string>

#include "Serkala/SimulationObjectComponent.h"

namespace ServerHost {

class SyntheticComponent : public Serkala::SimulationObjectComponent {
public:
    SyntheticComponent() = default;

    static std::string getClassNameStatic() { return "SyntheticComponent"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);
    /// Registers the class with the core's class factory.
    static void registerClass();

    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;

    Serkala::SimulationPriority getUpdatePriority() override { return mPriority; }
    void onUpdateServer(Serkala::SimulationObjectInstance& instance, float seconds,
                        Serkala::ServerCallbackFunctions& callbacks) override;

private:
    Serkala::SimulationPriority mPriority = Serkala::NoUpdate;
    float mCostMicroseconds = 0.0f;
    int mFanOut = 0;
    std::string mLabel;
    std::string mSecret;
};

} // namespace ServerHost
