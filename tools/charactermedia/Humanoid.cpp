// The veskari part meshes and the preview-scene meshes. The bodies are signed distance figures
// (rounded cones and ellipsoids per bone, smoothly joined) meshed by surface nets; their skin
// weights blend with the distance to each bone's shapes, so joints bend smoothly. The clothes
// are the body surface cut to each garment's outline and pushed outward along the normals,
// weighted like the body under them; the skirt is a flared shell around hips and legs.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "BodyAtlas.h"
#include "BodyField.h"
#include "CharacterMedia.h"

namespace CharacterMedia {

namespace {

constexpr float Pi = 3.14159265358979f;
constexpr int MorphCount = 6; // the rows of morphTable(), in its order


float clamp01(float v)
{
    return std::max(0.0f, std::min(1.0f, v));
}

float smoothstep(float a, float b, float x)
{
    const float t = clamp01((x - a) / (b - a));
    return t * t * (3.0f - 2.0f * t);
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

struct Vtx {
    Vector3 p{0, 0, 0};
    Vector3 n{0, 1, 0};
    float u = 0, v = 0;
    int bone[4] = {0, 0, 0, 0};
    float weight[4] = {1, 0, 0, 0};
    // Offsets at morph weight -1 and +1, in the order of morphTable().
    std::array<Vector3, MorphCount> minus{};
    std::array<Vector3, MorphCount> plus{};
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
    void append(const Surface& other)
    {
        const uint32_t base = uint32_t(vertices.size());
        vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
        for (uint32_t i : other.indices)
            indices.push_back(base + i);
    }
};

using Weights = std::function<void(Vtx&)>;

/// Where a part is thinner than the grid that meshed it (an ear's rim, a tail's tip), the
/// field's normal can point against the faces round a vertex: such vertices take the mean
/// normal of their faces instead.
void agreeNormals(Surface& s)
{
    std::vector<Vector3> faces(s.vertices.size(), Vector3(0, 0, 0));
    for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
        const Vector3 e = cross(s.vertices[s.indices[t + 1]].p - s.vertices[s.indices[t]].p,
                                s.vertices[s.indices[t + 2]].p - s.vertices[s.indices[t]].p);
        for (int k = 0; k < 3; ++k)
            faces[s.indices[t + size_t(k)]] += e;
    }
    for (size_t i = 0; i < faces.size(); ++i) {
        const Vector3 mean = unit(faces[i]);
        if (faces[i].length() > 1e-9f && s.vertices[i].n.dotProduct(mean) < 0.5f)
            s.vertices[i].n = mean;
    }
}

void setWeights(Vtx& v, int a, float wa, int b)
{
    std::fill(std::begin(v.bone), std::end(v.bone), a);
    std::fill(std::begin(v.weight), std::end(v.weight), 0.0f);
    v.weight[0] = 1.0f;
    if (wa >= 0.999f || a == b)
        return;
    v.weight[0] = wa;
    v.bone[1] = b;
    v.weight[1] = 1.0f - wa;
}

Weights single(const std::string& bone)
{
    const int b = boneIndex(bone);
    return [b](Vtx& v) { setWeights(v, b, 1.0f, b); };
}

/// Keeps the four largest of a bone → weight table, drops the faint ones and normalises.
void setBlend(Vtx& v, const std::map<int, float>& weights)
{
    std::vector<std::pair<float, int>> sorted;
    for (const auto& [bone, w] : weights)
        sorted.push_back({w, bone});
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    const float strongest = sorted.empty() ? 0.0f : sorted.front().first;
    float total = 0.0f;
    int count = 0;
    for (const auto& [w, bone] : sorted) {
        if (count == 4 || w < strongest * 0.03f)
            break;
        total += w;
        ++count;
    }
    std::fill(std::begin(v.bone), std::end(v.bone), count > 0 ? sorted.front().second : 0);
    std::fill(std::begin(v.weight), std::end(v.weight), 0.0f);
    v.weight[0] = 1.0f;
    for (int k = 0; k < count; ++k) {
        v.bone[k] = sorted[size_t(k)].second;
        v.weight[k] = sorted[size_t(k)].first / total;
    }
}

/// A weighted mix of vertices' bone weights (for vertices made between others).
std::map<int, float> blendOf(const std::vector<std::pair<const Vtx*, float>>& parts)
{
    std::map<int, float> weights;
    for (const auto& [vertex, share] : parts)
        for (int k = 0; k < 4; ++k)
            if (vertex->weight[k] > 0.0f)
                weights[vertex->bone[k]] += vertex->weight[k] * share;
    return weights;
}

struct Ellipsoid {
    Vector3 centre;
    Vector3 radii;
    int rings = 12, segments = 16;
    float thetaMax = Pi;                              // from the top pole
    std::function<float(float phi)> thetaLimit;       // per direction, overrides thetaMax
    float phi0 = 0.0f, phi1 = 2.0f * Pi;              // phi = 0 at +X, pi/2 at +Z (front)
    float stretchBelow = 1.0f;                        // lengthens the half below the equator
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

// ---- The figure ----

using Field::Primitive;
using Field::Tag;

/// The ear's frame: its base joint, the direction to the tip, the across direction and the
/// direction its inner face looks.
struct EarFrame {
    Vector3 base, tip, axis, across, normal;
};

EarFrame earFrame(float sign)
{
    EarFrame e;
    e.base = Vector3(3.2f * sign, 66.0f, 0.0f);
    e.tip = Vector3(4.7f * sign, 71.8f, -0.6f);
    e.axis = unit(e.tip - e.base);
    e.across = unit(Vector3(1, 0, 0) - e.axis * e.axis.x);
    Vector3 n = cross(e.across, e.axis);
    if (n.z < 0.0f)
        n = -n;
    e.normal = unit(n + Vector3(0.35f * sign, 0, 0));
    return e;
}

const Vector3 HeadCentre(0.0f, 64.3f, -0.4f);

/// The eyes are balls turning about their centres, the joints of the Eye bones, set so deep in
/// the face that it hides all but their fronts. Each upper lid is a cap of a slightly larger ball
/// round the same centre, the joint of its Lid bone: it lies on the eye wherever its bone turns
/// it, and its only edge is its rim over the eye; the rest of it runs into the face.
/// Mended: the eyes were shallow ellipsoids at the surface of a face too narrow for them, so
/// their sides stood out of it and showed white in profile, and the lids, half shells over the
/// fronts of those, stood a quarter of a unit ahead of the face round them with their straight
/// edges in the open.
constexpr float EyeRadius = 1.2f;
constexpr float LidRadius = EyeRadius + 0.08f;

Vector3 eyeCentre(float sign)
{
    return Vector3(1.6f * sign, 64.0f, 2.6f);
}

/// How far the lid reaches down from the top of its ball (radians), by the turn phi round the
/// eye (pi/2 ahead): least over the front of the eye, so its rim arches there, and a little past
/// the middle of the eye behind, inside the head.
float lidLimit(float phi)
{
    const float ahead = std::max(0.0f, std::sin(phi));
    return (100.0f - 22.0f * ahead * ahead) * Pi / 180.0f;
}

/// Adds the shapes of a signed distance figure, each on a bone and tagged with its part.
struct ShapeBuilder {
    Field::Body body;
    void cone(Vector3 a, Vector3 b, float ra, float rb, float blend, int bone = 0, Field::Tag tag = Field::Torso)
    {
        flat(a, b, ra, rb, {0, 0, 0}, 1.0f, blend, bone, tag);
    }
    void flat(Vector3 a, Vector3 b, float ra, float rb, Vector3 across, float flatness, float blend, int bone = 0,
              Field::Tag tag = Field::Torso, bool carve = false)
    {
        Field::Primitive q;
        q.a = a;
        q.b = b;
        q.ra = ra;
        q.rb = rb;
        q.flatten = flatness == 1.0f ? across : unit(across);
        q.flatness = flatness;
        q.blend = blend;
        q.bone = bone;
        q.tag = tag;
        q.carve = carve;
        body.add(q);
    }
    void ellipsoid(Vector3 centre, Vector3 radii, float blend, bool carve = false, int bone = 0,
                   Field::Tag tag = Field::Torso)
    {
        Field::Primitive q;
        q.kind = Field::Primitive::Ellipsoid;
        q.a = centre;
        q.b = radii;
        q.blend = blend;
        q.carve = carve;
        q.bone = bone;
        q.tag = tag;
        body.add(q);
    }
};


Field::Body figure(bool male)
{
    auto pick = [male](float female, float maleValue) { return male ? maleValue : female; };
    ShapeBuilder shapes;
    auto cone = [&](Vector3 a, Vector3 b, float ra, float rb, const std::string& bone, Tag tag, float blend) {
        shapes.cone(a, b, ra, rb, blend, boneIndex(bone), tag);
    };
    auto flat = [&](Vector3 a, Vector3 b, float ra, float rb, Vector3 across, float flatness, const std::string& bone,
                    Tag tag, float blend, bool carve = false) {
        shapes.flat(a, b, ra, rb, across, flatness, blend, boneIndex(bone), tag, carve);
    };
    auto ellipsoid = [&](Vector3 centre, Vector3 radii, const std::string& bone, Tag tag, float blend,
                         bool carve = false) { shapes.ellipsoid(centre, radii, blend, carve, boneIndex(bone), tag); };

    // Torso: pelvis, seat, belly, ribcage, shoulder girdle, chest, neck. She is wider at the
    // hips and narrower at the shoulders; he has the broader chest, shoulders and neck.
    ellipsoid({0, 34.5f, -0.3f}, {pick(6.3f, 5.5f), 4.6f, pick(4.4f, 4.0f)}, "Hips", Field::Torso, 1.5f);
    for (float s : {1.0f, -1.0f})
        ellipsoid({s * 2.7f, 33.2f, -2.3f}, {pick(3.1f, 2.7f), 3.0f, pick(2.6f, 2.3f)}, "Hips", Field::Torso, 1.5f);
    ellipsoid({0, 41.0f, 0.2f}, {pick(4.6f, 5.1f), 4.6f, pick(3.6f, 3.9f)}, "Spine", Field::Torso, 2.5f);
    ellipsoid({0, 48.3f, 0.1f}, {pick(5.2f, 6.4f), 5.6f, pick(3.9f, 4.3f)}, "Chest", Field::Torso, 2.5f);
    cone({-pick(4.3f, 5.4f), 53.1f, -0.4f}, {pick(4.3f, 5.4f), 53.1f, -0.4f}, pick(2.3f, 2.8f), pick(2.3f, 2.8f), "Chest",
         Field::Torso, 2.0f);
    for (float s : {1.0f, -1.0f}) {
        if (male)
            ellipsoid({s * 2.6f, 50.2f, 2.4f}, {2.7f, 1.9f, 1.6f}, "Chest", Field::Torso, 1.2f);
        else
            ellipsoid({s * 2.2f, 48.8f, 2.8f}, {2.0f, 1.9f, 1.7f}, "Chest", Field::Torso, 1.2f);
    }
    cone({0, 53.5f, -0.3f}, {0, 60.5f, 0.2f}, pick(1.9f, 2.3f), pick(1.8f, 2.2f), "Neck", Field::Torso, 1.5f);

    for (float s : {1.0f, -1.0f}) {
        const std::string side = s > 0.0f ? "L" : "R";
        // Arm: collar, shoulder cap, upper arm, forearm, a mitten hand with a thumb.
        cone({s * 2.5f, 54.0f, -0.2f}, {s * 6.0f, 53.8f, 0}, pick(1.6f, 2.0f), pick(1.7f, 2.1f), "Shoulder" + side,
             Field::Torso, 1.5f);
        ellipsoid({s * 6.2f, 53.4f, 0}, {pick(2.1f, 2.6f), pick(2.2f, 2.6f), pick(2.0f, 2.4f)}, "UpperArm" + side,
                  Field::Arm, 1.2f);
        cone({s * 6.0f, 54.0f, 0}, {s * 14.5f, 49.0f, 0}, pick(1.6f, 2.0f), pick(1.25f, 1.55f), "UpperArm" + side,
             Field::Arm, 0.8f);
        cone({s * 14.5f, 49.0f, 0}, {s * 22.4f, 44.1f, 0}, pick(1.3f, 1.6f), pick(0.9f, 1.1f), "LowerArm" + side,
             Field::Arm, 0.8f);
        const Vector3 palmNormal = unit(Vector3(s * 0.53f, 0.848f, 0));
        flat({s * 22.6f, 43.9f, 0.1f}, {s * 24.9f, 42.5f, 0.2f}, 1.0f, 1.05f, palmNormal, 0.55f, "Hand" + side,
             Field::Arm, 0.6f);
        flat({s * 24.9f, 42.5f, 0.2f}, {s * 26.6f, 41.4f, 0.15f}, 0.95f, 0.6f, palmNormal, 0.55f, "Hand" + side,
             Field::Arm, 0.5f);
        cone({s * 23.4f, 43.5f, 0.9f}, {s * 24.6f, 42.8f, 1.9f}, 0.45f, 0.38f, "Hand" + side, Field::Arm, 0.4f);

        // Leg: thigh, knee to ankle with a calf, a foot with its heel.
        cone({s * 4.0f, 35.5f, 0}, {s * 4.0f, 19.5f, 0.2f}, pick(3.1f, 2.8f), pick(1.95f, 1.9f), "UpperLeg" + side,
             Field::Leg, 2.0f);
        cone({s * 4.0f, 19.5f, 0.2f}, {s * 4.0f, 3.6f, -0.3f}, pick(1.8f, 1.9f), pick(1.0f, 1.1f), "LowerLeg" + side,
             Field::Leg, 0.9f);
        ellipsoid({s * 4.0f, 14.5f, -0.6f}, {pick(1.75f, 1.9f), 3.6f, pick(1.8f, 1.95f)}, "LowerLeg" + side, Field::Leg,
                  1.2f);
        ellipsoid({s * 4.0f, 1.5f, -0.6f}, {1.2f, 1.4f, 1.4f}, "Foot" + side, Field::Foot, 0.8f);
        flat({s * 4.0f, 0.95f, -0.3f}, {s * 4.1f, 0.95f, 4.1f}, 1.15f, 1.0f, {0, 1, 0}, 0.7f, "Foot" + side, Field::Foot,
             0.8f);
    }

    // Tail: thick at the root, tapering to a soft tip.
    cone({0, 35.5f, -1.5f}, {0, 34.0f, -3.0f}, 1.4f, 1.6f, "Tail1", Field::Tail, 1.5f);
    cone({0, 34.0f, -3.0f}, {0, 30.0f, -8.0f}, 1.6f, 2.0f, "Tail1", Field::Tail, 0.8f);
    cone({0, 30.0f, -8.0f}, {0, 27.0f, -14.0f}, 2.0f, 1.9f, "Tail2", Field::Tail, 0.8f);
    cone({0, 27.0f, -14.0f}, {0, 25.0f, -20.0f}, 1.9f, 1.4f, "Tail3", Field::Tail, 0.8f);
    cone({0, 25.0f, -20.0f}, {0, 24.3f, -25.6f}, 1.4f, 0.5f, "Tail4", Field::Tail, 0.8f);

    // Head: skull, face, cheeks, a muzzle with its nose pad and lower jaw, brows, sockets for the
    // eyes, ears with a hollow inner face.
    ellipsoid(HeadCentre, {4.0f, 4.4f, 3.7f}, "Head", Field::Head, 1.5f);
    ellipsoid({0, 63.6f, 1.6f}, {3.2f, 2.8f, 2.4f}, "Head", Field::Head, 1.2f);
    for (float s : {1.0f, -1.0f})
        ellipsoid({s * 2.5f, 62.3f, 1.0f}, {2.0f, 1.8f, 1.9f}, "Head", Field::Head, 1.5f);
    flat({0, 62.9f, 1.8f}, {0, 62.9f, 4.8f}, 1.65f, 1.25f, {0, 1, 0}, 0.85f, "Head", Field::Muzzle, 1.4f);
    ellipsoid({0, 63.55f, 5.75f}, {0.78f, 0.55f, 0.55f}, "Head", Field::Muzzle, 0.5f);
    flat({0, 61.4f, 1.4f}, {0, 61.5f, 4.4f}, 1.1f, 0.8f, {0, 1, 0}, 0.75f, "Jaw", Field::Muzzle, 0.8f);
    for (float s : {1.0f, -1.0f}) {
        const std::string side = s > 0.0f ? "L" : "R";
        ellipsoid({s * 1.65f, 65.7f, 2.8f}, {1.25f, 0.5f, 0.8f}, "Brow" + side, Field::Head, 0.8f);
        // The outer rim of the eye's socket: the face stands forward beside the eye, so in profile
        // it hides the side of the eye.
        ellipsoid({s * 2.55f, 64.1f, 2.3f}, {0.9f, 1.5f, 1.2f}, "Head", Field::Head, 0.8f);
        const EarFrame e = earFrame(s);
        // The tip stays thicker than the grid's cells, so it meshes round rather than ragged.
        flat(e.base - e.axis * 0.5f, e.tip, 1.75f, 0.75f, e.normal, 0.55f, "Ear" + side, Field::Ear, 0.9f);
    }
    for (float s : {1.0f, -1.0f}) {
        const std::string side = s > 0.0f ? "L" : "R";
        // The opening under the lid: the cheek and the side of the muzzle, which stand in front of
        // the lower half of the eye, cut back to it. Above, the face meets the lid.
        ellipsoid(eyeCentre(s) + Vector3(-0.1f * s, -0.1f, 0.85f), {0.95f, 0.65f, 0.75f}, "Head", Field::Head, 0.3f,
                  true);
        const EarFrame e = earFrame(s);
        flat(e.base + e.normal * 0.55f + e.axis * 0.6f, e.tip - e.axis * 2.4f + e.normal * 0.45f, 1.1f, 0.2f, e.normal,
             0.3f, "Ear" + side, Field::Ear, 0.25f, true);
    }
    return shapes.body;
}

/// How much each of the figure's shapes owns a point: falls off with the distance to the shape,
/// and shapes of one side do not reach across the middle.
struct Ownership {
    std::array<float, Field::TagCount> tag{};
    std::map<int, float> bones;
    std::array<Vector3, Field::TagCount> axisPoint{}; // owner-weighted closest axis points per tag
    float earAlong = 0.0f;
};

Ownership ownership(const Field::Body& body, const Vector3& p)
{
    Ownership o;
    std::array<float, Field::TagCount> sums{};
    float earSum = 0.0f;
    for (const Primitive& q : body.primitives()) {
        if (q.carve)
            continue;
        Vector3 axisPoint;
        float along = 0.0f;
        const float d = Field::Body::primitiveDistance(q, p, &axisPoint, &along);
        float a = std::exp(-1.3f * std::max(d, -1.5f));
        const float middle = q.kind == Primitive::Ellipsoid ? q.a.x : 0.5f * (q.a.x + q.b.x);
        if (middle > 0.3f)
            a *= smoothstep(-0.6f, 0.6f, p.x);
        else if (middle < -0.3f)
            a *= smoothstep(-0.6f, 0.6f, -p.x);
        if (q.kind == Primitive::Ellipsoid)
            axisPoint = Vector3(q.a.x, p.y, q.a.z);
        if (a < 1e-6f)
            continue;
        o.tag[q.tag] += a;
        o.bones[q.bone] += a;
        o.axisPoint[q.tag] += axisPoint * a;
        sums[q.tag] += a;
        if (q.tag == Field::Ear) {
            o.earAlong += along * a;
            earSum += a;
        }
    }
    float total = 0.0f;
    for (int t = 0; t < Field::TagCount; ++t) {
        total += o.tag[size_t(t)];
        if (sums[size_t(t)] > 0.0f)
            o.axisPoint[size_t(t)] /= sums[size_t(t)];
    }
    for (float& t : o.tag)
        t /= std::max(total, 1e-9f);
    if (earSum > 0.0f)
        o.earAlong /= earSum;
    return o;
}

/// The bones whose flesh each morph reshapes (in the order of morphTable()).
const std::array<std::vector<std::string>, MorphCount>& morphBones()
{
    static const std::array<std::vector<std::string>, MorphCount> bones = {{
        {"EarL", "EarR", "Head"},
        {"EarL", "EarR"},
        {"Head", "Jaw"},
        {"Hips", "Tail1", "Tail2", "Tail3", "Tail4"},
        {"Hips", "Spine", "Chest", "Neck", "Head", "ShoulderL", "ShoulderR", "UpperArmL", "UpperArmR", "LowerArmL",
         "LowerArmR", "HandL", "HandR", "UpperLegL", "UpperLegR", "LowerLegL", "LowerLegR", "FootL", "FootR"},
        {"Hips", "Spine", "Chest"},
    }};
    return bones;
}

/// A morph reaches a vertex as far as the vertex hangs on the morph's bones, and not at all
/// where another bone carries it most: a part's morph stays on that part.
void confineMorphs(Vtx& v)
{
    int main = 0;
    for (int k = 1; k < 4; ++k)
        if (v.weight[k] > v.weight[main])
            main = k;
    for (int m = 0; m < MorphCount; ++m) {
        const auto& bones = morphBones()[size_t(m)];
        auto carries = [&](int bone) {
            return std::find(bones.begin(), bones.end(), jointTable()[size_t(bone)].name) != bones.end();
        };
        float share = 0.0f;
        for (int k = 0; k < 4; ++k)
            if (carries(v.bone[k]))
                share += v.weight[k];
        const float scale = carries(v.bone[main]) ? share * share : 0.0f;
        v.minus[size_t(m)] = v.minus[size_t(m)] * scale;
        v.plus[size_t(m)] = v.plus[size_t(m)] * scale;
    }
}

/// The morph offsets of a body vertex at weight -1 and +1 (in the order of morphTable()).
void setMorphs(Vtx& v, const Ownership& o)
{
    const auto m = [&](Tag t) { return o.tag[t] < 0.02f ? 0.0f : o.tag[t]; };
    // EarSize and EarPoint.
    if (float ear = m(Field::Ear)) {
        const EarFrame e = earFrame(v.p.x > 0.0f ? 1.0f : -1.0f);
        v.plus[0] = (v.p - e.base) * (0.35f * ear);
        v.minus[0] = (v.p - e.base) * (-0.3f * ear);
        const float tip = o.earAlong > 0.5f ? ((o.earAlong - 0.5f) / 0.5f) * ((o.earAlong - 0.5f) / 0.5f) : 0.0f;
        const Vector3 radial = v.p - o.axisPoint[Field::Ear];
        v.plus[1] = (e.axis * 2.5f - radial * 0.3f) * (tip * ear);
        v.minus[1] = (e.axis * -1.2f + radial * 0.4f) * (tip * ear);
    }
    // MuzzleLength.
    if (float muzzle = m(Field::Muzzle)) {
        const float reach = std::max(0.0f, v.p.z - 2.0f) * muzzle;
        v.plus[2] = Vector3(0, 0, 0.45f * reach);
        v.minus[2] = Vector3(0, 0, -0.3f * reach);
    }
    // TailThickness.
    if (float tail = m(Field::Tail)) {
        const Vector3 radial = v.p - o.axisPoint[Field::Tail];
        v.plus[3] = radial * (0.45f * tail);
        v.minus[3] = radial * (-0.35f * tail);
    }
    // Build: torso and limbs thicken about their axes.
    Vector3 radial(0, 0, 0);
    float build = 0.0f;
    for (Tag t : {Field::Torso, Field::Arm, Field::Leg, Field::Foot})
        if (float share = m(t)) {
            radial += (v.p - o.axisPoint[t]) * share;
            build += share;
        }
    if (build > 0.0f) {
        v.plus[4] = radial * 0.18f;
        v.minus[4] = radial * -0.14f;
    }
    // Belly: a rounder front below the ribs.
    if (float torso = m(Field::Torso)) {
        const float bump = std::exp(-((v.p.y - 41.0f) / 4.5f) * ((v.p.y - 41.0f) / 4.5f));
        const float front = std::pow(std::max(0.0f, v.n.z), 1.5f) * torso * torso;
        if (bump * front > 1e-3f) {
            v.plus[5] = Vector3(0, 0, 2.2f * bump * front);
            v.minus[5] = Vector3(0, 0, -1.0f * bump * front);
        }
    }
}

// ---- Texture charts of the body atlas ----

enum class Chart { Torso, Head, Muzzle, EarFront, EarBack, Arm, Leg, Foot, Tail };

/// The closest point on a polyline: where along it (0 to 1) and the direction there.
void alongPolyline(const std::vector<Vector3>& line, const Vector3& p, float& along, Vector3& at, Vector3& direction)
{
    float total = 0.0f;
    for (size_t i = 0; i + 1 < line.size(); ++i)
        total += (line[i + 1] - line[i]).length();
    float best = 1e30f, position = 0.0f;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const Vector3 d = line[i + 1] - line[i];
        const float length = d.length();
        const float t = std::clamp((p - line[i]).dotProduct(d) / (length * length), 0.0f, 1.0f);
        const Vector3 q = line[i] + d * t;
        const float distance = (p - q).squaredLength();
        if (distance < best) {
            best = distance;
            along = (position + length * t) / total;
            at = q;
            direction = d / length;
        }
        position += length;
    }
}

const std::vector<Vector3>& armLine()
{
    static const std::vector<Vector3> line = {{2.5f, 54, 0}, {6, 54, 0}, {14.5f, 49, 0}, {22.5f, 44, 0}, {27.0f, 41.2f, 0.2f}};
    return line;
}

const std::vector<Vector3>& legLine()
{
    static const std::vector<Vector3> line = {{4, 37, 0}, {4, 19, 0.2f}, {4, 3.5f, -0.3f}};
    return line;
}

const std::vector<Vector3>& tailLine()
{
    static const std::vector<Vector3> line = {{0, 35.5f, -1.5f}, {0, 34, -3}, {0, 30, -8}, {0, 27, -14},
                                              {0, 25, -20},      {0, 24.2f, -26.3f}};
    return line;
}

/// The turn (0 to 1) of a point about an axis direction, measured from the side of reference.
float turnAbout(const Vector3& d, const Vector3& axis, const Vector3& reference)
{
    const Vector3 e2 = unit(reference - axis * axis.dotProduct(reference));
    const Vector3 e1 = cross(e2, axis);
    float a = std::atan2(d.dotProduct(e2), d.dotProduct(e1)) / (2.0f * Pi);
    return a < 0.0f ? a + 1.0f : a;
}

/// A point's place in a chart: local coordinates across and along, and whether the across
/// coordinate goes round the part (and wraps).
struct ChartPoint {
    float across, along;
    bool wraps;
};

ChartPoint chartPoint(Chart chart, const Vector3& p)
{
    const Vector3 mirrored(std::fabs(p.x), p.y, p.z);
    switch (chart) {
    case Chart::Torso:
        return {turnAbout(p, Vector3(0, 1, 0), Vector3(0, 0, 1)) , clamp01((p.y - 27.0f) / 35.0f), true};
    case Chart::Head: {
        const Vector3 d = p - HeadCentre;
        return {turnAbout(d, Vector3(0, 1, 0), Vector3(0, 0, 1)),
                std::acos(std::clamp(d.y / std::max(d.length(), 1e-5f), -1.0f, 1.0f)) / Pi, true};
    }
    case Chart::Muzzle:
        return {clamp01(p.z / 6.8f), clamp01((65.5f - p.y) / 6.0f), false};
    case Chart::EarFront:
    case Chart::EarBack: {
        const EarFrame e = earFrame(p.x > 0.0f ? 1.0f : -1.0f);
        const float across = std::clamp((p - e.base).dotProduct(e.across) / 1.9f, -1.0f, 1.0f);
        const float along = clamp01(((p - e.base).dotProduct(e.axis) + 0.6f) / ((e.tip - e.base).length() + 0.6f));
        return {(chart == Chart::EarFront ? 0.25f : 0.75f) + 0.22f * across * (p.x > 0.0f ? 1.0f : -1.0f), along,
                false};
    }
    case Chart::Arm:
    case Chart::Leg:
    case Chart::Tail: {
        const auto& line = chart == Chart::Arm ? armLine() : chart == Chart::Leg ? legLine() : tailLine();
        const Vector3 q = chart == Chart::Tail ? p : mirrored;
        float along = 0.0f;
        Vector3 at, direction;
        alongPolyline(line, q, along, at, direction);
        const Vector3 reference = chart == Chart::Tail ? Vector3(0, 1, 0) : Vector3(0, 0, 1);
        return {turnAbout(q - at, direction, reference), along, true};
    }
    case Chart::Foot:
        return {clamp01((p.z + 2.2f) / 7.0f), clamp01((3.6f - p.y) / 3.6f), false};
    }
    return {0, 0, false};
}

const UVRect& chartRect(Chart chart)
{
    switch (chart) {
    case Chart::Torso:
        return BodyAtlas::Torso;
    case Chart::Head:
        return BodyAtlas::Head;
    case Chart::Muzzle:
        return BodyAtlas::Muzzle;
    case Chart::EarFront:
    case Chart::EarBack:
        return BodyAtlas::Ear;
    case Chart::Arm:
        return BodyAtlas::Arm;
    case Chart::Leg:
        return BodyAtlas::Leg;
    case Chart::Foot:
        return BodyAtlas::Foot;
    case Chart::Tail:
        return BodyAtlas::Tail;
    }
    return BodyAtlas::Torso;
}

Chart chartOf(const std::array<float, Field::TagCount>& tags, const Vector3& faceNormal, const Vector3& at)
{
    int best = 0;
    for (int t = 1; t < Field::TagCount; ++t)
        if (tags[size_t(t)] > tags[size_t(best)])
            best = t;
    switch (Tag(best)) {
    case Field::Torso:
        return at.y > 58.0f ? Chart::Head : Chart::Torso;
    case Field::Head:
        return Chart::Head;
    case Field::Muzzle:
        return Chart::Muzzle;
    case Field::Ear:
        return faceNormal.dotProduct(earFrame(at.x > 0.0f ? 1.0f : -1.0f).normal) >= 0.0f ? Chart::EarFront
                                                                                           : Chart::EarBack;
    case Field::Arm:
        return Chart::Arm;
    case Field::Leg:
        return Chart::Leg;
    case Field::Foot:
        return Chart::Foot;
    case Field::Tail:
        return Chart::Tail;
    default:
        return Chart::Torso;
    }
}

/// A body vertex with what the texture charts and the clothes need to know of it.
struct BodyPoint {
    Vtx vertex;
    std::array<float, Field::TagCount> tags{};
};

struct BodyMesh {
    Surface surface;              // vertices split where texture charts meet
    std::vector<BodyPoint> points; // one per surface vertex
};

/// The body of one sex: meshed, skinned, morphed and laid out in the atlas.
const BodyMesh& bodyMesh(bool male)
{
    static std::map<bool, BodyMesh> made;
    auto found = made.find(male);
    if (found != made.end())
        return found->second;

    const Field::Body body = figure(male);
    // Finer cells where the figure has its small shapes: the head and ears, the hands.
    const auto xs = Field::gridLines(-29.5f, 29.5f, 0.6f, {{{-29.5f, -19.5f}, 0.35f}, {{19.5f, 29.5f}, 0.35f}});
    const auto ys = Field::gridLines(-1.0f, 74.0f, 0.6f, {{{58.5f, 74.0f}, 0.35f}});
    const auto zs = Field::gridLines(-28.5f, 8.5f, 0.6f, {{{-2.5f, 8.5f}, 0.4f}});
    const Field::Mesh mesh = Field::surfaceNets(body, xs, ys, zs, 3);

    std::vector<BodyPoint> shared(mesh.points.size());
    for (size_t i = 0; i < mesh.points.size(); ++i) {
        BodyPoint& b = shared[i];
        b.vertex.p = mesh.points[i];
        b.vertex.n = unit(body.gradient(mesh.points[i]));
        const Ownership o = ownership(body, mesh.points[i]);
        b.tags = o.tag;
        setBlend(b.vertex, o.bones);
        setMorphs(b.vertex, o);
        confineMorphs(b.vertex);
    }

    // Each triangle takes the chart of the part that owns it most; its corners are copied per
    // chart (and per turn where a chart wraps round its part).
    BodyMesh out;
    std::map<std::tuple<uint32_t, int, int>, uint32_t> copies;
    for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        const uint32_t c[3] = {mesh.triangles[t], mesh.triangles[t + 1], mesh.triangles[t + 2]};
        std::array<float, Field::TagCount> tags{};
        for (uint32_t k : c)
            for (int g = 0; g < Field::TagCount; ++g)
                tags[size_t(g)] += shared[k].tags[size_t(g)];
        const Vector3 a = mesh.points[c[0]], b = mesh.points[c[1]], d = mesh.points[c[2]];
        const Vector3 face = cross(b - a, d - a);
        if (face.length() < 1e-7f)
            continue;
        const Chart chart = chartOf(tags, face, (a + b + d) / 3.0f);
        const UVRect& rect = chartRect(chart);
        ChartPoint cp[3];
        for (int k = 0; k < 3; ++k)
            cp[k] = chartPoint(chart, mesh.points[c[k]]);
        uint32_t index[3];
        for (int k = 0; k < 3; ++k) {
            int turn = 0;
            if (cp[k].wraps) {
                if (cp[k].across - cp[0].across > 0.5f)
                    turn = -1;
                else if (cp[k].across - cp[0].across < -0.5f)
                    turn = 1;
            }
            const auto key = std::make_tuple(c[k], int(chart), turn);
            auto copy = copies.find(key);
            if (copy == copies.end()) {
                BodyPoint point = shared[c[k]];
                const float across = cp[k].wraps ? BodyAtlas::wrapped(cp[k].across + float(turn)) : cp[k].across;
                point.vertex.u = rect.u(clamp01(across));
                point.vertex.v = rect.v(cp[k].along);
                copy = copies.emplace(key, uint32_t(out.surface.vertices.size())).first;
                out.surface.vertices.push_back(point.vertex);
                out.points.push_back(point);
            }
            index[k] = copy->second;
        }
        out.surface.indices.insert(out.surface.indices.end(), {index[0], index[1], index[2]});
    }
    agreeNormals(out.surface);
    for (size_t i = 0; i < out.points.size(); ++i)
        out.points[i].vertex.n = out.surface.vertices[i].n;
    return made.emplace(male, std::move(out)).first->second;
}

// ---- Clothes ----

/// Cuts a surface to where inside(vertex) > 0: triangles across the outline are clipped, new
/// corners made halfway along the cut edges (shared between the triangles of one edge).
Surface cutTo(const BodyMesh& from, const std::vector<float>& value)
{
    const Surface& s = from.surface;
    Surface out;
    std::map<uint32_t, uint32_t> kept;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> cuts;
    auto keep = [&](uint32_t i) {
        auto found = kept.find(i);
        if (found != kept.end())
            return found->second;
        out.vertices.push_back(s.vertices[i]);
        return kept[i] = uint32_t(out.vertices.size() - 1);
    };
    auto cut = [&](uint32_t a, uint32_t b) {
        const auto key = std::make_pair(std::min(a, b), std::max(a, b));
        auto found = cuts.find(key);
        if (found != cuts.end())
            return found->second;
        const Vtx& va = s.vertices[key.first];
        const Vtx& vb = s.vertices[key.second];
        const float t = value[key.first] / (value[key.first] - value[key.second]);
        Vtx v = va;
        v.p = va.p + (vb.p - va.p) * t;
        v.n = unit(va.n + (vb.n - va.n) * t);
        v.u = va.u + (vb.u - va.u) * t;
        v.v = va.v + (vb.v - va.v) * t;
        for (int m = 0; m < MorphCount; ++m) {
            v.minus[size_t(m)] = va.minus[size_t(m)] + (vb.minus[size_t(m)] - va.minus[size_t(m)]) * t;
            v.plus[size_t(m)] = va.plus[size_t(m)] + (vb.plus[size_t(m)] - va.plus[size_t(m)]) * t;
        }
        setBlend(v, blendOf({{&va, 1.0f - t}, {&vb, t}}));
        out.vertices.push_back(v);
        return cuts[key] = uint32_t(out.vertices.size() - 1);
    };
    for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
        const uint32_t c[3] = {s.indices[t], s.indices[t + 1], s.indices[t + 2]};
        // The polygon of the triangle's inside part, corner by corner.
        std::vector<uint32_t> polygon;
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = c[k], b = c[(k + 1) % 3];
            const bool inA = value[a] > 0.0f, inB = value[b] > 0.0f;
            if (inA)
                polygon.push_back(keep(a));
            if (inA != inB)
                polygon.push_back(cut(a, b));
        }
        for (size_t k = 1; k + 1 < polygon.size(); ++k) {
            const Vector3 e = cross(out.vertices[polygon[k]].p - out.vertices[polygon[0]].p,
                                    out.vertices[polygon[k + 1]].p - out.vertices[polygon[0]].p);
            if (e.length() > 1e-4f)
                out.indices.insert(out.indices.end(), {polygon[0], polygon[k], polygon[k + 1]});
        }
    }
    return out;
}

