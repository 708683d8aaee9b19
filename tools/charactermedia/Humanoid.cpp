// The veskari part meshes: lofted surfaces per limb, skinned to the character skeleton with
// two-bone weights near the joints, and the preview-scene meshes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "BodyAtlas.h"
#include "CharacterMedia.h"

namespace CharacterMedia {

namespace {

constexpr float Pi = 3.14159265358979f;

float clamp01(float v)
{
    return std::max(0.0f, std::min(1.0f, v));
}

float smooth(float a, float b, float t)
{
    t = clamp01(t);
    t = t * t * (3.0f - 2.0f * t);
    return a + (b - a) * t;
}

Vector3 cross(const Vector3& a, const Vector3& b)
{
    return a.crossProduct(b);
}

Vector3 unit(Vector3 v)
{
    const float l = v.length();
    return l > 1e-7f ? v * (1.0f / l) : Vector3(0, 1, 0);
}

/// What a vertex belongs to, for the morphs.
enum class Region { Torso, Limb, Tail, Ear, Muzzle, Other };

struct Vtx {
    Vector3 p;
    Vector3 n;
    float u = 0, v = 0;
    int bone[2] = {0, 0};
    float weight[2] = {1, 0};
    Region region = Region::Other;
    Vector3 centre;   // centre of the vertex's ring (or shape)
    Vector3 axis;     // direction of the part at the vertex
    float along = 0;  // 0 at the part's root, 1 at its tip
};

using UVRect = BodyAtlas::Rect;

const UVRect Whole{0.0f, 0.0f, 1.0f, 1.0f};

struct Surface {
    std::vector<Vtx> vertices;
    std::vector<uint32_t> indices;

    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        tri(a, c, b);
        tri(b, c, d);
    }
    void tri(uint32_t a, uint32_t b, uint32_t c)
    {
        const Vector3 e = cross(vertices[b].p - vertices[a].p, vertices[c].p - vertices[a].p);
        if (e.length() < 1e-6f)
            return; // collapsed at a pole
        // Counter-clockwise seen from outside: the winding agrees with the vertex normals.
        if (e.dotProduct(vertices[a].n + vertices[b].n + vertices[c].n) < 0.0f)
            std::swap(b, c);
        indices.insert(indices.end(), {a, b, c});
    }
};

using Weights = std::function<void(Vtx&)>;

void setWeights(Vtx& v, int a, float wa, int b)
{
    if (wa >= 0.999f || a == b) {
        v.bone[0] = a;
        v.weight[0] = 1.0f;
        v.bone[1] = a;
        v.weight[1] = 0.0f;
        return;
    }
    v.bone[0] = a;
    v.weight[0] = wa;
    v.bone[1] = b;
    v.weight[1] = 1.0f - wa;
}

Weights single(const std::string& bone)
{
    const int b = boneIndex(bone);
    return [b](Vtx& v) { setWeights(v, b, 1.0f, b); };
}

// ---- Chains: lofted tubes along joint polylines ----

struct ChainPoint {
    Vector3 p;
    const char* bone; // governs the segment from this point to the next
    float rx, rz;     // radii across (e1) and front-to-back (e2)
};

struct Chain {
    std::vector<ChainPoint> points; // the last point only ends the chain
    Vector3 reference{0, 0, 1};     // the direction e2 leans to
    float blendZone = 1.6f;         // distance either side of a joint with two bones
    int ringsPerUnit = 1;
    int minRingsPerSegment = 3;
    int segments = 16;
    bool capStart = true, capEnd = true;
    float scaleRadius = 1.0f, addRadius = 0.0f;
    Region region = Region::Limb;
    UVRect uv = Whole;
    /// Extra radius by height (a skirt's flare), added to both radii.
    std::function<float(const Vector3&)> flare;
};

void chainWeights(const Chain& chain, const std::vector<float>& lengths, float at, Vtx& v)
{
    // The joints are the inner points where the governing bone changes.
    float position = 0.0f;
    const size_t count = chain.points.size() - 1;
    size_t segment = 0;
    for (; segment + 1 < count && at > position + lengths[segment]; ++segment)
        position += lengths[segment];
    const int here = boneIndex(chain.points[segment].bone);
    const float into = at - position;
    const float zone = chain.blendZone;
    if (segment > 0 && into < zone) {
        const int before = boneIndex(chain.points[segment - 1].bone);
        const float w = 0.5f + 0.5f * clamp01(into / zone);
        setWeights(v, here, w, before);
        return;
    }
    if (segment + 1 < count && lengths[segment] - into < zone) {
        const int after = boneIndex(chain.points[segment + 1].bone);
        const float w = 0.5f + 0.5f * clamp01((lengths[segment] - into) / zone);
        setWeights(v, here, w, after);
        return;
    }
    setWeights(v, here, 1.0f, here);
}

void loft(Surface& s, const Chain& chain)
{
    const size_t count = chain.points.size() - 1;
    std::vector<float> lengths;
    float total = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        lengths.push_back((chain.points[i + 1].p - chain.points[i].p).length());
        total += lengths.back();
    }
    struct Ring {
        Vector3 c, t;
        float rx, rz, at;
    };
    std::vector<Ring> rings;
    float position = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        const ChainPoint& a = chain.points[i];
        const ChainPoint& b = chain.points[i + 1];
        const int steps = std::max(chain.minRingsPerSegment, int(std::ceil(lengths[i] * float(chain.ringsPerUnit))));
        for (int k = (i == 0 ? 0 : 1); k <= steps; ++k) {
            const float f = float(k) / float(steps);
            Ring r;
            r.c = a.p + (b.p - a.p) * f;
            // The tangent turns smoothly through each joint.
            Vector3 t = unit(b.p - a.p);
            if (f < 0.5f && i > 0)
                t = unit(t * (0.5f + f) + unit(a.p - chain.points[i - 1].p) * (0.5f - f));
            if (f > 0.5f && i + 1 < count)
                t = unit(t * (1.5f - f) + unit(chain.points[i + 2].p - b.p) * (f - 0.5f));
            r.t = t;
            r.rx = smooth(a.rx, b.rx, f) * chain.scaleRadius + chain.addRadius;
            r.rz = smooth(a.rz, b.rz, f) * chain.scaleRadius + chain.addRadius;
            if (chain.flare) {
                r.rx += chain.flare(r.c);
                r.rz += chain.flare(r.c);
            }
            r.at = position + lengths[i] * f;
            rings.push_back(r);
        }
        position += lengths[i];
    }

    const int n = chain.segments;
    const uint32_t base = uint32_t(s.vertices.size());
    for (const Ring& r : rings) {
        const Vector3 e2 = unit(chain.reference - r.t * r.t.dotProduct(chain.reference));
        const Vector3 e1 = unit(cross(e2, r.t));
        for (int j = 0; j <= n; ++j) {
            const float phi = 2.0f * Pi * float(j) / float(n);
            const float c = std::cos(phi), sn = std::sin(phi);
            Vtx v;
            v.p = r.c + e1 * (r.rx * c) + e2 * (r.rz * sn);
            v.n = unit(e1 * (c / std::max(r.rx, 0.01f)) + e2 * (sn / std::max(r.rz, 0.01f)));
            v.u = chain.uv.u(float(j) / float(n));
            v.v = chain.uv.v(r.at / total);
            v.region = chain.region;
            v.centre = r.c;
            v.axis = r.t;
            v.along = r.at / total;
            chainWeights(chain, lengths, r.at, v);
            s.vertices.push_back(v);
        }
    }
    const uint32_t stride = uint32_t(n + 1);
    for (uint32_t i = 0; i + 1 < rings.size(); ++i)
        for (uint32_t j = 0; j < uint32_t(n); ++j) {
            const uint32_t a = base + i * stride + j;
            s.quad(a, a + 1, a + stride, a + stride + 1);
        }
    auto cap = [&](size_t ringIndex, float direction) {
        const Ring& r = rings[ringIndex];
        Vtx centre = s.vertices[base + ringIndex * stride];
        centre.p = r.c + r.t * (direction * 0.35f * std::min(r.rx, r.rz));
        centre.n = r.t * direction;
        centre.u = chain.uv.u(0.5f);
        const uint32_t at = uint32_t(s.vertices.size());
        s.vertices.push_back(centre);
        for (uint32_t j = 0; j < uint32_t(n); ++j) {
            const uint32_t a = base + uint32_t(ringIndex) * stride + j;
            // Cap triangles take the cap's normal for their winding.
            const Vector3 e = cross(s.vertices[a + 1].p - s.vertices[a].p, centre.p - s.vertices[a].p);
            if (e.dotProduct(centre.n) >= 0.0f)
                s.indices.insert(s.indices.end(), {a, a + 1, at});
            else
                s.indices.insert(s.indices.end(), {a + 1, a, at});
        }
    };
    if (chain.capStart)
        cap(0, -1.0f);
    if (chain.capEnd)
        cap(rings.size() - 1, 1.0f);
}

