// The matcher on a destination turned by other than quarter turns: the
// turn it finds, how it says it, and that every face pairs as it pairs on
// the unturned mesh.
#include "bench/mesh_variants.h"
#include "matching/match_report.h"
#include "matching/mesh_match.h"
#include "matching/rotation_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using bench::UvLayout;
using matching::Matrix3;
using mesh_variants::Position;

const double pi = 3.14159265358979323846;

// The turn by degrees about a (unit) axis, Rodrigues' formula.
Matrix3 turn(std::array<double, 3> axis, double degrees) {
    const double l = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (double &a : axis)
        a /= l;
    const double t = degrees * pi / 180.0, c = std::cos(t), s = std::sin(t), k = 1.0 - c;
    const double x = axis[0], y = axis[1], z = axis[2];
    return {{{c + x * x * k, x * y * k - z * s, x * z * k + y * s},
             {y * x * k + z * s, c + y * y * k, y * z * k - x * s},
             {z * x * k - y * s, z * y * k + x * s, c + z * z * k}}};
}

// A turn drawn from a fixed seed, uniformly over all turns.
Matrix3 random_turn(unsigned seed) {
    std::mt19937 engine(seed);
    std::normal_distribution<double> normal;
    double w = normal(engine), x = normal(engine), y = normal(engine), z = normal(engine);
    const double l = std::sqrt(w * w + x * x + y * y + z * z);
    w /= l, x /= l, y /= l, z /= l;
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
             {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
             {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

// Every vertex turned by m, scaled and moved, in floats; with decimals > 0
// written out with that many decimals, as exporters do.
host::Mesh turned(const host::Mesh &mesh, const Matrix3 &m, double scale = 1.0, std::array<double, 3> move = {},
                  int decimals = 0) {
    return mesh_variants::with_positions(mesh, [&](const Position &p) {
        Position q;
        for (int i = 0; i < 3; ++i) {
            double v = scale * (m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2]) + move[i];
            if (decimals > 0)
                v = std::round(v * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
            q[i] = static_cast<float>(v);
        }
        return q;
    });
}

Matrix3 mirrored_x(const Matrix3 &m) {
    Matrix3 r = m;
    for (int i = 0; i < 3; ++i)
        r[i][0] = -r[i][0];
    return r;
}

const host::Mesh &source_grid() {
    static const host::Mesh mesh = mesh_variants::lopsided_grid(UvLayout::uv_whole);
    return mesh;
}

const host::Mesh &destination_grid() {
    static const host::Mesh mesh = mesh_variants::lopsided_grid(UvLayout::uv_islands);
    return mesh;
}

// Which source face and corners each destination face took: equal for two
// matches means the plug-in is handed the same bake.
std::vector<std::uint32_t> pairing(const matching::FaceMatches &faces) {
    std::vector<std::uint32_t> out;
    for (const matching::MatchedPart &part : faces.parts) {
        out.push_back(part.destination_face);
        out.push_back(part.source_face);
        for (std::uint32_t k = 0; k < part.corners; ++k) {
            out.push_back(faces.destination_corners[part.first + k]);
            out.push_back(faces.source_corners[part.first + k]);
        }
    }
    return out;
}

double largest_difference(const Matrix3 &a, const Matrix3 &b) {
    double most = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            most = std::max(most, std::fabs(a[i][j] - b[i][j]));
    return most;
}

TEST(RotationFit, AnyTurnAndScalePairsEveryFaceAsUnturned) {
    const host::Mesh &destination = destination_grid();
    const std::vector<std::uint32_t> unturned = pairing(matching::match_meshes(destination, source_grid()).faces);
    const Matrix3 random = random_turn(7);
    const struct {
        const char *name;
        Matrix3 rotation;
        double scale;
        std::array<double, 3> move;
        int decimals;
        const char *says; // the pairing line after "with source"
    } cases[] = {
        {"30 degrees about z", turn({0, 0, 1}, 30), 1.0, {}, 0, " after turning it 30 degrees about (0, 0, 1)"},
        {"30 degrees about z, moved, six decimals",
         turn({0, 0, 1}, 30),
         1.0,
         {4, -2, 0.5},
         6,
         " after turning it 30 degrees about (0, 0, 1)"},
        {"150 degrees about a slanted axis",
         turn({1, 2, 2}, 150),
         1.0,
         {},
         0,
         " after turning it 150 degrees about (0.333, 0.667, 0.667)"},
        {"random turn, scaled by 2.54", random, 2.54, {10, 20, -5}, 0, nullptr},
        {"random turn, scaled by 0.01, six decimals", random, 0.01, {}, 6, nullptr},
        {"scaled by 1.7, no unit ratio",
         turn({0, 1, 0}, 45),
         1.7,
         {},
         0,
         " after turning it 45 degrees about (0, 1, 0) and scaling it by 1.7"},
        {"30 degrees about z, mirrored",
         mirrored_x(turn({0, 0, 1}, 30)),
         1.0,
         {},
         0,
         " after mirroring it across the plane normal to (0.966, 0.259, 0)"},
        {"random turn mirrored, scaled by 2.54", mirrored_x(random), 2.54, {}, 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const host::Mesh source = turned(source_grid(), c.rotation, c.scale, c.move, c.decimals);
        const matching::MeshMatch match = matching::match_meshes(destination, source);
        ASSERT_TRUE(match.placement.rotation.has_value());
        EXPECT_LT(largest_difference(*match.placement.rotation, c.rotation), 1e-4);
        EXPECT_NEAR(match.placement.scale, c.scale, 1e-6 * c.scale);
        EXPECT_EQ(match.faces.paired_faces, destination.faces.size());
        EXPECT_EQ(match.equally_good, 0u);
        EXPECT_FALSE(match.plain_pairing_complete);
        EXPECT_TRUE(pairing(match.faces) == unturned);
        const std::string line =
            matching::match_summary(match, destination.faces.size(), "destination", "source", true);
        if (c.says) {
            EXPECT_EQ(line, "paired all " + std::to_string(destination.faces.size()) +
                                " faces of destination with source" + c.says)
                << line;
        }
        const bool mirror = line.find("mirroring it") != std::string::npos;
        EXPECT_EQ(mirror, std::string(c.name).find("mirrored") != std::string::npos) << line;
    }
}

} // namespace
