#include "ZylParticleSystem/ParticleSystemInstance.h"

#include <algorithm>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylParticleSystem/FlowNodes.h"
#include "ZylParticleSystem/ParticleSystem.h"

namespace ZylParticleSystem {

using ZylEngine::Math::AABB;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::Variant;

namespace {

struct Corner {
    float u, v, x, y;
};
// Two triangles per particle; the shader moves each vertex to its corner of a camera-facing square.
constexpr Corner Corners[6] = {{0, 0, -1, 1}, {0, 1, -1, -1}, {1, 1, 1, -1},
                               {1, 0, 1, 1},  {0, 0, -1, 1},  {1, 1, 1, -1}};
constexpr int VertexFloats = 13;
constexpr int VertexBytes = VertexFloats * 4;


#if defined(__SSE2__)

/// A particle's six vertices as 19 whole 16-byte stores and one 8-byte store, each written
/// once. The 78 floats are the particle's 13-float vertex pattern repeated (position, colour,
/// four corner lanes, rotation, scale) with each vertex's corner filled in: store m carries
/// the pattern from lane 4m mod 13 on, joined bitwise with the corner values of those lanes
/// (the pattern holds zero bits in the corner lanes and the corner table elsewhere).
struct CornerLanes {
    alignas(16) float lanes[20][4];
    constexpr CornerLanes() : lanes()
    {
        for (int f = 0; f < 6 * VertexFloats; ++f) {
            const int lane = f % VertexFloats;
            const Corner& corner = Corners[f / VertexFloats];
            const float values[4] = {corner.u, corner.v, corner.x, corner.y};
            lanes[f / 4][f % 4] = lane >= 7 && lane < 11 ? values[lane - 7] : 0.0f;
        }
    }
};
constexpr CornerLanes CornerTable;

/// Four floats of the repeating pattern from lane 4q + S on (the pattern's registers q and q + 1).
template <int S>
[[gnu::always_inline]] inline __m128 patternFrom(__m128 low, __m128 high)
{
    if constexpr (S == 0)
        return low;
    else
        return _mm_castsi128_ps(_mm_or_si128(_mm_srli_si128(_mm_castps_si128(low), 4 * S),
                                             _mm_slli_si128(_mm_castps_si128(high), 16 - 4 * S)));
}

[[gnu::always_inline]] inline void fillVertices(const Particle& particle, float* out)
{
    const Vector3 p = particle.getPosition();
    const ZylEngine::Math::Color c = particle.getColor();
    const float rotation = particle.getBillboardRotation();
    const float scale = particle.getScale();
    // The pattern's lanes 0-15: x y z r | g b a 0 | 0 0 0 rotation | scale x y z (13-15 wrap).
    const __m128 r0 = _mm_setr_ps(p.x, p.y, p.z, c.r);
    const __m128 r1 = _mm_setr_ps(c.g, c.b, c.a, 0.0f);
    const __m128 r2 = _mm_setr_ps(0.0f, 0.0f, 0.0f, rotation);
    const __m128 r3 = _mm_setr_ps(scale, p.x, p.y, p.z);
    const __m128 from3 = patternFrom<3>(r0, r1), from7 = patternFrom<3>(r1, r2), from11 = patternFrom<3>(r2, r3);
    auto store = [out](int m, __m128 pattern) {
        _mm_storeu_ps(out + 4 * m, _mm_or_ps(pattern, _mm_load_ps(CornerTable.lanes[m])));
    };
    // Store m starts at lane 4m mod 13: 0 4 8 12 3 7 11 2 6 10 1 5 9 0 4 8 12 3 7, then 11.
    store(0, r0);
    store(1, r1);
    store(2, r2);
    store(3, r3);
    store(4, from3);
    store(5, from7);
    store(6, from11);
    store(7, patternFrom<2>(r0, r1));
    store(8, patternFrom<2>(r1, r2));
    store(9, patternFrom<2>(r2, r3));
    store(10, patternFrom<1>(r0, r1));
    store(11, patternFrom<1>(r1, r2));
    store(12, patternFrom<1>(r2, r3));
    store(13, r0);
    store(14, r1);
    store(15, r2);
    store(16, r3);
    store(17, from3);
    store(18, from7);
    // Floats 76 and 77: the last vertex's rotation and scale.
    _mm_storel_pi(reinterpret_cast<__m64*>(out + 76), from11);
}

#else

[[gnu::always_inline]] inline void fillVertices(const Particle& particle, float* out)
{
    // Copies first: the stores below could otherwise alias the particle and force reloads.
    const Vector3 p = particle.getPosition();
    const ZylEngine::Math::Color c = particle.getColor();
    const float rotation = particle.getBillboardRotation();
    const float scale = particle.getScale();
    const float shared[7] = {p.x, p.y, p.z, c.r, c.g, c.b, c.a};
    for (const Corner& corner : Corners) {
        for (float value : shared)
            *out++ = value;
        *out++ = corner.u;
        *out++ = corner.v;
        *out++ = corner.x;
        *out++ = corner.y;
        *out++ = rotation;
        *out++ = scale;
    }
}

#endif

} // namespace

ParticleSetInstance::ParticleSetInstance() = default;

int ParticleSetInstance::prepareBillboards(int slots)
{
    int vertexSize = VertexBytes;
    mVertexDeclaration = ZylGraphics::VertexDeclarationRef();
    mVertexDeclaration.create();
    if (ZylGraphics::VertexDeclaration* declaration = mVertexDeclaration.get()) {
        declaration->addComponent(0, ZylGraphics::SemanticPosition, ZylGraphics::ComponentFloat3, 0, 0);
        declaration->addComponent(0, ZylGraphics::SemanticColor, ZylGraphics::ComponentFloat4, 12, 0);
        declaration->addComponent(0, ZylGraphics::SemanticTextureCoordinate, ZylGraphics::ComponentFloat2, 28, 0);
        declaration->addComponent(0, ZylGraphics::SemanticTextureCoordinate, ZylGraphics::ComponentFloat2, 36, 1);
        declaration->addComponent(0, ZylGraphics::SemanticTextureCoordinate, ZylGraphics::ComponentFloat2, 44, 2);
        vertexSize = declaration->getVertexSize();
    }
    mParticles.assign(size_t(slots > 0 ? slots : 0), Particle());
    for (Particle& particle : mParticles)
        particle.reset(mRandom);
    mVertexBuffer = nullptr;
    if (slots > 0)
        mVertexBuffer = ZylGraphics::BufferManager::Get().createVertexBuffer(
            vertexSize, 6 * slots, ZylGraphics::BufferUsageDynamic | ZylGraphics::BufferUsageWriteOnly);
    return vertexSize;
}

int ParticleSetInstance::takeEmissionCount(float perSecond, float dt)
{
    float total = perSecond * dt + mEmissionAccumulator;
    if (!(total > -1.0e9f && total < 1.0e9f))
        total = total >= 1.0e9f ? 1.0e9f : 0.0f;
    const int count = int(total);
    mEmissionAccumulator = total - float(count);
    return count;
}

bool ParticleSetInstance::writeParticle(Particle* particle, ZylGraphics::VertexBuffer* buffer)
{
    // Mended: a set whose slots grew without a new buffer wrote past the buffer's end; a
    // particle that does not fit is left out.
    if (uint64_t(buffer->getWrittenBytes()) + 6u * VertexBytes > buffer->getSizeInBytes())
        return false;
    float vertices[6 * VertexFloats];
    fillVertices(*particle, vertices);
    buffer->write(vertices, int(sizeof(vertices)));
    return true;
}

void ParticleSetInstance::render(ZylGraphics::Renderer& renderer)
{
    if (!mVertexBuffer.isValid())
        return;
    ZylGraphics::VertexBuffer* buffer = mVertexBuffer.get();
    // Written straight into the locked memory, at most as many particles as the buffer holds;
    // fewer vertices than the buffer holds are normal here.
    auto* out = static_cast<float*>(buffer->lock(ZylGraphics::LockDiscard));
    const size_t capacity = buffer->getVertexSize() == VertexBytes ? buffer->getVertexCount() / 6 : 0;
    int active = 0;
    for (Particle& particle : mParticles) {
        if (!particle.getActive())
            continue;
        if (size_t(active) >= capacity || !out)
            break;
        float* target = out + size_t(active) * 6 * VertexFloats;
        // The lines eight particles ahead are asked for early, for writing.
        const char* ahead = reinterpret_cast<const char*>(target) + 8 * VertexBytes * 6;
        for (int line = 0; line < 5; ++line)
            __builtin_prefetch(ahead + line * 64, 1);
        fillVertices(particle, target);
        ++active;
    }
    buffer->unlock();
    if (active == 0)
        return;
    mRenderOp = ZylGraphics::RenderOp();
    mRenderOp.vertexStart = 0;
    mRenderOp.vertexCount = 6 * active;
    mRenderOp.subMaterialIndex = 0;
    mRenderOp.indexed = false;
    mRenderOp.primitiveType = ZylGraphics::PrimitiveTriangleList;
    renderer.setVertexDeclaration(mVertexDeclaration.get());
    renderer.setVertexBuffer(buffer);
    renderer.setIndexBuffer(nullptr);
    renderer.render(mRenderOp, mMaterial.get());
}

// Instances

ParticleSystemInstance::ParticleSystemInstance(ParticleSystem* system)
    : ZylGraphics::Renderable(std::string()), mParticleSystem(system),
      mBounds(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f))
{
    addRenderFlag("geometry");
    addRenderFlag("translucent");
}

