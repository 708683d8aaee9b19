#pragma once

// A figure described as a signed distance field: rounded cones and ellipsoids, each carried by a
// bone and tagged with the part of the figure it forms, joined by a smooth union (some carve
// hollows instead). Surface nets mesh it on a rectilinear grid, finer where the figure has small
// features; the mesh is then relaxed and every vertex projected back onto the surface.

#include <cstdint>
#include <utility>
#include <vector>

#include "CharacterMedia.h"

namespace CharacterMedia::Field {

enum Tag { Torso, Head, Muzzle, Ear, Arm, Leg, Foot, Tail, TagCount };

struct Primitive {
    enum Kind { Cone, Ellipsoid };
    Kind kind = Cone;
    Vector3 a{0, 0, 0}, b{0, 0, 0}; // cone: the axis ends; ellipsoid: a = centre, b = radii
    float ra = 1.0f, rb = 1.0f;     // cone radii at a and b
    Vector3 flatten{0, 0, 0};       // a cone is squashed along this unit direction (zero: round)
    float flatness = 1.0f;          // thickness factor along flatten
    int bone = 0;
    Tag tag = Torso;
    float blend = 1.0f;             // smooth-union (or carve) radius
    bool carve = false;
    Vector3 lo{0, 0, 0}, hi{0, 0, 0}; // bounds, blend included (set by Body::add)
};

class Body {
public:
    void add(Primitive p);
    /// Signed distance of the whole figure (negative inside).
    float distance(const Vector3& p) const;
    Vector3 gradient(const Vector3& p) const;
    const std::vector<Primitive>& primitives() const { return m_primitives; }

    /// The distance of one primitive and the closest point of its axis (the centre for an
    /// ellipsoid); along is where that point lies on the axis, 0 at a and 1 at b.
    static float primitiveDistance(const Primitive& q, const Vector3& p, Vector3* axisPoint = nullptr,
                                   float* along = nullptr);

private:
    std::vector<Primitive> m_primitives;
};

struct Mesh {
    std::vector<Vector3> points;
    std::vector<uint32_t> triangles; // counter-clockwise seen from outside
};

/// Grid lines from lo to hi: steps of cell, or of the finer cell inside any zone (from, to, cell).
std::vector<float> gridLines(float lo, float hi, float cell, const std::vector<std::pair<std::pair<float, float>, float>>& zones);

/// Meshes the zero surface of the body over the grid (which must enclose it with a margin),
/// relaxes the vertices relaxIterations times and projects them back onto the surface.
Mesh surfaceNets(const Body& body, const std::vector<float>& xs, const std::vector<float>& ys,
                 const std::vector<float>& zs, int relaxIterations);

} // namespace CharacterMedia::Field
