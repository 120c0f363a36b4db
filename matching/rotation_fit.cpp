#include "matching/rotation_fit.h"

#include "matching/face_matching.h"
#include "matching/tolerance_positions.h"

#include <algorithm>
#include <cmath>

namespace matching {
namespace {

using Vec = std::array<double, 3>;

// Vertices the fit is refined and scored on, and how many of those, spread
// evenly, every proposal is tried on first.
constexpr std::size_t fit_vertices = 2048;
constexpr std::size_t quick_vertices = 256;
// Proposals refined by the fit, the best by their quick score.
constexpr std::size_t refined_proposals = 8;
// Vertices at the far ends kept as anchors' possible partners.
constexpr std::size_t anchor_partners = 12;
// Principal spreads closer than this share of the largest leave the axes
// between them undetermined.
constexpr double close_spreads = 0.05;
// Fewer destination faces than this are never turned to fit: a turn and a
// scale lay a handful of faces (one triangle on any of its shape) anywhere.
constexpr std::size_t min_faces_to_turn = 16;

Vec sub(const Vec &a, const Vec &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec &a, const Vec &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec &a, const Vec &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec scaled(const Vec &a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double length(const Vec &a) { return std::sqrt(dot(a, a)); }

Vec turned_by(const Matrix3 &m, const Vec &v) { return {dot(m[0], v), dot(m[1], v), dot(m[2], v)}; }

Matrix3 multiply(const Matrix3 &a, const Matrix3 &b) {
    Matrix3 c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                c[i][j] += a[i][k] * b[k][j];
    return c;
}

Matrix3 transposed(const Matrix3 &m) {
    Matrix3 t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t[i][j] = m[j][i];
    return t;
}

// A matrix whose columns are a, b and c.
Matrix3 columns(const Vec &a, const Vec &b, const Vec &c) {
    return {{{a[0], b[0], c[0]}, {a[1], b[1], c[1]}, {a[2], b[2], c[2]}}};
}

// Eigenvalues (largest first) and unit eigenvectors (as columns, in the
// same order) of a symmetric matrix, by cyclic Jacobi rotations.
template <std::size_t N>
void symmetric_eigen(std::array<std::array<double, N>, N> a, std::array<double, N> &values,
                     std::array<std::array<double, N>, N> &vectors) {
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = 0; j < N; ++j)
            vectors[i][j] = i == j ? 1.0 : 0.0;
    for (int sweep = 0; sweep < 64; ++sweep) {
        double off = 0.0, all = 0.0;
        for (std::size_t i = 0; i < N; ++i)
            for (std::size_t j = 0; j < N; ++j) {
                all += a[i][j] * a[i][j];
                if (i != j)
                    off += a[i][j] * a[i][j];
            }
        if (!(off > 1e-30 * all))
            break;
        for (std::size_t p = 0; p + 1 < N; ++p)
            for (std::size_t q = p + 1; q < N; ++q) {
                if (a[p][q] == 0.0)
                    continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (std::size_t k = 0; k < N; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (std::size_t k = 0; k < N; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (std::size_t k = 0; k < N; ++k) {
                    const double vkp = vectors[k][p], vkq = vectors[k][q];
                    vectors[k][p] = c * vkp - s * vkq;
                    vectors[k][q] = s * vkp + c * vkq;
                }
            }
    }
    std::array<std::size_t, N> order;
    for (std::size_t i = 0; i < N; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&a](std::size_t x, std::size_t y) { return a[x][x] > a[y][y]; });
    const std::array<std::array<double, N>, N> unsorted = vectors;
    for (std::size_t i = 0; i < N; ++i) {
        values[i] = a[order[i]][order[i]];
        for (std::size_t k = 0; k < N; ++k)
            vectors[k][i] = unsorted[k][order[i]];
    }
}

// The centroid and covariance of a mesh's distinct vertex positions (as
// numbered by positions), around the given origin: the same for any
// triangulation, and for vertices split at seams or not. One pass over the
// vertices in order.
struct Shape {
    Vec centroid{};
    Matrix3 covariance{};
    std::array<double, 3> spreads{}; // the covariance's eigenvalues, largest first
    Matrix3 axes{};                  // its unit eigenvectors as columns, a turn (determinant +1)
};

bool vertex_shape(const host::Mesh &mesh, const PositionIndex &positions, const std::array<float, 3> &origin,
                  Shape &shape) {
    std::vector<std::uint8_t> seen(positions.position_count(), 0);
    std::size_t count = 0;
    Vec first{};
    Matrix3 second{};
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
        const std::uint32_t position = positions.source_position(v);
        if (position == no_position || seen[position])
            continue;
        seen[position] = 1;
        const auto &q = mesh.vertices[v];
        const Vec p{static_cast<double>(q[0]) - origin[0], static_cast<double>(q[1]) - origin[1],
                    static_cast<double>(q[2]) - origin[2]};
        if (!std::isfinite(dot(p, p)))
            continue;
        ++count;
        for (int i = 0; i < 3; ++i) {
            first[i] += p[i];
            for (int j = i; j < 3; ++j)
                second[i][j] += p[i] * p[j];
        }
    }
    if (count < 3)
        return false;
    const double n = static_cast<double>(count);
    shape.centroid = scaled(first, 1.0 / n);
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j)
            shape.covariance[i][j] = shape.covariance[j][i] = second[i][j] / n - shape.centroid[i] * shape.centroid[j];
    symmetric_eigen<3>(shape.covariance, shape.spreads, shape.axes);
    const Vec e0{shape.axes[0][0], shape.axes[1][0], shape.axes[2][0]};
    const Vec e1{shape.axes[0][1], shape.axes[1][1], shape.axes[2][1]};
    shape.axes = columns(e0, e1, cross(e0, e1));
    const double total = shape.spreads[0] + shape.spreads[1] + shape.spreads[2];
    return total > 0.0 && std::isfinite(total);
}

// A proposed rotation, its scores and the fit that refined it.
struct Proposal {
    Matrix3 rotation;
    bool mirror = false;
    double scale = 1.0;
    bool fixed_scale = false; // a unit ratio, kept through the fit
    Vec shift{};
    std::size_t quick = 0, score = 0;
    // The median distance of the sample's vertices to their partners within
    // the tolerance, once refined.
    double residual = HUGE_VAL;
};

double determinant(const Matrix3 &m) { return dot(m[0], cross(m[1], m[2])); }

// The source vertices whose coordinates (around the source centroid, in
// its principal frame when frame is given) meet a test, the nearest misses
// first: an anchor's possible partners.
template <typename Miss>
std::vector<Vec> partners(const host::Mesh &source, const std::array<float, 3> &centre, const Vec &centroid,
                          Miss miss) {
    std::vector<std::pair<double, Vec>> found;
    for (const auto &v : source.vertices) {
        const Vec p{static_cast<double>(v[0]) - centre[0] - centroid[0],
                    static_cast<double>(v[1]) - centre[1] - centroid[1],
                    static_cast<double>(v[2]) - centre[2] - centroid[2]};
        const double by = miss(p);
        if (by >= 0.0)
            found.push_back({by, p});
    }
    const std::size_t kept = std::min(found.size(), anchor_partners);
    std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(kept), found.end(),
                      [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Vec> out;
    for (std::size_t i = 0; i < kept; ++i)
        out.push_back(found[i].second);
    return out;
}

// The turned frame of two vectors: the first's direction, the part of the
// second across it, and the third axis (reversed for a mirror).
bool frame_of(const Vec &a, const Vec &b, bool mirror, Matrix3 &frame) {
    const double la = length(a);
    if (!(la > 0.0))
        return false;
    const Vec e1 = scaled(a, 1.0 / la);
    const Vec across = sub(b, scaled(e1, dot(b, e1)));
    const double lb = length(across);
    if (!(lb > 0.0))
        return false;
    const Vec e2 = scaled(across, 1.0 / lb);
    const Vec e3 = cross(e1, e2);
    frame = columns(e1, e2, mirror ? scaled(e3, -1.0) : e3);
    return true;
}

class TurnSearch {
public:
    TurnSearch(const host::Mesh &destination, const Placement &centres, const VertexGrid &grid, double loose,
               double tolerance)
        : grid_(grid), loose_(loose), tolerance_(tolerance) {
        const std::size_t count = destination.vertices.size();
        const std::size_t step = std::max<std::size_t>(1, count / fit_vertices);
        for (std::size_t v = 0; v < count; v += step) {
            const auto &p = destination.vertices[v];
            const Vec c{static_cast<double>(p[0]) - centres.destination_centre[0],
                        static_cast<double>(p[1]) - centres.destination_centre[1],
                        static_cast<double>(p[2]) - centres.destination_centre[2]};
            if (std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]))
                points_.push_back(c);
        }
    }

