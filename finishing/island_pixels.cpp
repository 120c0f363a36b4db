#include "finishing/island_pixels.h"

#include "host/concurrent_tasks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <numeric>

namespace finishing {
namespace {

using Point = std::array<double, 2>;

// Also shortens the path: each step points a node at its grandparent, so later walks are quicker.
// A root is its own parent.
int find_root(std::vector<int> &parent, int i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// A corner's place: its position and texture coordinates, as the floats'
// bits (equal values, equal keys).
struct CornerKey {
    std::uint32_t x, y, z, tx, ty;
    bool operator==(const CornerKey &other) const {
        return x == other.x && y == other.y && z == other.z && tx == other.tx && ty == other.ty;
    }
};

struct CornerKeyHash {
    std::size_t operator()(const CornerKey &key) const {
        std::uint64_t h = key.x;
        for (std::uint32_t part : {key.y, key.z, key.tx, key.ty})
            h = h * 0x9E3779B97F4A7C15ull ^ part;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// A NaN keeps its bits, so two corners with the same NaN pattern match, which comparing floats
// would deny.
std::uint32_t bits_of(float value) {
    if (value == 0.0f)
        value = 0.0f; // -0 and +0 are one coordinate
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Signed doubled area: positive when a, b, c turn anticlockwise.
double turn(const Point &a, const Point &b, const Point &c) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
}

// Separating axes: the box's two and the triangle's three edge normals. The
// triangle is anticlockwise; touching counts as meeting.
bool box_meets_triangle(const Point (&t)[3], double x0, double y0, double x1, double y1) {
    const double lo_x = std::min({t[0][0], t[1][0], t[2][0]}), hi_x = std::max({t[0][0], t[1][0], t[2][0]});
    const double lo_y = std::min({t[0][1], t[1][1], t[2][1]}), hi_y = std::max({t[0][1], t[1][1], t[2][1]});
    if (hi_x < x0 || lo_x > x1 || hi_y < y0 || lo_y > y1)
        return false;
    const Point corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    // An edge separates only when all four corners lie strictly to its right. A corner on the
    // edge's line gives 0 and keeps the pair meeting.
    for (int e = 0; e < 3; ++e) {
        const Point &a = t[e], &b = t[(e + 1) % 3];
        bool all_outside = true;
        for (const Point &corner : corners)
            if (turn(a, b, corner) >= 0)
                all_outside = false;
        if (all_outside)
            return false;
    }
    return true;
}

// Needs an anticlockwise triangle. Points on an edge count as inside, so two triangles sharing
// that edge both count them.
bool inside(const Point (&t)[3], double x, double y) {
    const Point p{x, y};
    return turn(t[0], t[1], p) >= 0 && turn(t[1], t[2], p) >= 0 && turn(t[2], t[0], p) >= 0;
}

// Of 16 points of the pixel at (x, y), how many lie in the triangle.
int covered_points(const Point (&t)[3], int x, int y) {
    int count = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
            count += inside(t, x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
    return count;
}

// Up to two islands per pixel of a band of rows, with the points of the
// pixel each covers.
struct TouchSlots {
    // -1 marks a free slot, and slot 0 fills before slot 1. Point sums can pass 16 where triangles
    // share edges or overlap.
    std::vector<int> island[2];
    std::vector<std::uint16_t> points[2];
};

// slot: the pixel's place in the band's slots; touching: its count in the map.
void add_touch(TouchSlots &slots, std::size_t slot, std::uint8_t &touching, int island, int points) {
    for (int s = 0; s < 2; ++s) {
        if (slots.island[s][slot] == island) {
            slots.points[s][slot] = static_cast<std::uint16_t>(slots.points[s][slot] + points);
            return;
        }
        if (slots.island[s][slot] < 0) {
            slots.island[s][slot] = island;
            slots.points[s][slot] = static_cast<std::uint16_t>(points);
            touching = static_cast<std::uint8_t>(s + 1);
            return;
        }
    }
    touching = 2;
}

// The first island in face order stays the reacher; further triangles of the same island change
// nothing.
void add_reach(IslandPixels &map, std::size_t i, int island) {
    if (map.reacher[i] < 0) {
        map.reacher[i] = island;
        map.reaching[i] = 1;
    } else if (map.reacher[i] != island) {
        map.reaching[i] = 2;
    }
}

} // namespace

std::vector<int> face_islands(const host::Mesh &mesh) {
    std::vector<int> parent(mesh.faces.size());
    std::iota(parent.begin(), parent.end(), 0);
    // The first face at each corner key, by open addressing: a table of
    // plain slots, where a node-based map allocated once per corner.
    std::size_t corners = 0;
    for (const host::Face &face : mesh.faces)
        corners += face.corners.size();
    int shift = 64 - 4;
    while ((std::size_t{1} << (64 - shift)) < 2 * corners)
        --shift;
    struct Slot {
        CornerKey key;
        int face; // -1: empty
    };
    std::vector<Slot> slots(std::size_t{1} << (64 - shift), Slot{{0, 0, 0, 0, 0}, -1});
    const std::size_t mask = slots.size() - 1;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f)
        for (const host::Corner &corner : mesh.faces[f].corners) {
            CornerKey key{0, 0, 0, bits_of(corner.tx), bits_of(corner.ty)};
            if (corner.vertex >= 0 && static_cast<std::size_t>(corner.vertex) < mesh.vertices.size()) {
                const auto &p = mesh.vertices[static_cast<std::size_t>(corner.vertex)];
                key.x = bits_of(p[0]);
                key.y = bits_of(p[1]);
                key.z = bits_of(p[2]);
            } else {
                // A corner without a position meets only corners naming the same missing vertex.
                key.x = static_cast<std::uint32_t>(corner.vertex);
                key.y = key.z = 0xFFFFFFFFu;
            }
            const std::uint64_t hash = CornerKeyHash{}(key);
            for (auto i = static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> shift);; i = (i + 1) & mask) {
                Slot &slot = slots[i];
                if (slot.face < 0) {
                    slot = {key, static_cast<int>(f)};
                    break;
                }
                if (slot.key == key) {
                    parent[find_root(parent, static_cast<int>(f))] = find_root(parent, slot.face);
                    break;
                }
            }
        }
    std::vector<int> island(mesh.faces.size(), -1), number(mesh.faces.size(), -1);
    int islands = 0;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const int root = find_root(parent, static_cast<int>(f));
        if (number[root] < 0)
            number[root] = islands++;
        island[f] = number[root];
    }
    return island;
}

IslandPixels map_island_pixels(const host::Mesh &mesh, int width, int height, double reach, unsigned threads) {
    const std::size_t count = static_cast<std::size_t>(width) * height;
    IslandPixels map;
    map.width = width;
    map.height = height;
    // Five large arrays: their pages are first touched side by side.
    const std::function<void()> fills[] = {
        [&] { map.owner.assign(count, -1); },   [&] { map.owner_points.assign(count, 0); },
        [&] { map.touching.assign(count, 0); }, [&] { map.reacher.assign(count, -1); },
        [&] { map.reaching.assign(count, 0); },
    };
    host::run_in_ranges(std::size(fills), threads, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            fills[i]();
    });

