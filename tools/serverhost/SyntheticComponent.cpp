#include "SyntheticComponent.h"

#include <algorithm>
#include <chrono>

#include "Serkala/ServerCallbackFunctions.h"
#include "Serkala/SimulationObjectInstance.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ClassFactory.h"

namespace ServerHost {

using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

void* SyntheticComponent::factory(const ValueMap&) { return new SyntheticComponent(); }

void SyntheticComponent::registerClass()
{
    auto& factory = dynamic_cast<ZylEngine::Services::ClassFactory&>(
        *ZylEngine::Core::Get().getService("ClassFactory"));
    factory.addClass<SyntheticComponent>(getClassNameStatic(), "RefCounted,Object,SimulationObjectComponent");
}

void SyntheticComponent::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("priority", "int", "Priority", "Synthetic", Server);
    entries.emplace_back("cost", "float", "Cost (us)", "Synthetic", Server);
    entries.emplace_back("fan-out", "int", "Broadcasts", "Synthetic", Server);
    entries.emplace_back("label", "text", "Label", "Synthetic", Everyone);
    entries.emplace_back("secret", "text", "Secret", "Synthetic", Owner);
}

void SyntheticComponent::setValue(const std::string& name, const Variant& value)
{
    if (name == "priority")
        mPriority = static_cast<Serkala::SimulationPriority>(std::clamp(value.getAsInteger(), 0, 5));
    else if (name == "cost")
        mCostMicroseconds = std::clamp(value.getAsFloat(), 0.0f, 100000.0f);
    else if (name == "fan-out")
        mFanOut = std::clamp(value.getAsInteger(), 0, 100);
    else if (name == "label")
        mLabel = value.getAsString();
    else if (name == "secret")
        mSecret = value.getAsString();
}

Variant SyntheticComponent::getValue(const std::string& name) const
{
    if (name == "priority")
        return Variant(static_cast<int>(mPriority));
    if (name == "cost")
        return Variant(mCostMicroseconds);
    if (name == "fan-out")
        return Variant(mFanOut);
    if (name == "label")
        return Variant(mLabel);
    if (name == "secret")
        return Variant(mSecret);
    return Variant();
}

void SyntheticComponent::onUpdateServer(Serkala::SimulationObjectInstance& instance, float,
                                        Serkala::ServerCallbackFunctions& callbacks)
{
    if (mCostMicroseconds > 0.0f) {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::nanoseconds(static_cast<long long>(mCostMicroseconds * 1000.0f));
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    for (int i = 0; i < mFanOut; ++i)
        callbacks.sendMessageToAllClientInstances(instance, "Synthetic.Tick", ValueMap{{"n", Variant(i)}});
}

} // namespace ServerHost