// ---- Ellipsoids and parts of them ----

struct Ellipsoid {
    Vector3 centre;
    Vector3 radii;
    int rings = 12, segments = 16;
    float thetaMax = Pi;                              // from the top pole
    std::function<float(float phi)> thetaLimit;       // per direction, overrides thetaMax
    float phi0 = 0.0f, phi1 = 2.0f * Pi;              // phi = 0 at +X, pi/2 at +Z (front)
    float stretchBelow = 1.0f;                        // lengthens the half below the equator
    Region region = Region::Other;
    UVRect uv = Whole;
    bool frontProjection = false;                     // uv from x and y (eyes)
    Weights weights;
};

void ellipsoid(Surface& s, const Ellipsoid& e)
{
    const uint32_t base = uint32_t(s.vertices.size());
    const uint32_t stride = uint32_t(e.segments + 1);
    for (int i = 0; i <= e.rings; ++i) {
        for (int j = 0; j <= e.segments; ++j) {
            const float phi = e.phi0 + (e.phi1 - e.phi0) * float(j) / float(e.segments);
            const float limit = e.thetaLimit ? e.thetaLimit(phi) : e.thetaMax;
            const float theta = limit * float(i) / float(e.rings);
            const Vector3 d(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            Vtx v;
            const float below = d.y < 0.0f ? e.stretchBelow : 1.0f;
            v.p = e.centre + Vector3(d.x * e.radii.x, d.y * e.radii.y * below, d.z * e.radii.z);
            v.n = unit(Vector3(d.x / e.radii.x, d.y / (e.radii.y * below), d.z / e.radii.z));
            if (e.frontProjection) {
                v.u = e.uv.u(0.5f + 0.5f * d.x);
                v.v = e.uv.v(0.5f - 0.5f * d.y);
            } else {
                v.u = e.uv.u(float(j) / float(e.segments));
                v.v = e.uv.v(float(i) / float(e.rings));
            }
            v.region = e.region;
            v.centre = e.centre;
            v.axis = Vector3(0, 1, 0);
            v.along = float(i) / float(e.rings);
            if (e.weights)
                e.weights(v);
            s.vertices.push_back(v);
        }
    }
    for (uint32_t i = 0; i < uint32_t(e.rings); ++i)
        for (uint32_t j = 0; j < uint32_t(e.segments); ++j) {
            const uint32_t a = base + i * stride + j;
            s.quad(a, a + 1, a + stride, a + stride + 1);
        }
}

// ---- The body ----

struct TorsoKey {
    float y, rx, rz, z;
};

const std::vector<TorsoKey>& torsoProfile(bool male)
{
    static const std::vector<TorsoKey> female = {
        {29.0f, 4.5f, 3.6f, 0.0f},  {31.0f, 6.0f, 4.2f, -0.2f}, {34.0f, 6.6f, 4.6f, -0.4f}, {38.0f, 5.6f, 4.0f, 0.0f},
        {42.0f, 4.4f, 3.3f, 0.1f},  {46.0f, 5.0f, 3.6f, 0.4f},  {49.0f, 5.6f, 4.3f, 0.8f},  {52.0f, 5.8f, 3.8f, 0.3f},
        {54.5f, 5.2f, 3.2f, 0.0f},  {56.5f, 2.8f, 2.4f, 0.2f},  {58.0f, 2.1f, 2.0f, 0.3f},  {61.0f, 2.0f, 2.0f, 0.5f},
    };
    static const std::vector<TorsoKey> maleProfile = {
        {29.0f, 4.3f, 3.4f, 0.0f},  {31.0f, 5.6f, 4.0f, -0.2f}, {34.0f, 6.3f, 4.2f, -0.2f}, {38.0f, 5.7f, 4.0f, 0.0f},
        {42.0f, 5.2f, 3.8f, 0.1f},  {46.0f, 5.9f, 4.0f, 0.3f},  {49.0f, 6.6f, 4.3f, 0.5f},  {52.0f, 7.0f, 4.0f, 0.2f},
        {54.5f, 6.2f, 3.4f, 0.0f},  {56.5f, 3.2f, 2.7f, 0.2f},  {58.0f, 2.5f, 2.3f, 0.3f},  {61.0f, 2.3f, 2.2f, 0.5f},
    };
    return male ? maleProfile : female;
}

/// The torso as a chain with one point per profile key; the bones follow the spine joints.
Chain torsoChain(bool male, float fromY, float toY)
{
    const auto& profile = torsoProfile(male);
    auto boneAt = [](float y) -> const char* {
        if (y < 42.0f)
            return "Hips";
        if (y < 50.0f)
            return "Spine";
        if (y < 57.0f)
            return "Chest";
        if (y < 60.0f)
            return "Neck";
        return "Head";
    };
    auto sample = [&](float y) {
        size_t i = 0;
        while (i + 2 < profile.size() && y > profile[i + 1].y)
            ++i;
        const TorsoKey& a = profile[i];
        const TorsoKey& b = profile[i + 1];
        const float f = (y - a.y) / (b.y - a.y);
        return TorsoKey{y, smooth(a.rx, b.rx, f), smooth(a.rz, b.rz, f), smooth(a.z, b.z, f)};
    };
    Chain chain;
    chain.region = Region::Torso;
    chain.uv = BodyAtlas::Torso;
    chain.segments = 24;
    chain.minRingsPerSegment = 1;
    chain.blendZone = 2.0f;
    // Points at every unit of height, plus the joint heights so that bones change at joints.
    std::vector<float> heights;
    for (float y = fromY; y < toY - 0.01f; y += 1.0f)
        heights.push_back(y);
    for (float joint : {42.0f, 50.0f, 57.0f, 60.0f})
        if (joint > fromY && joint < toY)
            heights.push_back(joint);
    heights.push_back(toY);
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end(),
                              [](float a, float b) { return std::fabs(a - b) < 0.3f; }),
                  heights.end());
    for (float y : heights) {
        const TorsoKey k = sample(std::max(profile.front().y, y));
        chain.points.push_back({Vector3(0, y, k.z), boneAt(y + 0.01f), k.rx, k.rz});
    }
    return chain;
}

