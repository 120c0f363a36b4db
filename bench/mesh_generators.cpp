/*
 * Generates benchmark meshes and textures that repeat exactly for the same arguments. A mesh is
 * built in steps: positions are laid out in square patches, each patch is cut into triangles whose
 * corners get texture coordinates from a chart, and the finished face list is shuffled. Chart
 * sizes come from two small helpers that both the builders and the island count use, so the
 * reported count matches the mesh. Chart placement uses fixed seeds, while the caller's seed
 * affects only the face order or, for textures, the discs.
 */
#include "bench/mesh_generators.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace bench {
namespace {

// Gap around each chart inside its atlas tile, as a share of the tile.
constexpr float gutter = 0.08f;

// Draws from mt19937's raw output only, whose sequence the standard fixes, so
// the inputs are the same with every standard library.
struct Random {
    std::mt19937 engine;
    explicit Random(unsigned seed) : engine(seed) {}
    // Gives 0 to n - 1; n must not be 0, as it is a divisor.
    unsigned below(unsigned n) { return static_cast<unsigned>(engine() % n); }
};

std::vector<int> shuffled_indices(int count, Random &random) {
    std::vector<int> order(count);
    for (int i = 0; i < count; ++i)
        order[i] = i;
    // Fisher-Yates written out, because the standard does not fix how std::shuffle uses its
    // generator. Element i may be swapped with itself, which every order needs to be reachable.
    for (int i = count - 1; i > 0; --i)
        std::swap(order[i], order[random.below(static_cast<unsigned>(i) + 1)]);
    return order;
}

// Where one chart lies in the atlas: its tile and one of the eight turns and
// mirrorings of the square.
struct Placement {
    // tiles is the number of tiles along one side of the atlas and divides both axes.
    int tile_x, tile_y, tiles;
    int orientation;
};

std::vector<Placement> place_charts(int charts, unsigned seed) {
    Random random(seed);
    // Rounded up so that each chart has a tile of its own; 486 charts take 23 x 23 tiles and leave
    // 43 empty.
    const int tiles = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(charts))));
    std::vector<int> tile_of = shuffled_indices(tiles * tiles, random);
    std::vector<Placement> placements(charts);
    // The orientations are drawn after the tile shuffle from the same generator, so changing the
    // order or number of draws changes the layout.
    for (int c = 0; c < charts; ++c)
        placements[c] = {tile_of[c] % tiles, tile_of[c] / tiles, tiles, static_cast<int>(random.below(8))};
    return placements;
}

// u, v in [0, 1] inside the chart, to the texture coordinates of its place.
std::pair<float, float> place(const Placement &p, float u, float v) {
    if (p.orientation & 4)
        u = 1.0f - u;
    // Each turn takes (u, v) to (1 - v, u), so one turn moves (0.25, 0) to (1, 0.25). The
    // mirroring above has to come first, as the two do not commute.
    for (int turn = 0; turn < (p.orientation & 3); ++turn) {
        const float t = u;
        u = 1.0f - v;
        v = t;
    }
    const float span = 1.0f - 2.0f * gutter;
    return {(p.tile_x + gutter + u * span) / p.tiles, (p.tile_y + gutter + v * span) / p.tiles};
}

