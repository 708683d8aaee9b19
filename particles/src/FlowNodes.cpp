#include "ZylParticleSystem/FlowNodes.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylParticleSystem/ParticleSystemInstance.h"

namespace ZylParticleSystem {

using ZylEngine::Base::Stream;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;
namespace IO = StreamIO;

FrameQueueData::FrameQueueData() { listValue.setParticleList(&incoming); }

FrameQueueData::FrameQueueData(const FrameQueueData& other)
    : ZylEngine::Base::RefCounted(), incoming(other.incoming), processing(other.processing),
      listValue(other.listValue)
{
    listValue.setParticleList(&incoming);
}

FrameQueueData& FrameQueueData::operator=(const FrameQueueData& other)
{
    incoming = other.incoming;
    processing = other.processing;
    listValue = other.listValue;
    listValue.setParticleList(&incoming);
    return *this;
}

// Frame queue

namespace {
// Asked for every particle that comes back: a length check first, then the bytes.
bool isResetInput(const std::string& name) { return name.size() == 5 && std::memcmp(name.data(), "reset", 5) == 0; }
} // namespace

void FrameQueue::getParticleInputs(AffectorPortList& out) const
{
    out.push_back(particleInput("in"));
    out.push_back(particleInput("reset"));
}

void FrameQueue::getParticleOutputs(AffectorPortList& out) const { out.push_back(particleOutput("out")); }

void FrameQueue::getValueOutputs(AffectorPortList& out) const { out.push_back(valueOutput("list out", "ParticleList")); }

void FrameQueue::setID(const std::string& id)
{
    ParticleAffector::setID(id);
    mDataKey = getOwnerKey() + ".Data";
}

FrameQueueData* FrameQueue::getData(ParticleSystemInstance* instance)
{
    // An instance that was never started holds an empty entry: the variant's "Variant is null".
    const Variant& held = instance->getAffectorValueByKey(mDataKey);
    return dynamic_cast<FrameQueueData*>(held.getRefCounted());
}

void FrameQueue::onStart(ParticleSystemInstance* instance)
{
    instance->setAffectorValue(getOwnerKey(), "Data", Variant(static_cast<ZylEngine::Base::RefCounted*>(new FrameQueueData())));
}

void FrameQueue::onStop(ParticleSystemInstance* instance) { instance->setAffectorValue(getOwnerKey(), "Data", Variant()); }

void FrameQueue::update(ParticleSystemInstance* instance, ZylEngine::Math::AABB&, float dt)
{
    RefPointer<FrameQueueData> data(getData(instance));
    if (!data.isValid())
        return;
    // The lists trade storage instead of copying: incoming starts empty with the capacity the
    // previous step's list had, so returning particles rarely reallocate.
    data->processing.swap(data->incoming);
    data->incoming.clear();
    struct StepScope {
        FrameQueue& queue;
        ~StepScope()
        {
            queue.mStepInstance = nullptr;
            queue.mStepData = nullptr;
        }
    } scope{*this};
    mStepInstance = instance;
    mStepData = data.get();
    if (handsOnInRuns(PortNames::Out)) {
        handOnInRuns(instance, data->processing, dt);
        return;
    }
    // Index walk: particles that come back while this runs go to the incoming list, never here.
    for (size_t i = 0; i < data->processing.size(); ++i) {
        Particle* particle = data->processing[i];
        particle->update(dt);
        callParticleOutput(instance, PortNames::Out, particle, dt);
    }
}

namespace {
/// A run's particles stay in the cache while every node of the graph works through them.
constexpr size_t RunLength = 256;

/// Each run gets its own mark, whichever queue and instance hands it on.
uint16_t nextRunMark()
{
    static std::atomic<uint16_t> last{0};
    return uint16_t(last.fetch_add(1, std::memory_order_relaxed) + 1);
}
} // namespace

void FrameQueue::handOnInRuns(ParticleSystemInstance* instance, const std::vector<Particle*>& particles, float dt)
{
    // Particles that come back while a run travels go to the incoming list, never here.
    size_t begin = 0;
    while (begin < particles.size()) {
        const uint16_t mark = nextRunMark();
        const size_t last = std::min(particles.size(), begin + RunLength);
        size_t end = begin;
        while (end < last) {
            Particle* particle = particles[end];
            // The slots a few places on are asked for early: the vertex fill of the last frame
            // has pushed them out of the nearer caches.
            if (end + 8 < particles.size()) {
                const char* ahead = reinterpret_cast<const char*>(particles[end + 8]);
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + 64);
            }
            // A particle already bearing the mark is listed earlier in this run, or carries
            // the mark from long ago (marks wrap): the run's short list tells which.
            if (particle->getRunMark() == mark &&
                std::find(particles.begin() + std::ptrdiff_t(begin), particles.begin() + std::ptrdiff_t(end),
                          particle) != particles.begin() + std::ptrdiff_t(end))
                break;
            particle->setRunMark(mark);
            particle->update(dt);
            ++end;
        }
        callParticleBatch(instance, PortNames::Out, particles.data() + begin, end - begin, dt);
        begin = end;
    }
}