/// Arms are chains from inside the chest to the finger tips; sign picks the side.
Chain armChain(bool male, float sign)
{
    const float m = male ? 1.15f : 1.0f;
    const bool left = sign > 0.0f;
    Chain chain;
    chain.points = {
        {Vector3(1.0f * sign, 54.6f, 0), "Chest", 2.2f * m, 2.0f * m},
        {Vector3(2.5f * sign, 54.0f, 0), left ? "ShoulderL" : "ShoulderR", 2.0f * m, 1.9f * m},
        {Vector3(6.0f * sign, 54.0f, 0), left ? "UpperArmL" : "UpperArmR", 1.6f * m, 1.6f * m},
        {Vector3(14.5f * sign, 49.0f, 0), left ? "LowerArmL" : "LowerArmR", 1.1f * m, 1.15f * m},
        {Vector3(22.5f * sign, 44.0f, 0), left ? "HandL" : "HandR", 0.6f * m, 0.8f * m},
        {Vector3(24.5f * sign, 42.8f, 0.2f), left ? "HandL" : "HandR", 0.5f * m, 1.1f * m},
        {Vector3(26.5f * sign, 41.6f, 0.3f), left ? "HandL" : "HandR", 0.25f, 0.35f},
    };
    chain.region = Region::Limb;
    chain.uv = BodyAtlas::Arm;
    chain.blendZone = 1.3f;
    return chain;
}