ParticleSystemInstance::ParticleSystemInstance(const ParticleSystemInstance& other)
    : ZylEngine::Base::RefCounted(), ZylGraphics::Renderable(other), mParticleSystem(other.mParticleSystem),
      mParticleSets(other.mParticleSets), mAffectorValues(other.mAffectorValues), mValues(other.mValues),
      mBounds(other.mBounds), mActive(other.mActive)
{
    // Mended: the frame queues' lists were shared with the original and named its particles, so
    // the copy's next step walked particles that went with the original (a use after free once
    // it was gone). Each queue of the copy now lists the copy's own particles, slot for slot.
    std::unordered_map<const Particle*, Particle*> slots;
    for (auto& [id, set] : mParticleSets) {
        auto from = other.mParticleSets.find(id);
        if (from == other.mParticleSets.end())
            continue;
        const size_t n = std::min(set.mParticles.size(), from->second.mParticles.size());
        for (size_t i = 0; i < n; ++i)
            slots.emplace(&from->second.mParticles[i], &set.mParticles[i]);
    }
    auto remap = [&slots](const std::vector<Particle*>& from, std::vector<Particle*>& to) {
        to.reserve(from.size());
        for (Particle* particle : from)
            if (auto found = slots.find(particle); found != slots.end())
                to.push_back(found->second);
    };
    for (auto& [key, value] : mAffectorValues) {
        auto* queue = value.isRefCounted() ? dynamic_cast<FrameQueueData*>(value.getRefCounted()) : nullptr;
        if (!queue)
            continue;
        ZylEngine::Tools::RefPointer<FrameQueueData> own(new FrameQueueData());
        remap(queue->incoming, own->incoming);
        remap(queue->processing, own->processing);
        value = Variant(static_cast<ZylEngine::Base::RefCounted*>(own.get()));
    }
}

