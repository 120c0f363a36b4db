// `ovelline bake` on meshes that exporters changed: each variant of the
// source is baked and compared with the bake of the unchanged mesh.
#include "bench/mesh_generators.h"
#include "bench/mesh_variants.h"
#include "formats/model_file.h"
#include "matching/placement.h"
#include "tests/cli/cli_test_support.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

namespace cli_test {
namespace {

using bench::UvLayout;
using mesh_variants::Position;

host::Mesh moved(const host::Mesh &mesh, std::function<Position(const Position &)> move) {
    return mesh_variants::with_positions(mesh, std::move(move));
}

class PairingTest : public TemporaryFolderTest {
protected:
    void SetUp() override {
        TemporaryFolderTest::SetUp();
        write_png(path("paint.png"), bench::painted_texture(256, false, 11));
        save(path("destination.obj"), destination);
        save(path("source.obj"), source);
        const CommandResult plain = bake("source.obj", "plain.tga");
        ASSERT_EQ(plain.status, 0) << plain.err;
        reference = read_text(path("plain.tga"));
    }

    void save(const fs::path &file, const host::Mesh &mesh) const {
        formats::ModelObject object;
        object.mesh = mesh;
        object.texture = "paint.png";
        std::string error;
        ASSERT_TRUE(formats::save_model(file.string(), object, error)) << error;
    }

    CommandResult bake(const std::string &source_file, const std::string &output,
                       std::vector<std::string> options = {}) const {
        std::vector<std::string> arguments = {"bake", "--size", "256x256"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {source_file, "destination.obj", "-o", output});
        return ovelline(arguments);
    }

