/*
 * Builds and draws a tube around a magic spline, along with its idle and activation particle
 * effects. setPoints tessellates the control points, writes the vertex and index buffers and keeps
 * the ring centres for placing particles. activate starts a run, update advances the effects and
 * the visible start mBegin, and render draws the tube and a light while the run lasts. Particle
 * emitters call back through getLength and _getNewParticleValues, whose answers depend on
 * mFullLength. setPoints has to come before activate, as it decides whether the curve is closed
 * and how long it is.
 */
#include "Serkala/Client/MagicSplineRenderable.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/LightParams.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylParticleSystem/ParticleSystem.h"

namespace Serkala {

using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;
using ZylParticleSystem::ParticleSystem;
using ZylParticleSystem::ParticleSystemInstance;

namespace {

constexpr float Pi = 3.1415927f;
// Twelve floats a vertex: position 3, normal 3, texture coordinate 2 and colour 4, 48 bytes in
// all. buildVertexDeclaration and the values array in setPoints have to agree with it.
constexpr int VertexSize = 48;
/// The most vertices that 16-bit indices can number.
constexpr size_t Max16BitVertices = 65536;

} // namespace

MagicSplineRenderable::MagicSplineRenderable(const std::string& idleEffect, const std::string& activateEffect,
                                             const std::string& activateClosedEffect,
                                             const ZylEngine::Tools::ValueMap&, bool light)
    : mLight(light)
{
    buildVertexDeclaration();
    addRenderFlag("geometry");
    addRenderFlag("translucent");
    addRenderFlag("light");
    mIdleInstance = makeInstance(idleEffect);
    mActivateInstance = makeInstance(activateEffect);
    mActivateClosedInstance = makeInstance(activateClosedEffect);
    if (mIdleInstance)
        startInstance(mIdleInstance.get());
}

MagicSplineRenderable::MagicSplineRenderable(const MagicSplineRenderable& other)
    : ZylEngine::Base::RefCounted(), ZylGraphics::SimpleRenderable(other), mTimer(other.mTimer),
      mRandom(other.mRandom), mParticlePoints(other.mParticlePoints), mBegin(other.mBegin),
      mPreviousBegin(other.mPreviousBegin), mEnd(other.mEnd), mSpeed(other.mSpeed), mLength(other.mLength),
      mFullLength(other.mFullLength), mLight(other.mLight), mClosed(other.mClosed), mState(other.mState),
      mIdleInstance(other.mIdleInstance), mActivateInstance(other.mActivateInstance),
      mActivateClosedInstance(other.mActivateClosedInstance), mTubeRings(other.mTubeRings),
      mTubeSides(other.mTubeSides)
{
}

MagicSplineRenderable& MagicSplineRenderable::operator=(const MagicSplineRenderable& other)
{
    ZylGraphics::SimpleRenderable::operator=(other);
    mTimer = other.mTimer;
    mRandom = other.mRandom;
    mParticlePoints = other.mParticlePoints;
    mBegin = other.mBegin;
    mPreviousBegin = other.mPreviousBegin;
    mEnd = other.mEnd;
    mSpeed = other.mSpeed;
    mLength = other.mLength;
    mFullLength = other.mFullLength;
    mLight = other.mLight;
    mClosed = other.mClosed;
    mState = other.mState;
    mIdleInstance = other.mIdleInstance;
    mActivateInstance = other.mActivateInstance;
    mActivateClosedInstance = other.mActivateClosedInstance;
    mTubeRings = other.mTubeRings;
    mTubeSides = other.mTubeSides;
    return *this;
}

MagicSplineRenderable::~MagicSplineRenderable() = default;

// A null result means no effect, and the users of the instances test for it. An empty name or a
// resource that is no particle system gives null, while a missing resource manager throws.
ZylEngine::Tools::RefPointer<ParticleSystemInstance> MagicSplineRenderable::makeInstance(const std::string& effect)
{
    if (effect.empty())
        return nullptr;
    auto* resources =
        dynamic_cast<ZylEngine::Services::ResourceManager*>(ZylEngine::Core::Get().getService("ResourceManager"));
    if (!resources)
        throw ZylEngine::Exception("MagicSplineRenderable - no resource manager to load " + effect + ".");
    auto* system = dynamic_cast<ParticleSystem*>(
        resources->getFileResource("ParticleSystem", effect, false, ZylEngine::Base::TaskPriorityAverage));
    if (!system)
        return nullptr;
    return ZylEngine::Tools::RefPointer<ParticleSystemInstance>(new ParticleSystemInstance(system));
}

void MagicSplineRenderable::startInstance(ParticleSystemInstance* instance)
{
    if (ParticleSystem* system = instance->getParticleSystem())
        system->start(instance);
    // Starting clears the instance's values, so the renderable is published afterwards.
    ZylEngine::Tools::Variant self;
    // A weak reference, because this object already holds the instance, and a counted one back
    // would keep both alive for good.
    self.setWeakRefCounted(static_cast<ZylEngine::Base::RefCounted*>(this));
    instance->setAffectorValue("MagicSpline", "MagicSpline", self);
}

void MagicSplineRenderable::buildVertexDeclaration()
{
    vertexDeclaration = ZylGraphics::VertexDeclarationRef();
    vertexDeclaration.create();
    if (!vertexDeclaration)
        return;
    // Each offset is the sum of the sizes before it: 12 bytes of position, 12 of normal and 8 of
    // texture coordinate put the colour at 32.
    vertexDeclaration->addComponent(0, ZylGraphics::SemanticPosition, ZylGraphics::ComponentFloat3, 0, 0);
    vertexDeclaration->addComponent(0, ZylGraphics::SemanticNormal, ZylGraphics::ComponentFloat3, 12, 0);
    vertexDeclaration->addComponent(0, ZylGraphics::SemanticTextureCoordinate, ZylGraphics::ComponentFloat2, 24, 0);
    vertexDeclaration->addComponent(0, ZylGraphics::SemanticColor, ZylGraphics::ComponentFloat4, 32, 0);
}

void MagicSplineRenderable::setSplineStart(float value)
{
    if (material)
        material->setFloat("SplineStart", value);
}

// Rebuilds the tube; with fewer than two points the previous one stays untouched. Each curve point
// becomes a ring of sides + 1 vertices, the last repeating the first so that the texture
// coordinate can end at 1 instead of jumping back to 0. With 33 curve points and 8 sides that
// makes 33 * 9 = 297 vertices and 32 * 8 * 6 = 1536 indices.
void MagicSplineRenderable::setPoints(const std::vector<MagicSplinePoint>& points, int sides, int levels, bool closed)
{
    if (points.size() < 2)
        return;
    sides = std::max(sides, 1);
    mClosed = closed;

    MagicSpline spline;
    spline.controlPoints = points;
    // Zero thickness at both ends closes the tube to a point. It is set before tessellate, which
    // leaves end points alone and spreads the taper inwards, and on the spline's own copy, so the
    // caller's points do not change.
    spline.controlPoints.front().thickness = 0.0f;
    spline.controlPoints.back().thickness = 0.0f;
    spline.setClosed(closed);
    spline.tessellate(levels);

    const size_t n = spline.curvePoints.size();
    const size_t ringSize = size_t(sides) + 1;
    const size_t vertexCount = n * ringSize;
    const size_t indexCount = (n - 1) * size_t(sides) * 6;
    if (vertexCount > size_t(INT32_MAX) / VertexSize || indexCount > size_t(INT32_MAX) / 4)
        throw ZylEngine::Exception("MagicSplineRenderable::setPoints - the tube is too large to draw.");
    // Mended: 16-bit indices silently wrapped past 65,536 vertices and drew a torn tube; larger
    // tubes are numbered with 32-bit indices.
    const bool wide = vertexCount > Max16BitVertices;

    bounds.reset();
    mParticlePoints.clear();
    mParticlePoints.reserve(n);
    mLength = 0.0f;

    // A curve rebuilt with the same shape (a moving curve, rebuilt every frame) rewrites its
    // vertices in place and keeps its indices, which depend on the shape alone; new buffers are
    // made only when the tube's size or index width changed.
    const ZylGraphics::IndexType indexType = wide ? ZylGraphics::Index32 : ZylGraphics::Index16;
    // Work goes through local references, and the members change only once everything is written,
    // so failing to create new buffers leaves the old ones in place.
    ZylEngine::Tools::RefPointer<ZylGraphics::VertexBuffer> vertices = vertexBuffer;
    ZylEngine::Tools::RefPointer<ZylGraphics::IndexBuffer> indices = indexBuffer;
    const bool sameShape = vertices && indices && mTubeRings == n && mTubeSides == sides &&
                           vertices->getVertexSize() == unsigned(VertexSize) &&
                           vertices->getVertexCount() == unsigned(vertexCount) &&
                           indices->getIndexCount() == unsigned(indexCount) && indices->getIndexType() == indexType;
    if (!sameShape) {
        auto& buffers = ZylGraphics::BufferManager::Get();
        const int usage = ZylGraphics::BufferUsageWriteOnly | 1;
        vertices = buffers.createVertexBuffer(VertexSize, int(vertexCount), usage);
        indices = buffers.createIndexBuffer(int(indexCount), indexType, usage);
        if (!vertices || !indices)
            throw ZylEngine::Exception("MagicSplineRenderable::setPoints - the renderer made no buffers.");
        mTubeRings = 0;
        mTubeSides = 0;
    }

    // Ring positions of one unit circle, shared by every ring.
    std::vector<std::pair<float, float>> circle(ringSize);
    // Angle 0 points along up and grows towards side: with 4 sides the pairs run (0, 1), (1, 0),
    // (0, -1), (-1, 0) and back to (0, 1), up to rounding.
    for (size_t j = 0; j < ringSize; ++j) {
        const float a = float(j) / float(sides) * Pi * 2.0f;
        circle[j] = {std::sin(a), std::cos(a)};
    }
    // One ring's vertices (position, normal, u v, colour) are gathered and written at once.
    constexpr size_t VertexFloats = VertexSize / sizeof(float);
    std::vector<float> ring(ringSize * VertexFloats);

    vertices->lockStream(ZylGraphics::LockDiscard);
    if (!sameShape)
        indices->lockStream(ZylGraphics::LockDiscard);
    try {
        Matrix m;
        for (size_t i = 0; i < n; ++i) {
            const MagicSplinePoint& p = spline.curvePoints[i];
            const float u = float(i) / float(n);
            spline.getOrientationMatrix(int(i), m);
            const float r = ZylEngine::Math::degToRad(p.rotation);
            // Swings the centre away from the curve by offset, at the angle rotation in the ring's
            // plane: offset 2 and rotation 90 give (2, 0, 0), two units along side.
            const Vector3 c(p.offset * std::sin(r), p.offset * std::cos(r), 0.0f);
            const Vector3 centre = m.transform(c) + p.position;
            mParticlePoints.emplace_back(true, centre, p.colour);
            // The orientation is a rotation (its side and up axes are unit and square to each
            // other), so a ring vertex is the centre plus `thickness` along the ring's direction
            // and its normal is that direction, with the sign of the thickness: no transform or
            // square root for each vertex.
            const Vector3 side = m.rotateVector(Vector3(1.0f, 0.0f, 0.0f));
            const Vector3 up = m.rotateVector(Vector3(0.0f, 1.0f, 0.0f));
            const float t = p.thickness;
            // A ring too thin to have a direction keeps its normal unnormalised, as
            // Vector3::normalize leaves it.
            const float facing = std::fabs(t) > ZylEngine::Math::NormalizeThreshold ? (t < 0.0f ? -1.0f : 1.0f) : t;
            constexpr float Far = std::numeric_limits<float>::max();
            float low[3] = {Far, Far, Far}, high[3] = {-Far, -Far, -Far};
            for (size_t j = 0; j < ringSize; ++j) {
                const float v = float(j) / float(sides);
                const float dx = side.x * circle[j].first + up.x * circle[j].second;
                const float dy = side.y * circle[j].first + up.y * circle[j].second;
                const float dz = side.z * circle[j].first + up.z * circle[j].second;
                const float position[3] = {centre.x + t * dx, centre.y + t * dy, centre.z + t * dz};
                for (int k = 0; k < 3; ++k) {
                    low[k] = std::min(low[k], position[k]);
                    high[k] = std::max(high[k], position[k]);
                }
                float* out = &ring[j * VertexFloats];
                const float values[VertexFloats] = {position[0], position[1], position[2], facing * dx,   facing * dy,
                                                    facing * dz, u,           v,           p.colour.r,    p.colour.g,
                                                    p.colour.b,  p.colour.a};
                std::copy(std::begin(values), std::end(values), out);
            }
            bounds.extend(Vector3(low[0], low[1], low[2]));
            bounds.extend(Vector3(high[0], high[1], high[2]));
            vertices->write(ring.data(), int(ring.size() * sizeof(float)));
            if (i > 0) {
                const Vector3& before = spline.curvePoints[i - 1].position;
                const float dx = p.position.x - before.x, dy = p.position.y - before.y, dz = p.position.z - before.z;
                mLength += static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz)));
                // The length above has to be summed again even when the shape is unchanged; only
                // the indices can be skipped.
                if (sameShape)
                    continue;
                const size_t previous = (i - 1) * ringSize;
                const size_t current = i * ringSize;
                // Two triangles for each side. With 4 sides the first quad between rings 0 and 1
                // is (0, 1, 5) and (5, 1, 6). k + 1 reaches at most the repeated seam vertex, so
                // nothing has to wrap.
                for (size_t k = 0; k < size_t(sides); ++k) {
                    const size_t tri[6] = {previous + k, previous + k + 1, current + k,
                                           current + k,  previous + k + 1, current + k + 1};
                    for (size_t index : tri) {
                        if (wide)
                            indices->writeInt32(int(index));
                        else
                            indices->writeInt16(int(index));
                    }
                }
            }
        }
    } catch (...) {
        // A tube left half written is filled whole at the next build.
        mTubeRings = 0;
        mTubeSides = 0;
        if (vertices->isStreamLocked())
            vertices->unlockStream();
        if (indices->isStreamLocked())
            indices->unlockStream();
        throw;
    }
    vertices->unlockStream();
    if (!sameShape)
        indices->unlockStream();
    // Recorded only after both buffers are complete, as the next build relies on these for its
    // shape test.
    mTubeRings = n;
    mTubeSides = sides;

    vertexBuffer = vertices;
    indexBuffer = indices;
    renderOp.vertexStart = 0;
    renderOp.vertexCount = int32_t(vertexCount);
    renderOp.indexStart = 0;
    renderOp.indexCount = int32_t(indexCount);
    renderOp.indexed = true;
    notifyBoundsChanged();
}