std::array<float, 3> unit(std::array<float, 3> v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Unit normal by the right-hand rule over the corner order. It reads positions, so the vertices
// must already be in the mesh, and a triangle without area would divide by zero.
std::array<float, 3> face_normal(const host::Mesh &mesh, const int (&corners)[3]) {
    const auto &a = mesh.vertices[corners[0]], &b = mesh.vertices[corners[1]], &c = mesh.vertices[corners[2]];
    const std::array<float, 3> e{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const std::array<float, 3> f{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return unit({e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]});
}

// A square patch of cells x cells over the vertices first .. first +
// (cells + 1)^2 - 1, laid out row after row. chart_of gives the chart of a
// cell and its cell offset inside the chart; uv_of maps a chart and its
// local coordinates to texture coordinates.
template <typename ChartOf, typename UvOf>
void add_patch_faces(host::Mesh &mesh, int first, int cells, int chart_cells, ChartOf chart_of, UvOf uv_of) {
    const int row = cells + 1;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            // The chart is chosen per cell, not per vertex. A vertex on a chart border therefore
            // gets different texture coordinates in the cells on either side, which is why they
            // are stored in the corners.
            const int chart = chart_of(i, j);
            const int ci = i % chart_cells, cj = j % chart_cells;
            const int v00 = first + j * row + i;
            // Around the cell in order: with 2 cells per side, the first cell is 0, 1, 4, 3.
            const int quad[4] = {v00, v00 + 1, v00 + row + 1, v00 + row};
            const int di[4] = {0, 1, 1, 0}, dj[4] = {0, 0, 1, 1};
            // Both triangles start at corner 0 and share the diagonal to corner 2; the code that
            // merges cells back into quads looks for this pattern.
            for (const auto &tri : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
                host::Face face;
                const int corners[3] = {quad[tri[0]], quad[tri[1]], quad[tri[2]]};
                for (int k : tri) {
                    // The offset is added after taking the remainder, so the far edge of a chart
                    // comes out as 1 and not as 0 of the next. In a chart of 34 cells, the last
                    // cell has ci = 33 and its right corner at 34 / 34.
                    auto [tx, ty] = uv_of(chart, static_cast<float>(ci + di[k]) / chart_cells,
                                          static_cast<float>(cj + dj[k]) / chart_cells);
                    face.corners.push_back({quad[k], tx, ty, {0.0f, 0.0f, 0.0f}});
                }
                face.normal = face_normal(mesh, corners);
                mesh.faces.push_back(std::move(face));
            }
        }
}

int chart_cells_of(const MeshSpec &spec) {
    // Rounded up, so there can be fewer charts than asked for: 30 cells with 21 islands per side
    // give charts of 2 cells, and so 15 per side.
    return std::max(1, (spec.cells + spec.islands_per_side - 1) / spec.islands_per_side);
}

int charts_per_side(const MeshSpec &spec) {
    const int chart_cells = chart_cells_of(spec);
    // Rounded up to count a last, narrower chart. For 707 cells in charts of 34 that is the 21st,
    // with 27 cells; it fills only 27 / 34 of its span.
    return (spec.cells + chart_cells - 1) / chart_cells;
}

void add_grid(host::Mesh &mesh, const MeshSpec &spec, UvLayout layout) {
    const int cells = spec.cells;
    const float step = 2.0f / cells;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            // x and y run from -1 to 1, and the height stays within 0.1 of zero.
            const float x = i * step - 1.0f, y = j * step - 1.0f;
            mesh.vertices.push_back({x, y, 0.1f * std::sin(3.0f * x) * std::cos(2.0f * y)});
        }
    if (layout == UvLayout::uv_whole) {
        // A chart as wide as the patch makes the local coordinates span the whole UV square,
        // without a gutter.
        add_patch_faces(
            mesh, 0, cells, cells, [](int, int) { return 0; },
            [](int, float u, float v) {
                return std::pair<float, float>{u, v};
            });
        return;
    }
    const int chart_cells = chart_cells_of(spec), side = charts_per_side(spec);
    // A fixed seed, so meshes of the same size share their chart layout whatever seed make_mesh is
    // given.
    const std::vector<Placement> placements = place_charts(side * side, 17);
    add_patch_faces(
        mesh, 0, cells, chart_cells, [&](int i, int j) { return (j / chart_cells) * side + i / chart_cells; },
        [&](int chart, float u, float v) { return place(placements[chart], u, v); });
}

// A point of cube face f at (a, b) in [-1, 1]^2, pushed out onto the unit
// sphere.
std::array<float, 3> sphere_point(int f, float a, float b) {
    std::array<float, 3> p;
    // On each face the a axis crossed with the b axis points outwards, so the one corner order of
    // add_patch_faces gives outward normals all round the sphere.
    switch (f) {
    case 0:
        p = {1.0f, a, b};
        break;
    case 1:
        p = {-1.0f, b, a};
        break;
    case 2:
        p = {b, 1.0f, a};
        break;
    case 3:
        p = {a, -1.0f, b};
        break;
    case 4:
        p = {a, b, 1.0f};
        break;
    default:
        p = {b, a, -1.0f};
        break;
    }
    return unit(p);
}

void add_sphere(host::Mesh &mesh, const MeshSpec &spec, UvLayout layout) {
    const int cells = spec.cells;
    const int chart_cells = chart_cells_of(spec), side = charts_per_side(spec);
    const std::vector<Placement> placements = place_charts(6 * side * side, 29);
    for (int f = 0; f < 6; ++f) {
        // Each cube face starts its own block of vertices, and points on shared cube edges are
        // stored once per face.
        const int first = static_cast<int>(mesh.vertices.size());
        for (int j = 0; j <= cells; ++j)
            for (int i = 0; i <= cells; ++i)
                mesh.vertices.push_back(sphere_point(f, 2.0f * i / cells - 1.0f, 2.0f * j / cells - 1.0f));
        if (layout == UvLayout::uv_whole) {
            const Placement atlas{f % 3, f / 3, 3, 0};
            add_patch_faces(
                mesh, first, cells, cells, [](int, int) { return 0; },
                [&](int, float u, float v) {
                    auto [x, y] = place(atlas, u, v);
                    // place divides both axes by 3, but there are only 2 rows, so y is stretched
                    // by 3 / 2. The top edge of the upper row goes from 1.92 / 3 = 0.64 to 0.96.
                    return std::pair<float, float>{x, (y * 3.0f) / 2.0f}; // 3 x 2 tiles
                });
        } else {
            add_patch_faces(
                mesh, first, cells, chart_cells,
                [&](int i, int j) { return f * side * side + (j / chart_cells) * side + i / chart_cells; },
                [&](int chart, float u, float v) { return place(placements[chart], u, v); });
        }
    }
}

} // namespace

