// Several sources that together make the destination: objects of one model,
// each with its own texture, baked into one atlas that holds all of their
// faces. Each face is painted from the source that holds it, as the plug-in
// paints it from that source alone; a face that two sources hold blends in
// the order given.
#include "tests/cli/cli_test_support.h"

#include "bench/mesh_generators.h"
#include "bench/mesh_variants.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace cli_test {
namespace {

using bench::UvLayout;

// The faces of mesh whose first corner's x lies in [low, high), as polygons.
std::vector<Polygon> polygons_between(const host::Mesh &mesh, float low, float high) {
    std::vector<Polygon> polygons;
    for (const host::Face &face : mesh.faces) {
        const float x = mesh.vertices[static_cast<std::size_t>(face.corners[0].vertex)][0];
        if (x < low || x >= high)
            continue;
        Polygon polygon;
        for (const host::Corner &corner : face.corners) {
            polygon.positions.push_back(mesh.vertices[static_cast<std::size_t>(corner.vertex)]);
            polygon.uvs.push_back({corner.tx, corner.ty});
        }
        polygons.push_back(std::move(polygon));
    }
    return polygons;
}

class SharedAtlasTest : public TemporaryFolderTest {
protected:
    void SetUp() override {
        TemporaryFolderTest::SetUp();
        float low = 1e30f, high = -1e30f;
        for (const auto &v : source.vertices) {
            low = std::min(low, v[0]);
            high = std::max(high, v[0]);
        }
        for (int k = 0; k <= 4; ++k)
            cuts.push_back(k == 4 ? high + 1.0f : low + (high - low) * static_cast<float>(k) / 4.0f);
    }

    // Pixels where exactly one of the references painted (is not white):
    // the image must hold that reference's pixel there. Returns how many
    // such pixels each reference has, and counts the ones that differ.
    std::vector<std::size_t> compare_own_pixels(const host::Image &image, const std::vector<host::Image> &references,
                                                std::size_t &differing) const {
        std::vector<std::size_t> own(references.size(), 0);
        differing = 0;
        const std::size_t depth = static_cast<std::size_t>(image.depth);
        for (std::size_t i = 0; i < image.pixels.size(); i += depth) {
            std::size_t painted = 0, which = 0;
            for (std::size_t r = 0; r < references.size(); ++r)
                if (std::any_of(&references[r].pixels[i], &references[r].pixels[i] + depth,
                                [](unsigned char b) { return b != 0xFF; })) {
                    ++painted;
                    which = r;
                }
            if (painted != 1)
                continue;
            ++own[which];
            differing += !std::equal(&image.pixels[i], &image.pixels[i] + depth, &references[which].pixels[i]);
        }
        return own;
    }