    // The triangles in face order, each with its island and rows; then
    // bands of rows on every core, each band taking the triangles in that
    // order, so every pixel sees them as one pass over the faces would.
    struct Triangle {
        Point t[3];
        int island;
        int x_begin, x_end, y_begin, y_end;
    };
    std::vector<Triangle> triangles;
    const std::vector<int> islands = face_islands(mesh);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const std::vector<host::Corner> &corners = mesh.faces[f].corners;
        for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
            Triangle triangle;
            Point(&t)[3] = triangle.t;
            const host::Corner *fan[3] = {&corners[0], &corners[k], &corners[k + 1]};
            for (int c = 0; c < 3; ++c)
                t[c] = {static_cast<double>(fan[c]->tx) * width, static_cast<double>(fan[c]->ty) * height};
            const double area = turn(t[0], t[1], t[2]);
            if (!(std::fabs(area) > 0) || !std::isfinite(area))
                continue;
            if (area < 0)
                std::swap(t[1], t[2]);
            const double lo_x = std::min({t[0][0], t[1][0], t[2][0]}) - reach;
            const double hi_x = std::max({t[0][0], t[1][0], t[2][0]}) + reach;
            const double lo_y = std::min({t[0][1], t[1][1], t[2][1]}) - reach;
            const double hi_y = std::max({t[0][1], t[1][1], t[2][1]}) + reach;
            // Clamped before the conversion: a layout far outside the image is no reason for overflow.
            const auto column = [](double v, int size) {
                return static_cast<int>(std::clamp(std::floor(v), -1.0, static_cast<double>(size)));
            };
            triangle.island = islands[f];
            triangle.x_begin = std::max(0, column(lo_x, width));
            triangle.x_end = std::min(width - 1, column(hi_x, width));
            triangle.y_begin = std::max(0, column(lo_y, height));
            triangle.y_end = std::min(height - 1, column(hi_y, height));
            if (triangle.x_begin <= triangle.x_end && triangle.y_begin <= triangle.y_end)
                triangles.push_back(triangle);
        }
    }

    // Bands of 64 rows, each worker taking its bands in turn with slots for
    // one band, so that the slots cost a few megabytes rather than 12 bytes
    // a pixel of the whole image.
    constexpr int band_rows = 64;
    const std::size_t bands = (static_cast<std::size_t>(height) + band_rows - 1) / band_rows;
    host::run_in_ranges(bands, threads, 1, [&](std::size_t first_band, std::size_t last_band) {
        const std::size_t band_pixels = static_cast<std::size_t>(band_rows) * width;
        TouchSlots slots;
        for (int s = 0; s < 2; ++s) {
            slots.island[s].resize(band_pixels);
            slots.points[s].resize(band_pixels);
        }
        for (std::size_t band = first_band; band < last_band; ++band) {
            const int band_begin = static_cast<int>(band) * band_rows;
            const int band_end = std::min(height, band_begin + band_rows) - 1;
            const std::size_t offset = static_cast<std::size_t>(band_begin) * width;
            for (int s = 0; s < 2; ++s) {
                std::fill(slots.island[s].begin(), slots.island[s].end(), -1);
                std::fill(slots.points[s].begin(), slots.points[s].end(), 0);
            }
            for (const Triangle &triangle : triangles) {
                const Point(&t)[3] = triangle.t;
                const int y_begin = std::max(triangle.y_begin, band_begin), y_end = std::min(triangle.y_end, band_end);
                for (int y = y_begin; y <= y_end; ++y)
                    for (int x = triangle.x_begin; x <= triangle.x_end; ++x) {
                        const std::size_t i = static_cast<std::size_t>(y) * width + x;
                        // Most pixels lie wholly inside: four corner tests settle them.
                        if (inside(t, x, y) && inside(t, x + 1, y) && inside(t, x, y + 1) && inside(t, x + 1, y + 1)) {
                            add_reach(map, i, triangle.island);
                            add_touch(slots, i - offset, map.touching[i], triangle.island, 16);
                            continue;
                        }
                        if (!box_meets_triangle(t, x - reach, y - reach, x + 1 + reach, y + 1 + reach))
                            continue;
                        add_reach(map, i, triangle.island);
                        if (box_meets_triangle(t, x, y, x + 1, y + 1))
                            add_touch(slots, i - offset, map.touching[i], triangle.island, covered_points(t, x, y));
                    }
            }
            const std::size_t end = static_cast<std::size_t>(band_end + 1) * width;
            for (std::size_t i = offset; i < end; ++i) {
                const std::size_t slot = i - offset;
                if (slots.island[0][slot] >= 0) {
                    const int s = slots.island[1][slot] >= 0 && slots.points[1][slot] > slots.points[0][slot] ? 1 : 0;
                    map.owner[i] = slots.island[s][slot];
                    map.owner_points[i] = static_cast<std::uint8_t>(std::min<int>(slots.points[s][slot], 16));
                }
            }
        }
    });
    return map;
}

} // namespace finishing