// Starts a run from the beginning. An open curve has its start moved along by update; a closed one
// does not travel, so "SplineStart" goes to 1 at once and a timer ends the run.
void MagicSplineRenderable::activate()
{
    mState = StateActivating;
    mBegin = 0.0f;
    mPreviousBegin = 0.0f;
    if (mClosed) {
        setSplineStart(1.0f);
        mTimer.setTimeRemaining(ClosedActivationTime);
        if (mActivateClosedInstance)
            startInstance(mActivateClosedInstance.get());
    } else if (mActivateInstance) {
        startInstance(mActivateInstance.get());
    }
}

// Stops only the two activation effects; the idle one runs on.
void MagicSplineRenderable::reset()
{
    mState = StateIdle;
    mBegin = 0.0f;
    mPreviousBegin = 0.0f;
    setSplineStart(0.0f);
    for (ParticleSystemInstance* instance : {mActivateInstance.get(), mActivateClosedInstance.get()})
        if (instance && instance->getParticleSystem())
            instance->getParticleSystem()->stop(instance);
}

// The factor that the emitter applies to its rate. With mEnd 1, mBegin 0.25 and a length of 40 the
// idle effect gets 30, while the 1 of full-length mode leaves the rate as it is.
float MagicSplineRenderable::getLength() const { return mFullLength ? 1.0f : (mEnd - mBegin) * mLength; }

