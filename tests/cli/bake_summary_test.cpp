// --json and --report on a real bake: the summary's keys and values, the
// same JSON on standard output, the picture's size, and the paths refused.
#include "tests/cli/cli_test_support.h"

#include "bench/mesh_generators.h"
#include "bench/mesh_variants.h"
#include "finishing/report.h"
#include "formats/model_file.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace cli_test {
namespace {

using Json = nlohmann::json;

// Runs the bake command with --json and --report and compares the parsed summary and the report's
// pixels with what is known about the input meshes. The example cubes give fixed counts and sizes,
// while the generated grids are edited in the test so that the expected placement and the one
// unpaired face are known beforehand. The last tests look at where the output goes and at paths
// that must be refused. Inputs from the examples folder are passed by full path and outputs by
// bare name, so results land in the test's own folder.
const fs::path examples = fs::path(OVELLINE_SOURCE_DIR) / "examples";

// Two helpers: one builds a command line on the example cubes, the other saves a generated mesh so
// that the command can load it like a user's model.
class BakeSummaryTest : public TemporaryFolderTest {
protected:
    // The extra options go last, after the models and the output. No --size is given, and the
    // tests expect 512 x 512, the size of the source's texture.
    std::vector<std::string> example_bake(std::vector<std::string> extra) const {
        std::vector<std::string> arguments{"bake", (examples / "cube_layout_a.obj").string(),
                                           (examples / "cube_layout_b.obj").string(), "-o", "baked.tga"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }

    // The mesh as an .obj file whose material names paint.png.
    void save_textured(const std::string &file, const host::Mesh &mesh) const {
        // The texture is stored by name, so a test may write paint.png after the models, as long
        // as it exists before the bake. A failed ASSERT here returns from this helper alone; the
        // test goes on, though it is marked as failed.
        formats::ModelObject object;
        object.mesh = mesh;
        object.texture = "paint.png";
        std::string error;
        ASSERT_TRUE(formats::save_model(path(file).string(), object, error)) << error;
    }
};

TEST_F(BakeSummaryTest, JsonNamesInputsOutputsFacesPhasesAndMemory) {
    const CommandResult result = ovelline(example_bake({"--json", "summary.json", "--report", "report.png"}));
    ASSERT_EQ(result.status, 0) << result.err;
    const Json summary = Json::parse(read_text(path("summary.json")));

    EXPECT_EQ(summary["summary_version"], 1);
    // at(0) throws on an empty list, which ends the test with an error instead of reading an entry
    // that is not there.
    const Json &source = summary["inputs"]["sources"].at(0);
    EXPECT_EQ(source["model"], (examples / "cube_layout_a.obj").string());
    EXPECT_EQ(source["object"], "cube");
    EXPECT_EQ(source["texture"], (examples / "cube_painted.png").string());
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments. A list of name and value pairs becomes a JSON object, compared as a whole, so an
    // additional key would fail too.
    EXPECT_EQ(source["texture_size"], (Json{{"width", 512}, {"height", 512}, {"bytes_per_pixel", 3}}));
    EXPECT_EQ(source["faces"], 24);
    EXPECT_EQ(source["faces_painted"]["paired"], 24);
    EXPECT_EQ(source["transform"]["identity"], true);
    const Json &destination = summary["inputs"]["destination"];
    EXPECT_EQ(destination["faces"], 24);
    EXPECT_TRUE(destination["texture"].is_null());

    const Json &outputs = summary["outputs"];
    // Checked with ASSERT, as the lines below index both entries.
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0]["role"], "texture");
    EXPECT_EQ(outputs[0]["path"], "baked.tga");
    // An 18-byte Targa header and three bytes for each pixel, uncompressed: 18 + 786432 = 786450.
    EXPECT_EQ(outputs[0]["file_bytes"], 18 + 512 * 512 * 3);
    EXPECT_EQ(outputs[0]["width"], 512);
    EXPECT_EQ(outputs[0]["height"], 512);
    EXPECT_EQ(outputs[0]["bytes_per_pixel"], 3);
    EXPECT_EQ(outputs[1]["role"], "report");
    // A PNG's size depends on its compression, so it is compared with the file on disk and not
    // with a fixed number.
    EXPECT_EQ(outputs[1]["file_bytes"], fs::file_size(path("report.png")));

    EXPECT_EQ(summary["supersampling"], 8);
    // The four kinds must add up to the total. All 24 faces of the cube find an exact partner, so
    // the other three are zero.
    EXPECT_EQ(summary["faces"],
              (Json{{"total", 24}, {"paired", 24}, {"transformed", 0}, {"closest_surface", 0}, {"unpainted", 0}}));

