// Tangent-space normal maps baked into a layout whose islands are turned a
// quarter and mirrored, end to end: the test makes the map of one height
// field in each layout itself; the bake of the source's map is within 2
// degrees of the destination's own (99th percentile), and without the frame
// correction clearly not.
#include "tests/cli/gltf_test_model.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace cli_test {
namespace {

using Vector = std::array<double, 3>;

Vector minus(const Vector &a, const Vector &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vector &a, const Vector &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vector cross(const Vector &a, const Vector &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vector unit(Vector v) {
    const double length = std::sqrt(dot(v, v));
    return {v[0] / length, v[1] / length, v[2] / length};
}

// A bent sheet of 4 x 2 unit quads; quad (i, j) corner (a, b) lies at
// (i + a, j + b, 0.15 (i + a - 2)^2).
Vector sheet(int i, int j, double a, double b) {
    const double x = i + a, y = j + b;
    return {x, y, 0.15 * (x - 2) * (x - 2)};
}

// The height field whose normals the maps hold, and its gradient.
Vector height_gradient(const Vector &p) {
    return {0.2 * std::cos(2 * p[0]) * std::cos(3 * p[1]), -0.3 * std::sin(2 * p[0]) * std::sin(3 * p[1]), 0};
}

using Layout = std::function<Vec2(int quad, float a, float b)>;

// Each quad in its own cell of a 4 x 2 grid, with a gap around it.
Vec2 in_cell(int cell, float a, float b) {
    return {(cell % 4 + 0.1f + 0.8f * a) / 4, (cell / 4 + 0.1f + 0.8f * b) / 2};
}
const Layout source_layout = [](int quad, float a, float b) { return in_cell(quad, a, b); };
// The quads in reverse order, each turned by quarters and some mirrored.
const Layout destination_layout = [](int quad, float a, float b) {
    static const int quarters[8] = {1, 0, 1, 2, 0, 3, 3, 1};
    static const bool mirrored[8] = {false, true, true, false, false, false, true, false};
    for (int k = 0; k < quarters[quad]; ++k) {
        const float turned_a = b;
        b = 1 - a;
        a = turned_a;
    }
    if (mirrored[quad])
        a = 1 - a;
    return in_cell(7 - quad, a, b);
};

struct Triangle {
    std::array<Vector, 3> p;
    std::array<Vec2, 3> uv;
};

// Two triangles per quad, corners (0,0) (1,0) (1,1) and (0,0) (1,1) (0,1).
std::vector<Triangle> triangles(const Layout &layout) {
    static const float corners[2][3][2] = {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}}};
    std::vector<Triangle> out;
    for (int quad = 0; quad < 8; ++quad)
        for (const auto &half : corners) {
            Triangle t;
            for (int k = 0; k < 3; ++k) {
                t.p[k] = sheet(quad % 4, quad / 4, half[k][0], half[k][1]);
                t.uv[k] = layout(quad, half[k][0], half[k][1]);
            }
            out.push_back(t);
        }
    return out;
}

std::vector<Polygon> polygons(const std::vector<Triangle> &ts) {
    std::vector<Polygon> out;
    for (const Triangle &t : ts) {
        Polygon polygon;
        for (int k = 0; k < 3; ++k) {
            polygon.positions.push_back(
                {static_cast<float>(t.p[k][0]), static_cast<float>(t.p[k][1]), static_cast<float>(t.p[k][2])});
            polygon.uvs.push_back(t.uv[k]);
        }
        out.push_back(polygon);
    }
    return out;
}

// Barycentric weights of the pixel centre (x + 0.5, y + 0.5) in t's layout, in pixels.
std::array<double, 3> weights(const Triangle &t, int width, int height, int x, int y) {
    double u[3], v[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = t.uv[k][0] * width;
        v[k] = t.uv[k][1] * height;
    }
    const double area = (u[1] - u[0]) * (v[2] - v[0]) - (u[2] - u[0]) * (v[1] - v[0]);
    std::array<double, 3> w;
    for (int k = 0; k < 3; ++k) {
        const int a = (k + 1) % 3, b = (k + 2) % 3;
        w[k] = ((u[b] - u[a]) * (y + 0.5 - v[a]) - (v[b] - v[a]) * (x + 0.5 - u[a])) / area;
    }
    return w;
}

// The tangent-space normal map of the height field in a layout: frames per
// triangle, tangent along +u and bitangent along +v (v up), orthonormal in
// the triangle's plane. Pixels outside every triangle are flat.
// inside, when given, marks the pixels at least margin pixels inside an
// island's outer edges (a quad's, not its diagonal).
host::Image normal_map(const Layout &layout, int size, std::vector<bool> *inside = nullptr, double margin = 0) {
    host::Image image{size, size, 3, {}};
    image.pixels.resize(static_cast<std::size_t>(size) * size * 3);
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        image.pixels[i] = image.pixels[i + 1] = 128;
        image.pixels[i + 2] = 255;
    }
    if (inside)
        inside->assign(static_cast<std::size_t>(size) * size, false);
    const std::vector<Triangle> ts = triangles(layout);
    for (std::size_t n = 0; n < ts.size(); ++n) {
        const Triangle &t = ts[n];
        const Vector e1 = minus(t.p[1], t.p[0]), e2 = minus(t.p[2], t.p[0]);
        const Vector normal = unit(cross(e1, e2));
        const double du1 = t.uv[1][0] - t.uv[0][0], dv1 = t.uv[1][1] - t.uv[0][1];
        const double du2 = t.uv[2][0] - t.uv[0][0], dv2 = t.uv[2][1] - t.uv[0][1];
        const double det = du1 * dv2 - du2 * dv1;
        Vector along_u, along_v;
        for (int c = 0; c < 3; ++c) {
            along_u[c] = (e1[c] * dv2 - e2[c] * dv1) / det;
            along_v[c] = (e2[c] * du1 - e1[c] * du2) / det;
        }
        const double off = dot(along_u, normal);
        const Vector tangent =
            unit({along_u[0] - off * normal[0], along_u[1] - off * normal[1], along_u[2] - off * normal[2]});
        Vector bitangent = cross(normal, tangent);
        if (dot(bitangent, along_v) < 0)
            bitangent = {-bitangent[0], -bitangent[1], -bitangent[2]};
        // A quad's outer edges in this half: corners (0,1) and (1,2) of the
        // first half, (1,2) and (2,0) of the second; (2,0) or (0,1) is the diagonal.
        const int outer_edges[2][2] = {{0, 1}, {1, 2}};
        const int second_outer[2][2] = {{1, 2}, {2, 0}};
        const auto &edges = n % 2 == 0 ? outer_edges : second_outer;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const std::array<double, 3> w = weights(t, size, size, x, y);
                if (w[0] < 0 || w[1] < 0 || w[2] < 0)
                    continue;
                Vector p{};
                for (int k = 0; k < 3; ++k)
                    for (int c = 0; c < 3; ++c)
                        p[c] += w[k] * t.p[k][c];
                Vector g = height_gradient(p);
                const double along = dot(g, normal);
                g = {g[0] - along * normal[0], g[1] - along * normal[1], g[2] - along * normal[2]};
                const Vector local = unit({-dot(g, tangent), -dot(g, bitangent), 1});
                unsigned char *pixel = &image.pixels[(static_cast<std::size_t>(y) * size + x) * 3];
                for (int c = 0; c < 3; ++c)
                    pixel[c] = static_cast<unsigned char>(std::lround((local[c] + 1) / 2 * 255));
                if (inside) {
                    bool deep = true;
                    for (const auto &edge : edges) {
                        const Vec2 &a = t.uv[edge[0]], &b = t.uv[edge[1]];
                        const double ax = a[0] * size, ay = a[1] * size, bx = b[0] * size, by = b[1] * size;
                        const double distance = std::abs((bx - ax) * (y + 0.5 - ay) - (by - ay) * (x + 0.5 - ax)) /
                                                std::hypot(bx - ax, by - ay);
                        deep = deep && distance >= margin;
                    }
                    (*inside)[static_cast<std::size_t>(y) * size + x] = deep;
                }
            }
    }
    return image;
}