void MagicSplineRenderable::update(float dt)
{
    // The flag tells the emitter's callbacks which effect is asking: it has to be false while the
    // idle instance updates and true for the activation instance.
    mFullLength = false;
    if (mIdleInstance)
        mIdleInstance->update(dt);
    ParticleSystemInstance* activation = mClosed ? mActivateClosedInstance.get() : mActivateInstance.get();
    if (activation) {
        mFullLength = true;
        // Runs before mBegin moves, so on an open curve it fills the stretch covered by the step
        // before; on the first update after activate that stretch is empty. It also comes ahead of
        // the state check, so the effect keeps updating once the run is over.
        activation->update(dt);
    }
    if (mState != StateActivating)
        return;
    if (mClosed) {
        if (!mTimer.getObserved() && mTimer.getTimeRemaining() == 0.0f) {
            mState = StateComplete;
            mTimer.setObserved();
        }
        return;
    }
    // The old start is kept so that the next update can fill the stretch between the two with
    // particles. mBegin is a fraction of the curve and mSpeed is in units of length: speed 100 on
    // length 200 for 0.1 s adds 0.05.
    mPreviousBegin = mBegin;
    // Mended: a curve of length 0 divided the speed by zero and wrote NaN into "SplineStart";
    // there is nothing to travel, so it completes at the first step.
    if (mLength > 0.0f)
        mBegin = mBegin + (mSpeed / mLength) * dt;
    else if (dt > 0.0f)
        mBegin = 1.0f;
    // An overflow or a NaN counts as having arrived, so the run still ends and "SplineStart" gets
    // a finite value.
    if (!std::isfinite(mBegin))
        mBegin = 1.0f;
    setSplineStart(mBegin);
    if (mBegin >= 1.0f)
        mState = StateComplete;
}