    std::vector<std::string> phase_names;
    double phase_sum = 0.0;
    for (const Json &phase : summary["phases"]) {
        phase_names.push_back(phase["name"]);
        EXPECT_GE(phase["seconds"].get<double>(), 0.0);
        phase_sum += phase["seconds"].get<double>();
    }
    EXPECT_EQ(phase_names, (std::vector<std::string>{"loading", "matching", "Examining geometry", "Rendering",
                                                     "Resampling", "finishing"}));
    // The phases have to account for the whole run: time spent outside them would make the total
    // larger than their sum. The 0.01 s leaves room for rounding and small gaps.
    EXPECT_NEAR(summary["seconds"].get<double>(), phase_sum, 0.01);
    // At least the 512 x 512 x 3 output and the 512 x 512 texture.
    EXPECT_GT(summary["peak_memory_bytes"].get<double>(), 2.0 * 512 * 512 * 3);

    const host::Image report = load_image(path("report.png"));
    // The expected size comes from the layout function itself, so a change to the report's
    // proportions needs no new numbers here.
    const finishing::ReportLayout layout = finishing::report_layout(2, 6);
    EXPECT_EQ(report.width, layout.width);
    EXPECT_EQ(report.height, layout.height);
}

// A source whose box an edit widened along x is lined up by a shift, which
// the summary gives with the rest of the placement: no identity.
TEST_F(BakeSummaryTest, AShiftThatLinesUpChangedBoxesIsPartOfThePlacement) {
    host::Mesh source = mesh_variants::lopsided_grid(bench::UvLayout::uv_whole);
    // Moves one vertex of the source after the grid is made, and the destination stays as it was.
    // The two boxes then differ although nearly all vertices still agree.
    mesh_variants::pull_out_extreme_vertex(source);
    const host::Mesh destination = mesh_variants::lopsided_grid(bench::UvLayout::uv_islands);
    save_textured("destination.obj", destination);
    save_textured("source.obj", source);
    write_png(path("paint.png"), bench::painted_texture(64, false, 5));
    const CommandResult result = ovelline(
        {"bake", "-q", "--size", "64x64", "source.obj", "destination.obj", "-o", "out.tga", "--json", "s.json"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Kept by value: the parsed document is a temporary that is gone after this statement, and a
    // reference into it would dangle.
    const Json transform = Json::parse(read_text(path("s.json")))["inputs"]["sources"][0]["transform"];
    EXPECT_EQ(transform["description"], "after lining up their faces, as their bounding boxes differ");
    EXPECT_EQ(transform["identity"], false);
    // Axes in their own order and a scale of 1 mean that the shift alone makes this placement
    // differ from the identity.
    EXPECT_EQ(transform["axis"], (Json{0, 1, 2}));
    EXPECT_EQ(transform["scale"], 1.0);
    EXPECT_NE(transform["shift"][0].get<double>(), 0.0); // the box grew along x only
    EXPECT_EQ(transform["shift"][1], 0.0);
    EXPECT_EQ(transform["shift"][2], 0.0);
}

// A source turned from Y-up to Z-up, and a destination with one face more
// than the source has: every other face paired after the turn, that one
// painted by closest surface (by default) or left white (--unmatched leave).
// The summary counts them and names the turn; the picture tints that face
// orange or red where it lies in the layout, the others blue.
TEST_F(BakeSummaryTest, FaceWithoutPartnerIsCountedAndDrawnByHowItWasPainted) {
    host::Mesh destination = mesh_variants::lopsided_grid(bench::UvLayout::uv_islands);
    host::Mesh source = mesh_variants::with_positions(mesh_variants::lopsided_grid(bench::UvLayout::uv_whole),
                                                      [](const mesh_variants::Position &p) {
                                                          // The point (1, 2, 3) becomes (1, -3, 2). The
                                                          // summary is expected to name this same turn below.
                                                          return mesh_variants::Position{p[0], -p[2], p[1]};
                                                      });
    // Across the grid from its first vertex: no source face has these corners.
    const int last = static_cast<int>(destination.vertices.size()) - 1;
    // Each corner is a vertex index and a texture coordinate. In the layout the face is a triangle
    // from (0.90, 0.90) to (0.98, 0.90) with its tip at (0.94, 0.98), which the sampling further
    // down depends on.
    host::Face extra;
    extra.corners = {{0, 0.90f, 0.90f, {}}, {last, 0.98f, 0.90f, {}}, {last / 2, 0.94f, 0.98f, {}}};
    destination.faces.push_back(extra);
    // Counted after the extra face is added, so faces - 1 is the number that has a partner in the
    // source.
    const int faces = static_cast<int>(destination.faces.size());
    save_textured("destination.obj", destination);
    save_textured("source.obj", source);
    write_png(path("paint.png"), bench::painted_texture(128, false, 5));

    struct Case {
        const char *name;
        std::vector<std::string> options;
        int closest_surface, unpainted;
        // Judges by differences between channels and not by exact colours, because the tint is
        // mixed with the picture beneath. Lambdas without captures convert to this plain function
        // pointer.
        bool (*tinted)(const Rgb &); // the extra face's pixels in the picture
    };
    const Case cases[] = {
        {"closest surface (the default): orange",
         {},
         1,
         0,
         [](const Rgb &c) { return c[0] > c[2] + 60 && c[1] > c[2] + 20 && c[0] > c[1]; }},
        {"--unmatched leave: red",
         {"--unmatched", "leave"},
         0,
         1,
         [](const Rgb &c) { return c[0] > 150 && c[0] > c[1] + 80 && c[0] > c[2] + 80; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"bake", "--size", "256x256"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"source.obj", "destination.obj", "-o", "out.tga", "--json", "summary.json",
                                           "--report", "report.png"});
        const CommandResult result = ovelline(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        const Json summary = Json::parse(read_text(path("summary.json")));
        // No face is counted as paired, since the match holds only after the turn. The extra face
        // moves between the last two counts with the option, and the sum stays at the total.
        EXPECT_EQ(summary["faces"], (Json{{"total", faces},
                                          {"paired", 0},
                                          {"transformed", faces - 1},
                                          {"closest_surface", c.closest_surface},
                                          {"unpainted", c.unpainted}}));
        const Json &transform = summary["inputs"]["sources"][0]["transform"];
        EXPECT_EQ(transform["description"], "after turning it (x, -z, y)");
        EXPECT_EQ(transform["identity"], false);
        // Read as component i = sign[i] * p[axis[i]], these two lists give (x, -z, y), the turn
        // the source was built with.
        EXPECT_EQ(transform["axis"], (Json{0, 2, 1}));
        EXPECT_EQ(transform["sign"], (Json{1, -1, 1}));
        EXPECT_EQ(transform["shift"], (Json{0.0, 0.0, 0.0}));
        EXPECT_EQ(summary["outputs"][0]["width"], 256);

        // The report, rows top first as a picture is seen.
        const host::Image report = load_image(path("report.png"));
        const finishing::ReportLayout layout = finishing::report_layout(2, 7);
        ASSERT_EQ(report.width, layout.width);
        ASSERT_EQ(report.height, layout.height);
        // Image rows are stored bottom first and the layout counts from the top, so y = 0 has to
        // read row height - 1.
        const auto seen = [&report](int x, int y) { return pixel_at(report, x, report.height - 1 - y); };
        const finishing::Box &panel = layout.panels[0];
        // Maps a texture coordinate to a pixel of the first panel. v grows upwards and the panel's
        // rows grow downwards, hence 1 - v: v = 1 is the panel's top edge.
        const auto at_uv = [&](double u, double v) {
            return seen(panel.x + static_cast<int>(u * panel.width),
                        panel.y + static_cast<int>((1.0 - v) * panel.height));
        };
        // Inside the extra face, which lies over other islands of the layout.
        int tinted = 0, samples = 0;
        // A small grid around (0.94, 0.925). At its highest row, v = 0.935, the triangle still
        // reaches 0.0225 to either side, more than the 0.012 used. The samples are counted as they
        // are taken, because adding up fractions may or may not reach the last step.
        for (double du = -0.012; du <= 0.012; du += 0.004)
            for (double dv = -0.01; dv <= 0.01; dv += 0.004, ++samples)
                tinted += c.tinted(at_uv(0.94 + du, 0.925 + dv));
        // Up to a third of the samples may miss the tint, so a few pixels of another colour inside
        // the face do not fail the test.
        EXPECT_GT(tinted, samples * 2 / 3) << tinted << " of " << samples;
        const host::Face &first = destination.faces.front(); // a transformed face, tinted blue
        // The average of the corners' texture coordinates, a point inside the face as long as the
        // face is convex.
        double u = 0, v = 0;
        for (const host::Corner &corner : first.corners) {
            u += corner.tx / first.corners.size();
            v += corner.ty / first.corners.size();
        }
        const Rgb transformed = at_uv(u, v);
        EXPECT_GT(transformed[2], transformed[0] + 20)
            << transformed[0] << ' ' << transformed[1] << ' ' << transformed[2];
        // The legend's swatches, unpainted last.
        for (int k = 0; k < finishing::face_painting_kinds; ++k) {
            const finishing::Box &swatch = layout.legend_swatches[k];
            const Rgb colour = seen(swatch.x + swatch.width / 2, swatch.y + swatch.height / 2);
            // The legend runs against the order of the enumeration: swatch 0 shows kind 3 and
            // swatch 3 shows kind 0. The 3 fits four kinds and has to change if their number does.
            // Swatches are flat colour, so here the match is exact.
            const finishing::Colour expected = finishing::painting_colour(static_cast<finishing::FacePainting>(3 - k));
            EXPECT_EQ(colour, (Rgb{expected[0], expected[1], expected[2]})) << k;
        }
    }
}

// --filter bilinear hands the plug-in an upsampled copy of each source with
// a border (and --texel-centers moves its sampling): the summary, whose
// figures the report draws, gives the texture's own size as read.
TEST_F(BakeSummaryTest, TheSourceTextureSizeIsTheTexturesOwn) {
    for (const char *options : {"--best", "--filter=bilinear", "--texel-centers"}) {
        SCOPED_TRACE(options);
        const CommandResult result = ovelline(example_bake({"-q", options, "--json", "summary.json"}));
        ASSERT_EQ(result.status, 0) << result.err;
        const Json summary = Json::parse(read_text(path("summary.json")));
        EXPECT_EQ(summary["inputs"]["sources"].at(0)["texture_size"],
                  (Json{{"width", 512}, {"height", 512}, {"bytes_per_pixel", 3}}));
    }
}

// A destination laid out far beyond the texture (u, v out to 1e5, 1e30) or
// with coordinates that are not numbers: the report is drawn at once, its
// size that of every report, the faces inside the square still outlined.
TEST_F(BakeSummaryTest, AReportOfAFarOrNonFiniteLayoutIsDrawnAtOnce) {
    write_obj(path("source.obj"),
              {{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
               {{{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}}},
              "paint.png");
    write_png(path("paint.png"), bench::painted_texture(64, false, 5));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float far : {1e5f, 1e30f, nan}) {
        SCOPED_TRACE(far);
        write_obj(
            path("destination.obj"),
            {{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0.1f, 0.1f}, {0.4f, 0.1f}, {0.4f, 0.4f}, {0.1f, 0.4f}}},
             {{{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}, {{0.5f, 0.5f}, {far, 0.5f}, {far, far}, {0.5f, far}}}});
        const CommandResult result = ovelline(
            {"bake", "-q", "--size", "64x64", "source.obj", "destination.obj", "-o", "out.tga", "--report", "r.png"});
        ASSERT_EQ(result.status, 0) << result.err;
        const host::Image report = load_image(path("r.png"));
        const finishing::ReportLayout layout = finishing::report_layout(2, 6);
        ASSERT_EQ(report.width, layout.width);
        ASSERT_EQ(report.height, layout.height);
        // The first face's outline, at u = 0.1 (rows of the picture top first).
        const finishing::Box &panel = layout.panels[0];
        const Rgb edge = pixel_at(report, panel.x + static_cast<int>(0.1 * panel.width),
                                  report.height - 1 - (panel.y + static_cast<int>(0.75 * panel.height)));
        EXPECT_LT(edge[0] + edge[1] + edge[2], 180) << edge[0] << ' ' << edge[1] << ' ' << edge[2];
    }
}

// The whole of standard output is parsed, so a single progress line among the JSON would make the
// parser throw. The run is made without -q, so that there are messages which could stray there.
TEST_F(BakeSummaryTest, JsonDashGoesToStandardOutputAndMessagesStayOnStandardError) {
    const CommandResult result = ovelline(example_bake({"--json", "-"}));
    ASSERT_EQ(result.status, 0) << result.err;
    const Json summary = Json::parse(result.out);
    EXPECT_EQ(summary["faces"]["total"], 24);
    EXPECT_NE(result.err.find("Done"), std::string::npos);
}

TEST_F(BakeSummaryTest, PathsThatWouldOverwriteSomethingAreRefused) {
    struct Case {
        const char *name;
        std::vector<std::string> extra;
        const char *message;
    };
    const std::string input = (examples / "cube_layout_a.obj").string();
    const Case cases[] = {
        {"report not PNG", {"--report", "report.jpg"}, "the report is a .png file"},
        {"report over the output", {"--report", "baked.tga"}, "the report is a .png file"},
        {"report over the summary", {"--report", "same.png", "--json", "same.png"}, "would write over same.png"},
        {"summary over an input", {"--json", input}, "would write over"},
        {"summary over the output", {"--json", "baked.tga"}, "would write over baked.tga"},
        {"summary given twice", {"--json", "a.json", "--json", "b.json"}, "--json is given twice"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult result = ovelline(example_bake(c.extra));
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(path("baked.tga")));
    }
}

} // namespace
} // namespace cli_test