MeshSpec mesh_spec(MeshShape shape, long triangles) {
    // Triangles per squared cell count: 2 per cell, times 6 faces for the sphere. A million gives
    // 289 cells per sphere face, or 1002252 triangles.
    const double per_cell = shape == MeshShape::grid ? 2.0 : 12.0;
    const int cells = std::max(1, static_cast<int>(std::lround(std::sqrt(triangles / per_cell))));
    return {shape, cells, shape == MeshShape::grid ? 21 : 9};
}

long triangle_count(const MeshSpec &spec) {
    // Widened to long before multiplying, since the square of a large cell count may not fit an
    // int.
    const long cells = spec.cells;
    return (spec.shape == MeshShape::grid ? 2 : 12) * cells * cells;
}

int island_count(const MeshSpec &spec, UvLayout layout) {
    const int side = charts_per_side(spec);
    if (layout == UvLayout::uv_whole)
        return spec.shape == MeshShape::grid ? 1 : 6;
    return (spec.shape == MeshShape::grid ? 1 : 6) * side * side;
}

host::Mesh make_mesh(const MeshSpec &spec, UvLayout layout, unsigned seed) {
    host::Mesh mesh;
    mesh.name = std::string(shape_name(spec.shape)) + (layout == UvLayout::uv_whole ? "_whole" : "_islands");
    if (spec.shape == MeshShape::grid)
        add_grid(mesh, spec, layout);
    else
        add_sphere(mesh, spec, layout);
    Random random(seed);
    const std::vector<int> order = shuffled_indices(static_cast<int>(mesh.faces.size()), random);
    std::vector<host::Face> faces(mesh.faces.size());
    // Each index occurs once in order, so no face is moved from twice. Vertices keep their places,
    // and the corners' vertex numbers stay valid.
    for (std::size_t i = 0; i < order.size(); ++i)
        faces[i] = std::move(mesh.faces[order[i]]);
    mesh.faces = std::move(faces);
    return mesh;
}

host::Image painted_texture(int size, bool alpha, unsigned seed) {
    host::Image image;
    image.width = image.height = size;
    image.depth = alpha ? 4 : 3;
    image.pixels.resize(static_cast<std::size_t>(size) * size * image.depth);
    // At least 1, as sizes below 32 would otherwise lead to a division by zero.
    const int stripe = std::max(1, size / 32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The index is computed as size_t because size * size * depth can exceed an int for
            // large pictures.
            unsigned char *p = &image.pixels[(static_cast<std::size_t>(y) * size + x) * image.depth];
            p[0] = static_cast<unsigned char>(x * 256L / size);
            p[1] = static_cast<unsigned char>(y * 256L / size);
            // The parity of the two stripe numbers added together makes a checkerboard in this
            // channel.
            p[2] = ((x / stripe + y / stripe) & 1) ? 210 : 40;
            if (alpha)
                p[3] = 255;
        }
    Random random(seed);
    // Later discs overwrite earlier ones, alpha included, without blending.
    for (int disc = 0; disc < 48; ++disc) {
        const int cx = static_cast<int>(random.below(size)), cy = static_cast<int>(random.below(size));
        // For size 1024 this gives radii from 16 to 118.
        const int radius = size / 64 + static_cast<int>(random.below(static_cast<unsigned>(size / 10 + 1)));
        // The alpha value is worked out even for a three-channel picture, so the draws, and with
        // them the discs, are the same with and without alpha. By turns a disc is clear, opaque or
        // of random alpha.
        const unsigned char colour[4] = {static_cast<unsigned char>(random.below(256)),
                                         static_cast<unsigned char>(random.below(256)),
                                         static_cast<unsigned char>(random.below(256)),
                                         static_cast<unsigned char>(disc % 3 == 0   ? 0
                                                                    : disc % 3 == 1 ? 255
                                                                                    : random.below(256))};
        // Clipped to the picture, since a centre may lie closer to the edge than the radius.
        for (int y = std::max(0, cy - radius); y < std::min(size, cy + radius); ++y)
            for (int x = std::max(0, cx - radius); x < std::min(size, cx + radius); ++x) {
                const long dx = x - cx, dy = y - cy;
                if (dx * dx + dy * dy > static_cast<long>(radius) * radius)
                    continue;
                unsigned char *p = &image.pixels[(static_cast<std::size_t>(y) * size + x) * image.depth];
                for (int c = 0; c < image.depth; ++c)
                    p[c] = colour[c];
            }
    }
    return image;
}

// Returns a string literal, so there is nothing to free; make_mesh begins the mesh's name with it,
// as in grid_whole.
const char *shape_name(MeshShape shape) { return shape == MeshShape::grid ? "grid" : "sphere"; }

} // namespace bench