// Picks the place of one new particle as a fraction of the curve, by effect and by kind of curve;
// an invalid point means that no particle should start.
MagicSplineParticlePoint MagicSplineRenderable::_getNewParticleValues(int index, int count)
{
    float t = 0.0f;
    if (mFullLength) {
        if (mClosed) {
            if (!(mTimer.getTimeRemaining() > 0.0f))
                return MagicSplineParticlePoint();
            t = mRandom.randomRange(mBegin, mEnd);
        } else {
            if (mBegin == mPreviousBegin || count <= 0)
                return MagicSplineParticlePoint();
            // Spreads the batch evenly over the last step: from 0.2 to 0.3, 4 particles start at
            // 0.2, 0.225, 0.25 and 0.275. The end itself is left to the next step, which begins
            // there.
            t = mPreviousBegin + (float(index) / float(count)) * (mBegin - mPreviousBegin);
        }
    } else {
        // During the 0.1 s of a closed ring the idle particles keep to the same range as at
        // any other time.
        t = mRandom.randomRange(mBegin, mEnd);
    }
    return particlePointAt(t);
}

// Interpolates between the stored ring centres. With 10 of them m is 8, so t = 0.3 gives 2.4,
// hence i = 2 and a blend of 0.4 towards centre 3. Fewer than four centres, or a remaining range
// under 0.01, give an invalid point.
MagicSplineParticlePoint MagicSplineRenderable::particlePointAt(float t) const
{
    const int m = int(mParticlePoints.size()) - 2;
    if (m < 2 || mEnd - mBegin < 0.01f)
        return MagicSplineParticlePoint();
    if (t <= 0.0f)
        return mParticlePoints[0];
    if (t >= 1.0f)
        return mParticlePoints[size_t(m)];
    int i = int(std::trunc(float(m) * t));
    i = std::clamp(i, 0, m - 1);
    const float local = (t - float(i) / float(m)) / (1.0f / float(m));
    return mParticlePoints[size_t(i)] * (1.0f - local) + mParticlePoints[size_t(i) + 1] * local;
}