    // How many of about `count` sample points, spread evenly over the
    // sample, land within radius of a source vertex under the proposal.
    std::size_t landed(const Proposal &proposal, std::size_t count, double radius) const {
        const std::size_t step = std::max<std::size_t>(1, points_.size() / std::max<std::size_t>(1, count));
        std::size_t n = 0;
        for (std::size_t i = 0; i < points_.size(); i += step)
            n += grid_.nearest(place(proposal, points_[i]), radius) != no_vertex;
        return n;
    }

    // Pairs the sample with source vertices within a radius that shrinks
    // to the tolerance, fitting the rotation (its handedness kept) and, unless
    // fixed, the scale to the pairs each time; then scores it.
    void refine(Proposal &proposal) const {
        const bool fixed_scale = proposal.fixed_scale;
        double radius = loose_;
        std::vector<Vec> from, to;
        for (int round = 0; round < 8; ++round) {
            from.clear();
            to.clear();
            for (const Vec &p : points_) {
                const std::uint32_t found = grid_.nearest(place(proposal, p), radius);
                if (found != no_vertex) {
                    from.push_back(p);
                    to.push_back(grid_.centred(found));
                }
            }
            Matrix3 rotation;
            double scale;
            Vec shift;
            if (!fit_rotation(from, to, proposal.mirror, fixed_scale ? proposal.scale : 0.0, rotation, scale, shift))
                break;
            // Once settled, a free scale near a common unit ratio is taken
            // as that ratio, and the turn fitted again under it.
            const double snapped = fixed_scale ? scale : snapped_unit_ratio(scale);
            if (round >= 4 && snapped != scale &&
                !fit_rotation(from, to, proposal.mirror, snapped, rotation, scale, shift))
                break;
            proposal.rotation = rotation;
            proposal.scale = scale;
            proposal.shift = shift;
            radius = std::max(tolerance_, radius * 0.5);
        }
        std::vector<double> distances;
        for (const Vec &p : points_) {
            double distance;
            if (grid_.nearest(place(proposal, p), tolerance_, &distance) != no_vertex)
                distances.push_back(distance);
        }
        proposal.score = distances.size();
        if (!distances.empty()) {
            std::nth_element(distances.begin(), distances.begin() + distances.size() / 2, distances.end());
            proposal.residual = distances[distances.size() / 2];
        }
    }