void FrameQueue::onParticleBatch(ParticleSystemInstance* instance, const std::string& inputName,
                                 Particle* const* particles, size_t count, float)
{
    RefPointer<FrameQueueData> data(instance == mStepInstance && mStepData ? mStepData : getData(instance));
    if (!data.isValid())
        return;
    if (isResetInput(inputName))
        for (size_t i = 0; i < count; ++i)
            particles[i]->setAge(0.0f);
    data->incoming.insert(data->incoming.end(), particles, particles + count);
}

void FrameQueue::onParticleInput(ParticleSystemInstance* instance, const std::string& inputName, Particle* particle,
                                 float)
{
    if (instance == mStepInstance && mStepData) {
        if (isResetInput(inputName))
            particle->setAge(0.0f);
        mStepData->incoming.push_back(particle);
        return;
    }
    RefPointer<FrameQueueData> data(getData(instance));
    if (!data.isValid())
        return;
    if (inputName == "reset")
        particle->setAge(0.0f);
    data->incoming.push_back(particle);
}

const ParticleValue* FrameQueue::onRequestValue(ParticleSystemInstance* instance, const std::string& outputName)
{
    if (outputName != "list out")
        return nullptr;
    FrameQueueData* data = getData(instance);
    return data ? &data->listValue : nullptr;
}

// Splitter

void Splitter::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    for (int i = 1; i <= 4; ++i)
        entries.emplace_back("out" + std::to_string(i), "float", "Output Frequency " + std::to_string(i), "Attributes");
}

void Splitter::setValue(const std::string& key, const Variant& value)
{
    for (int i = 0; i < 4; ++i)
        if (key == "out" + std::to_string(i + 1))
            mFrequencies[i] = value.getAsFloat();
}

Variant Splitter::getValue(const std::string& key) const
{
    for (int i = 0; i < 4; ++i)
        if (key == "out" + std::to_string(i + 1))
            return Variant(mFrequencies[i]);
    return Variant();
}

bool Splitter::verify()
{
    for (int i = 1; i <= 4; ++i)
        if (getParticleOutputCount("out" + std::to_string(i)) == 0)
            return false;
    return true;
}

void Splitter::getParticleOutputs(AffectorPortList& out) const
{
    for (int i = 1; i <= 4; ++i)
        out.push_back(particleOutput("out" + std::to_string(i)));
}

void Splitter::writeStream(Stream& stream)
{
    ParticleAffector::writeStream(stream);
    for (float frequency : mFrequencies)
        IO::writeFloat(stream, frequency);
}

void Splitter::readStream(Stream& stream)
{
    ParticleAffector::readStream(stream);
    for (float& frequency : mFrequencies)
        frequency = IO::readFloat(stream);
}

std::string Splitter::chooseOutput(float r) const { return "out" + std::to_string(chooseOutputIndex(r) + 1); }

int Splitter::chooseOutputIndex(float r) const
{
    float sum = ((mFrequencies[0] + 0.0f) + mFrequencies[1] + mFrequencies[2]) + mFrequencies[3];
    if (sum == 0.0f)
        sum = 0.0001f;
    const float c1 = mFrequencies[0] / sum;
    const float c2 = mFrequencies[1] / sum + c1;
    const float c3 = mFrequencies[2] / sum + c2;
    if (c1 > r)
        return 0;
    if (c2 > r)
        return 1;
    if (c3 > r)
        return 2;
    return 3;
}

void Splitter::onParticleInput(ParticleSystemInstance* instance, const std::string&, Particle* particle, float dt)
{
    callParticleOutput(instance, chooseOutput(particle->getRandom()), particle, dt);
}

void Splitter::onParticleBatch(ParticleSystemInstance* instance, const std::string&, Particle* const* particles,
                               size_t count, float dt)
{
    static const std::string outputs[4] = {"out1", "out2", "out3", "out4"};
    size_t counts[4] = {};
    std::vector<Particle*>* lists[4];
    for (size_t k = 0; k < 4; ++k)
        lists[k] = &batchList(k, count);
    for (size_t i = 0; i < count; ++i) {
        const int k = chooseOutputIndex(particles[i]->getRandom());
        (*lists[k])[counts[k]++] = particles[i];
    }
    for (size_t k = 0; k < 4; ++k)
        callParticleBatch(instance, outputs[k], lists[k]->data(), counts[k], dt);
}

} // namespace ZylParticleSystem