Surface cutTo(const BodyMesh& from, const std::function<float(const BodyPoint&)>& inside)
{
    std::vector<float> value(from.points.size());
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = inside(from.points[i]);
    return cutTo(from, value);
}

/// Pushes every vertex outward along its normal.
void inflate(Surface& s, float by)
{
    for (Vtx& v : s.vertices)
        v.p += v.n * by;
}

float front(const Vector3& p)
{
    return p.z / std::max(std::hypot(p.x, p.z), 1e-4f);
}

/// Where a sleeve ends: a plane across the upper arm, positive towards the shoulder, that only
/// the arms feel.
float sleeve(const BodyPoint& b, float fromShoulder)
{
    const Vector3& p = b.vertex.p;
    const Vector3 direction = unit(Vector3(8.5f, -5.0f, 0));
    const Vector3 at = Vector3(6.0f, 54.0f, 0) + direction * fromShoulder;
    const float armness = smoothstep(0.2f, 0.6f, b.tags[Field::Arm]);
    return (at - Vector3(std::fabs(p.x), p.y, p.z)).dotProduct(direction) + (1.0f - armness) * 12.0f;
}

/// A flared skirt from the waist to above the knees round the hips and legs of the body: each
/// ring encloses the body's cross-section (less arms and tail) with room to spare and never
/// narrows downwards. The front follows the thighs, the back stays with the hips, the sides
/// fall beside the thighs, and seated the cloth below the seat's height rests on it.
Surface skirt(const BodyMesh& body)
{
    const int rings = 28, segments = 72;
    const float top = 40.0f, hem = 22.0f, centreZ = -0.3f;
    // Sitting brings the hips down SeatedDrop and levels the thighs, their backs at Seat.
    constexpr float SeatedDrop = 16.0f, Seat = 14.5f;
    std::vector<float> previous(size_t(segments), 0.0f);
    Surface s;
    const int hips = boneIndex("Hips"), left = boneIndex("UpperLegL"), right = boneIndex("UpperLegR");
    const int root = boneIndex("Root");
    for (int r = 0; r <= rings; ++r) {
        const float t = float(r) / float(rings);
        const float y = top + (hem - top) * t;
        std::vector<float> reach(size_t(segments), 0.0f);
        for (const BodyPoint& b : body.points) {
            if (std::fabs(b.vertex.p.y - y) > 1.0f || b.tags[Field::Arm] > 0.3f || b.tags[Field::Tail] > 0.3f)
                continue;
            for (int j = 0; j < segments; ++j) {
                const float phi = 2.0f * Pi * float(j) / float(segments);
                const Vector3 d(std::cos(phi), 0, std::sin(phi));
                reach[size_t(j)] =
                    std::max(reach[size_t(j)], (b.vertex.p - Vector3(0, b.vertex.p.y, centreZ)).dotProduct(d));
            }
        }
        // Smoothed round the ring, never inside the raw reach, never narrower than the ring above.
        std::vector<float> smoothReach = reach;
        for (int pass = 0; pass < 4; ++pass) {
            std::vector<float> next(smoothReach.size());
            for (int j = 0; j < segments; ++j)
                next[size_t(j)] = 0.25f * smoothReach[size_t((j + segments - 1) % segments)] +
                                  0.5f * smoothReach[size_t(j)] + 0.25f * smoothReach[size_t((j + 1) % segments)];
            smoothReach = next;
        }
        for (int j = 0; j < segments; ++j) {
            // More room at the back, where the skirt stays with the hips while a leg swings back.
            const float back = std::max(0.0f, -std::sin(2.0f * Pi * float(j) / float(segments)));
            const float flare = 0.8f + (4.5f + 3.0f * back) * t * t;
            float& radius = reach[size_t(j)];
            radius = std::max(std::max(radius, smoothReach[size_t(j)]) + flare, previous[size_t(j)]);
        }
        previous = reach;
        for (int j = 0; j <= segments; ++j) {
            const float phi = 2.0f * Pi * float(j) / float(segments);
            const Vector3 d(std::cos(phi), 0, std::sin(phi));
            Vtx v;
            v.p = Vector3(0, y, centreZ) + d * reach[size_t(j % segments)];
            v.n = d;
            v.u = BodyAtlas::Leg.u(BodyAtlas::wrapped(float(j) / float(segments)));
            v.v = BodyAtlas::Leg.v(0.1f + 0.82f * t);
            // Mended: the front and sides rose whole with the thighs, so seated the open hem faced
            // forward and showed the tops of the thighs beside the lap, and the back hung from the
            // hips through the seat.
            //
            // Below the hip joints the cloth over the thighs follows them, but not the middle of the
            // front, which hangs between them when they lift (sitting, a long stride) and hides the
            // lap; over each thigh a little less than all the way, so seated it lies on the lap
            // rather than standing above it. The back stays with the hips.
            const float between = std::exp(-(v.p.x / 2.5f) * (v.p.x / 2.5f)) * std::max(0.0f, d.z);
            // Low down beside the thighs' outer sides nothing carries the cloth when they lift: it
            // falls down the sides of the thighs as a skirt does on a seated woman, covering their
            // tops seen from in front.
            const float beside = 0.9f * smoothstep(0.6f, 1.0f, t) * smoothstep(5.5f, 7.0f, std::fabs(v.p.x));
            const float legs = smoothstep(0.2f, 0.65f, t) * smoothstep(-0.6f, 0.2f, d.z) *
                               (1.0f - 0.2f * smoothstep(0.0f, 1.0f, d.z)) * (1.0f - between) * (1.0f - beside);
            const float toLeft = smoothstep(-2.5f, 2.5f, v.p.x);
            // What the thighs do not carry hangs from the hips, but seated no lower than the seat:
            // the share that would hang below it keeps its height with the root (the ground she
            // sits over), so the cloth settles on the seat and lies there instead of passing through.
            const float onSeat = clamp01((Seat + SeatedDrop - y) / SeatedDrop);
            setBlend(v, {{hips, (1.0f - legs) * (1.0f - onSeat) + 1e-4f},
                         {root, (1.0f - legs) * onSeat},
                         {left, legs * toLeft},
                         {right, legs * (1.0f - toLeft)}});
            const Vector3 out = Vector3(v.p.x, 0, v.p.z - centreZ);
            v.plus[4] = out * 0.12f;
            v.minus[4] = out * -0.1f;
            const float bump = std::exp(-((y - 41.0f) / 4.5f) * ((y - 41.0f) / 4.5f));
            const float forward = std::pow(std::max(0.0f, d.z), 1.5f);
            v.plus[5] = Vector3(0, 0, 2.2f * bump * forward);
            v.minus[5] = Vector3(0, 0, -1.0f * bump * forward * 0.5f);
            s.vertices.push_back(v);
        }
    }
    const uint32_t stride = uint32_t(segments + 1);
    for (uint32_t r = 0; r < uint32_t(rings); ++r)
        for (uint32_t j = 0; j < uint32_t(segments); ++j) {
            const uint32_t a = r * stride + j;
            s.quad(a, a + 1, a + stride, a + stride + 1);
        }
    // Normals from the faces, so the flare shades as it hangs.
    std::vector<Vector3> normals(s.vertices.size(), Vector3(0, 0, 0));
    for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
        const Vector3 e = cross(s.vertices[s.indices[t + 1]].p - s.vertices[s.indices[t]].p,
                                s.vertices[s.indices[t + 2]].p - s.vertices[s.indices[t]].p);
        for (int k = 0; k < 3; ++k)
            normals[s.indices[t + size_t(k)]] += e;
    }
    for (size_t i = 0; i < normals.size(); ++i)
        s.vertices[i].n = unit(normals[i]);
    return s;
}