    host::Mesh source = mesh_variants::lopsided_grid(UvLayout::uv_whole);
    host::Mesh destination = mesh_variants::lopsided_grid(UvLayout::uv_islands);
    std::string reference;
};

// Every variant pairs every face and gives the unchanged mesh's bytes.
TEST_F(PairingTest, ExportersChangesBakeLikeTheUnchangedMesh) {
    const auto scaled = [](float by) {
        return [by](const Position &p) { return Position{p[0] * by, p[1] * by, p[2] * by}; };
    };
    const struct {
        const char *name;
        host::Mesh mesh;
        const char *says; // what the report line holds after "with variant.obj"
    } cases[] = {
        {"corner lists rotated", mesh_variants::corners_rotated(source, 1), ""},
        {"winding reversed", mesh_variants::winding_reversed(source), ""},
        {"quads against triangles", mesh_variants::cells_as_quads(source), ""},
        {"Y-up against Z-up",
         moved(source,
               [](const Position &p) {
                   return Position{p[0], -p[2], p[1]};
               }),
         " after turning it (x, -z, y)"},
        {"one axis mirrored",
         moved(source,
               [](const Position &p) {
                   return Position{p[0], -p[1], p[2]};
               }),
         " after mirroring it (x, -y, z)"},
        {"scaled by 100", moved(source, scaled(100.0f)), " after scaling it by 100"},
        {"scaled by 0.01", moved(source, scaled(0.01f)), " after scaling it by 0.01"},
        {"scaled by 2.54", moved(source, scaled(2.54f)), " after scaling it by 2.54"},
        {"all at once with a move", mesh_variants::all_at_once(source),
         " after turning it (-y, z, -x) and scaling it by 2.54"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        save(path("variant.obj"), c.mesh);
        const CommandResult result = bake("variant.obj", "variant.tga");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find("ovelline: paired all " + std::to_string(destination.faces.size()) +
                                  " faces of destination.obj with variant.obj" + c.says + "\n"),
                  std::string::npos)
            << result.err;
        EXPECT_TRUE(read_text(path("variant.tga")) == reference);
    }
}

// A source turned by other than quarter turns (and scaled, moved, written
// with six decimals, mirrored) pairs every face and gives the unchanged
// mesh's bytes; the pairing line says the turn as an axis and an angle, and
// the summary gives its matrix.
TEST_F(PairingTest, AnyTurnAndScaleBakesLikeTheUnchangedMesh) {
    using mesh_variants::turn_about;
    const mesh_variants::Turn random = mesh_variants::random_turn(7);
    const struct {
        const char *name;
        mesh_variants::Turn turn;
        double scale;
        std::array<double, 3> move;
        int decimals;
        std::string says; // what the pairing line holds after "with variant.obj"
    } cases[] = {
        {"30 degrees about z", turn_about({0, 0, 1}, 30), 1.0, {}, 0, " after turning it 30 degrees about (0, 0, 1)"},
        {"a random turn, scaled by 2.54 and moved",
         random,
         2.54,
         {3, -1, 7},
         0,
         " after " + matching::turning_text(random) + " and scaling it by 2.54"},
        {"a random turn, scaled by 0.3048, six decimals",
         random,
         0.3048,
         {},
         6,
         " after " + matching::turning_text(random) + " and scaling it by 0.3048"},
        {"a turned mirror",
         mesh_variants::mirrored_x(turn_about({0, 0, 1}, 30)),
         1.0,
         {},
         0,
         " after mirroring it across the plane normal to (0.966, 0.259, 0)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        save(path("variant.obj"), mesh_variants::turned(source, c.turn, c.scale, c.move, c.decimals));
        const CommandResult result = bake("variant.obj", "variant.tga", {"--json", "summary.json"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find("ovelline: paired all " + std::to_string(destination.faces.size()) +
                                  " faces of destination.obj with variant.obj" + c.says + "\n"),
                  std::string::npos)
            << result.err;
        EXPECT_TRUE(read_text(path("variant.tga")) == reference);
        const nlohmann::json transform =
            nlohmann::json::parse(read_text(path("summary.json")))["inputs"]["sources"][0]["transform"];
        EXPECT_EQ(transform["identity"], false);
        EXPECT_EQ(transform["description"], c.says.substr(1));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(transform["rotation"][i][j].get<double>(), c.turn[i][j], 1e-4);
    }
}

// Meshes that are not versions of one surface are refused as before, however
// one of them is turned.
TEST_F(PairingTest, UnrelatedTurnedMeshesStopWithoutAFile) {
    const host::Mesh sphere = bench::make_mesh(bench::mesh_spec(bench::MeshShape::sphere, 1800), UvLayout::uv_whole, 2);
    save(path("sphere.obj"), mesh_variants::turned(sphere, mesh_variants::random_turn(3), 2.54));
    const CommandResult result = bake("sphere.obj", "out.tga");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("ovelline: destination.obj and sphere.obj are not versions of one surface"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(path("out.tga")));
}

// A destination that was turned and scaled instead: the result is the
// bake of a source turned and scaled alike, which the plug-in pairs as it is
// (the plug-in draws in the order of the destination's own positions).
TEST_F(PairingTest, TurnedDestinationBakesLikeASourceTurnedAlike) {
    const auto turn = [](const Position &p) { return Position{p[0] * 100, -p[2] * 100, p[1] * 100}; };
    save(path("destination.obj"), moved(destination, turn));
    save(path("turned_source.obj"), moved(source, turn));
    ASSERT_EQ(bake("turned_source.obj", "alike.tga").status, 0);
    const CommandResult result = bake("source.obj", "turned.tga");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("after turning it (x, z, -y) and scaling it by 0.01"), std::string::npos) << result.err;
    EXPECT_TRUE(read_text(path("turned.tga")) == read_text(path("alike.tga")));
}

TEST_F(PairingTest, TrianglesAgainstQuadsAndAnNGonAgainstItsFan) {
    // Destination quads over source triangles: the unchanged bake has
    // triangles on both sides.
    save(path("destination.obj"), mesh_variants::cells_as_quads(destination));
    const CommandResult quads = bake("source.obj", "quads.tga");
    EXPECT_EQ(quads.status, 0) << quads.err;
    EXPECT_NE(quads.err.find("paired all " + std::to_string(destination.faces.size() / 2) + " faces"),
              std::string::npos)
        << quads.err;
    EXPECT_TRUE(read_text(path("quads.tga")) == reference);

    // An octagon against its fan, both ways, beside the octagon against itself.
    save(path("destination.obj"), mesh_variants::octagon(false, 0.4f));
    save(path("octagon.obj"), mesh_variants::octagon(false, 0.0f));
    save(path("fan.obj"), mesh_variants::octagon(true, 0.0f));
    ASSERT_EQ(bake("octagon.obj", "octagon.tga").status, 0);
    const host::Image whole = load_image(path("octagon.tga"));
    const CommandResult fan = bake("fan.obj", "fan.tga");
    EXPECT_EQ(fan.status, 0) << fan.err;
    EXPECT_NE(fan.err.find("paired all 1 faces of destination.obj with fan.obj"), std::string::npos) << fan.err;
    save(path("destination.obj"), mesh_variants::octagon(true, 0.4f));
    const CommandResult fan_on_octagon = bake("octagon.obj", "fan_on_octagon.tga");
    EXPECT_NE(fan_on_octagon.err.find("paired all 6 faces"), std::string::npos) << fan_on_octagon.err;
    // Another triangulation of the same polygon: the same texture mapping,
    // drawn along other inner edges, so a texel may differ there.
    for (const char *output : {"fan.tga", "fan_on_octagon.tga"}) {
        SCOPED_TRACE(output);
        const host::Image image = load_image(path(output));
        ASSERT_EQ(image.pixels.size(), whole.pixels.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < image.pixels.size(); i += 3)
            differing += !std::equal(&image.pixels[i], &image.pixels[i] + 3, &whole.pixels[i]);
        EXPECT_LT(differing, whole.pixels.size() / 3 / 100);
    }
}

// Each polygon of mesh cut into a fan from its corner `from` on: (c[from],
// c[from + k], c[from + k + 1]).
host::Mesh fans_from(const host::Mesh &polygons, std::size_t from) {
    host::Mesh mesh = polygons;
    mesh.faces.clear();
    for (const host::Face &face : polygons.faces) {
        const std::size_t n = face.corners.size();
        for (std::size_t k = 1; k + 1 < n; ++k) {
            host::Face triangle = face;
            triangle.corners = {face.corners[from % n], face.corners[(from + k) % n], face.corners[(from + k + 1) % n]};
            mesh.faces.push_back(triangle);
        }
    }
    return mesh;
}

// A destination cut into triangles along other diagonals than its source
// pairs as the polygons they make up: each destination triangle is drawn by
// the plug-in with the source's texture coordinates at its corners, which is
// the bake of a source cut like the destination (and the source's own
// picture wherever its texture mapping is affine across the polygon).
TEST_F(PairingTest, DifferentlyCutPolygonsPairAsThosePolygons) {
    const host::Mesh source_quads = mesh_variants::cells_as_quads(source);
    const host::Mesh destination_quads = mesh_variants::cells_as_quads(destination);
    const host::Mesh octagon_source = mesh_variants::octagon(false, 0.0f);
    const host::Mesh octagon_destination = mesh_variants::octagon(false, 0.4f);
    const struct {
        const char *name;
        host::Mesh source, destination;
        host::Mesh cut_alike; // the source cut as the destination is
    } cases[] = {
        {"grid: the source's quads cut along their other diagonal", fans_from(source_quads, 1), destination, source},
        {"grid: the destination's quads cut along their other diagonal", source, fans_from(destination_quads, 1),
         fans_from(source_quads, 1)},
        {"octagon: fans from other corners", fans_from(octagon_source, 3), fans_from(octagon_destination, 0),
         fans_from(octagon_source, 0)},
        {"octagon: a fan against a strip-like fan from the far corner", fans_from(octagon_source, 0),
         fans_from(octagon_destination, 5), fans_from(octagon_source, 5)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        save(path("destination.obj"), c.destination);
        save(path("variant.obj"), c.source);
        save(path("alike.obj"), c.cut_alike);
        ASSERT_EQ(bake("alike.obj", "alike.tga").status, 0);
        const CommandResult result = bake("variant.obj", "variant.tga");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find("paired all " + std::to_string(c.destination.faces.size()) +
                                  " faces of destination.obj with variant.obj"),
                  std::string::npos)
            << result.err;
        EXPECT_TRUE(read_text(path("variant.tga")) == read_text(path("alike.tga")));
    }

    // A seam along the source's diagonal in every other quad: its two
    // triangles give a corner two pairs of texture coordinates, so the quad
    // lies in no one chart and its destination triangles find no partner.
    host::Mesh seamed = fans_from(source_quads, 1);
    for (std::size_t f = 0; f < seamed.faces.size(); f += 4)
        seamed.faces[f].corners[2].tx += 0.25f; // a corner on the diagonal, in the quad's first triangle
    save(path("destination.obj"), destination);
    save(path("variant.obj"), seamed);
    const CommandResult seam = bake("variant.obj", "seam.tga", {"--unmatched", "leave"});
    EXPECT_EQ(seam.status, 0) << seam.err;
    const std::size_t faces = destination.faces.size();
    EXPECT_NE(seam.err.find("paired " + std::to_string(faces / 2) + " of " + std::to_string(faces)), std::string::npos)
        << seam.err;
}

// With --unmatched leave, faces that touch a moved vertex are named and left
// white; every other pixel is the unchanged mesh's.
// Vertices moved inside the mesh leave their faces unpaired; one pulled out
// past the bounding box moves the box's centre too, and the faces line the
// meshes up again. Either way the rest bakes as before.
TEST_F(PairingTest, MovedVerticesLeaveTheirFacesUnpaintedAndTheRestEqual) {
    host::Mesh inner = source, pulled = source;
    const std::vector<int> inner_moved = mesh_variants::move_inner_vertices(inner, 20);
    const std::vector<int> pulled_out = {mesh_variants::pull_out_extreme_vertex(pulled)};
    const struct {
        const char *name;
        const host::Mesh &edited;
        const std::vector<int> &moved_vertices;
        const char *placement;
    } cases[] = {
        {"inner vertices moved", inner, inner_moved, ""},
        {"a vertex pulled past the box", pulled, pulled_out,
         " after lining up their faces, as their bounding boxes differ"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const host::Face *> left_out;
        for (const host::Face &face : destination.faces)
            if (std::any_of(face.corners.begin(), face.corners.end(), [&](const host::Corner &corner) {
                    return std::find(c.moved_vertices.begin(), c.moved_vertices.end(), corner.vertex) !=
                           c.moved_vertices.end();
                }))
                left_out.push_back(&face);
        save(path("edited.obj"), c.edited);

        for (const bool quiet : {false, true}) {
            SCOPED_TRACE(quiet ? "quiet" : "not quiet");
            std::vector<std::string> options{"--unmatched", "leave"};
            if (quiet)
                options.push_back("-q");
            const CommandResult result = bake("edited.obj", "edited.tga", options);
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_NE(result.err.find("ovelline: paired " + std::to_string(destination.faces.size() - left_out.size()) +
                                      " of " + std::to_string(destination.faces.size()) +
                                      " faces of destination.obj with edited.obj" + c.placement + "; " +
                                      std::to_string(left_out.size()) +
                                      (left_out.size() == 1 ? " face has no partner and stays unpainted\n"
                                                            : " faces have no partner and stay unpainted\n")),
                      std::string::npos)
                << result.err;
        }

        const host::Image baked = load_image(path("edited.tga")), plain = load_image(path("plain.tga"));
        // A pixel may differ only next to a face left out (its margin included).
        auto near_left_out = [&](int x, int y) {
            for (const host::Face *face : left_out) {
                float low_x = 1e9f, low_y = 1e9f, high_x = -1e9f, high_y = -1e9f;
                for (const host::Corner &corner : face->corners) {
                    low_x = std::min(low_x, corner.tx * 256), high_x = std::max(high_x, corner.tx * 256);
                    low_y = std::min(low_y, corner.ty * 256), high_y = std::max(high_y, corner.ty * 256);
                }
                if (x >= low_x - 2 && x <= high_x + 2 && y >= low_y - 2 && y <= high_y + 2)
                    return true;
            }
            return false;
        };
        std::size_t differing = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                if (pixel_at(baked, x, y) != pixel_at(plain, x, y)) {
                    ++differing;
                    EXPECT_TRUE(near_left_out(x, y)) << x << ", " << y;
                }
        EXPECT_GT(differing, left_out.size());
    }
}

// Each source is matched on its own; the layers then come out as they do
// for unchanged meshes.
TEST_F(PairingTest, SeveralSourcesAreEachMatchedOnTheirOwn) {
    host::Image decal = bench::painted_texture(128, true, 4);
    write_png(path("decal.png"), decal);
    formats::ModelObject layer;
    layer.mesh = source;
    layer.texture = "decal.png";
    std::string error;
    ASSERT_TRUE(formats::save_model(path("layer.obj").string(), layer, error)) << error;
    layer.mesh = moved(mesh_variants::corners_rotated(source, 2), [](const Position &p) {
        return Position{p[2], p[0], p[1]};
    });
    ASSERT_TRUE(formats::save_model(path("turned_layer.obj").string(), layer, error)) << error;
    save(path("turned.obj"), moved(source, [](const Position &p) { return Position{-p[0], -p[1], p[2]}; }));

    const auto layered = [&](const std::string &first, const std::string &second, const std::string &output) {
        return ovelline({"bake", "--size", "256x256", first, second, "destination.obj", "-o", output});
    };
    ASSERT_EQ(layered("source.obj", "layer.obj", "plain.tga").status, 0);
    const CommandResult result = layered("turned.obj", "turned_layer.obj", "turned.tga");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("with turned.obj after turning it (-x, -y, z)"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("with turned_layer.obj after turning it (z, x, y)"), std::string::npos) << result.err;
    EXPECT_TRUE(read_text(path("turned.tga")) == read_text(path("plain.tga")));
}

TEST_F(PairingTest, UnrelatedMeshesStopWithoutAFile) {
    save(path("sphere.obj"), bench::make_mesh(bench::mesh_spec(bench::MeshShape::sphere, 1800), UvLayout::uv_whole, 2));
    const CommandResult result = bake("sphere.obj", "out.tga");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("ovelline: destination.obj and sphere.obj are not versions of one surface"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("Examining geometry..."), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(path("out.tga")));
    // Without closest-surface painting, nothing pairs and nothing is baked.
    const CommandResult left = bake("sphere.obj", "out.tga", {"--unmatched", "leave"});
    EXPECT_EQ(left.status, 1);
    EXPECT_NE(left.err.find("ovelline: no face of destination.obj has an exact partner in its sources"),
              std::string::npos)
        << left.err;
    EXPECT_FALSE(fs::exists(path("out.tga")));
}

// The plain grid maps onto itself turned half round through its centre: a
// turn and a mirror pair a turned copy equally; the turn keeps the files'
// order and is taken, every time, with nothing to warn of.
TEST_F(PairingTest, SymmetricMeshChoosesTheSamePlacementEveryTime) {
    const host::Mesh plain = bench::make_mesh(bench::mesh_spec(bench::MeshShape::grid, 1800), UvLayout::uv_islands, 5);
    save(path("destination.obj"), plain);
    save(path("unturned.obj"), bench::make_mesh(bench::mesh_spec(bench::MeshShape::grid, 1800), UvLayout::uv_whole, 5));
    save(path("turned.obj"),
         moved(bench::make_mesh(bench::mesh_spec(bench::MeshShape::grid, 1800), UvLayout::uv_whole, 5),
               [](const Position &p) {
                   return Position{p[0], -p[2], p[1]};
               }));
    const CommandResult first = bake("turned.obj", "first.tga"), second = bake("turned.obj", "second.tga");
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.err.find("with turned.obj after turning it (x, -z, y)\n"), std::string::npos) << first.err;
    EXPECT_EQ(first.err.find("warning"), std::string::npos) << first.err;
    EXPECT_EQ(first.err, second.err);
    EXPECT_TRUE(read_text(path("first.tga")) == read_text(path("second.tga")));
    ASSERT_EQ(bake("unturned.obj", "unturned.tga").status, 0);
    EXPECT_TRUE(read_text(path("first.tga")) == read_text(path("unturned.tga")));
}

// When the plug-in's own pairing is already right, nothing changes: no
// report, and the same bytes as --pairing sorted.
TEST_F(PairingTest, CompletePlainPairingIsTheSortedBake) {
    save(path("shuffled.obj"), mesh_variants::faces_shuffled(source, 8));
    for (const char *file : {"source.obj", "shuffled.obj"}) {
        SCOPED_TRACE(file);
        const CommandResult matched = bake(file, "matched.tga");
        const CommandResult sorted = bake(file, "sorted.tga", {"--pairing", "sorted"});
        EXPECT_EQ(matched.status, 0) << matched.err;
        EXPECT_EQ(matched.err.find("paired"), std::string::npos) << matched.err;
        EXPECT_EQ(matched.err, sorted.err);
        EXPECT_TRUE(read_text(path("matched.tga")) == read_text(path("sorted.tga")));
        EXPECT_TRUE(read_text(path("matched.tga")) == reference);
    }
    EXPECT_EQ(bake("source.obj", "x.tga", {"--pairing", "nearest"}).status, 2);
}

} // namespace
} // namespace cli_test
