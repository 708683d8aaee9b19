// The signed distance figure and its surface-nets mesher.
#include "BodyField.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace CharacterMedia::Field {

namespace {

// The field value where no primitive's bounds reach. It is positive, so such a point counts as
// outside.
constexpr float Far = 1000.0f;

// Plain minimum while a and b differ by k or more, dipping below it as they close in, by k / 4 at
// most: a = b = 0 with k = 1 gives -0.25. k must be above zero, or h becomes 0 / 0.
float smoothMin(float a, float b, float k)
{
    const float h = std::max(k - std::fabs(a - b), 0.0f) / k;
    return std::min(a, b) - h * h * k * 0.25f;
}

Vector3 minimum(const Vector3& a, const Vector3& b)
{
    return Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}

Vector3 maximum(const Vector3& a, const Vector3& b)
{
    return Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

// Both ends of the bounds are included, which matches the node ranges surfaceNets takes from its
// grid lines.
bool inside(const Primitive& q, const Vector3& p)
{
    return p.x >= q.lo.x && p.x <= q.hi.x && p.y >= q.lo.y && p.y <= q.hi.y && p.z >= q.lo.z && p.z <= q.hi.z;
}

/// Applies one primitive to the field value f at p.
float combine(float f, const Primitive& q, const Vector3& p)
{
    // Away from its bounds a primitive leaves f alone even if it is the nearest one, so the field
    // is a usable distance only near the figure.
    if (!inside(q, p))
        return f;
    const float d = Body::primitiveDistance(q, p);
    // Carving is the smooth form of max(f, -d). With f = -2, d = -1 and blend 0.5 the point lies
    // in both the figure and the hollow, and the result is 1, outside.
    if (q.carve)
        return -smoothMin(-f, d, q.blend);
    return f >= Far ? d : smoothMin(f, d, q.blend);
}

} // namespace

// Negative inside, zero on the surface. The ellipsoid value is an estimate, exact for a sphere;
// the cone value measures from the nearest point of the axis. The ellipsoid radii and the flatness
// are divisors and must not be zero.
float Body::primitiveDistance(const Primitive& q, const Vector3& p, Vector3* axisPoint, float* along)
{
    if (q.kind == Primitive::Ellipsoid) {
        const Vector3 d = p - q.a;
        const Vector3 r = q.b;
        const float k0 = Vector3(d.x / r.x, d.y / r.y, d.z / r.z).length();
        const float k1 = Vector3(d.x / (r.x * r.x), d.y / (r.y * r.y), d.z / (r.z * r.z)).length();
        if (axisPoint)
            *axisPoint = q.a;
        if (along)
            *along = 0.5f;
        // At the centre k0 and k1 both go to zero, so the quotient is replaced by the depth to the
        // nearest side.
        if (k1 < 1e-6f)
            return -std::min(r.x, std::min(r.y, r.z));
        return k0 * (k0 - 1.0f) / k1;
    }
    // A rounded cone, squashed along its flatten direction.
    Vector3 local = p - q.a;
    float scale = 1.0f;
    if (q.flatness != 1.0f) {
        // Only the component along flatten is stretched, which needs flatten to be a unit vector.
        // With flatness 0.5 and c = 1 the component becomes 2, so the surface is met at half the
        // radius in that direction.
        const float c = local.dotProduct(q.flatten);
        local += q.flatten * (c / q.flatness - c);
        // Brings the stretched length back to model units along flatten; without it a flatness of
        // 0.5 would double distances there.
        scale = q.flatness;
    }
    const Vector3 axis = q.b - q.a;
    // The floor keeps the division valid when a and b coincide; t is then 0 and the cone is a
    // sphere of radius ra.
    const float length2 = std::max(axis.squaredLength(), 1e-8f);
    const float t = std::clamp(local.dotProduct(axis) / length2, 0.0f, 1.0f);
    if (axisPoint)
        *axisPoint = q.a + axis * t;
    if (along)
        *along = t;
    const float radius = q.ra + (q.rb - q.ra) * t;
    return ((local - axis * t).length() - radius) * scale;
}

// Fills in the bounds, replacing what the caller put there, and appends. Order matters: a carve
// cuts only into primitives added before it, and later ones can fill the hollow again.
void Body::add(Primitive p)
{
    Vector3 lo, hi;
    if (p.kind == Primitive::Ellipsoid) {
        lo = p.a - p.b;
        hi = p.a + p.b;
    } else {
        const float r = std::max(p.ra, p.rb);
        lo = minimum(p.a, p.b) - Vector3(r, r, r);
        hi = maximum(p.a, p.b) + Vector3(r, r, r);
    }
    // The bounds reach past the blend radius so that a union has faded out before they end: near
    // the surface f is about 0, and a d of at least blend makes smoothMin a plain minimum.
    const float margin = p.blend + 0.5f;
    p.lo = lo - Vector3(margin, margin, margin);
    p.hi = hi + Vector3(margin, margin, margin);
    m_primitives.push_back(p);
}

// Folds the primitives in the order they were added. A body without primitives gives Far
// everywhere.
float Body::distance(const Vector3& p) const
{
    float f = Far;
    for (const Primitive& q : m_primitives)
        f = combine(f, q, p);
    return f;
}

// Central differences, at the cost of six distance evaluations. The result is not normalised, and
// it is zero where the field is constant, as it is out of reach of every primitive.
Vector3 Body::gradient(const Vector3& p) const
{
    const float h = 0.02f;
    return Vector3(distance(p + Vector3(h, 0, 0)) - distance(p - Vector3(h, 0, 0)),
                   distance(p + Vector3(0, h, 0)) - distance(p - Vector3(0, h, 0)),
                   distance(p + Vector3(0, 0, h)) - distance(p - Vector3(0, 0, h))) *
           (0.5f / h);
}

// The step is chosen at each line from the zones holding it, the finest winning. From 0 to 4 with
// cell 1 and a zone from 2 to 3 at 0.5 the lines are 0, 1, 2, 2.5, 3, 4. The last line may fall
// short of hi, and every step must be positive or the loop does not end.
std::vector<float> gridLines(float lo, float hi, float cell,
                             const std::vector<std::pair<std::pair<float, float>, float>>& zones)
{
    std::vector<float> lines;
    for (float x = lo; x <= hi;) {
        lines.push_back(x);
        float step = cell;
        for (const auto& [range, fine] : zones)
            if (x >= range.first && x < range.second)
                step = std::min(step, fine);
        x += step;
    }
    return lines;
}

// Samples the field on the nodes, places vertices in the crossed cells, joins them with quads
// across the crossed edges, then relaxes. Each axis needs at least one line, because the cell
// counts are unsigned and subtract one.
Mesh surfaceNets(const Body& body, const std::vector<float>& xs, const std::vector<float>& ys,
                 const std::vector<float>& zs, int relaxIterations)
{
    const size_t nx = xs.size(), ny = ys.size(), nz = zs.size();
    auto node = [&](size_t i, size_t j, size_t k) { return (k * ny + j) * nx + i; };

    // The field at every grid node, one primitive at a time over the nodes of its bounds; the
    // order of the primitives per node is the same as in Body::distance.
    std::vector<float> field(nx * ny * nz, Far);
    // first and last give a half-open range of the lines within the bounds, ends included. Bounds
    // wholly off the grid give an empty range.
    auto first = [](const std::vector<float>& lines, float v) {
        return size_t(std::lower_bound(lines.begin(), lines.end(), v) - lines.begin());
    };
    auto last = [](const std::vector<float>& lines, float v) {
        return size_t(std::upper_bound(lines.begin(), lines.end(), v) - lines.begin());
    };
    for (const Primitive& q : body.primitives()) {
        const size_t i0 = first(xs, q.lo.x), i1 = last(xs, q.hi.x);
        const size_t j0 = first(ys, q.lo.y), j1 = last(ys, q.hi.y);
        const size_t k0 = first(zs, q.lo.z), k1 = last(zs, q.hi.z);
        for (size_t k = k0; k < k1; ++k)
            for (size_t j = j0; j < j1; ++j)
                for (size_t i = i0; i < i1; ++i) {
                    float& f = field[node(i, j, k)];
                    f = combine(f, q, Vector3(xs[i], ys[j], zs[k]));
                }
    }

    // One vertex per piece of surface in each crossed cell: the mean of the crossings on the
    // piece's edges. Crossings are joined into pieces across the cell's faces; a face crossed
    // four times is split by the sign at its centre, the same way from both cells sharing it,
    // so the mesh stays manifold where two sheets of surface pass through one cell.
    const size_t cx = nx - 1, cy = ny - 1, cz = nz - 1;
    auto cellOf = [&](size_t i, size_t j, size_t k) { return (k * cy + j) * cx + i; };
    // Index into records, or -1 for a cell the surface does not cross.
    std::vector<int32_t> recordOf(cx * cy * cz, -1);
    // For each crossed cell, the mesh vertex that serves each of its twelve edges, -1 on edges
    // without a crossing.
    std::vector<std::array<int32_t, 12>> records;
    Mesh mesh;
    // The bits of a corner's number are its offsets: bit 0 is x, bit 1 is y, bit 2 is z, so corner
    // 5 is (1, 0, 1).
    static const int corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                      {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    // Edges 0 to 3 run along x, 4 to 7 along y and 8 to 11 along z. The quad calls below name
    // edges by these numbers, so the order cannot change alone.
    static const int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                     {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    // Each face: its corners in order round it and the edges between them (edge k joins
    // corner k and corner k + 1).
    static const int faces[6][2][4] = {{{0, 1, 3, 2}, {0, 5, 1, 4}},  {{4, 5, 7, 6}, {2, 7, 3, 6}},
                                       {{0, 1, 5, 4}, {0, 9, 2, 8}},  {{2, 3, 7, 6}, {1, 11, 3, 10}},
                                       {{0, 2, 6, 4}, {4, 10, 6, 8}}, {{1, 3, 7, 5}, {5, 11, 7, 9}}};
    for (size_t k = 0; k < cz; ++k)
        for (size_t j = 0; j < cy; ++j)
            for (size_t i = 0; i < cx; ++i) {
                float f[8];
                Vector3 p[8];
                int negative = 0;
                for (int c = 0; c < 8; ++c) {
                    const size_t a = i + size_t(corners[c][0]), b = j + size_t(corners[c][1]),
                                 d = k + size_t(corners[c][2]);
                    f[c] = field[node(a, b, d)];
                    p[c] = Vector3(xs[a], ys[b], zs[d]);
                    // A value of exactly zero counts as outside. The crossing and quad tests use
                    // the same comparison and must agree with it, or a quad could ask for a vertex
                    // that was not made.
                    negative += f[c] < 0.0f ? 1 : 0;
                }
                if (negative == 0 || negative == 8)
                    continue;
                auto crossed = [&](int e) { return (f[edges[e][0]] < 0.0f) != (f[edges[e][1]] < 0.0f); };
                // A union-find over the cell's edges: crossed edges that end up under one root
                // belong to one piece of surface.
                int parent[12];
                for (int e = 0; e < 12; ++e)
                    parent[e] = e;
                auto root = [&](int e) {
                    while (parent[e] != e)
                        e = parent[e] = parent[parent[e]];
                    return e;
                };
                auto join = [&](int a, int b) { parent[root(a)] = root(b); };
                for (const auto& face : faces) {
                    const int* q = face[0];
                    const int* e = face[1];
                    int on[4], count = 0;
                    for (int m = 0; m < 4; ++m)
                        if (crossed(e[m]))
                            on[count++] = e[m];
                    // Signs change an even number of times round a face, so it has 0, 2 or 4
                    // crossings; two can only belong together.
                    if (count == 2) {
                        join(on[0], on[1]);
                    } else if (count == 4) {
                        const float centre = 0.25f * (f[q[0]] + f[q[1]] + f[q[2]] + f[q[3]]);
                        // Corners 0 and 2 share a sign here, and so do 1 and 3. Values -3, 1, -3,
                        // 1 have mean -1, so 0 and 2 connect through the centre.
                        if ((centre < 0.0f) == (f[q[0]] < 0.0f)) {
                            join(e[0], e[1]); // corner 1 cut off alone, and corner 3
                            join(e[2], e[3]);
                        } else {
                            // The centre sides with corners 1 and 3, so corners 2 and 0 are the
                            // ones cut off.
                            join(e[1], e[2]);
                            join(e[3], e[0]);
                        }
                    }
                }
                std::array<int32_t, 12> vertexOfEdge;
                vertexOfEdge.fill(-1);
                std::array<Vector3, 12> sum;
                std::array<int, 12> count{};
                for (int e = 0; e < 12; ++e) {
                    if (!crossed(e))
                        continue;
                    const float fa = f[edges[e][0]], fb = f[edges[e][1]];
                    // Linear crossing point: fa = -1 and fb = 3 give t = 0.25. The signs differ,
                    // so the divisor is not zero.
                    const float t = fa / (fa - fb);
                    const int r = root(e);
                    if (count[size_t(r)] == 0)
                        sum[size_t(r)] = Vector3(0, 0, 0);
                    sum[size_t(r)] += p[edges[e][0]] + (p[edges[e][1]] - p[edges[e][0]]) * t;
                    ++count[size_t(r)];
                }
                for (int e = 0; e < 12; ++e) {
                    if (!crossed(e))
                        continue;
                    const int r = root(e);
                    // The root is itself a crossed edge, since only crossed edges are joined. It
                    // holds the piece's vertex, made at the first crossing met and copied to the
                    // others.
                    if (vertexOfEdge[size_t(r)] < 0) {
                        vertexOfEdge[size_t(r)] = int32_t(mesh.points.size());
                        mesh.points.push_back(sum[size_t(r)] / float(count[size_t(r)]));
                    }
                    vertexOfEdge[size_t(e)] = vertexOfEdge[size_t(r)];
                }
                recordOf[cellOf(i, j, k)] = int32_t(records.size());
                records.push_back(vertexOfEdge);
            }

    // One quad per crossed grid edge, joining the pieces of the four cells around it that hold
    // the edge's crossing, wound so that it faces from the inside node to the outside one.
    auto at = [&](size_t cell, int edge) { return uint32_t(records[size_t(recordOf[cell])][size_t(edge)]); };
    // Takes the corners in order round the edge; swapping the second and fourth reverses the
    // winding. The cut follows the shorter diagonal, which avoids thin triangles, and both cuts
    // keep the winding.
    auto quad = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, bool flip) {
        uint32_t q[4] = {a, b, c, d};
        if (flip)
            std::swap(q[1], q[3]);
        const auto& v = mesh.points;
        if ((v[q[0]] - v[q[2]]).squaredLength() <= (v[q[1]] - v[q[3]]).squaredLength())
            mesh.triangles.insert(mesh.triangles.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
        else
            mesh.triangles.insert(mesh.triangles.end(), {q[0], q[1], q[3], q[1], q[2], q[3]});
    };
    // Starting at 1 keeps the i - 1, j - 1 and k - 1 cells on the grid. Edges along the grid's
    // border get no quad, so a surface reaching there would be left open.
    for (size_t k = 1; k < cz; ++k)
        for (size_t j = 1; j < cy; ++j)
            for (size_t i = 1; i < cx; ++i) {
                const float f0 = field[node(i, j, k)];
                const bool in0 = f0 < 0.0f;
                // The same grid edge has a different number in each of the four cells: it is edge
                // 3 in the cell below it in y and z, and edge 0 in the cell above.
                if (in0 != (field[node(i + 1, j, k)] < 0.0f))
                    quad(at(cellOf(i, j - 1, k - 1), 3), at(cellOf(i, j, k - 1), 2), at(cellOf(i, j, k), 0),
                         at(cellOf(i, j - 1, k), 1), !in0);
                if (in0 != (field[node(i, j + 1, k)] < 0.0f))
                    quad(at(cellOf(i - 1, j, k - 1), 7), at(cellOf(i - 1, j, k), 5), at(cellOf(i, j, k), 4),
                         at(cellOf(i, j, k - 1), 6), !in0);
                if (in0 != (field[node(i, j, k + 1)] < 0.0f))
                    quad(at(cellOf(i - 1, j - 1, k), 11), at(cellOf(i, j - 1, k), 10), at(cellOf(i, j, k), 8),
                         at(cellOf(i - 1, j, k), 9), !in0);
            }

    // Relaxation: each vertex moves halfway to the mean of its neighbours and back onto the
    // surface along the gradient.
    std::vector<std::vector<uint32_t>> neighbours(mesh.points.size());
    {
        std::set<std::pair<uint32_t, uint32_t>> seen;
        for (size_t t = 0; t < mesh.triangles.size(); t += 3)
            for (int e = 0; e < 3; ++e) {
                const uint32_t a = mesh.triangles[t + size_t(e)], b = mesh.triangles[t + size_t((e + 1) % 3)];
                // Neighbouring triangles share edges; the ordered pair lets each edge count once,
                // so no neighbour weighs double in the mean.
                if (seen.insert({std::min(a, b), std::max(a, b)}).second) {
                    neighbours[a].push_back(b);
                    neighbours[b].push_back(a);
                }
            }
    }
    // Newton steps towards the zero of the field. Dividing by the squared gradient length allows
    // for a field that is not a true distance; with a unit gradient and f = 0.5 the point moves
    // half a unit. A few steps are taken because blends bend the field.
    auto project = [&](Vector3 p) {
        for (int step = 0; step < 3; ++step) {
            const float f = body.distance(p);
            const Vector3 g = body.gradient(p);
            const float g2 = g.squaredLength();
            // Where the field is flat there is no direction to follow, and dividing would throw
            // the point far away.
            if (g2 < 1e-8f)
                break;
            p -= g * (f / g2);
        }
        return p;
    };
    // Runs even with no relaxation, and gives the first round means taken from points already
    // projected.
    for (Vector3& p : mesh.points)
        p = project(p);
    for (int iteration = 0; iteration < relaxIterations; ++iteration) {
        // New positions go to a separate array so every vertex reads the previous round, and the
        // result does not depend on vertex order.
        std::vector<Vector3> next(mesh.points.size());
        for (size_t v = 0; v < mesh.points.size(); ++v) {
            Vector3 mean(0, 0, 0);
            for (uint32_t n : neighbours[v])
                mean += mesh.points[n];
            // A vertex in no triangle stays put; its mean would divide by zero.
            if (neighbours[v].empty()) {
                next[v] = mesh.points[v];
                continue;
            }
            mean /= float(neighbours[v].size());
            next[v] = project(mesh.points[v] * 0.5f + mean * 0.5f);
        }
        mesh.points.swap(next);
    }
    return mesh;
}

} // namespace CharacterMedia::Field