    std::size_t sample_size() const { return points_.size(); }

    Vec place(const Proposal &proposal, const Vec &p) const {
        const Vec turned = turned_by(proposal.rotation, p);
        return {proposal.scale * turned[0] + proposal.shift[0], proposal.scale * turned[1] + proposal.shift[1],
                proposal.scale * turned[2] + proposal.shift[2]};
    }

private:
    const VertexGrid &grid_;
    double loose_, tolerance_;
    std::vector<Vec> points_; // sampled destination vertices around its centre
};

bool same_turn(const Proposal &a, const Proposal &b) {
    if (a.mirror != b.mirror)
        return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (std::fabs(a.rotation[i][j] - b.rotation[i][j]) > 1e-3)
                return false;
    return true;
}

// The destination's vertices around its centroid (in its own coordinates).
std::vector<Vec> centred_vertices(const host::Mesh &mesh, const std::array<float, 3> &centre, const Vec &centroid) {
    std::vector<Vec> out;
    out.reserve(mesh.vertices.size());
    for (const auto &v : mesh.vertices) {
        const Vec p{static_cast<double>(v[0]) - centre[0] - centroid[0],
                    static_cast<double>(v[1]) - centre[1] - centroid[1],
                    static_cast<double>(v[2]) - centre[2] - centroid[2]};
        if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))
            out.push_back(p);
    }
    return out;
}

} // namespace