ParticleSystemInstance::~ParticleSystemInstance() = default;

void ParticleSystemInstance::update(float dt)
{
    if (mParticleSystem.isValid() && mActive)
        mParticleSystem->simulate(this, dt > 0.1f ? 0.1f : dt);
    if (ZylGraphics::SceneNode* owner = getOwner())
        owner->flagBoundsDirty();
}

void ParticleSystemInstance::render(ZylGraphics::Renderer& renderer, ZylGraphics::Camera&)
{
    if (!mParticleSystem.isValid() || !mActive)
        return;
    for (auto& [id, set] : mParticleSets)
        set.render(renderer);
}

ParticleSetInstance& ParticleSystemInstance::getParticleSet(const ZylEngine::Platform::Guid& id)
{
    auto it = mParticleSets.find(id);
    if (it != mParticleSets.end())
        return it->second;
    ParticleSetInstance& set = mParticleSets[id];
    if (mParticleSystem.isValid() && mParticleSystem->isSeeded()) {
        // Each emitter's generator gets its own stream, repeatable for a seeded system.
        unsigned int seed = mParticleSystem->getSeed();
        for (int i = 0; i < 16; ++i)
            seed = seed * 31u + id.getBytes()[i];
        set.getRandom().seed(seed);
    }
    return set;
}

void ParticleSystemInstance::setParticleSystem(ParticleSystem* system) { mParticleSystem = system; }

void ParticleSystemInstance::clear()
{
    mParticleSets.clear();
    mAffectorValues.clear();
}

const Variant& ParticleSystemInstance::getAffectorValue(const std::string& owner, const std::string& name)
{
    return mAffectorValues[owner + "." + name];
}

const Variant* ParticleSystemInstance::findAffectorValue(const std::string& owner, const std::string& name) const
{
    auto it = mAffectorValues.find(owner + "." + name);
    return it == mAffectorValues.end() ? nullptr : &it->second;
}

void ParticleSystemInstance::setAffectorValue(const std::string& owner, const std::string& name, const Variant& value)
{
    mAffectorValues[owner + "." + name] = value;
}

const Variant* ParticleSystemInstance::getValue(const std::string& name) const
{
    auto it = mValues.find(name);
    return it == mValues.end() ? nullptr : &it->second;
}

void ParticleSystemInstance::setValue(const std::string& name, const Variant& value) { mValues[name] = value; }

int ParticleSystemInstance::getActiveParticleCount() const
{
    int count = 0;
    for (const auto& [id, set] : mParticleSets)
        for (const Particle& particle : set.mParticles)
            count += particle.getActive() ? 1 : 0;
    return count;
}

} // namespace ZylParticleSystem