Chain legChain(bool male, float sign)
{
    const bool left = sign > 0.0f;
    const float thigh = male ? 2.7f : 2.9f;
    const float calf = male ? 1.8f : 1.6f;
    Chain chain;
    chain.points = {
        {Vector3(3.4f * sign, 37.5f, 0), "Hips", 2.2f, 2.6f},
        {Vector3(4.0f * sign, 35.0f, 0), left ? "UpperLegL" : "UpperLegR", thigh, thigh + 0.1f},
        {Vector3(4.0f * sign, 27.0f, 0.1f), left ? "UpperLegL" : "UpperLegR", thigh - 0.6f, thigh - 0.5f},
        {Vector3(4.0f * sign, 19.0f, 0.1f), left ? "LowerLegL" : "LowerLegR", 1.6f, 1.7f},
        {Vector3(4.0f * sign, 13.0f, -0.2f), left ? "LowerLegL" : "LowerLegR", calf, calf + 0.2f},
        {Vector3(4.0f * sign, 3.0f, 0), left ? "FootL" : "FootR", 1.0f, 1.1f},
        {Vector3(4.0f * sign, 1.6f, 0), left ? "FootL" : "FootR", 0.9f, 1.0f},
    };
    chain.region = Region::Limb;
    chain.uv = BodyAtlas::Leg;
    chain.blendZone = 1.8f;
    return chain;
}

Chain tailChain()
{
    Chain chain;
    chain.points = {
        {Vector3(0, 35.0f, -1.5f), "Hips", 1.3f, 1.3f},   {Vector3(0, 34.0f, -3.0f), "Tail1", 1.5f, 1.5f},
        {Vector3(0, 30.0f, -8.0f), "Tail2", 1.9f, 1.9f},  {Vector3(0, 27.0f, -14.0f), "Tail3", 2.0f, 2.0f},
        {Vector3(0, 25.0f, -20.0f), "Tail4", 1.5f, 1.5f}, {Vector3(0, 24.3f, -25.0f), "Tail4", 0.2f, 0.2f},
    };
    chain.reference = Vector3(0, 1, 0);
    chain.region = Region::Tail;
    chain.uv = BodyAtlas::Tail;
    chain.segments = 12;
    chain.blendZone = 1.5f;
    return chain;
}

Chain earChain(float sign)
{
    const char* ear = sign > 0.0f ? "EarL" : "EarR";
    Chain chain;
    chain.points = {
        {Vector3(3.0f * sign, 65.5f, 0), "Head", 1.5f, 0.5f},
        {Vector3(3.2f * sign, 66.0f, 0), ear, 1.7f, 0.55f},
        {Vector3(3.9f * sign, 68.5f, -0.2f), ear, 1.3f, 0.45f},
        {Vector3(4.6f * sign, 71.5f, -0.5f), ear, 0.05f, 0.05f},
    };
    chain.region = Region::Ear;
    chain.uv = BodyAtlas::Ear;
    chain.segments = 12;
    chain.blendZone = 0.4f;
    chain.minRingsPerSegment = 2;
    chain.ringsPerUnit = 2;
    return chain;
}

void addHead(Surface& s)
{
    Ellipsoid head;
    head.centre = Vector3(0, 64.2f, -0.4f);
    head.radii = Vector3(4.1f, 4.5f, 3.8f);
    head.rings = 16;
    head.segments = 24;
    head.uv = BodyAtlas::Head;
    head.weights = single("Head");
    ellipsoid(s, head);

    Ellipsoid muzzle;
    muzzle.centre = Vector3(0, 62.6f, 3.4f);
    muzzle.radii = Vector3(2.3f, 1.8f, 2.8f);
    muzzle.region = Region::Muzzle;
    muzzle.uv = UVRect{BodyAtlas::Muzzle.u0, BodyAtlas::Muzzle.v0, BodyAtlas::Muzzle.u1, (BodyAtlas::Muzzle.v0 + BodyAtlas::Muzzle.v1) * 0.5f};
    muzzle.weights = single("Head");
    ellipsoid(s, muzzle);

    Ellipsoid nose;
    nose.centre = Vector3(0, 63.6f, 6.0f);
    nose.radii = Vector3(0.6f, 0.5f, 0.5f);
    nose.rings = 6;
    nose.segments = 8;
    nose.region = Region::Muzzle;
    nose.uv = muzzle.uv;
    nose.weights = single("Head");
    ellipsoid(s, nose);

    Ellipsoid jaw;
    jaw.centre = Vector3(0, 61.2f, 3.0f);
    jaw.radii = Vector3(1.9f, 0.9f, 2.6f);
    jaw.region = Region::Muzzle;
    jaw.uv = UVRect{BodyAtlas::Muzzle.u0, (BodyAtlas::Muzzle.v0 + BodyAtlas::Muzzle.v1) * 0.5f, BodyAtlas::Muzzle.u1, BodyAtlas::Muzzle.v1};
    jaw.weights = single("Jaw");
    ellipsoid(s, jaw);

    for (float sign : {1.0f, -1.0f}) {
        Ellipsoid brow;
        brow.centre = Vector3(1.6f * sign, 65.6f, 3.2f);
        brow.radii = Vector3(1.2f, 0.35f, 0.6f);
        brow.rings = 6;
        brow.segments = 10;
        brow.uv = BodyAtlas::Head;
        brow.weights = single(sign > 0 ? "BrowL" : "BrowR");
        ellipsoid(s, brow);

        // The lid covers the top of the eye; turning its bone about X closes it.
        Ellipsoid lid;
        lid.centre = Vector3(1.6f * sign, 64.0f, 3.2f);
        lid.radii = Vector3(1.32f, 1.32f, 1.32f);
        lid.thetaMax = 80.0f * Pi / 180.0f;
        lid.phi0 = 0.0f;
        lid.phi1 = Pi;
        lid.rings = 8;
        lid.segments = 12;
        lid.uv = BodyAtlas::Lid;
        lid.weights = single(sign > 0 ? "LidL" : "LidR");
        ellipsoid(s, lid);

        loft(s, earChain(sign));
    }
}

