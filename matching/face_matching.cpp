#include "matching/face_matching.h"

#include "host/concurrent_tasks.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace matching {
namespace {

using Vec3 = std::array<double, 3>;

// Neither the corner number nor the vertex number is checked here, so callers pass corners below
// the face's corner count.
Vec3 point(const host::Mesh &mesh, const host::Face &face, std::size_t corner) {
    const auto &v = mesh.vertices[static_cast<std::size_t>(face.corners[corner].vertex)];
    return {v[0], v[1], v[2]};
}

Vec3 cross(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double length(const Vec3 &v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Half the cross product of two edges: its length is the triangle's area and its direction follows
// the order a, b, c, so swapping two corners flips the sign.
Vec3 triangle_vector_area(const Vec3 &a, const Vec3 &b, const Vec3 &c) {
    const Vec3 n = cross({b[0] - a[0], b[1] - a[1], b[2] - a[2]}, {c[0] - a[0], c[1] - a[1], c[2] - a[2]});
    return {0.5 * n[0], 0.5 * n[1], 0.5 * n[2]};
}

// Newell's vector area of a polygon: for a bent polygon too, the sum of the
// vector areas of any triangulation of it.
Vec3 polygon_vector_area(const host::Mesh &mesh, const host::Face &face) {
    Vec3 sum{0, 0, 0};
    const std::size_t n = face.corners.size();
    for (std::size_t k = 0; k < n; ++k) {
        // Each term depends on where the origin is, but around the closed loop that dependence
        // cancels, which is why the modulo must join the last corner to the first. The unit square
        // (0,0), (1,0), (1,1), (0,1) gives z terms 0, 1, 1, 0, halved to an area of 1.
        const Vec3 c = cross(point(mesh, face, k), point(mesh, face, (k + 1) % n));
        for (int i = 0; i < 3; ++i)
            sum[i] += 0.5 * c[i];
    }
    return sum;
}

// Position of the first entry equal to id, or n when there is none; callers test against n to
// detect a missing corner.
std::size_t index_of(const std::uint32_t *ids, std::size_t n, std::uint32_t id) {
    for (std::size_t k = 0; k < n; ++k)
        if (ids[k] == id)
            return k;
    return n;
}

// The source corner of each corner of a face of n corners, starting as
// start, that pairs whole with source face g.
void whole_corners(const SourceFaces &source, CycleStart start, std::uint32_t g, std::size_t n,
                   std::uint32_t *corners) {
    for (std::size_t k = 0; k < n; ++k)
        corners[cycle_corner(start, k, n)] = static_cast<std::uint32_t>(cycle_corner(source.start(g), k, n));
}

// One destination face's corner positions, and the search for its partner.
struct FaceSearch {
    const host::Mesh &destination;
    const std::vector<std::uint32_t> &positions;
    const SourceFaces &source;
    const std::vector<std::uint8_t> *used; // null: nothing is used up
    // Per source face, once it is used up: a later face of its hash chain to
    // go on from. Each used face is thus walked past about once in all,
    // however many copies of one face the meshes hold.
    std::vector<std::uint32_t> *past_used;
    // The same along each position's triangles (by slot).
    std::vector<std::uint32_t> *past_used_slot;
    // Source position number of each corner of the loaded face, in the face's own corner order.
    std::vector<std::uint32_t> ids;

    // False when a corner reaches no source position.
    bool load(std::size_t face) {
        const host::Face &f = destination.faces[face];
        ids.resize(f.corners.size());
        for (std::size_t k = 0; k < ids.size(); ++k) {
            ids[k] = positions[static_cast<std::size_t>(f.corners[k].vertex)];
            // Leaves ids only partly filled, so no search may run after a false return.
            if (ids[k] == no_position)
                return false;
        }
        return true;
    }

    bool available(std::uint32_t face) const { return !used || !(*used)[face]; }

    // The first face not used up from g on along its hash chain; the used
    // faces on the way are pointed at it.
    std::uint32_t first_available(std::uint32_t g) const {
        if (!used)
            return g;
        std::uint32_t found = g;
        while (found != no_position && (*used)[found])
            found = (*past_used)[found];
        while (g != found) {
            const std::uint32_t next = (*past_used)[g];
            (*past_used)[g] = found;
            g = next;
        }
        return found;
    }

    // The first unused source face with the same cycle: its number, and the
    // source corner of each destination corner.
    bool whole(std::uint32_t &partner, std::vector<std::uint32_t> &corners) const {
        const std::size_t n = ids.size();
        const CycleStart start = canonical_start(ids.data(), n);
        const std::uint64_t hash = cycle_hash(ids.data(), n, start);
        for (std::uint32_t g = first_available(source.first_with_hash(hash)); g != no_position;
             g = first_available(source.next_with_hash(g))) {
            if (source.corner_count(g) != n || !same_cycle(ids.data(), start, source.ids(g), source.start(g), n))
                continue;
            partner = g;
            corners.resize(n);
            whole_corners(source, start, g, n, corners.data());
            return true;
        }
        return false;
    }

    // The first slot from i on (below end) of a source triangle not used up,
    // or end; like first_available, along a position's triangles.
    std::uint32_t first_available_slot(std::uint32_t i, std::uint32_t end) const {
        auto stops = [&](std::uint32_t at) {
            return at >= end || source.triangle_in(at) == no_position || available(source.triangle_in(at));
        };
        std::uint32_t found = i;
        while (!stops(found))
            found = used ? (*past_used_slot)[found] : found + 1;
        if (found < end && source.triangle_in(found) == no_position)
            found = end;
        if (used)
            while (i < found && !stops(i)) {
                const std::uint32_t next = (*past_used_slot)[i];
                (*past_used_slot)[i] = found;
                i = next;
            }
        return found;
    }

    // A destination triangle inside a source polygon of more corners.
    bool inside_polygon(std::uint32_t &partner, std::vector<std::uint32_t> &corners) const {
        if (ids.size() != 3)
            return false;
        const SourceFaces::Slots slots = source.polygon_slots(ids[0]);
        for (std::uint32_t i = slots.begin; i < slots.end && source.polygon_in(i) != no_position; ++i) {
            const std::uint32_t g = source.polygon_in(i);
            const std::size_t n = source.corner_count(g);
            const std::size_t a = index_of(source.ids(g), n, ids[0]), b = index_of(source.ids(g), n, ids[1]),
                              c = index_of(source.ids(g), n, ids[2]);
            if (b == n || c == n || a == b || b == c || a == c)
                continue;
            partner = g;
            corners = {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(c)};
            return true;
        }
        return false;
    }

    // A destination polygon that unused source triangles cover exactly:
    // n - 2 of them, every corner one of the polygon's, their areas adding
    // up to the polygon's. Each part lists (destination corner, source corner).
    bool covered(std::size_t face, std::vector<std::uint32_t> &triangles,
                 std::vector<std::array<std::uint32_t, 3>> &destination_corners) const {
        const std::size_t n = ids.size();
        if (n < 4)
            return false;
        triangles.clear();
        destination_corners.clear();
        for (std::size_t k = 0; k < n; ++k) {
            const SourceFaces::Slots slots = source.triangle_slots(ids[k]);
            for (std::uint32_t i = first_available_slot(slots.begin, slots.end); i < slots.end;
                 i = first_available_slot(i + 1, slots.end)) {
                const std::uint32_t g = source.triangle_in(i);
                if (std::find(triangles.begin(), triangles.end(), g) != triangles.end())
                    continue;
                std::array<std::uint32_t, 3> at{};
                bool inside = true;
                for (int c = 0; c < 3 && inside; ++c) {
                    at[c] = static_cast<std::uint32_t>(index_of(ids.data(), n, source.ids(g)[c]));
                    inside = at[c] != n;
                }
                if (!inside || at[0] == at[1] || at[1] == at[2] || at[0] == at[2])
                    continue;
                triangles.push_back(g);
                destination_corners.push_back(at);
                if (triangles.size() > n - 2)
                    return false;
            }
        }
        if (triangles.size() != n - 2)
            return false;
        // Triangles that overlap, or leave part of the polygon out, do not
        // add up to its vector area (each taken the polygon's way round).
        const host::Face &f = destination.faces[face];
        const Vec3 area = polygon_vector_area(destination, f);
        Vec3 sum{0, 0, 0};
        double magnitudes = 0.0;
        for (const auto &at : destination_corners) {
            const Vec3 t = triangle_vector_area(point(destination, f, at[0]), point(destination, f, at[1]),
                                                point(destination, f, at[2]));
            const double way = t[0] * area[0] + t[1] * area[1] + t[2] * area[2] < 0.0 ? -1.0 : 1.0;
            for (int i = 0; i < 3; ++i)
                sum[i] += way * t[i];
            magnitudes += length(t);
        }
        const Vec3 gap{sum[0] - area[0], sum[1] - area[1], sum[2] - area[2]};
        return magnitudes > 0.0 && length(gap) <= 1e-6 * magnitudes;
    }
};

void add_part(FaceMatches &matches, std::size_t face, std::uint32_t source_face, const std::uint32_t *destination,
              const std::uint32_t *source, std::size_t corners) {
    // The part's first index is the list size before the inserts below, so this must come first.
    // Both corner lists grow by the same amount, which lets one index serve both.
    matches.parts.push_back({static_cast<std::uint32_t>(face), source_face,
                             static_cast<std::uint32_t>(matches.destination_corners.size()),
                             static_cast<std::uint32_t>(corners)});
    matches.destination_corners.insert(matches.destination_corners.end(), destination, destination + corners);
    matches.source_corners.insert(matches.source_corners.end(), source, source + corners);
}

// Whether the partner's corners k are the face's corners k.
bool in_own_order(const std::vector<std::uint32_t> &corners) {
    for (std::size_t k = 0; k < corners.size(); ++k)
        if (corners[k] != k)
            return false;
    return true;
}

// The largest polygon whose two triangulations are looked for.
constexpr std::size_t max_polygon_corners = 16;

// Destination triangles left unpaired after the passes above, that make up
// a polygon with unused source triangles cut along other diagonals. The
// polygon grows from one destination triangle, an ear at a time, toward the
// corners of the source triangles that share an edge's ends with it, until
// the source triangles inside it cover it as the destination's do.
struct PolygonSearch {
    const host::Mesh &destination;
    const std::vector<std::uint32_t> &positions;
    const SourceFaces &source;
    const std::vector<std::uint8_t> &used;
    const std::vector<std::uint8_t> &paired;
    const FaceSearch &search;                        // walks past the used source triangles
    std::vector<std::uint32_t> at_offsets, at_faces; // unpaired destination triangles by position

    // Found: the polygon's positions in order, the destination triangles and
    // the source triangles that make it up.
    std::vector<std::uint32_t> cycle, triangles, source_triangles;
    std::vector<Vec3> points; // a destination point of each position of cycle

    PolygonSearch(const host::Mesh &d, const std::vector<std::uint32_t> &p, const SourceFaces &s,
                  const std::vector<std::uint8_t> &u, const std::vector<std::uint8_t> &done, const FaceSearch &walk)
        : destination(d), positions(p), source(s), used(u), paired(done), search(walk) {
        at_offsets.assign(s.position_count_hint() + 1, 0);
        for (std::size_t f = 0; f < d.faces.size(); ++f)
            if (open(f))
                for (const host::Corner &c : d.faces[f].corners)
                    ++at_offsets[position_of(c) + 1];
        for (std::size_t i = 1; i < at_offsets.size(); ++i)
            at_offsets[i] += at_offsets[i - 1];
        at_faces.resize(at_offsets.back());
        std::vector<std::uint32_t> fill(at_offsets.begin(), at_offsets.end() - 1);
        for (std::size_t f = 0; f < d.faces.size(); ++f)
            if (open(f))
                for (const host::Corner &c : d.faces[f].corners)
                    at_faces[fill[position_of(c)]++] = static_cast<std::uint32_t>(f);
    }

    std::uint32_t position_of(const host::Corner &c) const { return positions[static_cast<std::size_t>(c.vertex)]; }

    // An unpaired destination triangle on three different source positions.
    bool open(std::size_t f) const {
        const host::Face &face = destination.faces[f];
        if (paired[f] || face.corners.size() != 3)
            return false;
        const std::uint32_t a = position_of(face.corners[0]), b = position_of(face.corners[1]),
                            c = position_of(face.corners[2]);
        const std::size_t count = source.position_count_hint();
        return a < count && b < count && c < count && a != b && b != c && a != c;
    }

    std::size_t in_cycle(std::uint32_t id) const {
        return static_cast<std::size_t>(std::find(cycle.begin(), cycle.end(), id) - cycle.begin());
    }

    Vec3 triangle_area(std::uint32_t a, std::uint32_t b, std::uint32_t c) const {
        return triangle_vector_area(points[in_cycle(a)], points[in_cycle(b)], points[in_cycle(c)]);
    }

    // Whether triangles of positions make up the polygon: their vector
    // areas, each taken the polygon's way round, add up to its own.
    bool tile(const std::vector<std::array<std::uint32_t, 3>> &corners) const {
        Vec3 area{0, 0, 0};
        for (std::size_t k = 0; k < cycle.size(); ++k) {
            const Vec3 c = cross(points[k], points[(k + 1) % cycle.size()]);
            for (int i = 0; i < 3; ++i)
                area[i] += 0.5 * c[i];
        }
        Vec3 sum{0, 0, 0};
        double magnitudes = 0.0;
        for (const auto &t : corners) {
            const Vec3 v = triangle_area(t[0], t[1], t[2]);
            const double way = v[0] * area[0] + v[1] * area[1] + v[2] * area[2] < 0.0 ? -1.0 : 1.0;
            for (int i = 0; i < 3; ++i)
                sum[i] += way * v[i];
            magnitudes += length(v);
        }
        const Vec3 gap{sum[0] - area[0], sum[1] - area[1], sum[2] - area[2]};
        return magnitudes > 0.0 && length(gap) <= 1e-6 * magnitudes;
    }

    // The unused source triangles with every corner in the polygon.
    void gather_source_triangles() {
        source_triangles.clear();
        for (std::uint32_t id : cycle) {
            const SourceFaces::Slots slots = source.triangle_slots(id);
            for (std::uint32_t i = search.first_available_slot(slots.begin, slots.end); i < slots.end;
                 i = search.first_available_slot(i + 1, slots.end)) {
                const std::uint32_t g = source.triangle_in(i);
                if (used[g] || std::find(source_triangles.begin(), source_triangles.end(), g) != source_triangles.end())
                    continue;
                const std::uint32_t *ids = source.ids(g);
                if (in_cycle(ids[0]) < cycle.size() && in_cycle(ids[1]) < cycle.size() &&
                    in_cycle(ids[2]) < cycle.size())
                    source_triangles.push_back(g);
            }
        }
    }

    bool covered_alike() const {
        if (cycle.size() < 4 || source_triangles.size() != triangles.size() || triangles.size() + 2 != cycle.size())
            return false;
        std::vector<std::array<std::uint32_t, 3>> d, s;
        for (std::uint32_t f : triangles) {
            const auto &c = destination.faces[f].corners;
            d.push_back({position_of(c[0]), position_of(c[1]), position_of(c[2])});
        }
        for (std::uint32_t g : source_triangles)
            s.push_back({source.ids(g)[0], source.ids(g)[1], source.ids(g)[2]});
        return d != s && tile(d) && tile(s);
    }

    // Grows the polygon by a destination triangle across one of its edges
    // whose third corner is a corner of a source triangle that shares two
    // positions with the polygon.
    bool grow() {
        for (std::uint32_t g : source_triangles_touching()) {
            const std::uint32_t *ids = source.ids(g);
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t x = ids[k];
                // A source corner at no position (a NaN vertex) leads nowhere.
                if (x == no_position || x + 1 >= at_offsets.size() || in_cycle(x) < cycle.size())
                    continue;
                for (std::uint32_t i = at_offsets[x]; i < at_offsets[x + 1]; ++i) {
                    const std::uint32_t f = at_faces[i];
                    if (std::find(triangles.begin(), triangles.end(), f) != triangles.end())
                        continue;
                    const auto &c = destination.faces[f].corners;
                    for (int e = 0; e < 3; ++e) {
                        const std::uint32_t u = position_of(c[(e + 1) % 3]), v = position_of(c[(e + 2) % 3]);
                        if (position_of(c[e]) != x)
                            continue;
                        const std::size_t a = in_cycle(u), b = in_cycle(v), n = cycle.size();
                        if (a == n || b == n)
                            continue;
                        // u, v next to each other: x goes between them.
                        std::size_t after = n;
                        if ((a + 1) % n == b)
                            after = a;
                        else if ((b + 1) % n == a)
                            after = b;
                        if (after == n)
                            continue;
                        cycle.insert(cycle.begin() + static_cast<std::ptrdiff_t>(after + 1), x);
                        points.insert(points.begin() + static_cast<std::ptrdiff_t>(after + 1),
                                      point(destination, destination.faces[f], static_cast<std::size_t>(e)));
                        triangles.push_back(f);
                        return true;
                    }
                }
            }
        }
        return false;
    }

    std::vector<std::uint32_t> source_triangles_touching() const {
        std::vector<std::uint32_t> touching;
        for (std::uint32_t id : cycle) {
            const SourceFaces::Slots slots = source.triangle_slots(id);
            for (std::uint32_t i = search.first_available_slot(slots.begin, slots.end); i < slots.end;
                 i = search.first_available_slot(i + 1, slots.end)) {
                const std::uint32_t g = source.triangle_in(i);
                if (used[g])
                    continue;
                const std::uint32_t *ids = source.ids(g);
                const int inside = (in_cycle(ids[0]) < cycle.size()) + (in_cycle(ids[1]) < cycle.size()) +
                                   (in_cycle(ids[2]) < cycle.size());
                if (inside == 2 && std::find(touching.begin(), touching.end(), g) == touching.end())
                    touching.push_back(g);
            }
        }
        return touching;
    }

    // From destination triangle f: whether it lies in such a polygon.
    bool find(std::size_t f) {
        if (!open(f))
            return false;
        const host::Face &face = destination.faces[f];
        cycle = {position_of(face.corners[0]), position_of(face.corners[1]), position_of(face.corners[2])};
        points = {point(destination, face, 0), point(destination, face, 1), point(destination, face, 2)};
        triangles = {static_cast<std::uint32_t>(f)};
        while (true) {
            gather_source_triangles();
            if (covered_alike())
                return one_chart();
            if (cycle.size() >= max_polygon_corners || !grow())
                return false;
        }
    }

    // Every position of the polygon has one pair of texture coordinates in
    // the source triangles (no seam runs through it there).
    bool one_chart() const {
        for (std::uint32_t id : cycle) {
            bool seen = false;
            float tx = 0, ty = 0;
            for (std::uint32_t g : source_triangles)
                for (int k = 0; k < 3; ++k) {
                    if (source.ids(g)[k] != id)
                        continue;
                    const host::Corner &c = source.mesh().faces[g].corners[static_cast<std::size_t>(k)];
                    if (seen && (c.tx != tx || c.ty != ty))
                        return false;
                    seen = true;
                    tx = c.tx;
                    ty = c.ty;
                }
        }
        return true;
    }

    // Source triangle and corner at position id.
    std::pair<std::uint32_t, std::uint32_t> source_corner(std::uint32_t id) const {
        for (std::uint32_t g : source_triangles)
            for (std::uint32_t k = 0; k < 3; ++k)
                if (source.ids(g)[k] == id)
                    return {g, k};
        return {no_position, 0};
    }
};

} // namespace

FaceMatches match_faces(const host::Mesh &destination, const std::vector<std::uint32_t> &destination_positions,
                        const SourceFaces &source, unsigned threads) {
    const std::size_t faces = destination.faces.size();
    constexpr std::size_t least = 4096; // faces a thread takes at the least
    std::vector<std::uint8_t> used(source.face_count(), 0);
    std::vector<std::uint32_t> past_used(source.face_count());
    for (std::size_t g = 0; g < past_used.size(); ++g)
        past_used[g] = source.next_with_hash(static_cast<std::uint32_t>(g));
    std::vector<std::uint32_t> past_used_slot; // filled once a face is left for the passes below
    FaceSearch search{destination, destination_positions, source, &used, &past_used, &past_used_slot, {}};
    FaceMatches matches;
    matches.paired.assign(faces, 0);
    matches.all_in_source_order = true;

    // Each face's first whole partner, used up or not, is looked for on
    // every core; in_order: its corners are in the partner's order.
    std::vector<std::uint32_t> partner(faces, no_position);
    std::vector<std::uint8_t> in_order(faces, 0);
    host::run_in_ranges(faces, threads, least, [&](std::size_t begin, std::size_t end) {
        FaceSearch free_search{destination, destination_positions, source, nullptr, nullptr, nullptr, {}};
        std::vector<std::uint32_t> corners;
        for (std::size_t f = begin; f < end; ++f)
            if (free_search.load(f) && free_search.whole(partner[f], corners))
                in_order[f] = in_own_order(corners);
    });

    // Whole faces first, so that the fallbacks below cannot take a source
    // face that a later destination face matches whole. In file order, each
    // takes its partner unless an earlier copy of the face took it; then the
    // search goes on past the used ones.
    std::vector<std::uint32_t> corners;
    for (std::size_t f = 0; f < faces; ++f) {
        if (partner[f] == no_position) {
            matches.all_in_source_order = false;
            continue;
        }
        if (used[partner[f]]) {
            search.load(f);
            if (!search.whole(partner[f], corners)) {
                partner[f] = no_position;
                matches.all_in_source_order = false;
                continue;
            }
            in_order[f] = in_own_order(corners);
        }
        used[partner[f]] = 1;
        matches.all_in_source_order = matches.all_in_source_order && in_order[f];
        matches.paired[f] = 1;
    }

    const bool any_left = std::find(matches.paired.begin(), matches.paired.end(), 0) != matches.paired.end();
    if (!any_left) {
        // One part a face, laid out at once and filled on every core.
        matches.parts.resize(faces);
        std::uint32_t first = 0;
        for (std::size_t f = 0; f < faces; ++f) {
            const auto n = static_cast<std::uint32_t>(destination.faces[f].corners.size());
            matches.parts[f] = {static_cast<std::uint32_t>(f), partner[f], first, n};
            first += n;
        }
        matches.destination_corners.resize(first);
        matches.source_corners.resize(first);
        host::run_in_ranges(faces, threads, least, [&](std::size_t begin, std::size_t end) {
            FaceSearch free_search{destination, destination_positions, source, nullptr, nullptr, nullptr, {}};
            for (std::size_t f = begin; f < end; ++f) {
                free_search.load(f);
                const MatchedPart &part = matches.parts[f];
                const std::size_t n = part.corners;
                for (std::size_t k = 0; k < n; ++k)
                    matches.destination_corners[part.first + k] = static_cast<std::uint32_t>(k);
                whole_corners(source, canonical_start(free_search.ids.data(), n), part.source_face, n,
                              matches.source_corners.data() + part.first);
            }
        });
        matches.paired_faces = faces;
        return matches;
    }

    past_used_slot.resize(source.triangle_slot_count());
    for (std::size_t i = 0; i < past_used_slot.size(); ++i)
        past_used_slot[i] = static_cast<std::uint32_t>(i + 1);
    std::vector<std::uint32_t> triangles;
    std::vector<std::array<std::uint32_t, 3>> triangle_corners;
    std::vector<std::uint32_t> identity;
    for (std::size_t f = 0; f < faces; ++f) {
        const std::size_t n = destination.faces[f].corners.size();
        if (identity.size() < n)
            for (std::size_t k = identity.size(); k < n; ++k)
                identity.push_back(static_cast<std::uint32_t>(k));
        if (matches.paired[f]) {
            // The corners again (kept only for the partner's number above,
            // so that the first pass holds no list per face).
            search.load(f);
            const std::uint32_t g = partner[f];
            corners.resize(n);
            whole_corners(source, canonical_start(search.ids.data(), n), g, n, corners.data());
            add_part(matches, f, g, identity.data(), corners.data(), n);
            continue;
        }
        if (!search.load(f))
            continue;
        std::uint32_t g = 0;
        if (search.inside_polygon(g, corners)) {
            add_part(matches, f, g, identity.data(), corners.data(), 3);
            matches.paired[f] = 1;
        } else if (search.covered(f, triangles, triangle_corners)) {
            for (std::size_t t = 0; t < triangles.size(); ++t) {
                const std::uint32_t source_corners[3] = {0, 1, 2};
                add_part(matches, f, triangles[t], triangle_corners[t].data(), source_corners, 3);
                used[triangles[t]] = 1;
            }
            matches.paired[f] = 1;
        }
    }

    // Polygons cut along other diagonals, from the triangles still unpaired.
    bool added = false;
    {
        PolygonSearch polygons(destination, destination_positions, source, used, matches.paired, search);
        for (std::size_t f = 0; f < faces; ++f) {
            if (!polygons.find(f))
                continue;
            if (matches.source_corner_faces.empty()) {
                matches.source_corner_faces.reserve(matches.source_corners.capacity());
                for (const MatchedPart &part : matches.parts)
                    matches.source_corner_faces.insert(matches.source_corner_faces.end(), part.corners,
                                                       part.source_face);
            }
            for (std::uint32_t t : polygons.triangles) {
                const auto &c = destination.faces[t].corners;
                const std::size_t first = matches.destination_corners.size();
                matches.parts.push_back({t, no_position, static_cast<std::uint32_t>(first), 3});
                for (std::uint32_t k = 0; k < 3; ++k) {
                    const auto [g, corner] = polygons.source_corner(polygons.position_of(c[k]));
                    matches.destination_corners.push_back(k);
                    matches.source_corners.push_back(corner);
                    matches.source_corner_faces.push_back(g);
                }
                matches.parts.back().source_face = matches.source_corner_faces[first];
                matches.paired[t] = 1;
            }
            for (std::uint32_t g : polygons.source_triangles)
                used[g] = 1;
            added = true;
        }
    }
    if (added)
        std::stable_sort(matches.parts.begin(), matches.parts.end(), [](const MatchedPart &a, const MatchedPart &b) {
            return a.destination_face < b.destination_face;
        });

    for (std::uint8_t p : matches.paired)
        matches.paired_faces += p;
    return matches;
}

std::size_t count_pairable(const host::Mesh &destination, const std::vector<std::uint32_t> &faces,
                           const std::vector<std::uint32_t> &destination_positions, const SourceFaces &source) {
    FaceSearch search{destination, destination_positions, source, nullptr, nullptr, nullptr, {}};
    std::vector<std::uint32_t> corners, triangles;
    std::vector<std::array<std::uint32_t, 3>> triangle_corners;
    std::size_t count = 0;
    for (std::uint32_t f : faces) {
        std::uint32_t g = 0;
        if (search.load(f) && (search.whole(g, corners) || search.inside_polygon(g, corners) ||
                               search.covered(f, triangles, triangle_corners)))
            ++count;
    }
    return count;
}

} // namespace matching