Vector decoded(const host::Image &image, std::size_t pixel) {
    const unsigned char *p = &image.pixels[pixel * image.depth];
    return unit({p[0] / 255.0 * 2 - 1, p[1] / 255.0 * 2 - 1, p[2] / 255.0 * 2 - 1});
}

// The 99th percentile of the angle between the two maps' normals, in degrees, over the marked pixels.
double percentile_99_degrees(const host::Image &a, const host::Image &b, const std::vector<bool> &marked) {
    std::vector<double> angles;
    for (std::size_t i = 0; i < marked.size(); ++i)
        if (marked[i])
            angles.push_back(std::acos(std::clamp(dot(decoded(a, i), decoded(b, i)), -1.0, 1.0)) * 180 / M_PI);
    std::sort(angles.begin(), angles.end());
    return angles.empty() ? 1e9 : angles[angles.size() * 99 / 100];
}

class NormalMapTest : public TemporaryFolderTest {};

TEST_F(NormalMapTest, TurnedAndMirroredIslandsGetTheirOwnFramesNormals) {
    write_png(path("source_normals.png"), normal_map(source_layout, 256));
    std::vector<bool> interior;
    const host::Image expected = normal_map(destination_layout, 128, &interior, 2.0);
    ASSERT_GT(std::count(interior.begin(), interior.end(), true), 2000);

    write_obj(path("source.obj"), polygons(triangles(source_layout)), "source_normals.png");
    write_obj(path("destination.obj"), polygons(triangles(destination_layout)));
    const nlohmann::json normal_material = nlohmann::json::array({{{"normalTexture", {{"index", 0}, {"scale", 1.0}}}}});
    write_gltf(path("source.gltf"), {{"sheet", polygons(triangles(source_layout)), {}, 0}}, normal_material,
               {{{"source", 0}}}, {{{"uri", "source_normals.png"}}});
    write_gltf(path("destination.gltf"), {{"sheet", polygons(triangles(destination_layout)), {}, 0}},
               nlohmann::json::array({nlohmann::json::object()}), nlohmann::json::array(), nlohmann::json::array());

    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        const char *written; // -o out.png gives out_normal.png with --all-textures
        bool corrected;
    };
    const std::vector<Case> cases{
        {".obj marked --normal-map texture",
         {"source.obj", "destination.obj", "--normal-map", "texture"},
         "out.png",
         true},
        {"glTF normalTexture with --all-textures",
         {"source.gltf", "destination.gltf", "--all-textures"},
         "out_normal.png",
         true},
        {"padded before the correction",
         {"source.obj", "destination.obj", "--normal-map", "texture", "--padding", "4"},
         "out.png",
         true},
        {"without the correction", {"source.obj", "destination.obj"}, "out.png", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"bake", "-q", "--size", "128x128", "-o", "out.png"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const CommandResult result = ovelline(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        const double error = percentile_99_degrees(load_image(path(c.written)), expected, interior);
        if (c.corrected)
            EXPECT_LT(error, 2.0);
        else
            EXPECT_GT(error, 10.0);
        fs::remove(path(c.written));
    }
}

} // namespace
} // namespace cli_test