void addFeet(Surface& s)
{
    for (float sign : {1.0f, -1.0f}) {
        Ellipsoid foot;
        foot.centre = Vector3(4.0f * sign, 1.2f, 1.6f);
        foot.radii = Vector3(1.4f, 1.2f, 3.0f);
        foot.uv = BodyAtlas::Foot;
        foot.region = Region::Limb;
        const int footBone = boneIndex(sign > 0 ? "FootL" : "FootR");
        const int legBone = boneIndex(sign > 0 ? "LowerLegL" : "LowerLegR");
        foot.weights = [=](Vtx& v) { setWeights(v, footBone, v.p.y > 2.0f ? 0.7f : 1.0f, legBone); };
        ellipsoid(s, foot);
    }
}

Surface bodySurface(bool male)
{
    Surface s;
    loft(s, torsoChain(male, 29.0f, 61.0f));
    for (float sign : {1.0f, -1.0f}) {
        loft(s, armChain(male, sign));
        loft(s, legChain(male, sign));
    }
    addFeet(s);
    loft(s, tailChain());
    addHead(s);
    return s;
}

Surface eyesSurface()
{
    Surface s;
    for (float sign : {1.0f, -1.0f}) {
        Ellipsoid eye;
        eye.centre = Vector3(1.6f * sign, 64.0f, 3.2f);
        eye.radii = Vector3(1.2f, 1.2f, 1.2f);
        eye.rings = 12;
        eye.segments = 16;
        eye.frontProjection = true;
        eye.weights = single(sign > 0 ? "EyeL" : "EyeR");
        ellipsoid(s, eye);
    }
    return s;
}

Surface hairSurface(bool longHair)
{
    Surface s;
    Ellipsoid hair;
    hair.centre = Vector3(0, 64.4f, -0.6f);
    hair.radii = Vector3(4.45f, 4.75f, 4.15f);
    hair.rings = longHair ? 20 : 12;
    hair.segments = 28;
    // Short above the brow, down to the nape at the back; long hair falls to the shoulders.
    hair.thetaLimit = [longHair](float phi) {
        const float back = 0.5f - 0.5f * std::sin(phi);
        return (55.0f + (longHair ? 100.0f : 50.0f) * back) * Pi / 180.0f;
    };
    hair.stretchBelow = longHair ? 2.0f : 1.0f;
    const int head = boneIndex("Head");
    const int neck = boneIndex("Neck");
    hair.weights = [=](Vtx& v) { setWeights(v, head, v.p.y > 58.0f ? 1.0f : 0.6f, neck); };
    ellipsoid(s, hair);
    return s;
}

Surface clothesSurface(bool male)
{
    Surface s;
    if (male) {
        Chain shirt = torsoChain(true, 30.0f, 55.5f);
        shirt.scaleRadius = 1.06f;
        shirt.addRadius = 0.3f;
        shirt.capStart = shirt.capEnd = false;
        shirt.uv = UVRect{0.0f, 0.0f, 1.0f, 0.6f};
        loft(s, shirt);
        for (float sign : {1.0f, -1.0f}) {
            Chain leg = legChain(true, sign);
            leg.points.resize(5); // hip to mid calf, then the hem
            leg.points.push_back({Vector3(4.0f * sign, 5.0f, 0), leg.points.back().bone, 1.4f, 1.5f});
            leg.scaleRadius = 1.08f;
            leg.addRadius = 0.35f;
            leg.capStart = leg.capEnd = false;
            leg.uv = UVRect{sign > 0 ? 0.0f : 0.5f, 0.6f, sign > 0 ? 0.5f : 1.0f, 1.0f};
            loft(s, leg);
        }
    } else {
        Chain dress = torsoChain(false, 24.0f, 55.5f);
        dress.scaleRadius = 1.06f;
        dress.addRadius = 0.6f;
        dress.capStart = dress.capEnd = false;
        dress.flare = [](const Vector3& c) { return std::max(0.0f, 31.0f - c.y) * 0.55f; };
        dress.uv = UVRect{0.0f, 0.0f, 1.0f, 1.0f};
        loft(s, dress);
    }
    return s;
}

// ---- Morphs ----

Vector3 radial(const Vtx& v)
{
    const Vector3 d = v.p - v.centre;
    return d - v.axis * d.dotProduct(v.axis);
}

/// Offsets at weight -1 and +1 of one morph for one vertex.
bool morphOffsets(const std::string& morph, const Vtx& v, Vector3& minus, Vector3& plus)
{
    minus = plus = Vector3(0, 0, 0);
    if (morph == "Build") {
        if (v.region != Region::Torso && v.region != Region::Limb)
            return false;
        plus = radial(v) * 0.18f;
        minus = radial(v) * -0.14f;
    } else if (morph == "Belly") {
        if (v.region != Region::Torso)
            return false;
        const float bump = std::exp(-((v.p.y - 41.0f) / 4.5f) * ((v.p.y - 41.0f) / 4.5f));
        const float front = std::pow(std::max(0.0f, v.n.z), 1.5f);
        if (bump * front < 1e-3f)
            return false;
        plus = Vector3(0, 0, 2.2f * bump * front);
        minus = Vector3(0, 0, -1.0f * bump * front);
    } else if (morph == "TailThickness") {
        if (v.region != Region::Tail)
            return false;
        plus = radial(v) * 0.45f;
        minus = radial(v) * -0.35f;
    } else if (morph == "EarSize") {
        if (v.region != Region::Ear)
            return false;
        const Vector3 base(v.p.x > 0 ? 3.2f : -3.2f, 66.0f, 0.0f);
        plus = (v.p - base) * 0.35f;
        minus = (v.p - base) * -0.3f;
    } else if (morph == "EarPoint") {
        if (v.region != Region::Ear || v.along < 0.5f)
            return false;
        const float w = ((v.along - 0.5f) / 0.5f) * ((v.along - 0.5f) / 0.5f);
        plus = v.axis * (2.5f * w) - radial(v) * (0.3f * w);
        minus = v.axis * (-1.2f * w) + radial(v) * (0.4f * w);
    } else if (morph == "MuzzleLength") {
        if (v.region != Region::Muzzle || v.p.z <= 2.0f)
            return false;
        plus = Vector3(0, 0, 0.45f * (v.p.z - 2.0f));
        minus = Vector3(0, 0, -0.3f * (v.p.z - 2.0f));
    } else {
        throw std::runtime_error("Unknown morph " + morph);
    }
    return plus.length() > 1e-5f || minus.length() > 1e-5f;
}

