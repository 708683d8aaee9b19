#pragma once

// The body texture atlas, shared by both sexes: the part meshes place their texture
// coordinates in these rectangles and the texture painter paints each part into them.

namespace CharacterMedia::BodyAtlas {

struct Rect {
    float u0, v0, u1, v1;
    /// The atlas coordinates of a point (a, b) of the part in [0, 1], kept just inside.
    float u(float a) const { return u0 + (u1 - u0) * (0.004f + 0.992f * a); }
    float v(float b) const { return v0 + (v1 - v0) * (0.004f + 0.992f * b); }
    bool contains(float u, float v) const { return u >= u0 && u < u1 && v >= v0 && v < v1; }
    /// Where an atlas coordinate lies across the rectangle.
    float lu(float u) const { return (u - u0) / (u1 - u0); }
    float lv(float v) const { return (v - v0) / (v1 - v0); }
};

/// Parts that go round (torso, head, arms, legs, tail) lay their turn across the rectangle with
/// a margin either side, so a triangle across the seam reads a little past either end; the painter
/// paints the margins as the continuation of the turn.
inline constexpr float WrapMargin = 0.04f;
/// Across coordinate (0 to 1 within the rectangle) of a turn (0 to 1, a little beyond at seams).
inline float wrapped(float turn)
{
    return WrapMargin + (1.0f - 2.0f * WrapMargin) * turn;
}
/// The turn an across coordinate stands for (outside 0 to 1 in the margins).
inline float turnOf(float across)
{
    return (across - WrapMargin) / (1.0f - 2.0f * WrapMargin);
}

inline constexpr Rect Torso{0.0f, 0.0f, 0.5f, 0.5f};
inline constexpr Rect Head{0.5f, 0.0f, 1.0f, 0.5f};
inline constexpr Rect Arm{0.0f, 0.5f, 0.25f, 1.0f};
inline constexpr Rect Leg{0.25f, 0.5f, 0.5f, 1.0f};
inline constexpr Rect Tail{0.5f, 0.5f, 0.625f, 1.0f};
inline constexpr Rect Ear{0.625f, 0.5f, 0.75f, 0.75f};
inline constexpr Rect Foot{0.625f, 0.75f, 0.75f, 1.0f};
inline constexpr Rect Muzzle{0.75f, 0.5f, 1.0f, 0.75f};

} // namespace CharacterMedia::BodyAtlas