/// One garment: where on the body it lies (positive inside its outline) and how far out.
struct Garment {
    std::function<float(const BodyPoint&)> inside;
    float offset;
};

float notTail(const BodyPoint& b)
{
    return 0.4f - b.tags[Field::Tail];
}

float notHead(const BodyPoint& b)
{
    return 0.4f - b.tags[Field::Head] - b.tags[Field::Muzzle] - b.tags[Field::Ear];
}

/// The garments cut from the body surface: his shirt with short sleeves over the waistband and
/// trousers down to the ankles; her scoop-necked top with cap sleeves (the skirt is made apart).
std::vector<Garment> garments(bool male)
{
    if (male)
        return {{[](const BodyPoint& b) {
                     const Vector3& p = b.vertex.p;
                     const float neck = 54.6f - p.y - 1.2f * std::max(0.0f, front(p));
                     return std::min({neck, p.y - 32.5f, sleeve(b, 5.5f), notTail(b), notHead(b)});
                 },
                 0.55f},
                {[](const BodyPoint& b) {
                     const Vector3& p = b.vertex.p;
                     return std::min({38.5f - p.y, p.y - 5.5f, notTail(b), 0.4f - b.tags[Field::Arm]});
                 },
                 0.35f}};
    return {{[](const BodyPoint& b) {
                 const Vector3& p = b.vertex.p;
                 const float neck = 54.0f - p.y - 2.6f * std::max(0.0f, front(p));
                 return std::min({neck, p.y - 33.0f, sleeve(b, 2.5f), notTail(b), notHead(b)});
             },
             0.4f}};
}