// ---- Writing ----

void put(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

ZylMeshWriter::LevelOfDetail skinnedLOD(const Surface& s, const std::vector<std::string>& morphs)
{
    ZylMeshWriter::LevelOfDetail lod;
    lod.components = skinnedLayout();
    lod.indexType = 0;
    for (const Vtx& v : s.vertices) {
        const float values[8] = {v.p.x, v.p.y, v.p.z, v.n.x, v.n.y, v.n.z, v.u, v.v};
        put(lod.vertices, values, sizeof(values));
        const float sum = v.weight[0] + v.weight[1];
        const float weights[4] = {v.weight[0] / sum, v.weight[1] / sum, 0.0f, 0.0f};
        put(lod.vertices, weights, sizeof(weights));
        const uint16_t indices[4] = {uint16_t(v.bone[0]), uint16_t(v.bone[1]), 0, 0};
        put(lod.vertices, indices, sizeof(indices));
    }
    lod.vertexCount = int32_t(s.vertices.size());
    lod.indices = s.indices;
    lod.submeshes = {{0, lod.vertexCount, 0, int32_t(lod.indices.size()), 0, true}};
    lod.hasSkeleton = true;
    lod.bones = skeletonBones();
    for (const std::string& name : morphs) {
        ZylMeshWriter::Morph morph;
        morph.name = name;
        for (size_t i = 0; i < s.vertices.size(); ++i) {
            const Vtx& v = s.vertices[i];
            Vector3 minus, plus;
            if (morphOffsets(name, v, minus, plus))
                morph.vertices.push_back({int32_t(i), minus, v.n, plus, v.n});
        }
        lod.morphs.push_back(morph);
    }
    ZylMeshWriter::computeBounds(lod);
    return lod;
}

ZylMeshWriter::LevelOfDetail staticLOD(const Surface& s)
{
    ZylMeshWriter::LevelOfDetail lod;
    lod.components = staticLayout();
    lod.indexType = 0;
    for (const Vtx& v : s.vertices) {
        const float values[8] = {v.p.x, v.p.y, v.p.z, v.n.x, v.n.y, v.n.z, v.u, v.v};
        put(lod.vertices, values, sizeof(values));
    }
    lod.vertexCount = int32_t(s.vertices.size());
    lod.indices = s.indices;
    lod.submeshes = {{0, lod.vertexCount, 0, int32_t(lod.indices.size()), 0, true}};
    ZylMeshWriter::computeBounds(lod);
    return lod;
}

// ---- Preview scene ----

Surface platformSurface()
{
    // A disc 32 units across, its top face at y = 0, with a bevelled rim 1.5 deep.
    Surface s;
    const int n = 48;
    const float radius = 16.0f;
    auto ring = [&](float r, float y, const Vector3& normalOf, bool radialNormal) {
        const uint32_t base = uint32_t(s.vertices.size());
        for (int j = 0; j <= n; ++j) {
            const float phi = 2.0f * Pi * float(j) / float(n);
            Vtx v;
            v.p = Vector3(r * std::cos(phi), y, r * std::sin(phi));
            v.n = radialNormal ? unit(Vector3(std::cos(phi), normalOf.y, std::sin(phi))) : normalOf;
            v.u = 0.5f + 0.5f * v.p.x / radius;
            v.v = 0.5f + 0.5f * v.p.z / radius;
            s.vertices.push_back(v);
        }
        return base;
    };
    auto centre = [&](float y, const Vector3& normal) {
        Vtx v;
        v.p = Vector3(0, y, 0);
        v.n = normal;
        v.u = v.v = 0.5f;
        s.vertices.push_back(v);
        return uint32_t(s.vertices.size() - 1);
    };
    const Vector3 up(0, 1, 0), down(0, -1, 0);
    // Top: concentric rings from the centre out.
    const uint32_t top = centre(0.0f, up);
    uint32_t previous = 0;
    const int rings = 6;
    for (int k = 1; k <= rings; ++k) {
        const uint32_t r = ring(radius * float(k) / float(rings), 0.0f, up, false);
        for (uint32_t j = 0; j < uint32_t(n); ++j) {
            if (k == 1)
                s.tri(top, r + j, r + j + 1);
            else
                s.quad(previous + j, previous + j + 1, r + j, r + j + 1);
        }
        previous = r;
    }
    // Rim: a bevel and the side.
    const uint32_t bevelTop = ring(radius, 0.0f, Vector3(0, 0.7f, 0), true);
    const uint32_t bevelLow = ring(radius + 0.5f, -0.5f, Vector3(0, 0.7f, 0), true);
    const uint32_t sideTop = ring(radius + 0.5f, -0.5f, Vector3(0, 0, 0), true);
    const uint32_t sideLow = ring(radius + 0.5f, -1.5f, Vector3(0, 0, 0), true);
    for (uint32_t j = 0; j < uint32_t(n); ++j) {
        s.quad(bevelTop + j, bevelTop + j + 1, bevelLow + j, bevelLow + j + 1);
        s.quad(sideTop + j, sideTop + j + 1, sideLow + j, sideLow + j + 1);
    }
    const uint32_t bottomRing = ring(radius + 0.5f, -1.5f, down, false);
    const uint32_t bottom = centre(-1.5f, down);
    for (uint32_t j = 0; j < uint32_t(n); ++j)
        s.tri(bottom, bottomRing + j, bottomRing + j + 1);
    return s;
}

Ellipsoid blob(const Vector3& centre, const Vector3& radii, int rings = 10, int segments = 14)
{
    Ellipsoid e;
    e.centre = centre;
    e.radii = radii;
    e.rings = rings;
    e.segments = segments;
    return e;
}

/// Built Y up facing +Z, about 5 units tall; stored Z up facing -Y (see toZUp).
Surface tovviSurface()
{
    Surface s;
    ellipsoid(s, blob(Vector3(0, 1.9f, 0), Vector3(1.7f, 1.9f, 1.5f), 12, 18)); // body
    ellipsoid(s, blob(Vector3(0, 3.9f, 0.3f), Vector3(1.2f, 1.05f, 1.1f), 12, 18)); // head
    ellipsoid(s, blob(Vector3(0, 3.7f, 1.3f), Vector3(0.35f, 0.3f, 0.3f), 6, 8));   // snout
    for (float sign : {1.0f, -1.0f}) {
        Chain ear;
        ear.points = {{Vector3(0.6f * sign, 4.6f, 0.1f), "Root", 0.35f, 0.15f},
                      {Vector3(1.0f * sign, 5.4f, 0.0f), "Root", 0.3f, 0.12f},
                      {Vector3(1.2f * sign, 5.9f, -0.1f), "Root", 0.02f, 0.02f}};
        ear.segments = 10;
        ear.minRingsPerSegment = 2;
        loft(s, ear);
        ellipsoid(s, blob(Vector3(0.45f * sign, 4.15f, 1.3f), Vector3(0.2f, 0.24f, 0.14f), 6, 8)); // eye
        ellipsoid(s, blob(Vector3(0.8f * sign, 0.3f, 0.4f), Vector3(0.5f, 0.3f, 0.7f), 6, 10));  // foot
        ellipsoid(s, blob(Vector3(1.5f * sign, 2.3f, 0.4f), Vector3(0.35f, 0.7f, 0.35f), 6, 10)); // arm
    }
    Chain tail;
    tail.points = {{Vector3(0, 1.2f, -1.3f), "Root", 0.35f, 0.35f},
                   {Vector3(0, 1.0f, -2.3f), "Root", 0.5f, 0.5f},
                   {Vector3(0, 1.6f, -3.0f), "Root", 0.05f, 0.05f}};
    tail.reference = Vector3(0, 1, 0);
    tail.segments = 10;
    loft(s, tail);
    return s;
}

Surface malquoSurface()
{
    Surface s;
    // A long-necked grazer: level body, four legs, neck up to a small head, a short tail.
    ellipsoid(s, blob(Vector3(0, 2.3f, 0), Vector3(1.1f, 0.9f, 2.0f), 12, 18));
    Chain neck;
    neck.points = {{Vector3(0, 2.6f, 1.5f), "Root", 0.6f, 0.6f},
                   {Vector3(0, 3.8f, 2.1f), "Root", 0.4f, 0.4f},
                   {Vector3(0, 4.6f, 2.4f), "Root", 0.35f, 0.35f}};
    neck.segments = 12;
    loft(s, neck);
    ellipsoid(s, blob(Vector3(0, 4.7f, 2.7f), Vector3(0.45f, 0.4f, 0.7f), 10, 14));
    for (float sign : {1.0f, -1.0f}) {
        ellipsoid(s, blob(Vector3(0.25f * sign, 4.85f, 3.2f), Vector3(0.1f, 0.1f, 0.08f), 5, 8)); // eye
        ellipsoid(s, blob(Vector3(0.3f * sign, 5.15f, 2.5f), Vector3(0.08f, 0.3f, 0.08f), 5, 8)); // horn
        for (float z : {1.3f, -1.3f}) {
            Chain leg;
            leg.points = {{Vector3(0.6f * sign, 2.2f, z), "Root", 0.3f, 0.3f},
                          {Vector3(0.65f * sign, 1.1f, z + 0.1f), "Root", 0.2f, 0.2f},
                          {Vector3(0.65f * sign, 0.0f, z), "Root", 0.18f, 0.22f}};
            leg.segments = 10;
            loft(s, leg);
        }
    }
    Chain tail;
    tail.points = {{Vector3(0, 2.5f, -1.8f), "Root", 0.3f, 0.3f},
                   {Vector3(0, 2.0f, -2.8f), "Root", 0.15f, 0.15f},
                   {Vector3(0, 1.6f, -3.2f), "Root", 0.02f, 0.02f}};
    tail.reference = Vector3(0, 1, 0);
    tail.segments = 8;
    loft(s, tail);
    return s;
}

/// From Y up, facing +Z to Z up, facing -Y: a turn of -90 degrees about X brings it back.
void toZUp(Surface& s)
{
    for (Vtx& v : s.vertices) {
        v.p = Vector3(v.p.x, -v.p.z, v.p.y);
        v.n = Vector3(v.n.x, -v.n.z, v.n.y);
    }
}

/// Planar texture coordinates from the front for the creatures (their material is plain).
void frontUV(Surface& s, float size)
{
    for (Vtx& v : s.vertices) {
        v.u = clamp01(0.5f + v.p.x / size);
        v.v = clamp01(1.0f - v.p.y / size);
    }
}

} // namespace