bool fit_rotation(const std::vector<Vec> &p, const std::vector<Vec> &q, bool mirror, double fixed_scale,
                  Matrix3 &rotation, double &scale, Vec &shift) {
    const std::size_t n = std::min(p.size(), q.size());
    if (n < 3)
        return false;
    // A mirror is fitted as the turn of the points mirrored across z.
    const auto from = [&](std::size_t i) { return Vec{p[i][0], p[i][1], mirror ? -p[i][2] : p[i][2]}; };
    Vec mean_p{}, mean_q{};
    for (std::size_t i = 0; i < n; ++i) {
        const Vec a = from(i);
        for (int k = 0; k < 3; ++k) {
            mean_p[k] += a[k];
            mean_q[k] += q[i][k];
        }
    }
    mean_p = scaled(mean_p, 1.0 / static_cast<double>(n));
    mean_q = scaled(mean_q, 1.0 / static_cast<double>(n));
    Matrix3 s{};
    double spread = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec a = sub(from(i), mean_p), b = sub(q[i], mean_q);
        spread += dot(a, a);
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                s[j][k] += a[j] * b[k];
    }
    if (!(spread > 0.0) || !std::isfinite(spread))
        return false;
    // The quaternion of the best turn is the eigenvector of the largest
    // eigenvalue of this matrix (Horn's closed form).
    const double xx = s[0][0], xy = s[0][1], xz = s[0][2], yx = s[1][0], yy = s[1][1], yz = s[1][2], zx = s[2][0],
                 zy = s[2][1], zz = s[2][2];
    const std::array<std::array<double, 4>, 4> m{{{xx + yy + zz, yz - zy, zx - xz, xy - yx},
                                                  {yz - zy, xx - yy - zz, xy + yx, zx + xz},
                                                  {zx - xz, xy + yx, -xx + yy - zz, yz + zy},
                                                  {xy - yx, zx + xz, yz + zy, -xx - yy + zz}}};
    std::array<double, 4> values;
    std::array<std::array<double, 4>, 4> vectors;
    symmetric_eigen<4>(m, values, vectors);
    const double w = vectors[0][0], x = vectors[1][0], y = vectors[2][0], z = vectors[3][0];
    const Matrix3 turn{{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                        {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                        {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
    double along = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        along += dot(sub(q[i], mean_q), turned_by(turn, sub(from(i), mean_p)));
    scale = fixed_scale > 0.0 ? fixed_scale : along / spread;
    if (!(scale > 0.0) || !std::isfinite(scale))
        return false;
    rotation = turn;
    if (mirror)
        for (int i = 0; i < 3; ++i)
            rotation[i][2] = -rotation[i][2];
    shift = sub(mean_q, scaled(turned_by(turn, mean_p), scale));
    return true;
}

std::optional<MeshMatch> match_turned(const host::Mesh &destination, const host::Mesh &source,
                                      const PositionIndex &index, const SourceFaces &source_faces,
                                      const std::vector<std::uint32_t> &sample) {
    Placement centres;
    centres.destination_centre = mesh_centre(destination);
    centres.source_centre = mesh_centre(source);
    Shape d, s;
    if (sample.size() < min_faces_to_turn || destination.vertices.size() < 3 ||
        !vertex_shape(destination, PositionIndex(destination), centres.destination_centre, d) ||
        !vertex_shape(source, index, centres.source_centre, s))
        return std::nullopt;

    // The scale from the spreads, a common unit ratio when within 1 % of one
    // (then kept through the fit).
    const double spread_ratio =
        std::sqrt((s.spreads[0] + s.spreads[1] + s.spreads[2]) / (d.spreads[0] + d.spreads[1] + d.spreads[2]));
    const double scale = snapped_unit_ratio(spread_ratio);
    const bool fixed_scale = scale != spread_ratio;
    if (!(scale > 0.0) || !std::isfinite(scale))
        return std::nullopt;

    double source_reach = 0.0, destination_reach = 0.0;
    for (const auto &v : source.vertices)
        for (int i = 0; i < 3; ++i)
            if (std::isfinite(v[i]))
                source_reach = std::max(source_reach, std::fabs(static_cast<double>(v[i])));
    for (const auto &v : destination.vertices)
        for (int i = 0; i < 3; ++i)
            if (std::isfinite(v[i]))
                destination_reach = std::max(destination_reach, std::fabs(static_cast<double>(v[i])));
    const double noise = rotation_noise(source_reach, destination_reach, scale);
    const EdgeLengths edges = edge_lengths(source, noise);
    const double tolerance = pairing_tolerance(edges, noise);
    // Tentative pairs are looked for within half a typical edge.
    const double loose = std::max(tolerance, 0.5 * edges.median);
    const VertexGrid grid(source, index, centres.source_centre, 2.0 * loose);
    const TurnSearch search(destination, centres, grid, loose, tolerance);

    // The proposals, turns before mirrors within each kind.
    std::vector<Proposal> proposals;
    // A turn that takes destination point from (the centroid, unless
    // given) to source point to, scaled by by (snapped to a unit ratio when
    // near one; the spreads' scale unless given).
    const auto propose = [&](const Matrix3 &rotation, const Vec *from = nullptr, const Vec *to = nullptr,
                             double by = 0.0) {
        Proposal p;
        p.rotation = rotation;
        p.mirror = determinant(rotation) < 0.0;
        p.scale = by > 0.0 ? snapped_unit_ratio(by) : scale;
        p.fixed_scale = by > 0.0 ? p.scale != by : fixed_scale;
        p.shift = from && to ? sub(*to, scaled(turned_by(rotation, *from), p.scale))
                             : sub(s.centroid, scaled(turned_by(rotation, d.centroid), p.scale));
        proposals.push_back(p);
    };
    // The principal axes with each choice of their directions: the
    // destination's frame onto the source's.
    const Matrix3 from_destination = transposed(d.axes);
    for (int mirror = 0; mirror < 2; ++mirror)
        for (int signs = 0; signs < 8; ++signs) {
            const double a = signs & 1 ? -1.0 : 1.0, b = signs & 2 ? -1.0 : 1.0, c = signs & 4 ? -1.0 : 1.0;
            if ((a * b * c < 0.0) != (mirror == 1))
                continue;
            const Matrix3 m{{{a, 0, 0}, {0, b, 0}, {0, 0, c}}};
            propose(multiply(s.axes, multiply(m, from_destination)));
        }
    const auto close = [](const Shape &shape, int i) {
        return shape.spreads[i] - shape.spreads[i + 1] < close_spreads * shape.spreads[0];
    };
    const std::vector<Vec> destination_points = centred_vertices(destination, centres.destination_centre, d.centroid);
    if (destination_points.empty())
        return std::nullopt;
    const double anchor_tolerance = loose;
    // Two spreads alike: the axes between them may lie at any angle about
    // the third. The destination vertex farthest from that axis, and the
    // source vertices as far out at the same height, give the angle.
    for (int k : {2, 0}) {
        if (!close(d, k == 2 ? 0 : 1) && !close(s, k == 2 ? 0 : 1))
            continue;
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        const auto in_frame = [](const Matrix3 &axes, const Vec &p) {
            return Vec{axes[0][0] * p[0] + axes[1][0] * p[1] + axes[2][0] * p[2],
                       axes[0][1] * p[0] + axes[1][1] * p[1] + axes[2][1] * p[2],
                       axes[0][2] * p[0] + axes[1][2] * p[1] + axes[2][2] * p[2]};
        };
        Vec anchor{};
        double widest = -1.0;
        for (const Vec &p : destination_points) {
            const Vec f = in_frame(d.axes, p);
            const double r = f[i] * f[i] + f[j] * f[j];
            if (r > widest) {
                widest = r;
                anchor = f;
            }
        }
        const double radius = std::sqrt(widest);
        if (!(radius * scale > anchor_tolerance))
            continue;
        for (int mirror = 0; mirror < 2; ++mirror)
            for (double height : {1.0, -1.0}) {
                // height: the third axis kept or reversed; a mirror within
                // the plane makes up the handedness.
                const double flip = (mirror == 1) == (height > 0.0) ? -1.0 : 1.0;
                const std::vector<Vec> found = partners(source, centres.source_centre, s.centroid, [&](const Vec &p) {
                    const Vec f = in_frame(s.axes, p);
                    const double dr = std::fabs(std::sqrt(f[i] * f[i] + f[j] * f[j]) - scale * radius);
                    const double dh = std::fabs(f[k] - height * scale * anchor[k]);
                    return dr <= anchor_tolerance && dh <= anchor_tolerance ? dr + dh : -1.0;
                });
                for (const Vec &p : found) {
                    const Vec f = in_frame(s.axes, p);
                    const double theta = std::atan2(f[j], f[i]) - std::atan2(flip * anchor[j], anchor[i]);
                    Matrix3 m{};
                    m[i][i] = std::cos(theta);
                    m[i][j] = -flip * std::sin(theta);
                    m[j][i] = std::sin(theta);
                    m[j][j] = flip * std::cos(theta);
                    m[k][k] = height;
                    propose(multiply(s.axes, multiply(m, from_destination)));
                }
            }
    }
    // All three alike (or axes that mislead): the vertex farthest from the
    // centroid, and the one farthest from its line, give the whole turn
    // with their partners.
    {
        Vec first{}, second{};
        double far = -1.0;
        for (const Vec &p : destination_points)
            if (dot(p, p) > far) {
                far = dot(p, p);
                first = p;
            }
        const double first_length = std::sqrt(far);
        double off = -1.0;
        const Vec along = first_length > 0.0 ? scaled(first, 1.0 / first_length) : Vec{1, 0, 0};
        for (const Vec &p : destination_points) {
            const Vec across = sub(p, scaled(along, dot(p, along)));
            if (dot(across, across) > off) {
                off = dot(across, across);
                second = p;
            }
        }
        const double second_along = dot(second, along), second_off = std::sqrt(std::max(off, 0.0));
        Matrix3 destination_frames[2];
        if (first_length * scale > anchor_tolerance && second_off * scale > anchor_tolerance &&
            frame_of(first, second, false, destination_frames[0]) &&
            frame_of(first, second, true, destination_frames[1])) {
            const std::vector<Vec> firsts = partners(source, centres.source_centre, s.centroid, [&](const Vec &p) {
                const double by = std::fabs(length(p) - scale * first_length);
                return by <= anchor_tolerance ? by : -1.0;
            });
            std::vector<std::pair<Vec, Vec>> pairs;
            for (const Vec &a : firsts) {
                const Vec a_along = scaled(a, 1.0 / length(a));
                const std::vector<Vec> seconds = partners(source, centres.source_centre, s.centroid, [&](const Vec &p) {
                    const double at = dot(p, a_along);
                    const double across = length(sub(p, scaled(a_along, at)));
                    const double by = std::fabs(at - scale * second_along) + std::fabs(across - scale * second_off);
                    return by <= 2.0 * anchor_tolerance ? by : -1.0;
                });
                for (const Vec &b : seconds)
                    pairs.push_back({a, b});
            }
            for (int mirror = 0; mirror < 2; ++mirror)
                for (const auto &[a, b] : pairs) {
                    Matrix3 source_frame;
                    if (frame_of(a, b, false, source_frame))
                        propose(multiply(source_frame, transposed(destination_frames[mirror])));
                }
        }
    }

    // Spreads alike leave many vertices alike in the measures above too (a
    // sphere's are all as far out), and a part cut off or added moves the
    // centroid and the axes: a few sampled destination triangles, and the
    // source triangles of the same shape (to the files' precision), give the
    // whole turn and its scale, a turn and a mirror each. One pass over the
    // source's faces.
    {
        struct Anchor {
            Vec a, b, c;                // destination corners
            std::array<double, 3> side; // |b - a|, |c - b|, |a - c|
            double around = 0.0;        // their sum
            std::size_t found = 0;
        };
        const auto corner_at = [](const host::Mesh &mesh, const std::array<float, 3> &centre, int vertex, Vec &p) {
            if (vertex < 0 || static_cast<std::size_t>(vertex) >= mesh.vertices.size())
                return false;
            const auto &v = mesh.vertices[static_cast<std::size_t>(vertex)];
            p = {static_cast<double>(v[0]) - centre[0], static_cast<double>(v[1]) - centre[1],
                 static_cast<double>(v[2]) - centre[2]};
            return std::isfinite(dot(p, p));
        };
        const double side_tolerance = 8.0 * noise;
        std::vector<Anchor> anchors;
        const std::size_t every = std::max<std::size_t>(1, sample.size() / 6);
        for (std::size_t k = 0; k < sample.size() && anchors.size() < 6; k += every) {
            const auto &corners = destination.faces[sample[k]].corners;
            Anchor anchor;
            if (corners.size() < 3 ||
                !corner_at(destination, centres.destination_centre, corners[0].vertex, anchor.a) ||
                !corner_at(destination, centres.destination_centre, corners[1].vertex, anchor.b) ||
                !corner_at(destination, centres.destination_centre, corners[2].vertex, anchor.c))
                continue;
            anchor.side = {length(sub(anchor.b, anchor.a)), length(sub(anchor.c, anchor.b)),
                           length(sub(anchor.a, anchor.c))};
            anchor.around = anchor.side[0] + anchor.side[1] + anchor.side[2];
            if (scale * std::min({anchor.side[0], anchor.side[1], anchor.side[2]}) > 4.0 * side_tolerance)
                anchors.push_back(anchor);
        }
        static const int orders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
        static const int triples[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 1, 3}, {1, 2, 3}};
        for (std::size_t f = 0; f < source.faces.size() && !anchors.empty(); ++f) {
            const auto &corners = source.faces[f].corners;
            // Every corner triple of a quad (a destination triangle may cut it
            // by either diagonal), consecutive ones of a larger polygon.
            const std::size_t n = corners.size(), count = n == 3 ? 1 : n == 4 ? 4 : n;
            for (std::size_t t = 0; t < count && n >= 3; ++t) {
                std::array<Vec, 3> q;
                bool valid = true;
                for (int i = 0; i < 3 && valid; ++i) {
                    const std::size_t corner = n <= 4 ? static_cast<std::size_t>(triples[t][i]) : (t + i) % n;
                    valid = corner_at(source, centres.source_centre, corners[corner].vertex, q[i]);
                }
                if (!valid)
                    continue;
                for (Anchor &anchor : anchors) {
                    if (anchor.found >= 16)
                        continue;
                    for (const auto &o : orders) {
                        const Vec &x = q[o[0]], &y = q[o[1]], &z = q[o[2]];
                        const double xy = length(sub(y, x)), yz = length(sub(z, y)), zx = length(sub(x, z));
                        const double by = (xy + yz + zx) / anchor.around;
                        if (!(by > 0.0) || !std::isfinite(by) || std::fabs(xy - by * anchor.side[0]) > side_tolerance ||
                            std::fabs(yz - by * anchor.side[1]) > side_tolerance ||
                            std::fabs(zx - by * anchor.side[2]) > side_tolerance)
                            continue;
                        Matrix3 from_frame, mirrored_frame, to_frame;
                        if (!frame_of(sub(anchor.b, anchor.a), sub(anchor.c, anchor.a), false, from_frame) ||
                            !frame_of(sub(anchor.b, anchor.a), sub(anchor.c, anchor.a), true, mirrored_frame) ||
                            !frame_of(sub(y, x), sub(z, x), false, to_frame))
                            continue;
                        propose(multiply(to_frame, transposed(from_frame)), &anchor.a, &x, by);
                        propose(multiply(to_frame, transposed(mirrored_frame)), &anchor.a, &x, by);
                        ++anchor.found;
                    }
                }
            }
        }
    }

    // Each proposal on a few vertices first; the best refined; turns before
    // mirrors, then the order proposed, among equals.
    for (Proposal &p : proposals)
        p.quick = search.landed(p, quick_vertices, loose);
    std::vector<std::size_t> order(proposals.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (proposals[a].quick != proposals[b].quick)
            return proposals[a].quick > proposals[b].quick;
        return !proposals[a].mirror && proposals[b].mirror;
    });
    // Of the turns, and of the mirrors, those that lay at least half as many
    // as the best of their kind; a bounded number, as many proposals find
    // the same turn.
    std::vector<Proposal> refined;
    for (bool mirror : {false, true}) {
        std::size_t tried = 0, kept = 0, top = 0;
        for (std::size_t k : order) {
            Proposal p = proposals[k];
            if (p.mirror != mirror)
                continue;
            top = std::max(top, p.quick);
            if (p.quick == 0 || p.quick * 2 < top || tried == 2 * refined_proposals || kept == refined_proposals)
                break;
            ++tried;
            search.refine(p);
            if (p.score == 0)
                continue;
            bool again = false;
            for (const Proposal &q : refined)
                again = again || same_turn(p, q);
            if (!again) {
                refined.push_back(p);
                ++kept;
            }
        }
    }
    if (refined.empty())
        return std::nullopt;
    // How closely the best fit lays vertices on their partners says how
    // precise the files are: a turn that lays most of them within a
    // tolerance of a fraction of an edge but far from where the best one lays
    // them is a near symmetry of a smooth surface, not the meshes' pose.
    double closest = HUGE_VAL;
    for (const Proposal &p : refined)
        closest = std::min(closest, p.residual);
    // Versions of one mesh share most positions to the files' precision; a
    // turn that lays most vertices only within a good share of an edge has
    // found another surface that is alike, and one that lays them no closer
    // than a ten-thousandth of the mesh's reach (well above what six written
    // digits leave) found an edited surface, bent or moved a little: a turn
    // of a fraction of a degree would be said where there is none, and its
    // faces are better painted from the closest surface.
    if (!(closest <= std::max(noise, std::min(0.01 * edges.median, 1e-4 * source_reach))))
        return std::nullopt;
    const double precision = std::min(tolerance, std::max(noise, 10.0 * closest));
    for (Proposal &p : refined)
        p.score = search.landed(p, search.sample_size(), precision);
    // Of those that lay the most vertices, the one whose faces pair the
    // most of the sample (a mirror of a symmetric shape lays every vertex
    // but may cut its faces the other way), then a turn before a mirror.
    std::size_t most = 0;
    for (const Proposal &p : refined)
        most = std::max(most, p.score);
    std::vector<std::uint32_t> positions(destination.vertices.size(), no_position);
    const auto placed = [&](const Proposal &p) {
        Placement placement = centres;
        placement.rotation = p.rotation;
        placement.scale = p.scale;
        placement.shift = p.shift;
        return placement;
    };
    const auto pairable = [&](const Proposal &p) {
        const Placement placement = placed(p);
        for (std::uint32_t f : sample)
            for (const host::Corner &corner : destination.faces[f].corners) {
                const auto v = static_cast<std::size_t>(corner.vertex);
                const auto &q = destination.vertices[v];
                const Vec at{placement.centred(q, 0), placement.centred(q, 1), placement.centred(q, 2)};
                const std::uint32_t found = grid.nearest(at, precision);
                positions[v] = found == no_vertex ? no_position : index.source_position(found);
            }
        return count_pairable(destination, sample, positions, source_faces);
    };
    std::vector<std::size_t> faces(refined.size(), 0);
    std::size_t best = refined.size();
    for (std::size_t k = 0; k < refined.size(); ++k) {
        if (refined[k].score != most)
            continue;
        faces[k] = pairable(refined[k]);
        if (best == refined.size() || faces[k] > faces[best] ||
            (faces[k] == faces[best] && refined[best].mirror && !refined[k].mirror))
            best = k;
    }
    if (faces[best] * 2 < sample.size())
        return std::nullopt;

    MeshMatch match;
    match.placement = placed(refined[best]);
    match.tolerance = precision;
    for (std::size_t k = 0; k < refined.size(); ++k)
        match.equally_good += k != best && refined[k].score == most && faces[k] == faces[best];
    match.faces =
        match_faces(destination, positions_within(destination, match.placement, index, grid, precision), source_faces);
    return match;
}

} // namespace matching