/// Where the skirt hides the body: the hips, the seat and the tops of the thighs (lower down,
/// the legs may be seen through the open hem, as under any skirt).
float underSkirt(const BodyPoint& b)
{
    const Vector3& p = b.vertex.p;
    return std::min({39.5f - p.y, p.y - 30.5f, notTail(b), 0.4f - b.tags[Field::Arm]});
}

Surface clothesSurface(bool male)
{
    const BodyMesh& body = bodyMesh(male);
    Surface s;
    for (const Garment& garment : garments(male)) {
        Surface piece = cutTo(body, garment.inside);
        inflate(piece, garment.offset);
        s.append(piece);
    }
    if (!male)
        s.append(skirt(body));
    for (Vtx& v : s.vertices)
        confineMorphs(v);
    agreeNormals(s);
    return s;
}

/// The body under the clothes: what they must hide in every pose; or the rest of it, the bare
/// skin. The covered part keeps clear of the garments' edges by a margin: a camera looking
/// along a hem or into a sleeve sees a little skin just inside the edge, as on anyone dressed.
Surface coveredSurface(bool male, bool covered)
{
    constexpr float Margin = 1.5f;
    const BodyMesh& body = bodyMesh(male);
    const std::vector<Garment> pieces = garments(male);
    std::vector<float> value(body.points.size());
    for (size_t i = 0; i < value.size(); ++i) {
        float inside = male ? -1.0f : underSkirt(body.points[i]);
        for (const Garment& garment : pieces)
            inside = std::max(inside, garment.inside(body.points[i]));
        value[i] = inside;
    }
    // The garments' outlines on the body: where an edge crosses from inside to outside.
    std::vector<Vector3> outline;
    const Surface& s = body.surface;
    for (size_t t = 0; t + 2 < s.indices.size(); t += 3)
        for (size_t k = 0; k < 3; ++k) {
            const uint32_t a = s.indices[t + k], b = s.indices[t + (k + 1) % 3];
            if ((value[a] > 0.0f) != (value[b] > 0.0f)) {
                const float f = value[a] / (value[a] - value[b]);
                outline.push_back(s.vertices[a].p + (s.vertices[b].p - s.vertices[a].p) * f);
            }
        }
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] <= 0.0f)
            continue;
        float nearest = 1e30f;
        for (const Vector3& o : outline)
            nearest = std::min(nearest, (s.vertices[i].p - o).squaredLength());
        value[i] = std::sqrt(nearest) - Margin;
    }
    if (!covered)
        for (float& v : value)
            v = -v;
    return cutTo(body, value);
}