std::vector<ZylMeshWriter::Component> skinnedLayout()
{
    using namespace ZylMeshWriter;
    return {{0, 0, Position, Float3, 0},      {0, 12, Normal, Float3, 0},      {0, 24, TexCoord, Float2, 0},
            {0, 32, BlendWeights, Float4, 0}, {0, 48, BlendIndices, Short4, 0}};
}

std::vector<ZylMeshWriter::Component> staticLayout()
{
    using namespace ZylMeshWriter;
    return {{0, 0, Position, Float3, 0}, {0, 12, Normal, Float3, 0}, {0, 24, TexCoord, Float2, 0}};
}

const std::vector<MorphRow>& morphTable()
{
    static const std::vector<MorphRow> table = {
        {"EarSize", {"body_female", "body_male"}},
        {"EarPoint", {"body_female", "body_male"}},
        {"MuzzleLength", {"body_female", "body_male"}},
        {"TailThickness", {"body_female", "body_male"}},
        {"Build", {"body_female", "body_male", "clothes_female", "clothes_male"}},
        {"Belly", {"body_female", "body_male", "clothes_female", "clothes_male"}},
    };
    return table;
}

const std::vector<std::string>& partNames()
{
    static const std::vector<std::string> names = {"body_female", "body_male",      "eyes",        "hair_short",
                                                   "hair_long",   "clothes_female", "clothes_male"};
    return names;
}