void MagicSplineRenderable::render(ZylGraphics::Renderer& renderer, ZylGraphics::Camera& camera)
{
    if (mState != StateActivating)
        return;

    // The light sits at the head of the previous step. Mended: the head's movement was judged
    // against the lowered begin, so the light went out on the first frame and on every step that
    // moved the head by exactly the lowering; the movement is judged on the real begin.
    const float savedBegin = mBegin;
    // The flag sends a closed curve to the timed branch of _getNewParticleValues. mBegin is
    // lowered only for the lookup and put back before the fade reads it. The lowering keeps the
    // range open near the end: with mEnd 1 and mBegin 0.995 only 0.005 is left, which
    // particlePointAt refuses, but the lowered 0.895 leaves 0.105.
    mFullLength = true;
    mBegin = std::max(mBegin - 0.1f, 0.0f);
    MagicSplineParticlePoint head;
    if (mClosed)
        head = _getNewParticleValues(0, 1);
    else if (savedBegin != mPreviousBegin)
        head = particlePointAt(mPreviousBegin);
    mBegin = savedBegin;
    mFullLength = false;
    if (head.valid) {
        ZylGraphics::LightParams light;
        light.type = ZylGraphics::LightPoint;
        light.range = 250.0f;
        light.position = renderer.getTransform(ZylGraphics::TransformModel) * head.position;
        Color colour = head.colour;
        // On an open curve the light fades in over the first tenth and out over the last: 0.05 and
        // 0.95 both give half the colour.
        if (mBegin < 0.1f)
            colour *= mBegin / 0.1f;
        else if (mBegin > 0.9f)
            colour *= 1.0f - (mBegin - 0.9f) / 0.1f;
        light.diffuse = colour;
        renderer.addLight(light);
    }

    if (vertexBuffer && indexBuffer && renderOp.indexCount > 0) {
        renderer.setBufferConfiguration(vertexDeclaration.get(), vertexBuffer.get(), indexBuffer.get(), nullptr);
        renderer.render(renderOp, material.get());
    }

    for (ParticleSystemInstance* instance :
         {mIdleInstance.get(), mActivateInstance.get(), mActivateClosedInstance.get()})
        if (instance)
            instance->render(renderer, camera);
}

// Only grows the given box, by the effects that exist and by the tube, so clearing it beforehand
// is up to the caller.
void MagicSplineRenderable::getBounds(ZylEngine::Math::AABB& box) const
{
    for (ParticleSystemInstance* instance :
         {mIdleInstance.get(), mActivateInstance.get(), mActivateClosedInstance.get()})
        if (instance)
            box.extend(instance->getBounds());
    box.extend(bounds);
}

} // namespace Serkala