    host::Mesh source = mesh_variants::lopsided_grid(UvLayout::uv_whole);
    host::Mesh destination = mesh_variants::lopsided_grid(UvLayout::uv_islands);
    std::vector<float> cuts; // x where the four objects meet
};

TEST_F(SharedAtlasTest, FourObjectsBakeIntoOneAtlasEachFaceFromItsOwn) {
    const char *names[] = {"A", "B", "C", "D"};
    std::vector<AcObject> objects;
    std::vector<std::size_t> faces;
    for (int k = 0; k < 4; ++k) {
        const std::string texture = std::string("paint_") + names[k] + ".png";
        write_png(path(texture), bench::painted_texture(128, false, 20 + static_cast<unsigned>(k)));
        objects.push_back({names[k], polygons_between(source, cuts[k], cuts[k + 1]), texture});
        faces.push_back(objects.back().polygons.size());
        ASSERT_GT(faces.back(), 100u);
        // The reference: that object alone onto the atlas's faces of it.
        write_obj(path(std::string("atlas_") + names[k] + ".obj"), polygons_between(destination, cuts[k], cuts[k + 1]));
    }
    write_ac(path("model.ac"), objects);
    write_obj(path("atlas.obj"), polygons_between(destination, cuts[0], cuts[4]));

    const CommandResult result = ovelline({"bake", "--size", "256x256", "model.ac#A", "model.ac#B", "model.ac#C",
                                           "model.ac#D", "atlas.obj", "-o", "atlas.tga", "--json", "summary.json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::size_t total = destination.faces.size();
    EXPECT_NE(result.err.find("ovelline: 4 sources together give all " + std::to_string(total) +
                              " faces of atlas.obj their partners\n"),
              std::string::npos)
        << result.err;
    for (int k = 0; k < 4; ++k)
        EXPECT_NE(result.err.find("paired " + std::to_string(faces[k]) + " of " + std::to_string(total) +
                                  " faces of atlas.obj with model.ac#" + names[k]),
                  std::string::npos)
            << result.err;
    EXPECT_EQ(result.err.find("not versions of one surface"), std::string::npos) << result.err;

    std::vector<host::Image> references;
    for (int k = 0; k < 4; ++k) {
        const std::string output = std::string("alone_") + names[k] + ".tga";
        const CommandResult alone =
            ovelline({"bake", "--size", "256x256", std::string("model.ac#") + names[k],
                      std::string("atlas_") + names[k] + ".obj", "-o", output, "--unmatched", "leave"});
        ASSERT_EQ(alone.status, 0) << alone.err;
        references.push_back(load_image(path(output)));
    }
    std::size_t differing = 0;
    const std::vector<std::size_t> own = compare_own_pixels(load_image(path("atlas.tga")), references, differing);
    for (int k = 0; k < 4; ++k)
        EXPECT_GT(own[k], 1000u) << names[k];
    EXPECT_EQ(differing, 0u);

    // --padding measures what every run covers. With one texture for all
    // four objects, the bake is that of one object holding every face, but
    // on the borders between objects' faces inside an island (each run's
    // pixels there are its faces' share over white, added up: 33 dB when
    // measured, padded or not); the gutters are filled.
    std::vector<AcObject> alike = objects;
    for (AcObject &object : alike)
        object.texture = "paint_A.png";
    write_ac(path("alike.ac"), alike);
    write_ac(path("whole.ac"), {{"W", polygons_between(source, cuts[0], cuts[4]), "paint_A.png"}});
    const CommandResult padded = ovelline({"bake", "-q", "--size", "256x256", "--padding", "4", "alike.ac#A",
                                           "alike.ac#B", "alike.ac#C", "alike.ac#D", "atlas.obj", "-o", "padded.tga"});
    ASSERT_EQ(padded.status, 0) << padded.err;
    const CommandResult whole =
        ovelline({"bake", "-q", "--size", "256x256", "--padding", "4", "whole.ac#W", "atlas.obj", "-o", "whole.tga"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const host::Image filled = load_image(path("padded.tga")), one = load_image(path("whole.tga"));
    ASSERT_EQ(filled.pixels.size(), one.pixels.size());
    double squares = 0.0;
    std::size_t white = 0;
    for (std::size_t i = 0; i < filled.pixels.size(); ++i) {
        const double d = static_cast<double>(filled.pixels[i]) - one.pixels[i];
        squares += d * d;
    }
    for (std::size_t i = 0; i < filled.pixels.size(); i += 3)
        white += filled.pixels[i] == 255 && filled.pixels[i + 1] == 255 && filled.pixels[i + 2] == 255;
    const double psnr = 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(filled.pixels.size()) / squares);
    EXPECT_GT(psnr, 32.0);
    EXPECT_EQ(white, 0u);

    // The summary says how many faces each source gave.
    std::ifstream file(path("summary.json"));
    const nlohmann::json summary = nlohmann::json::parse(file);
    const nlohmann::json &sources = summary["inputs"]["sources"];
    ASSERT_EQ(sources.size(), 4u) << summary.dump();
    for (int k = 0; k < 4; ++k) {
        const nlohmann::json &painted = sources[k]["faces_painted"];
        EXPECT_EQ(painted["paired"].get<std::size_t>() + painted["transformed"].get<std::size_t>(), faces[k])
            << names[k];
        EXPECT_EQ(painted["closest_surface"], 0) << names[k];
    }
    EXPECT_EQ(summary["faces"]["unpainted"], 0) << summary.dump();
    EXPECT_EQ(summary["faces"]["transformed"], total) << summary.dump();
}

// A decal object over a part of a base that holds every face: where both
// hold a face the decal blends over the base as the plug-in blends a second
// source; elsewhere the base alone paints.
TEST_F(SharedAtlasTest, AFaceTwoSourcesHoldBlendsInTheirOrder) {
    write_png(path("base.png"), bench::painted_texture(128, false, 31));
    write_png(path("decal.png"), bench::painted_texture(128, true, 32));
    write_ac(path("model.ac"), {{"base", polygons_between(source, cuts[0], cuts[4]), "base.png"},
                                {"decal", polygons_between(source, cuts[1], cuts[3]), "decal.png"}});
    write_obj(path("atlas.obj"), polygons_between(destination, cuts[0], cuts[4]));
    const CommandResult result =
        ovelline({"bake", "--size", "256x256", "model.ac#base", "model.ac#decal", "atlas.obj", "-o", "atlas.tga"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find(" that several hold blend in their order"), std::string::npos) << result.err;

    // References: both objects on the part the decal covers, the base alone
    // on each side of it.
    write_ac(path("part.ac"), {{"base", polygons_between(source, cuts[1], cuts[3]), "base.png"},
                               {"decal", polygons_between(source, cuts[1], cuts[3]), "decal.png"},
                               {"left", polygons_between(source, cuts[0], cuts[1]), "base.png"},
                               {"right", polygons_between(source, cuts[3], cuts[4]), "base.png"}});
    write_obj(path("middle.obj"), polygons_between(destination, cuts[1], cuts[3]));
    write_obj(path("left.obj"), polygons_between(destination, cuts[0], cuts[1]));
    write_obj(path("right.obj"), polygons_between(destination, cuts[3], cuts[4]));
    const std::vector<std::vector<std::string>> bakes = {
        {"part.ac#base", "part.ac#decal", "middle.obj", "-o", "middle.tga"},
        {"part.ac#left", "left.obj", "-o", "left.tga"},
        {"part.ac#right", "right.obj", "-o", "right.tga"}};
    std::vector<host::Image> references;
    for (const auto &bake : bakes) {
        std::vector<std::string> arguments = {"bake", "--size", "256x256", "--unmatched", "leave"};
        arguments.insert(arguments.end(), bake.begin(), bake.end());
        const CommandResult reference = ovelline(arguments);
        ASSERT_EQ(reference.status, 0) << reference.err;
        references.push_back(load_image(path(bake.back())));
    }
    std::size_t differing = 0;
    const std::vector<std::size_t> own = compare_own_pixels(load_image(path("atlas.tga")), references, differing);
    for (std::size_t r = 0; r < own.size(); ++r)
        EXPECT_GT(own[r], 1000u) << r;
    EXPECT_EQ(differing, 0u);
}

// Faces that no source holds exactly are painted from the closest surface of
// the sources in turn; the destination is judged against all of them
// together: three quarters of it lie on object A (bent a little, so that
// nothing of it pairs) and far from object D, which alone would be refused.
TEST_F(SharedAtlasTest, FacesNoSourceHoldsAreJudgedAgainstAllSourcesTogether) {
    write_png(path("a.png"), bench::painted_texture(128, false, 41));
    write_png(path("d.png"), bench::painted_texture(128, false, 42));
    std::vector<Polygon> moved = polygons_between(source, cuts[0], cuts[3]);
    for (Polygon &polygon : moved)
        for (Vec3 &p : polygon.positions)
            p[2] += 0.002f + 0.004f * p[0] * p[0]; // bent a little: no shift lines it up
    write_ac(path("model.ac"), {{"A", moved, "a.png"}, {"D", polygons_between(source, cuts[3], cuts[4]), "d.png"}});
    write_obj(path("atlas.obj"), polygons_between(destination, cuts[0], cuts[4]));
    const std::size_t held = polygons_between(destination, cuts[3], cuts[4]).size();
    const std::size_t left = destination.faces.size() - held;

    const CommandResult alone = ovelline({"bake", "--size", "128x128", "model.ac#D", "atlas.obj", "-o", "d.tga"});
    EXPECT_EQ(alone.status, 1);
    EXPECT_NE(alone.err.find("ovelline: atlas.obj and model.ac#D are not versions of one surface: "), std::string::npos)
        << alone.err;
    EXPECT_FALSE(fs::exists(path("d.tga")));

    const CommandResult together =
        ovelline({"bake", "--size", "128x128", "model.ac#A", "model.ac#D", "atlas.obj", "-o", "both.tga"});
    EXPECT_EQ(together.status, 0) << together.err;
    EXPECT_NE(together.err.find("2 sources together give " + std::to_string(held) + " of " +
                                std::to_string(destination.faces.size()) + " faces of atlas.obj their partners; " +
                                std::to_string(left) +
                                " faces have a partner in none and are painted from the "
                                "closest surface\n"),
              std::string::npos)
        << together.err;
    EXPECT_TRUE(fs::exists(path("both.tga")));

    // Far from both: refused, naming the nearer.
    std::vector<Polygon> far = polygons_between(destination, cuts[0], cuts[4]);
    for (Polygon &polygon : far)
        for (Vec3 &p : polygon.positions)
            p[2] += 3.0f * p[0] * p[0];
    write_obj(path("bent.obj"), far);
    const CommandResult bent =
        ovelline({"bake", "--size", "128x128", "model.ac#A", "model.ac#D", "bent.obj", "-o", "bent.tga"});
    EXPECT_EQ(bent.status, 1) << bent.err;
    EXPECT_NE(bent.err.find("ovelline: bent.obj and its 2 sources are not versions of one surface: even from the "
                            "nearest, model.ac#"),
              std::string::npos)
        << bent.err;
    EXPECT_FALSE(fs::exists(path("bent.tga")));
}

} // namespace
} // namespace cli_test