ZylMeshWriter::LevelOfDetail buildSkeletonLOD()
{
    // The skeleton file carries one small triangle at the feet: a level needs vertices.
    Surface s;
    const int root = boneIndex("Root");
    for (const Vector3& p : {Vector3(-0.5f, 0, 0), Vector3(0.5f, 0, 0), Vector3(0, 0, -0.5f)}) {
        Vtx v;
        v.p = p;
        v.n = Vector3(0, 1, 0);
        setWeights(v, root, 1.0f, root);
        s.vertices.push_back(v);
    }
    s.tri(0, 1, 2);
    ZylMeshWriter::LevelOfDetail lod = skinnedLOD(s, {});
    lod.animations = buildAnimations();
    return lod;
}

ZylMeshWriter::LevelOfDetail buildPartLOD(const std::string& part)
{
    std::vector<std::string> morphs;
    for (const MorphRow& row : morphTable())
        if (std::find(row.meshes.begin(), row.meshes.end(), part) != row.meshes.end())
            morphs.push_back(row.name);
    Surface s;
    if (part == "body_female" || part == "body_male")
        s = bodySurface(part == "body_male");
    else if (part == "eyes")
        s = eyesSurface();
    else if (part == "hair_short" || part == "hair_long")
        s = hairSurface(part == "hair_long");
    else if (part == "clothes_female" || part == "clothes_male")
        s = clothesSurface(part == "clothes_male");
    else
        throw std::runtime_error("Unknown character part " + part);
    return skinnedLOD(s, morphs);
}

ZylMeshWriter::LevelOfDetail buildStaticLOD(const std::string& name)
{
    Surface s;
    if (name == "character_platform") {
        s = platformSurface();
    } else if (name == "tovvi" || name == "malquo") {
        s = name == "tovvi" ? tovviSurface() : malquoSurface();
        frontUV(s, 6.0f);
        toZUp(s);
    } else {
        throw std::runtime_error("Unknown preview mesh " + name);
    }
    return staticLOD(s);
}

void checkSkinnedLOD(const ZylMeshWriter::LevelOfDetail& lod, int boneCount, const std::string& meshName)
{
    int weightOffset = -1, indexOffset = -1;
    for (const ZylMeshWriter::Component& c : lod.components) {
        if (c.semantic == ZylMeshWriter::BlendWeights && c.type == ZylMeshWriter::Float4)
            weightOffset = int(c.offset);
        if (c.semantic == ZylMeshWriter::BlendIndices && c.type == ZylMeshWriter::Short4)
            indexOffset = int(c.offset);
    }
    auto fail = [&](const std::string& what) {
        throw std::runtime_error(meshName + ": " + what);
    };
    if (weightOffset < 0 || indexOffset < 0)
        fail("a skinned mesh needs four float blend weights and four 16-bit blend indices");
    const uint32_t stride = ZylMeshWriter::vertexSize(lod.components);
    if (lod.vertexCount <= 0 || size_t(lod.vertexCount) * stride != lod.vertices.size())
        fail("the vertex bytes do not match the vertex count");
    for (int32_t i = 0; i < lod.vertexCount; ++i) {
        const uint8_t* vertex = lod.vertices.data() + size_t(i) * stride;
        float weights[4];
        uint16_t indices[4];
        std::memcpy(weights, vertex + weightOffset, sizeof(weights));
        std::memcpy(indices, vertex + indexOffset, sizeof(indices));
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) {
            if (!(weights[k] >= 0.0f) || !std::isfinite(weights[k])) {
                std::ostringstream text;
                text << "vertex " << i << " has blend weight " << weights[k] << "; weights must not be negative";
                fail(text.str());
            }
            sum += weights[k];
            if (indices[k] >= boneCount) {
                std::ostringstream text;
                text << "vertex " << i << " uses bone " << indices[k] << ", outside the skeleton of " << boneCount
                     << " bones";
                fail(text.str());
            }
        }
        if (std::fabs(sum - 1.0f) > 1e-3f) {
            std::ostringstream text;
            text << "vertex " << i << " has blend weights summing to " << sum << "; they must sum to 1";
            fail(text.str());
        }
    }
    for (uint32_t index : lod.indices)
        if (index >= uint32_t(lod.vertexCount))
            fail("index " + std::to_string(index) + " is outside the " + std::to_string(lod.vertexCount) +
                 " vertices");
}

} // namespace CharacterMedia
