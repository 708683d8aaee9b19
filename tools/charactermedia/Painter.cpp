// Texture layers painted in the body's UV atlas, the platform texture, and their encoders.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "BodyAtlas.h"
#include "CharacterMedia.h"

namespace CharacterMedia {

namespace {

constexpr int Size = 512;
constexpr float Pi = 3.14159265358979f;

float clamp01(float v)
{
    return std::max(0.0f, std::min(1.0f, v));
}

uint32_t hash(int x, int y, uint32_t seed)
{
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

float lattice(int x, int y, uint32_t seed)
{
    return float(hash(x, y, seed) & 0xffffu) / 65535.0f;
}

/// Value noise that tiles with the given period (in cells).
float noise(float x, float y, int period, uint32_t seed)
{
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    auto at = [&](int i, int j) {
        return lattice(((i % period) + period) % period, ((j % period) + period) % period, seed);
    };
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

float fractal(float u, float v, int baseCells, uint32_t seed)
{
    float total = 0.0f, amplitude = 0.5f, norm = 0.0f;
    int cells = baseCells;
    for (int octave = 0; octave < 4; ++octave) {
        total += amplitude * noise(u * float(cells), v * float(cells), cells, seed + uint32_t(octave));
        norm += amplitude;
        amplitude *= 0.5f;
        cells *= 2;
    }
    return total / norm;
}

// The atlas of the part meshes.
using namespace BodyAtlas;

float smoothstepf(float a, float b, float x)
{
    const float t = clamp01((x - a) / (b - a));
    return t * t * (3.0f - 2.0f * t);
}

using Shader = std::function<void(float u, float v, float rgba[4])>;

Picture paint(int size, const Shader& shader)
{
    Picture p;
    p.width = p.height = size;
    p.rgba.resize(size_t(size) * size_t(size) * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float c[4] = {1, 1, 1, 1};
            shader((float(x) + 0.5f) / float(size), (float(y) + 0.5f) / float(size), c);
            uint8_t* out = &p.rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
            for (int k = 0; k < 4; ++k)
                out[k] = uint8_t(std::lround(clamp01(c[k]) * 255.0f));
        }
    return p;
}

/// Where an atlas pixel lies on a part that goes round: its turn about the part (0 to 1, a
/// little beyond in the margins; a quarter is the front, or the top for the tail) and how far
/// along the part.
struct Round {
    float turn, along;
};

Round roundOf(const Rect& rect, float u, float v)
{
    return {turnOf(rect.lu(u)), rect.lv(v)};
}

/// How much a turn faces the quarter-turn side (the front; the top of the tail).
float facing(float turn)
{
    return std::sin(turn * 2.0f * Pi);
}

/// The direction from the head's centre of a pixel of the head rectangle.
void headDirection(float u, float v, float d[3])
{
    const float a = turnOf(Head.lu(u)) * 2.0f * Pi;
    const float theta = Head.lv(v) * Pi;
    d[0] = -std::cos(a) * std::sin(theta);
    d[1] = std::cos(theta);
    d[2] = std::sin(a) * std::sin(theta);
}

/// The angle (radians) between a head direction and the direction of the middle of one of the
/// eyes' openings in the face.
float fromEye(const float d[3], float side)
{
    const float e[3] = {1.77f * side, -0.22f, 4.21f};
    const float length = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    const float c = (d[0] * e[0] + d[1] * e[1] + d[2] * e[2]) / length;
    return std::acos(std::max(-1.0f, std::min(1.0f, c)));
}

/// Muzzle rectangle: seen from the side, z forward and y up (model units).
void muzzlePoint(float u, float v, float& z, float& y)
{
    z = Muzzle.lu(u) * 6.8f;
    y = 65.5f - Muzzle.lv(v) * 6.0f;
}

// The neck is painted in two charts: the top of the torso and the bottom of the head meet
// round it. Near that seam both paint the same colours, a function of the turn round the neck
// alone, and blend into their own patterns away from it.

/// How much a torso pixel at height y paints the neck.
float neckOfTorso(float y)
{
    return smoothstepf(54.5f, 56.5f, y);
}

/// How much a head pixel paints the neck (by its angle from the crown, 0 to 1).
float neckOfHead(float v)
{
    return smoothstepf(0.80f, 0.86f, Head.lv(v));
}

void headDirection(float u, float v, float d[3]);

/// The turn round the neck of a pixel of either chart. The head's chart turns about the head's
/// centre, behind the neck's axis: its pixel is followed down its direction to the neck (about
/// 2 round, on the axis) and the turn taken there, as the torso's chart takes it.
float neckTurn(float u, float v)
{
    if (Torso.contains(u, v))
        return turnOf(Torso.lu(u));
    float d[3];
    headDirection(u, v, d);
    const float behind = 0.4f, radius = 2.0f; // the head's centre lies this far behind the axis
    const float a = d[0] * d[0] + d[2] * d[2];
    if (a < 1e-6f)
        return turnOf(Head.lu(u));
    const float b = -2.0f * d[2] * behind, c = behind * behind - radius * radius;
    const float r = (-b + std::sqrt(b * b - 4.0f * a * c)) / (2.0f * a);
    const float x = d[0] * r, z = d[2] * r - behind;
    const float turn = std::atan2(z, -x) / (2.0f * Pi);
    return turn < 0.0f ? turn + 1.0f : turn;
}

/// The throat's light patch round the neck.
float neckUnderside(float turn)
{
    return clamp01((facing(turn) - 0.6f) * 4.0f);
}

/// The fur's grey on the neck: grain running down it, a gentle mottling round it.
float neckFur(float turn)
{
    return 0.72f + 0.12f * fractal(turn, 0.5f, 8, 12) + 0.1f * noise(turn * 96.0f, 3.5f, 96, 11);
}

float undersideMask(float u, float v)
{
    if (Torso.contains(u, v)) {
        const Round r = roundOf(Torso, u, v);
        const float y = 27.0f + r.along * 35.0f;
        // Belly and chest, narrowing up the throat.
        const float width = 0.45f + 0.15f * smoothstepf(50.0f, 55.0f, y);
        const float own = clamp01((facing(r.turn) - width) * 4.0f) * clamp01((y - 31.0f) * 0.5f);
        return own + (neckUnderside(r.turn) - own) * neckOfTorso(y);
    }
    if (Muzzle.contains(u, v)) {
        float z, y;
        muzzlePoint(u, v, z, y);
        return clamp01((61.9f - y) * 2.5f + 0.2f);
    }
    if (Head.contains(u, v)) {
        float d[3];
        headDirection(u, v, d);
        // Chin and cheeks below the eyes, towards the front.
        const float own = clamp01((-d[1] - 0.25f) * 4.0f) * clamp01(d[2] * 3.0f);
        return own + (neckUnderside(neckTurn(u, v)) - own) * neckOfHead(v);
    }
    if (Ear.contains(u, v))
        return Ear.lu(u) < 0.5f ? clamp01((0.2f - std::fabs(Ear.lu(u) - 0.25f)) * 12.0f) * clamp01((0.85f - Ear.lv(v)) * 5.0f)
                                : 0.0f;
    if (Tail.contains(u, v))
        return clamp01((-facing(roundOf(Tail, u, v).turn) - 0.4f) * 4.0f);
    if (Arm.contains(u, v))
        return clamp01((-facing(roundOf(Arm, u, v).turn) - 0.6f) * 4.0f) * 0.8f;
    return 0.0f;
}

/// Soft stripes across the limbs, tail, back and sides, and on the brow; continuous round each
/// part (the noise tiles with the turn).
float stripes(float u, float v)
{
    for (const Rect* rect : {&Torso, &Leg, &Arm, &Tail}) {
        if (!rect->contains(u, v))
            continue;
        const Round r = roundOf(*rect, u, v);
        const float count = rect == &Torso ? 9.0f : rect == &Tail ? 7.0f : 8.0f;
        const float wobble = 0.12f * std::sin(r.turn * 2.0f * Pi * 2.0f) + 0.35f * fractal(r.turn, r.along, 4, 71);
        const float band = std::sin((r.along * count + wobble) * 2.0f * Pi);
        float m = smoothstepf(0.2f, 0.75f, band);
        if (rect == &Torso)
            m *= clamp01((0.35f - facing(r.turn)) * 2.5f) * (1.0f - neckOfTorso(27.0f + r.along * 35.0f));
        else if (rect == &Arm || rect == &Leg)
            m *= clamp01((0.8f - r.along) * 6.0f) * clamp01((0.6f - facing(r.turn)) * 2.0f);
        return m;
    }
    if (Head.contains(u, v)) {
        float d[3];
        headDirection(u, v, d);
        if (d[1] < 0.25f)
            return 0.0f;
        // Three stripes from the brow back over the crown.
        const float across = std::atan2(d[0], std::max(0.05f, d[1])) * 3.0f;
        const float band = std::cos(across * 2.0f + 0.3f * fractal(Head.lu(u), Head.lv(v), 6, 72));
        return smoothstepf(0.4f, 0.85f, band) * clamp01((d[1] - 0.25f) * 4.0f) * clamp01((0.4f - d[2] * 0.3f) * 2.0f);
    }
    return 0.0f;
}

float spots(float u, float v)
{
    for (const Rect* rect : {&Torso, &Leg, &Arm, &Tail}) {
        if (!rect->contains(u, v))
            continue;
        const Round r = roundOf(*rect, u, v);
        const int around = rect == &Torso ? 14 : 8;
        const int cells = rect == &Torso ? 10 : 14;
        const float x = r.turn * float(around), y = r.along * float(cells);
        float best = 10.0f;
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) {
                const int cx = int(std::floor(x)) + i, cy = int(std::floor(y)) + j;
                const int wx = ((cx % around) + around) % around;
                const float px = float(cx) + lattice(wx, cy, 91), py = float(cy) + lattice(wx, cy, 92);
                const float radius = 0.2f + 0.18f * lattice(wx, cy, 93);
                best = std::min(best, std::hypot(x - px, y - py) / radius);
            }
        float m = clamp01((1.0f - best) * 3.0f);
        if (rect == &Torso)
            m *= clamp01((0.4f - facing(r.turn)) * 2.5f) * (1.0f - neckOfTorso(27.0f + r.along * 35.0f));
        if (rect == &Arm || rect == &Leg)
            m *= clamp01((0.8f - r.along) * 6.0f);
        return m;
    }
    return 0.0f;
}

/// Darker extremities: ear tips, hands, feet, tail tip, the bridge of the muzzle.
float points(float u, float v)
{
    if (Ear.contains(u, v))
        return smoothstepf(0.5f, 0.75f, Ear.lv(v));
    if (Arm.contains(u, v))
        return smoothstepf(0.74f, 0.82f, Arm.lv(v));
    if (Leg.contains(u, v))
        return smoothstepf(0.86f, 0.95f, Leg.lv(v));
    if (Foot.contains(u, v))
        return 1.0f;
    if (Tail.contains(u, v))
        return smoothstepf(0.68f, 0.85f, Tail.lv(v));
    if (Muzzle.contains(u, v)) {
        float z, y;
        muzzlePoint(u, v, z, y);
        return smoothstepf(63.6f, 64.4f, y) * smoothstepf(2.5f, 4.0f, z) * 0.7f;
    }
    return 0.0f;
}

/// The face drawn into the skin's detail: a dark nose pad, the mouth line, rims round the eyes;
/// grey values multiply the skin colour.
float faceShade(float u, float v)
{
    if (Muzzle.contains(u, v)) {
        float z, y;
        muzzlePoint(u, v, z, y);
        float shade = 1.0f;
        // Nose pad at the tip, a little heart of a shape.
        const float nose = std::hypot((z - 5.9f) / 0.9f, (y - 63.6f) / 0.62f);
        shade = std::min(shade, 0.12f + 0.88f * smoothstepf(0.85f, 1.05f, nose));
        // The philtrum under the nose and the mouth line along the side of the muzzle.
        const float mouthY = 61.95f + 0.12f * (z - 3.5f);
        const float mouth = std::fabs(y - mouthY) / 0.09f;
        if (z > 2.3f && z < 6.2f)
            shade = std::min(shade, 0.25f + 0.75f * smoothstepf(0.6f, 1.4f, mouth) + 0.75f * smoothstepf(5.6f, 6.2f, z));
        if (z > 5.4f && y < 63.2f && y > mouthY)
            shade = std::min(shade, 0.4f + 0.6f * smoothstepf(0.05f, 0.15f, std::fabs(z - 6.05f) * 0.3f + 0.0f));
        return shade;
    }
    if (Head.contains(u, v)) {
        float d[3];
        headDirection(u, v, d);
        float shade = 1.0f;
        for (float side : {1.0f, -1.0f}) {
            const float angle = fromEye(d, side) * 180.0f / Pi;
            // A dark rim round the opening.
            shade = std::min(shade, 0.3f + 0.7f * smoothstepf(0.5f, 1.5f, std::fabs(angle - 10.2f)));
        }
        return shade;
    }
    if (Ear.contains(u, v) && Ear.lu(u) < 0.5f)
        return 0.8f; // the inner face, in shade
    return 1.0f;
}

/// Cloth in the body atlas: seams down the sides and the front, hem bands where the garments
/// end, soft folds.
float clothShade(float u, float v)
{
    float shade = 1.0f;
    auto band = [](float along, float from, float to) { return along > from && along < to ? 0.72f : 1.0f; };
    auto seam = [](float turn, float at) {
        const float distance = std::fabs(std::remainder(turn - at, 1.0f));
        return distance < 0.006f ? 0.6f : 1.0f;
    };
    if (Torso.contains(u, v)) {
        const Round r = roundOf(Torso, u, v);
        const float y = 27.0f + r.along * 35.0f;
        shade *= seam(r.turn, 0.0f) * seam(r.turn, 0.5f) * seam(r.turn, 0.25f);
        shade *= band(y, 32.3f, 34.2f) * band(y, 37.4f, 38.6f);
        shade *= 0.92f + 0.08f * std::sin(r.turn * 2.0f * Pi * 7.0f + 3.0f * fractal(r.turn, r.along, 4, 33));
    } else if (Arm.contains(u, v)) {
        const Round r = roundOf(Arm, u, v);
        shade *= seam(r.turn, 0.75f) * band(r.along, 0.17f, 0.21f) * band(r.along, 0.28f, 0.32f);
    } else if (Leg.contains(u, v)) {
        const Round r = roundOf(Leg, u, v);
        shade *= seam(r.turn, 0.0f) * seam(r.turn, 0.5f) * band(r.along, 0.0f, 0.04f) * band(r.along, 0.1f, 0.14f) *
                 band(r.along, 0.86f, 0.92f);
        // Folds falling down the skirt and creasing the trousers.
        shade *= 0.88f + 0.12f * std::sin(r.turn * 2.0f * Pi * 11.0f + 2.0f * fractal(r.turn, r.along, 4, 34));
    }
    return shade;
}

Picture paintLayer(const std::string& name)
{
    if (name == "skin_base.png")
        return paint(Size, [](float u, float v, float c[4]) {
            // Fine fur grain over a gentle mottling; light grey so the tint shows.
            const float grain = noise(u * 256.0f, v * 64.0f, 256, 11);
            const float mottle = fractal(u, v, 8, 12);
            float g = 0.72f + 0.12f * mottle + 0.1f * grain;
            if (Torso.contains(u, v) || Head.contains(u, v)) {
                const float neck = Torso.contains(u, v) ? neckOfTorso(27.0f + Torso.lv(v) * 35.0f) : neckOfHead(v);
                g += (neckFur(neckTurn(u, v)) - g) * neck;
            }
            g *= faceShade(u, v);
            c[0] = c[1] = c[2] = g;
            c[3] = 1.0f;
        });
    if (name == "underside.png")
        return paint(Size, [](float u, float v, float c[4]) { c[3] = undersideMask(u, v); });
    if (name == "markings_stripes.png")
        return paint(Size, [](float u, float v, float c[4]) { c[3] = stripes(u, v); });
    if (name == "markings_spots.png")
        return paint(Size, [](float u, float v, float c[4]) { c[3] = spots(u, v); });
    if (name == "markings_points.png")
        return paint(Size, [](float u, float v, float c[4]) { c[3] = points(u, v); });
    if (name == "eye_base.png")
        return paint(Size, [](float u, float v, float c[4]) {
            // Front projection of the eyeball: white, a grey iris disc, a dark pupil.
            const float r = std::hypot(u - 0.5f, v - 0.5f) / 0.45f;
            float g = 0.95f;
            if (r < 0.42f)
                g = 0.55f + 0.25f * std::sin(std::atan2(v - 0.5f, u - 0.5f) * 24.0f) * 0.2f;
            if (r < 0.18f)
                g = 0.05f;
            c[0] = c[1] = c[2] = g;
            c[3] = 1.0f;
        });
    if (name == "iris.png")
        return paint(Size, [](float u, float v, float c[4]) {
            const float r = std::hypot(u - 0.5f, v - 0.5f) / 0.45f;
            const float rays = 0.85f + 0.15f * std::sin(std::atan2(v - 0.5f, u - 0.5f) * 24.0f);
            c[0] = c[1] = c[2] = rays;
            c[3] = clamp01((0.42f - r) * 40.0f) * clamp01((r - 0.18f) * 40.0f);
        });
    if (name == "clothes.png")
        return paint(Size, [](float u, float v, float c[4]) {
            // Woven cloth with seams, hem bands and folds laid over the body's atlas.
            const float weave = 0.5f + 0.5f * std::sin(u * 2.0f * Pi * 128.0f) * std::sin(v * 2.0f * Pi * 128.0f);
            const float g = (0.8f + 0.08f * weave + 0.1f * fractal(u, v, 16, 31)) * clothShade(u, v);
            c[0] = c[1] = c[2] = g;
            c[3] = 1.0f;
        });
    if (name == "hair.png")
        return paint(Size, [](float u, float v, float c[4]) {
            const float strands = noise(u * 128.0f, v * 4.0f, 128, 41);
            const float g = 0.6f + 0.35f * strands;
            c[0] = c[1] = c[2] = g;
            c[3] = 1.0f;
        });
    throw std::runtime_error("Unknown texture layer " + name);
}

void save(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file)
        throw std::runtime_error("Cannot write " + path);
}

void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void pngFlush(png_structp) {}

} // namespace

const std::vector<std::string>& textureNames()
{
    static const std::vector<std::string> names = {"skin_base.png",    "underside.png", "markings_stripes.png",
                                                   "markings_spots.png", "markings_points.png", "eye_base.png",
                                                   "iris.png",         "clothes.png",   "hair.png"};
    return names;
}

Picture paintTexture(const std::string& name)
{
    return paintLayer(name);
}

Picture paintPlatformTexture()
{
    return paint(256, [](float u, float v, float c[4]) {
        const float x = u * 2.0f - 1.0f, y = v * 2.0f - 1.0f;
        const float r = std::hypot(x, y);
        const float angle = std::atan2(y, x);
        // Stone with engraved rings and radial marks; the rim fades out.
        const float stone = 0.62f + 0.18f * fractal(u, v, 8, 51);
        float engraving = 0.0f;
        for (float ring : {0.35f, 0.7f, 0.9f})
            engraving = std::max(engraving, clamp01(1.0f - std::fabs(r - ring) * 80.0f));
        if (r > 0.72f && r < 0.88f)
            engraving = std::max(engraving, clamp01((std::cos(angle * 24.0f) - 0.9f) * 10.0f));
        const float g = stone * (1.0f - 0.45f * engraving);
        c[0] = g * 1.02f;
        c[1] = g;
        c[2] = g * 0.95f;
        c[3] = 0.85f * clamp01((1.0f - r) * 12.0f);
    });
}

std::vector<uint8_t> encodePNG(const Picture& picture)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        throw std::runtime_error("Cannot start the PNG encoder");
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("PNG encoding failed");
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, const_cast<png_bytep>(&picture.rgba[size_t(y) * size_t(picture.width) * 4]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> encodeDDS(const Picture& picture)
{
    std::vector<uint8_t> out;
    auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    u32(0x20534444u); // "DDS "
    u32(124);         // header size
    u32(0x1u | 0x2u | 0x4u | 0x8u | 0x1000u); // caps, height, width, pitch, pixel format
    u32(uint32_t(picture.height));
    u32(uint32_t(picture.width));
    u32(uint32_t(picture.width) * 4); // pitch
    u32(0);                           // depth
    u32(0);                           // mip levels: one
    for (int i = 0; i < 11; ++i)
        u32(0);
    // Pixel format: 32-bit RGB with alpha, masks of A8R8G8B8.
    u32(32);
    u32(0x40u | 0x1u);
    u32(0);
    u32(32);
    u32(0x00ff0000u);
    u32(0x0000ff00u);
    u32(0x000000ffu);
    u32(0xff000000u);
    u32(0x1000u); // texture
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
        out.push_back(picture.rgba[i + 2]);
        out.push_back(picture.rgba[i + 1]);
        out.push_back(picture.rgba[i + 0]);
        out.push_back(picture.rgba[i + 3]);
    }
    return out;
}

std::vector<std::string> writeAll(const std::string& outputFolder)
{
    std::vector<std::string> written;
    auto emit = [&](const std::string& relative, const std::vector<uint8_t>& bytes) {
        save(outputFolder + "/" + relative, bytes);
        written.push_back(relative);
    };
    const int boneCount = int(jointTable().size());
    {
        ZylMeshWriter::LevelOfDetail lod = buildSkeletonLOD();
        checkSkinnedLOD(lod, boneCount, "skeleton.mesh");
        ZylMeshWriter::MeshFile file;
        file.addLOD(ZylMeshWriter::SectionKind::Mesh5, lod);
        emit("characters/veskari/meshes/skeleton.mesh", file.bytes());
    }
    for (const std::string& part : partNames()) {
        ZylMeshWriter::LevelOfDetail lod = buildPartLOD(part);
        checkSkinnedLOD(lod, boneCount, part + ".mesh");
        ZylMeshWriter::MeshFile file;
        file.addLOD(ZylMeshWriter::SectionKind::Mesh5, lod);
        emit("characters/veskari/meshes/" + part + ".mesh", file.bytes());
    }
    const std::pair<const char*, const char*> statics[] = {
        {"character_platform", "meshes/character_platform/character_platform.mesh"},
        {"tovvi", "meshes/tovvi.mesh"},
        {"malquo", "meshes/malquo.mesh"},
    };
    for (const auto& [name, path] : statics) {
        ZylMeshWriter::MeshFile file;
        file.addLOD(ZylMeshWriter::SectionKind::Mesh5, buildStaticLOD(name));
        emit(path, file.bytes());
    }
    for (const std::string& name : textureNames())
        emit("characters/veskari/textures/" + name, encodePNG(paintTexture(name)));
    emit("meshes/character_platform/character_platform.dds", encodeDDS(paintPlatformTexture()));
    return written;
}

} // namespace CharacterMedia
