#include "SyntheticComponent.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

#include "Serkala/ServerCallbackFunctions.h"
#include "Serkala/SimulationObjectInstance.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ClassFactory.h"

namespace ServerHost {

using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// A fixed amount of arithmetic the compiler cannot drop: `steps` dependent multiply-adds.
uint64_t work(uint64_t steps)
{
    uint64_t value = 88172645463325252ull;
    for (uint64_t i = 0; i < steps; ++i) {
        value = value * 6364136223846793005ull + 1442695040888963407ull;
        asm volatile("" : "+r"(value));
    }
    return value;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Steps of `work` per microsecond of this thread's CPU time, measured once: CPU time, not wall
// time, so a preemption during the measurement does not change the amount of work.
double stepsPerMicrosecond()
{
    static const double rate = [] {
        constexpr uint64_t steps = 20000000;
        double best = 0.0;
        for (int round = 0; round < 3; ++round) {
            const double start = threadCpuSeconds();
            work(steps);
            const double seconds = threadCpuSeconds() - start;
            if (seconds > 0.0)
                best = std::max(best, double(steps) / (seconds * 1e6));
        }
        return best > 0.0 ? best : 1000.0;
    }();
    return rate;
}

} // namespace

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
    // A fixed amount of CPU work, the same whether or not the thread is preempted meanwhile (a
    // spin until a wall-clock time did less work the more the thread was preempted).
    if (mCostMicroseconds > 0.0f)
        work(static_cast<uint64_t>(double(mCostMicroseconds) * stepsPerMicrosecond()));
    for (int i = 0; i < mFanOut; ++i)
        callbacks.sendMessageToAllClientInstances(instance, "Synthetic.Tick", ValueMap{{"n", Variant(i)}});
}

} // namespace ServerHost