Surface bodySurface(bool male)
{
    Surface s = bodyMesh(male).surface;
    // Eyelids cover the tops of the eyes; turning their bones about X closes them (see eyeCentre).
    for (float sign : {1.0f, -1.0f}) {
        Ellipsoid lid;
        lid.centre = eyeCentre(sign);
        lid.radii = Vector3(LidRadius, LidRadius, LidRadius);
        lid.thetaLimit = lidLimit;
        lid.rings = 8;
        lid.segments = 24;
        lid.weights = single(sign > 0 ? "LidL" : "LidR");
        const size_t first = s.vertices.size();
        ellipsoid(s, lid);
        // Painted as the face it comes out of, so no colour edge runs where the two meet.
        for (size_t i = first; i < s.vertices.size(); ++i) {
            Vtx& v = s.vertices[i];
            const ChartPoint c = chartPoint(Chart::Head, v.p);
            v.u = BodyAtlas::Head.u(clamp01(BodyAtlas::wrapped(c.across)));
            v.v = BodyAtlas::Head.v(c.along);
        }
    }
    return s;
}

Surface eyesSurface()
{
    Surface s;
    for (float sign : {1.0f, -1.0f}) {
        Ellipsoid eye;
        eye.centre = eyeCentre(sign);
        eye.radii = Vector3(EyeRadius, EyeRadius, EyeRadius);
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
        const float sum = v.weight[0] + v.weight[1] + v.weight[2] + v.weight[3];
        const float weights[4] = {v.weight[0] / sum, v.weight[1] / sum, v.weight[2] / sum, v.weight[3] / sum};
        put(lod.vertices, weights, sizeof(weights));
        const uint16_t indices[4] = {uint16_t(v.bone[0]), uint16_t(v.bone[1]), uint16_t(v.bone[2]),
                                     uint16_t(v.bone[3])};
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
        size_t row = 0;
        while (row < morphTable().size() && morphTable()[row].name != name)
            ++row;
        if (row >= size_t(MorphCount))
            throw std::runtime_error("Unknown morph " + name);
        for (size_t i = 0; i < s.vertices.size(); ++i) {
            const Vtx& v = s.vertices[i];
            const Vector3& minus = v.minus[row];
            const Vector3& plus = v.plus[row];
            if (plus.length() > 1e-4f || minus.length() > 1e-4f)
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

/// A static surface of a signed distance creature, with normals from the field.
Surface fieldSurface(const Field::Body& body, float lo, float hi, float cell)
{
    const auto lines = Field::gridLines(lo, hi, cell, {});
    const Field::Mesh mesh = Field::surfaceNets(body, lines, lines, lines, 3);
    Surface s;
    for (const Vector3& p : mesh.points) {
        Vtx v;
        v.p = p;
        v.n = unit(body.gradient(p));
        s.vertices.push_back(v);
    }
    for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        const Vector3 e = cross(mesh.points[mesh.triangles[t + 1]] - mesh.points[mesh.triangles[t]],
                                mesh.points[mesh.triangles[t + 2]] - mesh.points[mesh.triangles[t]]);
        if (e.length() > 1e-7f)
            s.indices.insert(s.indices.end(), {mesh.triangles[t], mesh.triangles[t + 1], mesh.triangles[t + 2]});
    }
    agreeNormals(s);
    // A sliver folded over where a horn or an ear is thinner than the grid would face inward:
    // the creatures are drawn from outside only, so such slivers are left out.
    std::vector<uint32_t> kept;
    for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
        const Vtx& a = s.vertices[s.indices[t]];
        const Vtx& b = s.vertices[s.indices[t + 1]];
        const Vtx& c = s.vertices[s.indices[t + 2]];
        if (cross(b.p - a.p, c.p - a.p).dotProduct(a.n + b.n + c.n) >= 0.0f)
            kept.insert(kept.end(), {s.indices[t], s.indices[t + 1], s.indices[t + 2]});
    }
    s.indices.swap(kept);
    return s;
}


/// Built Y up facing +Z, about 5 units tall; stored Z up facing -Y (see toZUp). A round,
/// big-headed little biped with long ears, stubby arms and a fluffy tail.
Surface tovviSurface()
{
    ShapeBuilder c;
    c.ellipsoid({0, 1.8f, 0}, {1.6f, 1.8f, 1.45f}, 0.5f);                 // body
    c.ellipsoid({0, 1.4f, 0.5f}, {1.25f, 1.2f, 1.1f}, 0.5f);              // belly
    c.ellipsoid({0, 3.85f, 0.25f}, {1.25f, 1.1f, 1.1f}, 0.6f);            // head
    c.flat({0, 3.7f, 0.9f}, {0, 3.65f, 1.45f}, 0.5f, 0.35f, {0, 1, 0}, 0.8f, 0.3f); // snout
    c.ellipsoid({0, 3.78f, 1.72f}, {0.16f, 0.12f, 0.1f}, 0.08f);          // nose
    for (float s : {1.0f, -1.0f}) {
        c.flat({s * 0.55f, 4.55f, 0.0f}, {s * 1.2f, 5.45f, -0.15f}, 0.38f, 0.2f, {s * 0.3f, 0, 1}, 0.55f, 0.25f); // ear
        c.ellipsoid({s * 0.45f, 4.05f, 1.15f}, {0.2f, 0.24f, 0.14f}, 0.08f); // eye
        c.flat({s * 0.75f, 0.25f, 0.1f}, {s * 0.85f, 0.2f, 0.85f}, 0.42f, 0.35f, {0, 1, 0}, 0.6f, 0.2f); // foot
        c.cone({s * 0.75f, 0.8f, 0.0f}, {s * 0.75f, 0.3f, 0.2f}, 0.5f, 0.4f, 0.3f);  // leg
        c.cone({s * 1.35f, 2.75f, 0.2f}, {s * 1.75f, 1.9f, 0.55f}, 0.38f, 0.3f, 0.3f); // arm
    }
    c.cone({0, 1.2f, -1.2f}, {0, 1.0f, -2.2f}, 0.4f, 0.6f, 0.4f); // tail
    c.cone({0, 1.0f, -2.2f}, {0, 1.6f, -2.9f}, 0.6f, 0.1f, 0.3f);
    return fieldSurface(c.body, -3.8f, 6.6f, 0.09f);
}

/// A long-necked grazer: level body, four legs, the neck up to a small horned head, a short tail.
Surface malquoSurface()
{
    ShapeBuilder c;
    c.ellipsoid({0, 2.3f, 0}, {1.1f, 0.95f, 2.0f}, 0.5f);
    c.cone({0, 2.6f, 1.3f}, {0, 3.8f, 2.0f}, 0.62f, 0.4f, 0.5f);
    c.cone({0, 3.8f, 2.0f}, {0, 4.6f, 2.35f}, 0.4f, 0.34f, 0.3f);
    c.ellipsoid({0, 4.7f, 2.65f}, {0.42f, 0.4f, 0.55f}, 0.3f);
    c.flat({0, 4.6f, 2.8f}, {0, 4.5f, 3.35f}, 0.3f, 0.22f, {0, 1, 0}, 0.8f, 0.2f);
    for (float s : {1.0f, -1.0f}) {
        c.ellipsoid({s * 0.27f, 4.82f, 3.0f}, {0.1f, 0.1f, 0.08f}, 0.05f);       // eye
        c.cone({s * 0.25f, 4.95f, 2.5f}, {s * 0.38f, 5.45f, 2.3f}, 0.11f, 0.07f, 0.1f); // horn
        c.flat({s * 0.35f, 4.9f, 2.35f}, {s * 0.78f, 5.05f, 2.2f}, 0.17f, 0.1f, {0, 0, 1}, 0.6f, 0.1f); // ear
        for (float z : {1.3f, -1.3f}) {
            c.cone({s * 0.6f, 2.2f, z}, {s * 0.65f, 1.1f, z + 0.1f}, 0.32f, 0.2f, 0.35f);
            c.cone({s * 0.65f, 1.1f, z + 0.1f}, {s * 0.65f, 0.12f, z}, 0.2f, 0.16f, 0.12f);
            c.ellipsoid({s * 0.65f, 0.1f, z + 0.08f}, {0.2f, 0.1f, 0.24f}, 0.08f); // hoof
        }
    }
    c.cone({0, 2.5f, -1.8f}, {0, 2.0f, -2.8f}, 0.3f, 0.15f, 0.3f);
    c.cone({0, 2.0f, -2.8f}, {0, 1.6f, -3.2f}, 0.15f, 0.05f, 0.1f);
    return fieldSurface(c.body, -3.8f, 6.0f, 0.07f);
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

ZylMeshWriter::LevelOfDetail buildCoveredBodyLOD(const std::string& clothesPart, bool covered)
{
    if (clothesPart != "clothes_female" && clothesPart != "clothes_male")
        throw std::runtime_error("Unknown clothes part " + clothesPart);
    return skinnedLOD(coveredSurface(clothesPart == "clothes_male", covered), {"Build", "Belly"});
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
